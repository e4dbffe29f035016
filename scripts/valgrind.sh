#!/usr/bin/env bash
# Runs the end-to-end test programs once with every hxcli run under valgrind memcheck, and
# exits non-zero on any memcheck error or definitely lost block (or any failing test).
#
#   scripts/valgrind.sh [BUILD_DIR]      (default: build/, a plain build already made)
#
# Programs run: e2e_test and hostile_test, each split into shards run side by side.
# hostile_large_test is not run: its hubs of up to a million rows and its lists of 10^5
# names would take hours under memcheck (it also skips itself when HX_E2E_WRAPPER is set).
# VALGRIND_JOBS sets the number of shards per program (default: the number of processors).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
jobs=${VALGRIND_JOBS:-$(nproc 2>/dev/null || echo 2)}

command -v valgrind >/dev/null || { echo "valgrind.sh: valgrind is not installed" >&2; exit 2; }
for program in e2e_test hostile_test; do
  [ -x "$build/bin/$program" ] || { echo "valgrind.sh: $build/bin/$program is missing; build first" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/hxvalgrind.XXXXXX")
trap 'rm -rf "$work"' EXIT

# hxcli defines malloc, its kin and the operators new and delete itself, over jemalloc
# (platform/hxcli/hxclijemalloc.cpp): --soname-synonyms=somalloc=NONE has memcheck replace
# those of the main program as it does the C library's.
# The dynamic loader compares $ORIGIN in RPATHs with a word-wide strncmp that reads past the
# end of its heap copy; the read is harmless and belongs to the loader, not to us.
cat > "$work/loader.supp" <<'SUPP'
{
   loader-rpath-origin-strncmp
   Memcheck:Addr8
   fun:strncmp
   fun:is_dst
   ...
   fun:_dl_map_object
}
SUPP

export HX_E2E_WRAPPER="valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
--errors-for-leak-kinds=definite --show-leak-kinds=definite --suppressions=$work/loader.supp \
--soname-synonyms=somalloc=NONE \
--quiet --log-file=$work/memcheck.%p.log"

failed=0
for program in e2e_test hostile_test; do
  echo "== $program under memcheck ($jobs shards)"
  pids=()
  for ((shard = 0; shard < jobs; shard++)); do
    GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$shard \
      "$build/bin/$program" --gtest_brief=1 > "$work/$program.$shard.out" 2>&1 &
    pids+=($!)
  done
  for ((shard = 0; shard < jobs; shard++)); do
    if ! wait "${pids[$shard]}"; then
      failed=1
      cat "$work/$program.$shard.out"
    fi
  done
done

# With --quiet a log holds nothing but the errors found.
for log in "$work"/memcheck.*.log; do
  [ -e "$log" ] || continue
  if [ -s "$log" ]; then
    failed=1
    echo "== memcheck found errors (${log##*/}):"
    cat "$log"
  fi
done

if [ "$failed" -ne 0 ]; then
  echo "valgrind.sh: FAILED" >&2
  exit 1
fi
echo "valgrind.sh: no memcheck errors, no definite leaks"
