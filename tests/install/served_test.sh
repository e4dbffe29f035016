#!/usr/bin/env bash
# The installed hxhubd serves a hub and the installed hxcli lists it over unix: and https://,
# both run from / as the user nobody, not as the root who installed them: cmake --install into
# a temporary prefix, throwaway certificates, a hub made with the installed hxhub. The sample
# hub served by hxhubd lists nobody for nobody: its entry of every local user counts only for a
# hub a user opens itself. Where strace is there (and the build is not a sanitizer's), every
# system call and socket family hxhubd used fits the unit's SystemCallFilter= and
# RestrictAddressFamilies=.
#
#   served_test.sh BUILD_DIR CMAKE SANITIZE(ON|OFF)
build=$1 cmake=$2 sanitize=$3
. "$(dirname "$0")/common.sh"

[ "$(id -u)" -eq 0 ] || skip "only root can run the installation as another user (nobody)"
command -v setpriv >/dev/null || skip "setpriv is missing"
command -v openssl >/dev/null || skip "openssl is missing"
user=nobody

"$cmake" --install "$build" --prefix "$work/prefix" >/dev/null
prefix=$work/prefix
hxcli=$prefix/bin/hxcli

# The hub: the sample's systems, nobody authorised, in a place of nobody's own (as the
# service keeps its hub), made by the installed hxhub.
state=$work/state
install -d -o "$user" -m 0700 "$state"
hub=$state/hub.db
seed=$(dirname "$0")/../../platform/samplehub/systems.csv
as_user "$user" "$prefix/bin/hxhub" create "$hub" >/dev/null
as_user "$user" "$prefix/bin/hxhub" import "$hub" - <"$seed" >/dev/null
as_user "$user" "$prefix/bin/hxhub" authorize "$hub" "$user" >/dev/null
reference=$(as_user "$user" "$hxcli" --hub "$hub" --output csv listsystems) ||
    fail "the installed hxcli does not list the hub file"
[[ $reference == *REMOTE_EAST* ]] || fail "the hub file lists: $reference"

make_certificates "$work/tls" "$user"
tls=$work/tls
run=$work/run
install -d -o "$user" -m 0755 "$run"

# hxhubd as nobody, under strace where it is there: the system calls it makes are recorded.
traced=()
if command -v strace >/dev/null && [ "$sanitize" != ON ]; then
    traced=(strace -f -qq -o "$work/hxhubd.trace")
fi
start_hxhubd "$work/hxhubd.log" "${traced[@]}" setpriv --reuid="$user" \
    --regid="$(id -g "$user")" --init-groups -- "$prefix/bin/hxhubd" --hub "$hub" \
    --listen "unix:$run/hub.sock" --listen tls://127.0.0.1:0 \
    --cert "$tls/server.pem" --key "$tls/server.key" --client-ca "$tls/ca.pem"
[ -n "$hxhubd_tls" ] || fail "hxhubd names no TLS listener"

for location in "unix:$run/hub.sock" "https://localhost:${hxhubd_tls##*:}"; do
    rc=0
    listed=$(as_user "$user" env HX_TLS_CERT="$tls/client.pem" HX_TLS_KEY="$tls/client.key" \
        HX_TLS_CA="$tls/ca.pem" "$hxcli" --hub "$location" --output csv listsystems 2>&1) ||
        rc=$?
    [ "$rc" -eq 0 ] || fail "hxcli --hub $location exited with $rc: $listed"
    [ "$listed" = "$reference" ] ||
        fail "hxcli --hub $location lists: $listed; the hub file lists: $reference"
done
stop_hxhubd

# The sample hub, served: nobody is not authorised there.
start_hxhubd "$work/sample.log" setpriv --reuid="$user" --regid="$(id -g "$user")" \
    --init-groups -- "$prefix/bin/hxhubd" --hub "$prefix/share/hxcli/samplehub.db" \
    --listen "unix:$run/sample.sock"
rc=0
told=$(as_user "$user" "$hxcli" --hub "unix:$run/sample.sock" listsystems 2>&1) || rc=$?
[ "$rc" -ne 0 ] && [[ $told == *001E* ]] ||
    fail "the served sample hub let nobody list it ($rc): $told"
stop_hxhubd

# filter_calls GROUP...: the system calls of systemd's GROUPs, the groups they name expanded.
filter_calls()
{
    local entry
    systemd-analyze syscall-filter "$@" 2>/dev/null | sed -nE 's/^ +([@a-z0-9_-]+)$/\1/p' |
        while read -r entry; do
            if [[ $entry == @* ]]; then
                filter_calls "$entry"
            else
                echo "$entry"
            fi
        done | sort -u
}

if [ ${#traced[@]} -gt 0 ]; then
    # The calls of the traced processes after hxhubd was started (setpriv's own before it).
    calls=$(awk '/execve\(".*\/hxhubd"/ { on = 1 } on' "$work/hxhubd.trace" |
        sed -nE 's/^[0-9]+ +(<\.\.\. )?([a-z0-9_]+)[( ].*/\2/p' | sort -u)
    allowed=$(filter_calls @system-service)
    denied=$(filter_calls @privileged @resources)
    [ -n "$allowed" ] || fail "systemd-analyze lists no calls of @system-service"
    for call in $calls; do
        grep -qx "$call" <<<"$allowed" || fail "hxhubd calls $call, outside @system-service"
        ! grep -qx "$call" <<<"$denied" || fail "hxhubd calls $call, which the unit denies"
    done
    families=$(grep -oE 'socket\((AF_[A-Z0-9]+)' "$work/hxhubd.trace" | sort -u |
        sed 's/socket(//')
    for family in $families; do
        case $family in
        AF_UNIX | AF_INET | AF_INET6) ;;
        *) fail "hxhubd opens a socket of $family, which the unit does not allow" ;;
        esac
    done
    echo "hxhubd's system calls fit the unit: $(wc -w <<<"$calls") calls;" $families
fi
echo "the installed hxcli lists the installed hxhubd's hub over unix: and https:// as $user"
