#!/usr/bin/env bash
# Builds everything and runs every test. Every stage runs, even after an earlier one failed;
# a summary line per stage (passed or failed, and its time) ends the run, and the exit status
# is non-zero when any stage failed.
#   format      the sources formatted as .clang-format says (scripts/format-check.sh)
#   default     GCC, plain                          (preset default)
#   sanitize    GCC, AddressSanitizer with leak detection + UndefinedBehaviorSanitizer
#   clang       Clang 14, warnings as errors        (preset clang)
#   tidy        clang-tidy's checks of .clang-tidy on the clang build's sources (scripts/tidy.sh)
#   fuzz        the fuzz targets, a bounded time each (scripts/fuzz.sh; FUZZ_SECONDS)
#   valgrind    the end-to-end tests under valgrind memcheck (scripts/valgrind.sh; needs default)
# Missing Debian packages are installed first.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

"$top/scripts/ensure-packages.sh" || exit 1

jobs=$(nproc 2>/dev/null || echo 2)
summary=()
failed=0

# stage NAME COMMAND...: runs one stage and records its outcome.
stage() {
  local name=$1
  shift
  echo "== $name"
  local start=$SECONDS
  if "$@"; then
    summary+=("$(printf '%-10s passed  %4d s' "$name" $((SECONDS - start)))")
  else
    summary+=("$(printf '%-10s FAILED  %4d s' "$name" $((SECONDS - start)))")
    failed=1
  fi
}

build_and_test() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs" &&
    ctest --preset "$1" -j "$jobs"
}

stage format "$top/scripts/format-check.sh"
for preset in default sanitize clang; do
  stage "$preset" build_and_test "$preset"
done
stage tidy "$top/scripts/tidy.sh" "$top/build-clang"
stage fuzz "$top/scripts/fuzz.sh"
stage valgrind "$top/scripts/valgrind.sh" "$top/build"

echo "== summary"
printf '%s\n' "${summary[@]}"
if [ "$failed" -ne 0 ]; then
  echo "== some stages failed"
  exit 1
fi
echo "== all tests passed"
