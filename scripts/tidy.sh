#!/usr/bin/env bash
# Runs clang-tidy, with the checks .clang-tidy names, on every source of the project that a
# build compiles (the outside headers are left out) and fails on any finding.
#   scripts/tidy.sh [BUILD_DIR]    BUILD_DIR: a configured and built tree (default build-clang,
#                                  the clang preset's), whose compile_commands.json gives each
#                                  file's flags and whose generated headers the sources include
# TIDY_JOBS sets how many files are checked at once (default: the processors there are).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build-clang}" && pwd)

if [ ! -f "$build/compile_commands.json" ]; then
  echo "tidy: no $build/compile_commands.json (configure and build that tree first)" >&2
  exit 2
fi
run_clang_tidy=$(command -v run-clang-tidy-14 || command -v run-clang-tidy || true)
clang_tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
if [ -z "$run_clang_tidy" ] || [ -z "$clang_tidy" ]; then
  echo "tidy: clang-tidy not found (Debian package clang-tidy)" >&2
  exit 2
fi

# The project's own folders; the build tree lies beside them and is not one of them.
own="^$top/(platform|vrx|host|tests|bench|fuzz)/"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
"$run_clang_tidy" -clang-tidy-binary "$clang_tidy" -p "$build" -j "${TIDY_JOBS:-$(nproc)}" \
  -quiet -header-filter="$own" "$own" >"$log" 2>&1 || status=$?

# run-clang-tidy echoes each command and clang-tidy counts the warnings it kept quiet; only
# the findings are worth showing.
sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -v -E "^$clang_tidy |^[0-9]+ warnings? generated\.$" || true
if [ "$status" -ne 0 ]; then
  echo "tidy: findings above (.clang-tidy says why each check is on)" >&2
  exit 1
fi
checked=$(grep -c -E "^$clang_tidy " "$log" || true)
if [ "$checked" -eq 0 ]; then
  echo "tidy: $build/compile_commands.json names none of the project's sources" >&2
  exit 1
fi
echo "tidy: $checked files checked, no findings"
