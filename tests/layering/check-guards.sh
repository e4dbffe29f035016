#!/usr/bin/env bash
# Holds every header of the project to its guard: the header's path from the source root,
# upper-cased, with '/' and '.' written as '_' (platform/hub/core/hubstatus.h guards with
# PLATFORM_HUB_CORE_HUBSTATUS_H), named by its first #ifndef and the #define after it, so that
# a header moved to another folder cannot keep the old folder's name.
# Usage: check-guards.sh SOURCE_DIR
set -uo pipefail
top=${1:?usage: check-guards.sh SOURCE_DIR}
cd "$top" || exit 2
bad=0
checked=0
while IFS= read -r -d '' header; do
  path=${header#./}
  want=$(printf '%s' "$path" | tr 'a-z/.-' 'A-Z___')
  guard=$(awk '/^#ifndef[ \t]/ { print $2; exit }' "$path")
  defined=$(awk -v g="$guard" '$1 == "#define" && $2 == g { print $2; exit }' "$path")
  checked=$((checked + 1))
  if [ "$guard" != "$want" ] || [ "$defined" != "$want" ]; then
    echo "$path: guard ${guard:-(none)}, want $want" >&2
    bad=1
  fi
done < <(find ./host ./vrx ./platform ./tests ./fuzz ./bench -name '*.h' -print0 2>/dev/null)
if [ "$checked" -eq 0 ]; then
  echo "check-guards: no headers under $top" >&2
  exit 2
fi
exit $bad
