# What the installation tests share; each test script sources it.
set -euo pipefail

work=$(mktemp -d "${TMPDIR:-/tmp}/hxinstall.XXXXXX")
# Others may pass through, so that a run as another user can reach the tree.
chmod 755 "$work"

fail()
{
    echo "${0##*/}: $*" >&2
    exit 1
}

# expect_files ROOT PATH...: each PATH exists under ROOT.
expect_files()
{
    local root=$1 path
    shift
    for path in "$@"; do
        [ -e "$root/$path" ] || fail "$path is not installed"
    done
}

# expect_relative_runpaths ROOT: no program or library names a directory by its absolute path,
# so the tree still works wherever it is moved.
expect_relative_runpaths()
{
    local file runpath
    for file in "$1"/bin/* "$1"/lib/hxcli/*.so; do
        runpath=$(readelf -d "$file" | sed -n 's/.*(R[UN]*PATH).*\[\(.*\)\]/\1/p')
        case ":$runpath" in
        *:/*) fail "$file has the absolute RUNPATH $runpath" ;;
        esac
    done
}

# expect_sample_listing HXCLI REFERENCE: HXCLI, run from /, lists the sample hub as REFERENCE.
expect_sample_listing()
{
    local listed rc=0
    listed=$(cd / && "$1" --output csv listsystems) || rc=$?
    [ "$rc" -eq 0 ] || fail "$1 --output csv listsystems exited with $rc"
    [ "$listed" = "$2" ] || fail "$1 lists the sample hub differently: $listed"
}

# Every cleanup a test adds runs at exit, the last added first, the work directory's removal
# last: a test that fails half-way still stops what it started and restores the machine.
cleanups=()
on_exit()
{
    local i
    for ((i = ${#cleanups[@]} - 1; i >= 0; i--)); do
        eval "${cleanups[i]}" || true
    done
    chmod -R u+w "$work" 2>/dev/null
    rm -rf "$work"
}
trap on_exit EXIT
trap 'exit 1' INT TERM HUP

# skip WHY: ends the test as skipped (ctest's SKIP_RETURN_CODE), saying why.
skip()
{
    echo "${0##*/}: skipped: $*"
    exit 77
}

# as_user USER COMMAND...: COMMAND as USER, from /, with that user's HOME; only root can.
as_user()
{
    local user=$1
    shift
    (cd / && HOME=/nonexistent setpriv --reuid="$user" --regid="$(id -g "$user")" \
        --init-groups -- "$@")
}

# make_certificates DIR CLIENT: a CA, a server certificate for localhost and 127.0.0.1 and a
# client certificate named CLIENT, each as NAME.pem with its key NAME.key, readable by all.
make_certificates()
{
    local dir=$1 client=$2 name
    mkdir -p "$dir"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
        -subj "/CN=hx install test CA" -keyout "$dir/ca.key" -out "$dir/ca.pem" 2>/dev/null ||
        fail "openssl cannot make a CA"
    printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
        >"$dir/server.ext"
    printf 'basicConstraints=CA:FALSE\nextendedKeyUsage=clientAuth\n' >"$dir/client.ext"
    for name in server client; do
        local subject=/CN=localhost
        [ "$name" = client ] && subject=/CN=$client
        openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "$subject" \
            -keyout "$dir/$name.key" -out "$dir/$name.csr" 2>/dev/null &&
            openssl x509 -req -in "$dir/$name.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" \
                -CAcreateserial -days 2 -extfile "$dir/$name.ext" -out "$dir/$name.pem" \
                2>/dev/null || fail "openssl cannot make the $name certificate"
    done
    chmod 0644 "$dir"/*
}

# start_hxhubd LOG COMMAND...: starts COMMAND (an hxhubd) in the background and waits, at most
# 20 seconds, for it to say "hxhubd: ready"; sets hxhubd_pid, and hxhubd_tls to the address of
# its TLS listener if it has one. It is stopped at exit (stop_hxhubd). LOG gets its standard
# error.
start_hxhubd()
{
    local log=$1 line
    shift
    rm -f "$work/hxhubd.out"
    mkfifo "$work/hxhubd.out"
    "$@" >"$work/hxhubd.out" 2>"$log" &
    hxhubd_pid=$!
    [[ " ${cleanups[*]} " == *" stop_hxhubd "* ]] || cleanups+=("stop_hxhubd")
    exec 3<"$work/hxhubd.out"
    hxhubd_tls=
    while IFS= read -r -t 20 -u 3 line; do
        case $line in
        "hxhubd: listening on tls://"*) hxhubd_tls=${line#hxhubd: listening on tls://} ;;
        "hxhubd: ready")
            # COMMAND may be a tracer whose one child is the hxhubd: that is the one stopped.
            hxhubd_server=$hxhubd_pid
            local child=
            read -r child _ <"/proc/$hxhubd_pid/task/$hxhubd_pid/children" || true
            [ -z "$child" ] || hxhubd_server=$child
            return 0
            ;;
        esac
    done
    fail "hxhubd did not get ready: $(cat "$log")"
}

# stop_hxhubd: SIGTERM to the hxhubd start_hxhubd started, and its end awaited.
stop_hxhubd()
{
    [ -n "${hxhubd_pid-}" ] || return 0
    kill -TERM "${hxhubd_server:-$hxhubd_pid}" 2>/dev/null
    wait "$hxhubd_pid" 2>/dev/null
    hxhubd_pid=
    exec 3<&- 2>/dev/null
}

# expect_units_pass DIR: the units in DIR pass systemd-analyze verify, and the service's
# exposure is at most 2.0 ("OK") by systemd-analyze security; nothing is checked where
# systemd-analyze is missing.
expect_units_pass()
{
    local dir=$1 told level
    command -v systemd-analyze >/dev/null || {
        echo "${0##*/}: systemd-analyze is missing: the units are not checked"
        return 0
    }
    told=$(cd "$dir" && systemd-analyze verify --man=no ./hxhubd.service ./hxhubd.socket 2>&1) ||
        fail "systemd-analyze verify refuses the units in $dir: $told"
    [ -z "$told" ] || fail "systemd-analyze verify has something to say of the units: $told"
    told=$(cd "$dir" && systemd-analyze security --offline=true ./hxhubd.service 2>&1) || true
    level=$(sed -n 's/.*Overall exposure level for hxhubd.service: \([0-9.]*\).*/\1/p' <<<"$told")
    [ -n "$level" ] || fail "systemd-analyze security gives no level: $told"
    awk -v level="$level" 'BEGIN { exit !(level <= 2.0) }' ||
        fail "hxhubd.service is exposed at $level, more than 2.0: $told"
    echo "units in $dir: verified, exposure $level"
}
