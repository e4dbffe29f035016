#!/usr/bin/env bash
# Builds the libFuzzer targets (Clang, AddressSanitizer, UndefinedBehaviorSanitizer) and runs
# each for a bounded time from its committed seed corpus; any finding fails the run and is
# left in build-fuzz/findings/<target>/ (turn it into a regression test).
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET]     (default 60, 30 on fewer than 4 processors, or
#                                              $FUZZ_SECONDS)
# The targets run side by side, FUZZ_JOBS at a time (default: the number of processors).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
# On a machine of few processors the targets take turns, so each gets half the time.
default_seconds=60
[ "$(nproc 2>/dev/null || echo 2)" -ge 4 ] || default_seconds=30
seconds=${1:-${FUZZ_SECONDS:-$default_seconds}}
targets=(fuzz_query fuzz_answer fuzz_listsystems fuzz_surgery fuzz_decrypt fuzz_catalogue
         fuzz_writers fuzz_hostinput fuzz_query_exec fuzz_hubservice fuzz_import)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]}"

# run_target NAME: runs one target for the time given; its log is left in its findings.
run_target() {
  local target=$1
  local work="$top/build-fuzz/corpus/$target"
  local findings="$top/build-fuzz/findings/$target"
  rm -rf "$findings"
  mkdir -p "$work" "$findings"
  # The committed seeds stay untouched; new inputs go to the build tree's corpus.
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$top/build-fuzz/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -dict="$top/fuzz/$target.dict" -artifact_prefix="$findings/" -print_final_stats=1 \
    "$work" "$top/fuzz/corpus/$target" >"$findings/log.txt" 2>&1
}

# The targets run side by side, FUZZ_JOBS at a time (default: the number of processors).
jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
echo "== ${#targets[@]} targets, ${seconds}s each, $jobs at a time"
declare -A pids=()
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  run_target "$target" &
  pids[$target]=$!
done

status=0
for target in "${targets[@]}"; do
  findings="$top/build-fuzz/findings/$target"
  if ! wait "${pids[$target]}"; then
    echo "!! $target found a fault; see $findings"
    tail -n 40 "$findings/log.txt"
    status=1
  else
    echo "== $target: $(grep -E '^stat::number_of_executed_units' "$findings/log.txt" || echo 'no figures')"
  fi
done
exit $status
