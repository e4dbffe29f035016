#!/usr/bin/env bash
# Builds everything and runs every test: plain, then under AddressSanitizer (with leak
# detection) and UndefinedBehaviorSanitizer. Exits non-zero on any failure.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

"$top/scripts/ensure-packages.sh"

jobs=$(nproc 2>/dev/null || echo 2)
for preset in default sanitize; do
  echo "== $preset: configure, build, test"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
echo "== all tests passed"
