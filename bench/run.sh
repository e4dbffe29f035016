#!/usr/bin/env bash
# Compares `hxcli listsystems` with `sqlite3 -column` printing the same four columns of the
# same hub file, at 10,000, 100,000 and 1,000,000 managed systems: best wall time of a few
# runs (monotonic clock, hxbenchrun) and peak memory (maximum resident set), side by side
# with their ratios.
#
#   bench/run.sh [SIZES...]      e.g. bench/run.sh 10000 100000
#
# BUILD names the build tree to measure (default: build, made with the default preset when
# missing); RUNS the number of runs per measurement (default 5). Hubs are made in a
# temporary directory and removed afterwards.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build}
runs=${RUNS:-5}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 1000000)

for tool in sqlite3; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (scripts/ensure-packages.sh)" >&2; exit 1; }
done
if [ ! -x "$build/bin/hxcli" ] || [ ! -x "$build/bin/hxhub" ] || [ ! -x "$build/bin/hxbenchrun" ]; then
  (cd "$top" && { [ -f build/build.ninja ] || cmake --preset default; } && cmake --build --preset default) >&2
fi
hxcli=$build/bin/hxcli
hxhub=$build/bin/hxhub
timer=$build/bin/hxbenchrun

work=$(mktemp -d "${TMPDIR:-/tmp}/hxbench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Makes a hub of N systems: a hub, 20 remote servers, operating-system agents of the three
# types and other agents, a tenth of them offline, a few with affinities of their own.
make_hub() {
  local n=$1 hub=$2
  "$hxhub" create "$hub" >/dev/null
  sqlite3 "$hub" <<SQL
WITH RECURSIVE seq(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM seq WHERE i + 1 < $n)
INSERT INTO INODESTS (NODE, AFFINITIES, PRODUCT, VERSION, RESERVED, Q7ONLINE, THRUNODE, HOSTADDR)
SELECT
  CASE WHEN i = 0 THEN 'HUB01' WHEN i <= 20 THEN printf('REMOTE%02d', i)
       ELSE printf('host%07d:%s', i / 4, substr('WVYBKPDB', 1 + 2 * (i % 4), 2)) END,
  CASE WHEN i <= 20 THEN '00000000800000000000000000000000'
       WHEN i % 97 = 0 THEN '00000000000000000000000000009999'
       ELSE substr('00000000000400000000000000000000000000000000000800000000000000000000000000000000000020000000000000000000000000000004000000000000', 1 + 32 * (i % 4), 32) END,
  CASE WHEN i <= 20 THEN 'HV' ELSE substr('WVYBKPDB', 1 + 2 * (i % 4), 2) END,
  printf('06.%02d.%02d', 20 + i % 11, i % 7),
  CASE WHEN i % 53 = 0 THEN 'damaged' ELSE printf('LVL=%02d;BLD=240115;OS=linux;ARCH=x86_64;DATE=20240115', i % 9) END,
  CASE WHEN i % 10 = 3 THEN 'N' ELSE 'Y' END,
  CASE WHEN i <= 20 THEN 'HUB01' ELSE printf('REMOTE%02d', 1 + i % 20) END,
  printf('ip.pipe:#10.%d.%d.%d[1918]<NM>host%07d</NM>', (i / 65536) % 256, (i / 256) % 256, i % 256, i / 4)
FROM seq;
SQL
  "$hxhub" authorize "$hub" --me >/dev/null
}

# measure COMMAND... : best wall seconds and peak KiB over $runs runs -> "secs kib"
measure() {
  local out best mean kib
  out=$("$timer" "$runs" "$work/stderr" "$@") || {
    echo "bench: failed: $*" >&2; cat "$work/stderr" >&2; exit 1; }
  read -r best mean kib <<<"$out"
  echo "$best $kib"
}

query="SELECT NODE, PRODUCT, VERSION, Q7ONLINE FROM INODESTS ORDER BY NODE, rowid"
printf '%10s | %9s %9s %6s | %9s %9s %6s\n' systems 'hxcli ms' 'sqlite ms' ratio 'hxcli MB' 'sqlite MB' ratio
printf '%s\n' '-----------+----------------------------+----------------------------'
for n in "${sizes[@]}"; do
  hub=$work/hub-$n.db
  make_hub "$n" "$hub"
  rows=$("$hxcli" --hub "$hub" --output csv listsystems | wc -l)
  [ "$rows" -eq $((n + 1)) ] || { echo "bench: hxcli listed $((rows - 1)) of $n systems" >&2; exit 1; }
  hx=$(measure "$hxcli" --hub "$hub" listsystems)
  sq=$(measure sqlite3 -column -header "$hub" "$query")
  read -r hx_s hx_k <<<"$hx"
  read -r sq_s sq_k <<<"$sq"
  awk -v n="$n" -v hs="$hx_s" -v ss="$sq_s" -v hk="$hx_k" -v sk="$sq_k" 'BEGIN {
    printf "%10d | %9.1f %9.1f %5.2fx | %9.1f %9.1f %5.2fx\n",
           n, hs * 1000, ss * 1000, (ss > 0 ? hs / ss : 0), hk / 1024, sk / 1024, (sk > 0 ? hk / sk : 0) }'
  rm -f "$hub"
done
echo "targets: time within 1.5x at 10,000 and 2x at 1,000,000; peak memory within 3x at 1,000,000"
