#!/usr/bin/env bash
# scripts/pgcluster.sh: a cluster whose watched process ends is stopped and removed by its
# watchdog, within a bound; one stopped by "stop" leaves nothing either.
set -euo pipefail
script=$1
state=$(mktemp "${TMPDIR:-/tmp}/hxpgwatch.XXXXXX")
trap 'rm -f "$state"' EXIT

sleep 600 &
watched=$!
"$script" start "$state" "$watched" >/dev/null
dir=$(cat "$state")
[ -S "$dir/.s.PGSQL.5432" ] || { echo "no socket in $dir"; exit 1; }
pid=$(head -n 1 "$dir/data/postmaster.pid")
kill "$watched"
for _ in $(seq 1 300); do
  [ -d "$dir" ] || break
  sleep 0.1
done
[ ! -d "$dir" ] || { echo "the watchdog left $dir"; "$script" stop "$state"; exit 1; }
! kill -0 "$pid" 2>/dev/null || { echo "the server $pid still runs"; exit 1; }

"$script" start "$state" $$ >/dev/null
dir=$(cat "$state")
"$script" stop "$state"
[ ! -d "$dir" ] || { echo "stop left $dir"; exit 1; }
echo "the watchdog and stop both remove the cluster"
