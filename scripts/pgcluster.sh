#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests: made in a fresh directory under /tmp, it
# listens on a Unix socket in that directory only (no TCP port), trusts its superuser
# hxadmin and asks members of the role hxpassword for their password (scram-sha-256).
#
#   scripts/pgcluster.sh start STATEFILE [PID]   make and start one; STATEFILE gets its
#                                                directory (the socket's, port 5432)
#   scripts/pgcluster.sh stop STATEFILE          stop it and remove it with its data
#   scripts/pgcluster.sh pause|resume STATEFILE  stop its server (fast shutdown) or start it
#                                                again, keeping its data (for fault tests)
#   scripts/pgcluster.sh standby PRIMARYSTATE STATEFILE [PID]
#                                                make and start a hot standby of the running
#                                                cluster of PRIMARYSTATE (pg_basebackup -R,
#                                                streaming replication), in a directory of
#                                                its own; stopped and removed as a cluster
#   scripts/pgcluster.sh crash STATEFILE         stop its server at once (immediate shutdown)
#   scripts/pgcluster.sh promote STATEFILE       promote a standby to a primary
#   scripts/pgcluster.sh rejoin STATEFILE PRIMARYSTATE
#                                                make the stopped former primary of STATEFILE
#                                                a standby of the cluster of PRIMARYSTATE, in
#                                                its own directory and socket: its data is
#                                                replaced by a new base backup
#
# A watchdog stops and removes the cluster as soon as the process PID is gone (default: the
# caller, ctest when it runs the fixture), so an interrupted or crashed run leaves nothing
# behind. Run as root, the server runs as the user nobody, which PostgreSQL requires.
set -euo pipefail

usage() {
  echo "usage: $0 start STATEFILE [PID] | standby PRIMARYSTATE STATEFILE [PID] | rejoin STATEFILE PRIMARYSTATE | stop|pause|resume|crash|promote STATEFILE" >&2
  exit 2
}
[ $# -ge 2 ] || usage
action=$1 state=$2

bindir=/usr/lib/postgresql/15/bin
[ -x "$bindir/initdb" ] || bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bindir/initdb" ] || { echo "pgcluster: PostgreSQL is not installed (scripts/ensure-packages.sh)" >&2; exit 1; }

as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  as_owner=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi

# Stops the cluster in DIR at once (immediate shutdown) and removes DIR.
remove_cluster() {
  local dir=$1 pid
  if [ -f "$dir/data/postmaster.pid" ]; then
    pid=$(head -n 1 "$dir/data/postmaster.pid")
    kill -QUIT "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}

# watch PID DIR: stops and removes the cluster in DIR as soon as PID is gone. In a session of
# its own, so that an interrupt of the run does not reach it.
watch() {
  setsid bash -c '
    while kill -0 "$1" 2>/dev/null && [ -d "$2/data" ]; do sleep 1; done
    if [ -d "$2/data" ]; then
      kill -QUIT "$(head -n 1 "$2/data/postmaster.pid" 2>/dev/null)" 2>/dev/null
      sleep 2; rm -rf "$2"
    fi' pgwatchdog "$1" "$2" </dev/null >/dev/null 2>&1 &
}

case $action in
standby)
  [ $# -ge 3 ] || usage
  primary=$(cat "$2") state=$3 watched=${4:-$PPID}
  dir=$(mktemp -d /tmp/hxpg.XXXXXX)
  chmod 755 "$dir"
  [ ${#as_owner[@]} -eq 0 ] || chown nobody:nogroup "$dir"
  cd "$dir"
  if ! "${as_owner[@]}" "$bindir/pg_basebackup" -h "$primary" -p 5432 -U hxadmin -D "$dir/data" -c fast \
       -R -X stream --no-sync >"$dir/basebackup.log" 2>&1; then
    cat "$dir/basebackup.log" >&2; rm -rf "$dir"; exit 1
  fi
  # The primary's settings came with its data; the last of each wins.
  cat >>"$dir/data/postgresql.conf" <<CONF
unix_socket_directories = '$dir'
hot_standby = on
CONF
  if ! setsid "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
       start >/dev/null; then
    cat "$dir/server.log" >&2; remove_cluster "$dir"; exit 1
  fi
  watch "$watched" "$dir"
  echo "$dir" >"$state"
  echo "pgcluster: a standby of $primary on $dir/.s.PGSQL.5432"
  ;;
rejoin)
  [ $# -ge 3 ] || usage
  dir=$(cat "$state") primary=$(cat "$3")
  # A crashed server has nothing to stop.
  "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate -w -t 60 stop >/dev/null 2>&1 || true
  rm -rf "$dir/data"
  if ! "${as_owner[@]}" "$bindir/pg_basebackup" -h "$primary" -p 5432 -U hxadmin -D "$dir/data" -c fast \
       -R -X stream --no-sync >"$dir/basebackup.log" 2>&1; then
    cat "$dir/basebackup.log" >&2; exit 1
  fi
  cat >>"$dir/data/postgresql.conf" <<CONF
unix_socket_directories = '$dir'
hot_standby = on
CONF
  cd "$dir"
  if ! setsid "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
       start >/dev/null; then
    cat "$dir/server.log" >&2; exit 1
  fi
  ;;
crash)
  dir=$(cat "$state")
  "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate -w -t 60 stop >/dev/null
  ;;
promote)
  dir=$(cat "$state")
  "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -w -t 60 promote >/dev/null
  ;;
start)
  watched=${3:-$PPID}
  dir=$(mktemp -d /tmp/hxpg.XXXXXX)
  chmod 755 "$dir"
  [ ${#as_owner[@]} -eq 0 ] || chown nobody:nogroup "$dir"
  cd "$dir"
  if ! "${as_owner[@]}" "$bindir/initdb" -D "$dir/data" -U hxadmin --auth=trust --locale=C \
       --encoding=UTF8 --no-sync >"$dir/initdb.log" 2>&1; then
    cat "$dir/initdb.log" >&2; rm -rf "$dir"; exit 1
  fi
  cat >>"$dir/data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$dir'
port = 5432
max_connections = 300
fsync = off
synchronous_commit = off
full_page_writes = off
CONF
  { echo "local all +hxpassword scram-sha-256"; cat "$dir/data/pg_hba.conf"; } >"$dir/hba"
  cat "$dir/hba" >"$dir/data/pg_hba.conf"
  if ! setsid "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
       start >/dev/null; then
    cat "$dir/server.log" >&2; remove_cluster "$dir"; exit 1
  fi
  "$bindir/psql" -X -q -h "$dir" -U hxadmin -d postgres -v ON_ERROR_STOP=1 \
    -c "CREATE ROLE hxpassword NOLOGIN" >/dev/null
  watch "$watched" "$dir"
  echo "$dir" >"$state"
  echo "pgcluster: PostgreSQL $("$bindir/postgres" --version | awk '{print $3}') on $dir/.s.PGSQL.5432"
  ;;
stop)
  [ -f "$state" ] || exit 0
  dir=$(cat "$state")
  rm -f "$state"
  case $dir in /tmp/hxpg.*) remove_cluster "$dir" ;; *) echo "pgcluster: not a cluster: $dir" >&2; exit 1 ;; esac
  ;;
pause | resume)
  dir=$(cat "$state")
  cd "$dir"
  if [ "$action" = pause ]; then
    "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null
  else
    setsid "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      start >/dev/null
  fi
  ;;
*) usage ;;
esac
