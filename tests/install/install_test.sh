#!/usr/bin/env bash
# cmake --install into a temporary prefix: every file of both components is there, the units
# and the settings name the prefix's own paths and pass systemd-analyze (verify, and security
# at most 2.0), the man pages name the installed paths. The prefix is then moved and made
# read-only, and the installed hxcli, run from /, lists the sample hub it ships as the build
# tree's does, also as a user who may write nothing there (nobody, when run as root).
#
#   install_test.sh BUILD_DIR CMAKE MAN_PAGES(ON|OFF)
build=$1 cmake=$2 man=$3
. "$(dirname "$0")/common.sh"

reference=$("$build/bin/hxcli" --output csv listsystems)

staged=$work/staged
"$cmake" --install "$build" --prefix "$staged" >/dev/null

expect_files "$staged" bin/hxcli bin/hxhub bin/hxhubd lib/hxcli/libvrxcli.so \
    lib/hxcli/libhxhost.so lib/hxcli/libhxhubnet.so share/hxcli/samplehub.db \
    share/hxcli/resources/hxosystemsUsg.xml share/hxcli/resources/hxolistsystemsErr.xml \
    share/bash-completion/completions/hxcli share/bash-completion/completions/hxhub \
    share/bash-completion/completions/hxhubd \
    lib/systemd/system/hxhubd.service lib/systemd/system/hxhubd.socket etc/default/hxhubd \
    share/doc/hxcli/copyright share/doc/hxcli/changelog.gz share/doc/hxhubd/copyright
if [ "$man" = ON ]; then
    expect_files "$staged" share/man/man1/hxcli.1.gz share/man/man1/hxhub.1.gz \
        share/man/man1/hxhubd.1.gz
    # Every usage line in SYNOPSIS, the installed paths in FILES.
    synopsis=$(zcat "$staged/share/man/man1/hxhub.1.gz" | sed -n '/^\.SH SYNOPSIS/,/^\.SH /p')
    [ "$(grep -c '^\.B hxhub$' <<<"$synopsis")" -eq "$("$build/bin/hxhub" --help |
        sed -n '/^Usage:/,/^$/p' | grep -c '^\(Usage:\| \).*hxhub ')" ] ||
        fail "hxhub(1)'s SYNOPSIS lacks usage lines of --help: $synopsis"
    files=$(zcat "$staged/share/man/man1/hxcli.1.gz" | sed -n '/^\.SH FILES/,/^\.SH /p')
    [[ $files == *"$staged/share/hxcli/samplehub.db"* && $files != *PREFIX* ]] ||
        fail "hxcli(1)'s FILES does not name the installed paths: $files"
fi
expect_relative_runpaths "$staged"

# The units start the installed hxhubd with the installed settings.
unit=$staged/lib/systemd/system/hxhubd.service
grep -qx "ExecStart=$staged/bin/hxhubd --hub \${HXHUBD_HUB} \$HXHUBD_OPTIONS" "$unit" ||
    fail "hxhubd.service does not start the installed hxhubd: $(grep Exec "$unit")"
grep -qx "EnvironmentFile=-$staged/etc/default/hxhubd" "$unit" ||
    fail "hxhubd.service does not read the installed settings"
! grep -rq '@HX_' "$staged/lib/systemd" "$staged/etc" || fail "a marker is left in the units"
expect_units_pass "$staged/lib/systemd/system"

mv "$staged" "$work/prefix"
prefix=$work/prefix
chmod -R a-w "$prefix"
before=$(cd "$prefix" && find . | sort)
expect_sample_listing "$prefix/bin/hxcli" "$reference"
[ "$(cd / && "$prefix/bin/hxcli" --version)" = "$("$build/bin/hxcli" --version)" ] ||
    fail "the installed hxcli shows another version"
(cd / && "$prefix/bin/hxhub" --help >/dev/null) || fail "the installed hxhub does not run"
(cd / && "$prefix/bin/hxhubd" --help >/dev/null) || fail "the installed hxhubd does not run"
[ "$(cd "$prefix" && find . | sort)" = "$before" ] || fail "running left files in the prefix"

# Root may write anywhere, so the read-only prefix is tried again as a user who may not, whom
# the sample hub authorises as every local user.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
    rc=0
    listed=$(as_user nobody "$prefix/bin/hxcli" --output csv listsystems 2>&1) || rc=$?
    [ "$rc" -eq 0 ] || fail "as nobody the installed hxcli exited with $rc: $listed"
    [ "$listed" = "$reference" ] || fail "as nobody the installed hxcli lists: $listed"
else
    echo "${0##*/}: not root: the sample hub is not tried as another user"
fi
echo "installed into a prefix, moved, read-only: the installed hxcli lists the sample hub"
