#!/usr/bin/env bash
# The hub service's figures: a listing of N systems (default 1,000,000) through hxcli with
# the hub file opened by hxcli itself, through hxhubd's Unix socket and through its TLS
# listener (best wall time of RUNS runs, hxbenchrun); hxhubd's memory during that answer
# above its idle memory; and listings per second with CLIENTS (64) clients at once on a hub
# of 10,000 systems.
#
#   bench/service.sh [N]
#
# BUILD names the build tree (default: build, made with the default preset when missing);
# RUNS the runs per measurement (default 5); ROUNDS the listings each concurrent client runs
# (default 20). Everything runs on loopback and in a temporary directory, removed afterwards,
# and every hxhubd started is stopped.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build}
runs=${RUNS:-5}
rounds=${ROUNDS:-20}
clients=${CLIENTS:-64}
n=${1:-1000000}

if [ ! -x "$build/bin/hxcli" ] || [ ! -x "$build/bin/hxhubd" ] || [ ! -x "$build/bin/hxbenchrun" ]; then
  (cd "$top" && { [ -f build/build.ninja ] || cmake --preset default; } && cmake --build --preset default) >&2
fi
hxcli=$build/bin/hxcli
hxhub=$build/bin/hxhub
hxhubd=$build/bin/hxhubd
timer=$build/bin/hxbenchrun

work=$(mktemp -d "${TMPDIR:-/tmp}/hxbench-service.XXXXXX")
daemons=()
cleanup() {
  for pid in "${daemons[@]}"; do kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

make_hub() { # N FILE: N systems through hxhub import
  local count=$1 hub=$2
  "$hxhub" create "$hub" >/dev/null
  awk -v n="$count" 'BEGIN {
    print "NODE,AFFINITIES,PRODUCT,VERSION,RESERVED,Q7ONLINE,THRUNODE,HOSTADDR"
    for (i = 0; i < n; i++)
      printf "host%07d:WV,00000000000400000000000000000000,WV,06.30.%02d,LVL=%02d,%s,REMOTE%02d,ip.pipe:#10.%d.%d.%d[1918]<NM>host%07d</NM>\n",
             i, i % 7, i % 9, (i % 10 == 3 ? "N" : "Y"), i % 20, int(i / 65536) % 256, int(i / 256) % 256, i % 256, i
  }' | "$hxhub" import "$hub" - >/dev/null
  "$hxhub" authorize "$hub" --me >/dev/null
}

make_certificates() {
  local dir=$work/pki
  mkdir -p "$dir"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$dir/ca.key" \
    -out "$dir/ca.pem" -days 2 -subj "/CN=bench CA" 2>/dev/null
  for who in server client; do
    local cn=localhost ext="subjectAltName=DNS:localhost,IP:127.0.0.1
extendedKeyUsage=serverAuth"
    if [ "$who" = client ]; then cn=$(id -un); ext="extendedKeyUsage=clientAuth"; fi
    printf '%s\n' "$ext" > "$dir/$who.ext"
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$dir/$who.key" \
      -out "$dir/$who.csr" -subj "/CN=$cn" 2>/dev/null
    openssl x509 -req -in "$dir/$who.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial \
      -out "$dir/$who.pem" -days 2 -extfile "$dir/$who.ext" 2>/dev/null
  done
  export HX_TLS_CERT=$dir/client.pem HX_TLS_KEY=$dir/client.key HX_TLS_CA=$dir/ca.pem
}

start_daemon() { # HUB NAME: starts hxhubd on unix and tls; sets pid, unix_location, tls_location
  local hub=$1 name=$2
  mkfifo "$work/$name.out"
  "$hxhubd" --hub "$hub" --listen "unix:$work/$name.sock" --listen tls://127.0.0.1:0 \
    --cert "$work/pki/server.pem" --key "$work/pki/server.key" --client-ca "$work/pki/ca.pem" \
    > "$work/$name.out" 2> "$work/$name.log" &
  pid=$!
  daemons+=("$pid")
  unix_location= tls_location=
  while read -r -t 60 line; do
    case "$line" in
      "hxhubd: listening on unix:"*) unix_location=${line#hxhubd: listening on } ;;
      "hxhubd: listening on tls://"*) tls_location=https://${line#hxhubd: listening on tls://} ;;
      "hxhubd: ready") break ;;
    esac
  done < "$work/$name.out"
  [ -n "$unix_location" ] && [ -n "$tls_location" ] || { echo "bench: hxhubd did not start" >&2; cat "$work/$name.log" >&2; exit 1; }
}

measure() { # COMMAND...: best seconds over $runs runs
  local out best mean kib
  out=$("$timer" "$runs" "$work/stderr" "$@") || { echo "bench: failed: $*" >&2; cat "$work/stderr" >&2; exit 1; }
  read -r best mean kib <<<"$out"
  echo "$best"
}

kib_of() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }

make_certificates
big=$work/big.db
make_hub "$n" "$big"
start_daemon "$big" big
big_pid=$pid
rows=$("$hxcli" --hub "$unix_location" --output csv listsystems | wc -l)
[ "$rows" -eq $((n + 1)) ] || { echo "bench: the service listed $((rows - 1)) of $n systems" >&2; exit 1; }
idle_kib=$(kib_of "$big_pid" VmRSS)
embedded=$(measure "$hxcli" --hub "$big" listsystems)
over_unix=$(measure "$hxcli" --hub "$unix_location" listsystems)
over_tls=$(measure "$hxcli" --hub "$tls_location" listsystems)
peak_kib=$(kib_of "$big_pid" VmHWM)

small=$work/small.db
make_hub 10000 "$small"
start_daemon "$small" small
start=$(date +%s.%N)
seq "$clients" | xargs -P "$clients" -I{} sh -c \
  'for i in $(seq '"$rounds"'); do "$0" --hub "$1" listsystems >/dev/null || exit 1; done' \
  "$hxcli" "$unix_location"
end=$(date +%s.%N)

awk -v n="$n" -v e="$embedded" -v u="$over_unix" -v t="$over_tls" -v idle="$idle_kib" \
    -v peak="$peak_kib" -v c="$clients" -v r="$rounds" -v s="$start" -v f="$end" 'BEGIN {
  printf "listing of %d systems: embedded %.0f ms, Unix socket %.0f ms (%.2fx), TLS %.0f ms (%.2fx)\n",
         n, e * 1000, u * 1000, u / e, t * 1000, t / e
  printf "hxhubd memory: idle %.1f MB, peak during the answers %.1f MB (+%.1f MB)\n",
         idle / 1024, peak / 1024, (peak - idle) / 1024
  printf "%d clients at once, 10,000 systems: %d listings in %.2f s, %.0f listings/s\n",
         c, c * r, f - s, c * r / (f - s)
  print "targets: Unix socket within 1.2x, TLS within 1.5x; memory at most +32 MB"
}'
