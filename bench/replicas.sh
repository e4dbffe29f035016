#!/usr/bin/env bash
# A replicated PostgreSQL hub: a primary and two hot standbys (scripts/pgcluster.sh standby,
# streaming replication), each a throwaway cluster on a Unix socket, removed afterwards.
#   standby    hxcli listsystems of N systems (default 1,000,000) from a standby and from the
#              primary, best of RUNS runs each, interleaved
#   scale-out  listings per second of a hub of 10,000 systems (hxbenchload: CLIENTS clients,
#              the host's own work left out) through one hxhubd over the primary, then
#              through three, one over each server, each hxhubd pinned with its server to
#              processors of its own (PAIR_CPUS, three sets of four; the clients on
#              CLIENT_CPUS); then through the three named as one list by every client, one of
#              them killed halfway: every listing whole or a clean failure
#   failover   the primary stopped at once: the first whole listing on a location naming it
#              and a standby; then a standby promoted: a one-row import on a location naming
#              all three, from pg_ctl promote to its commit
#
#   bench/replicas.sh [N]
#
# BUILD names the build tree (default: build); RUNS (default 5); SECONDS_EACH the seconds of
# each load (default 10); CLIENTS (default 64). Every hxhubd started is stopped.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build}
runs=${RUNS:-5}
n=${1:-1000000}
load_seconds=${SECONDS_EACH:-10}
clients=${CLIENTS:-64}
read -r -a pair_cpus <<<"${PAIR_CPUS:-0-3 4-7 8-11}"
client_cpus=${CLIENT_CPUS:-12-14}

for program in hxcli hxhub hxhubd hxbenchrun hxbenchload; do
  [ -x "$build/bin/$program" ] || {
    (cd "$top" && { [ -f build/build.ninja ] || cmake --preset default; } && cmake --build --preset default) >&2
    break
  }
done
bin=$build/bin
pgcluster=$top/scripts/pgcluster.sh

work=$(mktemp -d "${TMPDIR:-/tmp}/hxbench-replicas.XXXXXX")
daemons=()
cleanup() {
  for pid in "${daemons[@]}"; do kill -KILL "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  for state in standby2 standby1 primary; do "$pgcluster" stop "$work/$state" || true; done
  rm -rf "$work"
}
trap cleanup EXIT

now() { date +%s.%N; }
ms() { awk -v s="$1" -v e="$2" 'BEGIN { printf "%.0f", (e - s) * 1000 }'; }
location() { # STATE DB: the libpq location of database DB on the cluster of STATE
  printf 'postgresql://hxadmin@%s/%s' "$(sed 's|/|%2F|g' "$work/$1")" "$2"
}
sql() { psql -X -q -tA -h "$(cat "$work/$1")" -U hxadmin -d postgres -c "$2"; }
caught_up() { # STATE: waits (60 s at most) until the standby has replayed the primary's WAL
  local lsn
  # A synchronous commit of a write flushes what came before it (the test cluster commits
  # asynchronously).
  sql primary "CREATE TABLE IF NOT EXISTS bench_flush (at timestamptz); BEGIN;
    SET LOCAL synchronous_commit TO on; INSERT INTO bench_flush VALUES (now()); COMMIT" >/dev/null
  lsn=$(sql primary "SELECT pg_current_wal_flush_lsn()")
  for _ in $(seq 3000); do
    [ "$(sql "$1" "SELECT pg_last_wal_replay_lsn() >= '$lsn'")" = t ] && return 0
    sleep 0.02
  done
  echo "bench: $1 did not catch up" >&2; exit 1
}
systems() { # COUNT: the CSV of bench/postgres.sh's managed systems
  awk -v n="$1" -v servers=$(($1 / 10 < 10000 ? $1 / 10 : 10000)) -f "$top/bench/systems.awk"
}
pin_cluster() { # STATE CPUS: the cluster's server and every process it has or starts
  local pid
  pid=$(head -1 "$(cat "$work/$1")/data/postmaster.pid")
  for p in $pid $(pgrep -P "$pid"); do taskset -a -p -c "$2" "$p" >/dev/null; done
}
start_daemon() { # NAME CPUS LOCATION: hxhubd pinned to CPUS; sets pid, socket
  local name=$1 cpus=$2 hub=$3
  mkfifo "$work/$name.out"
  taskset -c "$cpus" "$bin/hxhubd" --hub "$hub" --listen "unix:$work/$name.sock" \
    >"$work/$name.out" 2>"$work/$name.log" &
  pid=$!
  daemons+=("$pid")
  socket=unix:$work/$name.sock
  while read -r -t 60 line; do [ "$line" = "hxhubd: ready" ] && return 0; done <"$work/$name.out"
  echo "bench: hxhubd $name did not start" >&2; cat "$work/$name.log" >&2; exit 1
}

"$pgcluster" start "$work/primary" $$ >/dev/null
for db in hub small; do sql primary "CREATE DATABASE $db"; done
systems "$n" >"$work/systems.csv"
systems 10000 >"$work/small.csv"
for db in hub small; do
  hub=$(location primary "$db")
  "$bin/hxhub" create "$hub" >/dev/null
  "$bin/hxhub" authorize "$hub" --me >/dev/null
done
"$bin/hxhub" import "$(location primary hub)" "$work/systems.csv" >/dev/null
"$bin/hxhub" import "$(location primary small)" "$work/small.csv" >/dev/null
for db in hub small; do psql -X -q -h "$(cat "$work/primary")" -U hxadmin -d "$db" -c "VACUUM ANALYZE"; done
"$pgcluster" standby "$work/primary" "$work/standby1" $$ >/dev/null
"$pgcluster" standby "$work/primary" "$work/standby2" $$ >/dev/null
caught_up standby1
caught_up standby2
printf '%d systems; PostgreSQL %s, a primary and two standbys on Unix sockets\n' "$n" \
  "$(sql primary 'SHOW server_version')"

# A standby lists as the primary does, and as fast.
cmp -s <("$bin/hxcli" --hub "$(location primary hub)" listsystems) \
       <("$bin/hxcli" --hub "$(location standby1 hub)" listsystems) ||
  { echo "bench: the standby's listing differs from the primary's" >&2; exit 1; }
best_primary=999 best_standby=999
for _ in $(seq "$runs"); do
  for which in primary standby1; do
    read -r seconds _ kib < <("$bin/hxbenchrun" 1 "$work/err" "$bin/hxcli" --hub "$(location "$which" hub)" listsystems)
    if [ "$which" = primary ]; then
      best_primary=$(awk -v a="$best_primary" -v b="$seconds" 'BEGIN { print (b < a ? b : a) }')
    else
      best_standby=$(awk -v a="$best_standby" -v b="$seconds" 'BEGIN { print (b < a ? b : a) }')
    fi
  done
done
awk -v p="$best_primary" -v s="$best_standby" 'BEGIN {
  printf "standby   listing: primary %.0f ms, standby %.0f ms (%.2fx; goal 1.1x)\n", p * 1000, s * 1000, s / p }'

# Read scale-out: one pair, then three.
states=(primary standby1 standby2)
sockets=()
for i in 0 1 2; do
  pin_cluster "${states[$i]}" "${pair_cpus[$i]}"
  start_daemon "hxhubd$i" "${pair_cpus[$i]}" "$(location "${states[$i]}" small)"
  sockets+=("$socket")
done
load() { taskset -c "$client_cpus" "$bin/hxbenchload" "$clients" "$load_seconds" "$@"; }
one=$(load "${sockets[0]}")
three=$(load "${sockets[@]}")
rate_one=$(awk '{ print $8 }' <<<"$one")
rate_three=$(awk '{ print $8 }' <<<"$three")
awk -v a="$rate_one" -v b="$rate_three" -v c="$clients" 'BEGIN {
  printf "scale-out %d clients, 10,000 systems: one pair %.0f listings/s, three pairs %.0f listings/s (%.2fx; goal 2.5x)\n", c, a, b, b / a }'
# Every client names the three, each list beginning with another; one is killed halfway.
lists=("${sockets[0]},${sockets[1]},${sockets[2]}" "${sockets[1]},${sockets[2]},${sockets[0]}"
       "${sockets[2]},${sockets[0]},${sockets[1]}")
load "${lists[@]}" >"$work/killed.out" &
loader=$!
sleep "$(awk -v s="$load_seconds" 'BEGIN { print s / 2 }')"
kill -KILL "${daemons[1]}"
if wait "$loader"; then verdict="every listing whole"; else verdict="SOME LISTINGS NOT WHOLE"; fi
printf 'scale-out one hxhubd of three killed halfway: %s; %s\n' "$(cat "$work/killed.out")" "$verdict"
for pid in "${daemons[@]}"; do kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
daemons=()

# Failover.
both="postgresql:///hub?host=$(cat "$work/primary"),$(cat "$work/standby1")&user=hxadmin"
all="postgresql:///hub?host=$(cat "$work/primary"),$(cat "$work/standby1"),$(cat "$work/standby2")&user=hxadmin"
"$bin/hxcli" --hub "$both" listsystems >/dev/null
start=$(now)
"$pgcluster" crash "$work/primary"
until "$bin/hxcli" --hub "$both" --output csv listsystems >"$work/after.csv" 2>/dev/null; do
  [ "$(ms "$start" "$(now)")" -lt 60000 ] || { echo "bench: no listing after the crash" >&2; exit 1; }
done
listed=$(now)
[ "$(wc -l <"$work/after.csv")" -eq $((n + 1)) ] || { echo "bench: the listing after the crash is not whole" >&2; exit 1; }
printf 'NODE,PRODUCT\nfailover01:WV,WV\n' >"$work/one.csv"
promoted=$(now)
"$pgcluster" promote "$work/standby1" &
promoter=$!
until "$bin/hxhub" import "$all" "$work/one.csv" >/dev/null 2>&1; do
  [ "$(ms "$promoted" "$(now)")" -lt 60000 ] || { echo "bench: no import after the promotion" >&2; exit 1; }
  sleep 0.01
done
committed=$(now)
wait "$promoter"
printf 'failover  first whole listing after the primary was killed: %s ms (its own time included)\n' "$(ms "$start" "$listed")"
printf 'failover  one-row import committed %s ms after pg_ctl promote began (goal 2000 ms)\n' "$(ms "$promoted" "$committed")"
