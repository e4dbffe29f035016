#!/usr/bin/env bash
# Checks that every C and C++ source in the repository is formatted as .clang-format says.
# vrx/vrxarryi.h is left as it is: the line numbers of its checks are printed by the array
# and are part of its behaviour.
#   scripts/format-check.sh          list the files that are not formatted; exit 1 if any
#   scripts/format-check.sh --fix    format them in place
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

clang_format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$clang_format" ]; then
  echo "format-check: clang-format not found (Debian package clang-format)" >&2
  exit 2
fi

mapfile -t files < <(git ls-files '*.c' '*.cc' '*.cpp' '*.h' | grep -v '^vrx/vrxarryi\.h$')
if [ "${1:-}" = "--fix" ]; then
  "$clang_format" -i "${files[@]}"
  exit 0
fi

unformatted=()
for f in "${files[@]}"; do
  if ! "$clang_format" --dry-run --Werror "$f" >/dev/null 2>&1; then
    unformatted+=("$f")
  fi
done
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "format-check: not formatted (run scripts/format-check.sh --fix):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "format-check: ${#files[@]} files formatted"
