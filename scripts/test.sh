#!/usr/bin/env bash
# Builds everything and runs every test, and exits non-zero on any failure:
#   1. GCC, plain                         (preset default)
#   2. GCC, AddressSanitizer with leak detection + UndefinedBehaviorSanitizer (preset sanitize)
#   3. Clang 14, warnings as errors       (preset clang)
#   4. the fuzz targets, a bounded time each (scripts/fuzz.sh; FUZZ_SECONDS, default 60)
#   5. the end-to-end tests under valgrind memcheck (scripts/valgrind.sh)
# Missing Debian packages are installed first.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

"$top/scripts/ensure-packages.sh"

jobs=$(nproc 2>/dev/null || echo 2)
for preset in default sanitize clang; do
  echo "== $preset: configure, build, test"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

echo "== fuzz targets"
"$top/scripts/fuzz.sh" "${FUZZ_SECONDS:-60}"

if [ -x "$top/scripts/valgrind.sh" ]; then
  echo "== end-to-end tests under valgrind"
  "$top/scripts/valgrind.sh" "$top/build"
fi
echo "== all tests passed"
