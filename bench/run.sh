#!/usr/bin/env bash
# Compares hxcli listsystems with sqlite3 on the same hub files, side by side and interleaved
# (one run of each in turn), and prints the table of docs/performance.md: medians of RUNS runs
# (default 7; RUNS_LARGE, 5, at 1,000,000 systems; RUNS_HUGE, 3, at 10,000,000) of wall time
# (monotonic clock, hxbenchrun) and the peak memory (maximum resident set) of each.
#
#   bench/run.sh [SIZES...]      default: 1000 10000 100000 1000000 10000000
#
# sqlite3 runs one of two queries, named in every row:
#   Q6  the listing's own query, the six columns in the order of NODE:
#       SELECT NODE, AFFINITIES, PRODUCT, VERSION, RESERVED, Q7ONLINE FROM INODESTS ORDER BY NODE
#   Q4  the four columns a user would ask for: SELECT NODE, PRODUCT, VERSION, Q7ONLINE FROM INODESTS
# Rows of the table:
#   - the listing in each output format against the matching sqlite3 mode (table/-column
#     -header, csv/-csv -header, json/-json) running Q6 (goal 1.0x from 10,000 systems up);
#   - the table against sqlite3 -column -header running Q4 (goal 1.0x from 100,000 systems up,
#     1.2x at 1,000 and below);
#   - the floor under any listing that reads the file through SQLite (hxbenchfloor: SQLite
#     alone reading the six columns the listing asks for and its keys in order through the
#     NODE index, on one thread, with nothing made or written) against sqlite3 -csv running Q4;
#   - peak memory of each format against the memory floor (hxbenchmemfloor: the bytes that
#     must be alive at once when the listing's table service is called, at jemalloc's block
#     sizes; goal 1.2x at 1,000,000 systems), and of the table against sqlite3 -column;
#   - -n at the largest size against sqlite3 running the node flow's two queries;
#   - a listing of a one-row hub in each format against the matching sqlite3 mode running Q4
#     (goal 1.2x), and its absolute time; -s with 10,000 servers (ten systems behind each, and
#     the same rows listed without -s for the memory);
#   - how time and memory grow in each format from 1,000,000 to 10,000,000 systems (goal 11x),
#     or from the last size but one to the last when those are not both measured;
#   - all of it again pinned to two processors (taskset -c 0,1) when taskset is there.
# BUILD names the build tree to measure (default: build, made with the default preset when
# missing). Hubs are made once, before the first table, in a temporary directory removed
# afterwards, or in HUBS, where they are kept and used again by later runs for as long as the
# hub's tables, the rows made here and the user are the same (their names carry a checksum of
# those; remove the files hxbench-*.db of older checksums by hand). SKIP_HUGE=1 leaves out the
# sizes of 10,000,000 systems and more. A hub of 10,000,000 systems takes some 30 s to make
# and 2.8 GiB of disk (plus 4 GiB of memory to list); making one hub is bounded by HUB_LIMIT
# seconds (default 900), and it is not begun without room for it on the disk.
set -euo pipefail
shopt -s inherit_errexit
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build}
runs=${RUNS:-7}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000 100000 1000000 10000000)
if [ "${SKIP_HUGE:-0}" = 1 ]; then
  kept=()
  for n in "${sizes[@]}"; do [ "$n" -ge 10000000 ] || kept+=("$n"); done
  sizes=("${kept[@]}")
fi
[ ${#sizes[@]} -gt 0 ] || { echo "bench: no sizes left to measure" >&2; exit 64; }

command -v sqlite3 >/dev/null || { echo "bench: sqlite3 is missing (scripts/ensure-packages.sh)" >&2; exit 1; }
if [ ! -x "$build/bin/hxcli" ] || [ ! -x "$build/bin/hxhub" ] || [ ! -x "$build/bin/hxbenchrun" ] ||
   [ ! -x "$build/bin/hxbenchfloor" ] || [ ! -x "$build/bin/hxbenchmemfloor" ]; then
  if [ -f "$build/build.ninja" ] || [ -f "$build/Makefile" ]; then
    cmake --build "$build" >&2
  else
    (cd "$top" && { [ -f build/build.ninja ] || cmake --preset default; } && cmake --build --preset default) >&2
  fi
fi
hxcli=$build/bin/hxcli
hxhub=$build/bin/hxhub
timer=$build/bin/hxbenchrun
floor=$build/bin/hxbenchfloor
memfloor=$build/bin/hxbenchmemfloor

work=$(mktemp -d "${TMPDIR:-/tmp}/hxbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
hubs=${HUBS:-$work}
mkdir -p "$hubs"

# make_hub N HUB: a hub, 20 remote servers, operating-system agents of the three types and
# other agents, a tenth of them offline, a few with affinities of their own.
make_hub() {
  local n=$1 hub=$2
  "$hxhub" create "$hub" >/dev/null
  timeout "${HUB_LIMIT:-900}" sqlite3 "$hub" <<SQL || { echo "bench: making a hub of $n systems failed or took over HUB_LIMIT s" >&2; return 1; }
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
  timeout "${HUB_LIMIT:-900}" sqlite3 "$hub" <<SQL || { echo "bench: making a hub of $s servers failed or took over HUB_LIMIT s" >&2; return 1; }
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
    printf "%-32s %9.1f %9.1f %6.2fx %9.1f %9.1f %6.2fx%s\n", l, hs * 1000, ss * 1000, r, hk / 1024, sk / 1024, m, verdict }'
}

q6="SELECT NODE, AFFINITIES, PRODUCT, VERSION, RESERVED, Q7ONLINE FROM INODESTS ORDER BY NODE"
q4="SELECT NODE, PRODUCT, VERSION, Q7ONLINE FROM INODESTS"

# room N DIR: whether DIR has room for a hub of N systems (some 300 bytes each, and a margin).
room() {
  local need avail
  need=$(($1 * 320 / 1024 + 65536))
  avail=$(df -Pk "$2" | awk 'NR == 2 {print $4}')
  [ "$avail" -ge "$need" ] && return
  echo "bench: a hub of $1 systems needs some $((need / 1024)) MiB, and $2 has $((avail / 1024)) MiB free" >&2
  return 1
}

# The checksum that names the hubs kept in HUBS: the rows made here, the hub's tables, the user.
"$hxhub" create "$work/tables.db" >/dev/null
mark=$({ declare -f make_hub make_server_hub; sqlite3 "$work/tables.db" .schema; id -un; } | cksum | awk '{print $1}')

# hub MAKER N: the file of the hub that MAKER makes of N, made now unless it is there; made under
# another name and renamed when whole, so that a hub left unfinished is never used.
declare -A hubOf
hub() {
  local maker=$1 n=$2 file=$hubs/hxbench-$1-$2-$mark.db
  if [ ! -f "$file" ]; then
    room "$n" "$hubs"
    rm -f "$file.part" "$file.part-journal"
    local start=$SECONDS
    "$maker" "$n" "$file.part"
    mv "$file.part" "$file"
    [ "$n" -lt 1000000 ] || echo "bench: made a hub of $n systems in $((SECONDS - start)) s ($(du -m "$file" | cut -f1) MiB)" >&2
  fi
  hubOf[$maker-$n]=$file
}

declare -A floorOf
for n in "${sizes[@]}"; do
  hub make_hub "$n"
  floorOf[$n]=$("$memfloor" "${hubOf[make_hub-$n]}" | awk 'NR == 1 {print $1}')
done
hub make_hub 1
hub make_server_hub 10000
one=${hubOf[make_hub-1]}
serversHub=${hubOf[make_server_hub-10000]}
servers=$(seq -f 'RS%05g' 0 9999 | tr '\n' ' ')
largest=${sizes[-1]}
node=host0000100:WV
nodeQueries="SELECT HOSTADDR FROM INODESTS WHERE NODE = '$node' AND (PRODUCT = 'WV' OR PRODUCT = 'YB' OR PRODUCT = 'KP');
SELECT NODE, AFFINITIES, PRODUCT, VERSION, RESERVED, Q7ONLINE FROM INODESTS WHERE HOSTADDR GLOB '*<NM>host0000100</NM>*';"

# The two sizes the growth is measured between: 10^6 and 10^7 when both are measured, else the
# last size but one and the last.
growFrom= growTo=
for n in "${sizes[@]}"; do
  [ "$n" = 1000000 ] && growFrom=$n
  [ "$n" = 10000000 ] && growTo=$n
done
if [ -z "$growFrom" ] || [ -z "$growTo" ]; then
  growFrom= growTo=
  [ ${#sizes[@]} -lt 2 ] || { growFrom=${sizes[-2]}; growTo=${sizes[-1]}; }
fi

table() {
  printf '%-32s %9s %9s %7s %9s %9s %7s\n' '' 'hxcli ms' 'sqlite ms' ratio 'hxcli MB' 'sqlite MB' ratio
  declare -A took peak
  for n in "${sizes[@]}"; do
    local hub=${hubOf[make_hub-$n]} r=$runs goal6= goal4=
    [ "$n" -ge 1000000 ] && r=${RUNS_LARGE:-5}
    [ "$n" -ge 10000000 ] && r=${RUNS_HUGE:-3}
    [ "$n" -ge 10000 ] && goal6=1.0
    [ "$n" -ge 100000 ] && goal4=1.0
    [ "$n" -le 1000 ] && goal4=1.2
    local rows
    rows=$("$hxcli" --hub "$hub" --output csv listsystems | wc -l)
    [ "$rows" -eq $((n + 1)) ] || { echo "bench: hxcli listed $((rows - 1)) of $n systems" >&2; exit 1; }
    local t c j t4 f
    t=$(median_pair "$r" "$hxcli" --hub "$hub" listsystems -- sqlite3 -column -header "$hub" "$q6")
    c=$(median_pair "$r" "$hxcli" --hub "$hub" --output csv listsystems -- sqlite3 -csv -header "$hub" "$q6")
    j=$(median_pair "$r" "$hxcli" --hub "$hub" --output json listsystems -- sqlite3 -json "$hub" "$q6")
    t4=$(median_pair "$r" "$hxcli" --hub "$hub" listsystems -- sqlite3 -column -header "$hub" "$q4")
    f=$(median_pair "$r" "$floor" "$hub" -- sqlite3 -csv -header "$hub" "$q4")
    row "$n table / -column Q6" "$t" "$goal6"
    row "$n csv / -csv Q6" "$c" "$goal6"
    row "$n json / -json Q6" "$j" "$goal6"
    row "$n table / -column Q4" "$t4" "$goal4"
    row "$n SQLite alone / -csv Q4" "$f"
    local format result seconds kib
    for format in table csv json; do
      case $format in table) result=$t ;; csv) result=$c ;; json) result=$j ;; esac
      read -r seconds kib _ _ <<<"$result"
      took[$format-$n]=$seconds peak[$format-$n]=$kib
    done
    read -r _ _ _ sk6 <<<"$t"; read -r _ _ _ sk4 <<<"$t4"
    awk -v l="$n memory / floor" -v t="${peak[table-$n]}" -v c="${peak[csv-$n]}" -v j="${peak[json-$n]}" \
        -v f="${floorOf[$n]}" -v goal="$([ "$n" = 1000000 ] && echo 1.2)" 'BEGIN {
      t *= 1024; c *= 1024; j *= 1024
      verdict = goal == "" ? "" : (t <= goal * f && c <= goal * f && j <= goal * f ? "  ok" : "  MISSED (goal " goal "x)")
      printf "%-32s table %.2fx, csv %.2fx, json %.2fx of the floor (%.1f MB)%s\n",
             l, t / f, c / f, j / f, f / 1048576, verdict }'
    awk -v l="$n memory / -column" -v t="${peak[table-$n]}" -v s6="$sk6" -v s4="$sk4" 'BEGIN {
      printf "%-32s table %.2fx of -column Q6 (%.1f MB), %.2fx of -column Q4 (%.1f MB)\n",
             l, t / s6, s6 / 1024, t / s4, s4 / 1024 }'
    if [ "$n" = "$largest" ]; then
      local nq
      nq=$(median_pair "$r" "$hxcli" --hub "$hub" --output csv listsystems -n "$node" -- sqlite3 -csv "$hub" "$nodeQueries")
      row "$n -n / the 2 node queries" "$nq" 1.0
    fi
  done
  local o oc oj
  o=$(median_pair 21 "$hxcli" --hub "$one" listsystems -- sqlite3 -column -header "$one" "$q4")
  oc=$(median_pair 21 "$hxcli" --hub "$one" --output csv listsystems -- sqlite3 -csv -header "$one" "$q4")
  oj=$(median_pair 21 "$hxcli" --hub "$one" --output json listsystems -- sqlite3 -json "$one" "$q4")
  row "1 row table / -column Q4" "$o" 1.2
  row "1 row csv / -csv Q4" "$oc" 1.2
  row "1 row json / -json Q4" "$oj" 1.2
  awk -v s="$(awk '{print $1}' <<<"$o")" 'BEGIN { printf "%-32s %.1f ms%s\n", "1 row, absolute", s * 1000, s <= 0.003 ? "  ok" : "  (goal 3 ms, or 1.2x above)" }'
  local srv
  srv=$(median_pair "$runs" "$hxcli" --hub "$serversHub" --output csv listsystems -s $servers -- \
        "$hxcli" --hub "$serversHub" --output csv listsystems -t WV)
  read -r st sk lt lk <<<"$srv"
  awk -v st="$st" -v sk="$sk" -v lt="$lt" -v lk="$lk" 'BEGIN {
    printf "%-32s %.1f ms%s; %.1f MB, the same rows without -s %.1f MB (%.1f ms)\n",
           "-s 10,000 servers", st * 1000, st < 1 ? "  ok" : "  MISSED (goal 1 s)", sk / 1024, lk / 1024, lt * 1000 }'
  if [ -n "$growFrom" ]; then
    local format
    for format in table csv json; do
      awk -v l="growth $format $growFrom-$growTo" -v ta="${took[$format-$growFrom]}" -v tb="${took[$format-$growTo]}" \
          -v ma="${peak[$format-$growFrom]}" -v mb="${peak[$format-$growTo]}" -v f="$((growTo / growFrom))" 'BEGIN {
        goal = 1.1 * f; t = tb / ta; m = mb / ma
        printf "%-32s time %.2fx, memory %.2fx for %gx the systems%s\n", l, t, m, f,
               t <= goal && m <= goal ? "  ok" : "  MISSED (goal " goal "x)" }'
    done
  fi
}

echo "Q6: sqlite3 running the listing's own query: $q6"
echo "Q4: sqlite3 running the four columns a user asks for: $q4"
echo "Each row: hxcli listsystems in a format / the sqlite3 mode it is measured against, and the query."
echo "Memory floor (hxbenchmemfloor): the bytes alive at once when the listing's table service is called."
echo "-n lists the systems of $node; sqlite3 runs the two queries of the node flow."
echo
echo "== $(nproc) processors"
table
if command -v taskset >/dev/null; then
  echo
  echo "== pinned: taskset -c 0,1"
  pin=(taskset -c 0,1)
  table
fi
