#!/usr/bin/env bash
# Compares hxcli listsystems with sqlite3 on the same hub files, side by side and interleaved
# (one run of each in turn), and prints the table of docs/performance.md: medians of RUNS runs
# (default 7; 5 at 1,000,000 systems) of wall time (monotonic clock, hxbenchrun) and the
# peak memory (maximum resident set) of each.
#
#   bench/run.sh [SIZES...]      default: 1000 10000 100000 1000000
#
# Rows of the table:
#   - the listing in each output format against the matching sqlite3 mode (table/-column,
#     csv/-csv, json/-json) printing the same four columns of the same file;
#   - the floor under any listing that reads the file through SQLite (hxbenchfloor: SQLite
#     alone reading the six columns the listing asks for and its keys in order through the
#     NODE index, on one thread, with nothing made or written) against sqlite3 -csv;
#   - peak memory of each format at the largest size, against sqlite3 -column;
#   - a listing of a one-row hub; -s with 10,000 servers (ten systems behind each, and the
#     same rows listed without -s for the memory); -n at the largest size against sqlite3
#     running the node flow's two queries; how the time grows from the last size but one;
#   - all of it again pinned to two processors (taskset -c 0,1) when taskset is there.
# BUILD names the build tree to measure (default: build, made with the default preset when
# missing). Hubs are made in a temporary directory and removed afterwards.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build}
runs=${RUNS:-7}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000 100000 1000000)

command -v sqlite3 >/dev/null || { echo "bench: sqlite3 is missing (scripts/ensure-packages.sh)" >&2; exit 1; }
if [ ! -x "$build/bin/hxcli" ] || [ ! -x "$build/bin/hxhub" ] || [ ! -x "$build/bin/hxbenchrun" ] ||
   [ ! -x "$build/bin/hxbenchfloor" ]; then
  (cd "$top" && { [ -f build/build.ninja ] || cmake --preset default; } && cmake --build --preset default) >&2
fi
hxcli=$build/bin/hxcli
hxhub=$build/bin/hxhub
timer=$build/bin/hxbenchrun
floor=$build/bin/hxbenchfloor

work=$(mktemp -d "${TMPDIR:-/tmp}/hxbench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# make_hub N HUB: a hub, 20 remote servers, operating-system agents of the three types and
# other agents, a tenth of them offline, a few with affinities of their own.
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

# make_server_hub S HUB: S remote servers with ten systems behind each.
make_server_hub() {
  local s=$1 hub=$2
  "$hxhub" create "$hub" >/dev/null
  sqlite3 "$hub" <<SQL
WITH RECURSIVE seq(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM seq WHERE i + 1 < $s * 11)
INSERT INTO INODESTS (NODE, AFFINITIES, PRODUCT, VERSION, RESERVED, Q7ONLINE, THRUNODE, HOSTADDR)
SELECT CASE WHEN i < $s THEN printf('RS%05d', i) ELSE printf('h%07d:WV', i) END,
  '00000000000400000000000000000000', CASE WHEN i < $s THEN 'HV' ELSE 'WV' END, '06.30.01',
  'LVL=01', 'Y', CASE WHEN i < $s THEN 'HUB01' ELSE printf('RS%05d', i % $s) END,
  printf('ip.pipe:#10.0.0.1[1918]<NM>h%07d</NM>', i)
FROM seq;
SQL
  "$hxhub" authorize "$hub" --me >/dev/null
}

pin=()
# median_pair RUNS CMD_A... -- CMD_B... : runs A and B in turn RUNS times each; prints
# "median_a_s peak_a_kib median_b_s peak_b_kib".
median_pair() {
  local n=$1; shift
  local a=() b=()
  while [ "$1" != "--" ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  local ta=() tb=() ka=0 kb=0 t k
  for ((i = 0; i < n; i++)); do
    read -r t _ k < <("${pin[@]}" "$timer" 1 "$work/stderr" "${a[@]}" || {
      echo "bench: failed: ${a[*]}" >&2; cat "$work/stderr" >&2; exit 1; })
    ta+=("$t"); [ "$k" -gt "$ka" ] && ka=$k
    read -r t _ k < <("${pin[@]}" "$timer" 1 "$work/stderr" "${b[@]}" || {
      echo "bench: failed: ${b[*]}" >&2; cat "$work/stderr" >&2; exit 1; })
    tb+=("$t"); [ "$k" -gt "$kb" ] && kb=$k
  done
  printf '%s %s %s %s\n' "$(printf '%s\n' "${ta[@]}" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}')" "$ka" \
    "$(printf '%s\n' "${tb[@]}" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}')" "$kb"
}

# row LABEL RESULT [LIMIT]: one line of the table from median_pair's result.
row() {
  local label=$1 limit=${3:-}
  read -r hs hk ss sk <<<"$2"
  awk -v l="$label" -v hs="$hs" -v ss="$ss" -v hk="$hk" -v sk="$sk" -v lim="$limit" 'BEGIN {
    r = ss > 0 ? hs / ss : 0; m = sk > 0 ? hk / sk : 0
    verdict = lim == "" ? "" : (r <= lim ? "  ok" : "  MISSED (goal " lim "x)")
    printf "%-30s %9.1f %9.1f %6.2fx %9.1f %9.1f %6.2fx%s\n", l, hs * 1000, ss * 1000, r, hk / 1024, sk / 1024, m, verdict }'
}

query="SELECT NODE, PRODUCT, VERSION, Q7ONLINE FROM INODESTS"
for n in "${sizes[@]}"; do make_hub "$n" "$work/hub-$n.db"; done
make_hub 1 "$work/hub-one.db"
make_server_hub 10000 "$work/servers.db"
servers=$(seq -f 'RS%05g' 0 9999 | tr '\n' ' ')
largest=${sizes[-1]}
node=host0000100:WV
nodeQueries="SELECT HOSTADDR FROM INODESTS WHERE NODE = '$node' AND (PRODUCT = 'WV' OR PRODUCT = 'YB' OR PRODUCT = 'KP');
SELECT NODE, AFFINITIES, PRODUCT, VERSION, RESERVED, Q7ONLINE FROM INODESTS WHERE HOSTADDR GLOB '*<NM>host0000100</NM>*';"

table() {
  printf '%-30s %9s %9s %7s %9s %9s %7s\n' '' 'hxcli ms' 'sqlite ms' ratio 'hxcli MB' 'sqlite MB' ratio
  local times=()
  for n in "${sizes[@]}"; do
    local hub=$work/hub-$n.db r=$runs goal=1.0
    [ "$n" -ge 1000000 ] && r=${RUNS_LARGE:-5}
    [ "$n" -le 1000 ] && goal=1.5
    local rows
    rows=$("$hxcli" --hub "$hub" --output csv listsystems | wc -l)
    [ "$rows" -eq $((n + 1)) ] || { echo "bench: hxcli listed $((rows - 1)) of $n systems" >&2; exit 1; }
    local t c j f
    t=$(median_pair "$r" "$hxcli" --hub "$hub" listsystems -- sqlite3 -column -header "$hub" "$query")
    c=$(median_pair "$r" "$hxcli" --hub "$hub" --output csv listsystems -- sqlite3 -csv -header "$hub" "$query")
    j=$(median_pair "$r" "$hxcli" --hub "$hub" --output json listsystems -- sqlite3 -json "$hub" "$query")
    f=$(median_pair "$r" "$floor" "$hub" -- sqlite3 -csv -header "$hub" "$query")
    row "$n table / -column" "$t" "$goal"
    row "$n csv / -csv" "$c" "$goal"
    row "$n json / -json" "$j" "$goal"
    row "$n SQLite alone / -csv" "$f"
    times+=("$(awk '{print $1}' <<<"$t")")
    if [ "$n" = "$largest" ]; then
      read -r _ tk _ sk <<<"$t"; read -r _ ck _ _ <<<"$c"; read -r _ jk _ _ <<<"$j"
      awk -v t="$tk" -v c="$ck" -v j="$jk" -v s="$sk" 'BEGIN {
        printf "%-30s table %.2fx, csv %.2fx, json %.2fx of sqlite3 -column (%.1f MB)%s\n",
               "memory at the largest size", t / s, c / s, j / s, s / 1024,
               (t / s <= 1.5 && c / s <= 1.5 && j / s <= 1.5) ? "  ok" : "  MISSED (goal 1.5x)" }'
      row "$n -n $node / 2 queries" \
        "$(median_pair "$r" "$hxcli" --hub "$hub" --output csv listsystems -n "$node" -- sqlite3 -csv "$hub" "$nodeQueries")" 1.0
    fi
  done
  local one
  one=$(median_pair 21 "$hxcli" --hub "$work/hub-one.db" listsystems -- sqlite3 -column -header "$work/hub-one.db" "$query")
  row "1 row table / -column" "$one" 1.5
  awk -v s="$(awk '{print $1}' <<<"$one")" 'BEGIN { printf "%-30s %.1f ms%s\n", "1 row, absolute", s * 1000, s <= 0.003 ? "  ok" : "  (goal 3 ms, or 1.5x above)" }'
  local srv
  srv=$(median_pair "$runs" "$hxcli" --hub "$work/servers.db" --output csv listsystems -s $servers -- \
        "$hxcli" --hub "$work/servers.db" --output csv listsystems -t WV)
  read -r st sk lt lk <<<"$srv"
  awk -v st="$st" -v sk="$sk" -v lt="$lt" -v lk="$lk" 'BEGIN {
    printf "%-30s %.1f ms%s; %.1f MB, the same rows without -s %.1f MB (%.1f ms)\n",
           "-s 10,000 servers", st * 1000, st < 1 ? "  ok" : "  MISSED (goal 1 s)", sk / 1024, lk / 1024, lt * 1000 }'
  if [ ${#times[@]} -ge 2 ]; then
    awk -v a="${times[-2]}" -v b="${times[-1]}" -v na="${sizes[-2]}" -v nb="${sizes[-1]}" 'BEGIN {
      f = nb / na; printf "%-30s %.2fx for %gx the systems%s\n", "growth (table)", b / a, f,
                         b / a <= 1.1 * f ? "  ok" : "  MISSED (goal " 1.1 * f "x)" }'
  fi
}

echo "== $(nproc) processors"
table
if command -v taskset >/dev/null; then
  echo
  echo "== pinned: taskset -c 0,1"
  pin=(taskset -c 0,1)
  table
fi
