#!/usr/bin/env bash
# Holds the tree to the layering of docs/architecture.md:
#   - the folders' include graph has no cycle (each folder of platform/hub counts on its own);
#   - the hub includes nothing of the host, and the module nothing of the platform;
#   - the host services reach the hub only through its client seam, its buffers and its
#     answer format; hxcli only through the client seam and the hub's core (a location shown
#     with its password masked);
#   - the text, trace and crypto libraries include only the interfaces and the status type.
# Usage: check-layering.sh SOURCE_DIR
set -uo pipefail
top=${1:?usage: check-layering.sh SOURCE_DIR}
cd "$top" || exit 2

# "FROM_FOLDER TO_FOLDER" for every project include, FROM/TO being a file's folder.
sources() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files '*.cpp' '*.h'
  else
    find host vrx platform -name '*.cpp' -o -name '*.h'
  fi
}
edges=$(sources | grep -E '^(host|vrx|platform)/' |
  while read -r file; do
    from=$(dirname "$file")
    sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file" | while read -r included; do
      to=$(dirname "$included")
      [ "$from" != "$to" ] && echo "$from $to"
    done
  done | sort -u)

status=0
refuse() { # refuse DESCRIPTION FROM_PATTERN TO_PATTERN [ALLOWED_TO_PATTERN]
  local bad
  bad=$(echo "$edges" | awk -v f="$2" -v t="$3" -v ok="${4:-^$}" \
    '$1 ~ f && $2 ~ t && $2 !~ ok { print "  " $1 " includes " $2 }')
  if [ -n "$bad" ]; then
    echo "layering: $1:"
    echo "$bad"
    status=1
  fi
}

refuse "the hub includes the host" '^platform/hub' '^(host|platform/hostsvc|platform/hxcli)$'
refuse "the module includes the platform" '^vrx' '^platform'
refuse "the host services reach into the hub past its seams" '^platform/hostsvc$' '^platform/hub' \
  '^platform/hub/(client|core|answer)$'
refuse "hxcli reaches into the hub past its client seam" '^platform/hxcli$' '^platform/hub' \
  '^platform/hub/(client|core)$'
refuse "the host services include the program" '^platform/hostsvc$' '^platform/hxcli$'
refuse "a base library includes more than the interfaces" '^platform/(text|ras1|cry)$' '.' \
  '^(host|platform/base)$'

if ! echo "$edges" | tsort >/dev/null 2>/tmp/layering.$$; then
  echo "layering: the folders' include graph has a cycle:"
  sed 's/^/  /' /tmp/layering.$$
  status=1
fi
rm -f /tmp/layering.$$
[ "$status" -eq 0 ] && echo "layering: $(echo "$edges" | wc -l) folder includes, no cycle, every rule kept"
exit $status
