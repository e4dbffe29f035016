#!/usr/bin/env bash
# The PostgreSQL engine beside the SQLite engine, on the same managed systems:
#   import     hxhub import of N systems from CSV into an empty hub (COPY into a staging
#              table, then one merge; SQLite: one prepared insert per row), best of
#              IMPORT_RUNS (3) runs of each engine, interleaved
#   listing    hxcli listsystems of every system
#   -s         hxcli listsystems -s with 10,000 remote servers (N/10 for a smaller N): each
#              checked, then one query
#   -n         hxcli listsystems -n NODE (one lookup, then a scan of HOSTADDR)
# Best wall time of RUNS runs (hxbenchrun), one of each engine in turn, and peak memory, and
# the ratio PostgreSQL/SQLite.
# The PostgreSQL server is a throwaway cluster on a Unix socket (scripts/pgcluster.sh),
# removed afterwards; its time is not in hxcli's peak memory.
#
#   bench/postgres.sh [N]          (default 1000000)
#
# BUILD names the build tree (default: build, made with the default preset when missing);
# RUNS the number of runs per measurement (default 5); FILE_INDEXES=0 leaves the hub file
# without the indexes added below.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build}
runs=${RUNS:-5}
n=${1:-1000000}
servers=$((n / 10 < 10000 ? n / 10 : 10000))

if [ ! -x "$build/bin/hxcli" ] || [ ! -x "$build/bin/hxhub" ] || [ ! -x "$build/bin/hxbenchrun" ]; then
  (cd "$top" && { [ -f build/build.ninja ] || cmake --preset default; } && cmake --build --preset default) >&2
fi
hxcli=$build/bin/hxcli hxhub=$build/bin/hxhub timer=$build/bin/hxbenchrun

work=$(mktemp -d "${TMPDIR:-/tmp}/hxpgbench.XXXXXX")
cleanup() { "$top/scripts/pgcluster.sh" stop "$work/cluster" || true; rm -rf "$work"; }
trap cleanup EXIT
"$top/scripts/pgcluster.sh" start "$work/cluster" $$ >/dev/null
socket=$(cat "$work/cluster")
psql -X -q -h "$socket" -U hxadmin -d postgres -c "CREATE DATABASE hub" >/dev/null
pg="postgresql://hxadmin@$(printf %s "$socket" | sed 's|/|%2F|g')/hub"
file=$work/hub.db

# N systems: a hub, remote servers RS00000..RS09999 that each report through it, agents of
# the three operating-system types and others spread over them, a tenth offline.
awk -v n="$n" -v servers="$servers" -f "$top/bench/systems.awk" >"$work/systems.csv"

least() { awk -v a="$1" -v b="$2" 'BEGIN { print (b < a ? b : a) }'; }
seconds() { # seconds COMMAND...: the wall time of one run
  local start end
  start=$(date +%s.%N); "$@" >/dev/null; end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }'
}
# The imports, interleaved: each run into a new, empty hub of each engine.
import_runs=${IMPORT_RUNS:-3}
import_file=999 import_pg=999
for _ in $(seq "$import_runs"); do
  rm -f "$file"
  "$hxhub" create "$file" >/dev/null
  import_file=$(least "$import_file" "$(seconds "$hxhub" import "$file" "$work/systems.csv")")
  psql -X -q -h "$socket" -U hxadmin -d postgres -c "DROP DATABASE IF EXISTS hub" -c "CREATE DATABASE hub" >/dev/null
  "$hxhub" create "$pg" >/dev/null
  import_pg=$(least "$import_pg" "$(seconds "$hxhub" import "$pg" "$work/systems.csv")")
done
# The hub file gets the indexes the PostgreSQL hub has (NODE, THRUNODE, PRODUCT), so that
# the engines are compared on the same access paths: without them each of the 10,000 server
# checks of -s reads the whole file.
if [ "${FILE_INDEXES:-1}" = 1 ]; then
  sqlite3 "$file" 'CREATE INDEX IF NOT EXISTS INODESTS_NODE ON INODESTS (NODE);
    CREATE INDEX IF NOT EXISTS INODESTS_THRUNODE ON INODESTS (THRUNODE);
    CREATE INDEX IF NOT EXISTS INODESTS_PRODUCT ON INODESTS (PRODUCT);'
fi
"$hxhub" authorize "$file" --me >/dev/null
"$hxhub" authorize "$pg" --me >/dev/null
psql -X -q -h "$socket" -U hxadmin -d hub -c "VACUUM ANALYZE" >/dev/null

mapfile -t server_list < <(seq -f 'RS%05g' 0 $((servers - 1)))
declare -A args=(
  [listing]=""
  [-s]="-s ${server_list[*]}"
  [-n]="-n $(printf 'host%07d:WV' $((n / 8)))"
)
# The two engines must print the same listing.
for name in listing -s -n; do
  # shellcheck disable=SC2086
  if ! cmp -s <("$hxcli" --hub "$file" listsystems ${args[$name]}) \
              <("$hxcli" --hub "$pg" listsystems ${args[$name]}); then
    echo "bench: the engines' $name listings differ" >&2; exit 1
  fi
done

printf '%d systems, %d runs each; PostgreSQL %s on a Unix socket\n' "$n" "$runs" \
  "$(psql -X -tA -h "$socket" -U hxadmin -d postgres -c 'SHOW server_version')"
printf '%-8s | %10s %10s %6s | %9s %9s\n' case 'sqlite ms' 'pg ms' ratio 'sqlite MB' 'pg MB'
printf '%s\n' '---------+-------------------------------+--------------------'
awk -v f="$import_file" -v p="$import_pg" 'BEGIN {
  printf "%-8s | %10.0f %10.0f %5.2fx |\n", "import", f * 1000, p * 1000, p / f }'
for name in listing -s -n; do
  fs=999 ps=999 fk=0 pk=0
  for _ in $(seq "$runs"); do # interleaved: one run of each engine in turn
    # shellcheck disable=SC2086
    read -r f _ fk < <("$timer" 1 "$work/err" "$hxcli" --hub "$file" listsystems ${args[$name]})
    # shellcheck disable=SC2086
    read -r p _ pk < <("$timer" 1 "$work/err" "$hxcli" --hub "$pg" listsystems ${args[$name]})
    fs=$(least "$fs" "$f") ps=$(least "$ps" "$p")
  done
  awk -v c="$name" -v fs="$fs" -v ps="$ps" -v fk="$fk" -v pk="$pk" 'BEGIN {
    printf "%-8s | %10.1f %10.1f %5.2fx | %9.1f %9.1f\n", c, fs * 1000, ps * 1000, ps / fs, fk / 1024, pk / 1024 }'
done
echo "goals: import within 2.0x, listing within 1.3x, -s and -n within 2x"

# The server's side of the full listing: the peak resident memory of the PostgreSQL backend
# that serves it (shared buffers it touched included), read from /proc while it runs.
"$hxcli" --hub "$pg" listsystems >/dev/null &
listing=$!
backend_kib=0
while kill -0 "$listing" 2>/dev/null; do
  for pid in $(psql -X -tA -h "$socket" -U hxadmin -d postgres -c \
                 "SELECT pid FROM pg_stat_activity WHERE datname = 'hub'"); do
    kib=$(awk '$1 == "VmHWM:" { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$kib" ] && [ "$kib" -gt "$backend_kib" ] && backend_kib=$kib
  done
  sleep 0.05
done
wait "$listing"
awk -v k="$backend_kib" 'BEGIN { printf "PostgreSQL backend peak during the full listing: %.1f MB\n", k / 1024 }'
