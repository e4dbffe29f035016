#!/usr/bin/env bash
# The Debian packages installed with dpkg -i, as an operator would, then removed and purged:
# the system user hxhub, /var/lib/hxhub its own with an empty hub in it, the conffile, the units
# passing systemd-analyze; every local user (nobody) lists the sample hub; a second dpkg -i
# (an upgrade's path) keeps the hub; dpkg -r keeps /var/lib/hxhub and the settings, dpkg -P
# removes them and the units' enablement. The machine is restored however the test ends:
# the packages purged, the user removed if the test made it. Runs only as root, on a machine
# where neither package is installed already.
#
#   package_install_test.sh BUILD_DIR CPACK SANITIZE(ON|OFF)
build=$1 cpack=$2 sanitize=$3
. "$(dirname "$0")/common.sh"

[ "$(id -u)" -eq 0 ] || skip "only root can install packages"
[ "$sanitize" != ON ] || skip "a sanitizer's build is not installed into the system"
# One run of this test at a time on the machine, whichever build tree it comes from.
exec 8>/run/lock/hxcli-package-install-test.lock
flock -w 150 8 || fail "another run of this test holds the machine's packages"
for package in hxcli hxhubd; do
    state=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) || true
    case $state in
    "" | not-installed) ;;
    *) skip "$package is on this machine already ($state)" ;;
    esac
done
[ ! -e /var/lib/hxhub ] || skip "/var/lib/hxhub is there already"

reference=$("$build/bin/hxcli" --output csv listsystems)
"$cpack" --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/package/hxcli_*.deb "$work"/package/hxhubd_*.deb)

made_user=yes
getent passwd hxhub >/dev/null && made_user=
cleanups+=('dpkg -P hxhubd hxcli >/dev/null 2>&1'
           '[ -z "$made_user" ] || { deluser --system --quiet hxhub >/dev/null 2>&1; delgroup --system --quiet hxhub >/dev/null 2>&1; }')

dpkg -i "${debs[@]}" >"$work/dpkg.log" 2>&1 || fail "dpkg -i failed: $(cat "$work/dpkg.log")"

entry=$(getent passwd hxhub) || fail "postinst made no user hxhub"
uid=$(cut -d: -f3 <<<"$entry")
[ "$uid" -lt 1000 ] || fail "hxhub is no system user: $entry"
[ "$(stat -c '%U %a' /var/lib/hxhub)" = "hxhub 700" ] ||
    fail "/var/lib/hxhub is $(stat -c '%U %a' /var/lib/hxhub)"
[ "$(stat -c %U /var/lib/hxhub/hub.db)" = hxhub ] || fail "no hub of hxhub's in /var/lib/hxhub"
[ "$(stat -c '%U %G %a' /etc/hxhub)" = "root hxhub 750" ] ||
    fail "/etc/hxhub is $(stat -c '%U %G %a' /etc/hxhub)"
dpkg-query -W -f='${Conffiles}\n' hxhubd | grep -q '^ /etc/default/hxhubd ' ||
    fail "/etc/default/hxhubd is no conffile"
expect_units_pass /lib/systemd/system

rc=0
listed=$(as_user nobody hxcli --output csv listsystems 2>&1) || rc=$?
[ "$rc" -eq 0 ] || fail "as nobody the installed hxcli exited with $rc: $listed"
[ "$listed" = "$reference" ] || fail "as nobody the installed hxcli lists: $listed"
runuser -u hxhub -- hxhub authorize /var/lib/hxhub/hub.db nobody >/dev/null ||
    fail "the service's user cannot authorise on its hub"

# Installed again, as an upgrade is: the hub keeps what it holds.
dpkg -i "${debs[@]}" >"$work/dpkg.log" 2>&1 || fail "dpkg -i again failed: $(cat "$work/dpkg.log")"
[ "$(runuser -u hxhub -- hxhub users /var/lib/hxhub/hub.db)" = nobody ] ||
    fail "installing again changed the hub"

dpkg -r hxhubd hxcli >"$work/dpkg.log" 2>&1 || fail "dpkg -r failed: $(cat "$work/dpkg.log")"
[ -f /var/lib/hxhub/hub.db ] || fail "dpkg -r removed the hub"
[ -f /etc/default/hxhubd ] || fail "dpkg -r removed the settings"
getent passwd hxhub >/dev/null || fail "dpkg -r removed the user hxhub"
dpkg -P hxhubd hxcli >"$work/dpkg.log" 2>&1 || fail "dpkg -P failed: $(cat "$work/dpkg.log")"
for path in /var/lib/hxhub /etc/default/hxhubd /etc/hxhub \
    /etc/systemd/system/sockets.target.wants/hxhubd.socket \
    /etc/systemd/system/multi-user.target.wants/hxhubd.service; do
    [ ! -e "$path" ] && [ ! -L "$path" ] || fail "dpkg -P left $path"
done
echo "installed, reinstalled, removed and purged: the user hxhub and /var/lib/hxhub as they should be"
