#!/usr/bin/env bash
# cmake --install into a temporary prefix; the prefix is then moved and made read-only, and
# the installed hxcli, run from /, lists the sample hub it ships as the build tree's does.
#
#   install_test.sh BUILD_DIR CMAKE MAN_PAGES(ON|OFF)
build=$1 cmake=$2 man=$3
. "$(dirname "$0")/common.sh"

reference=$("$build/bin/hxcli" --output csv listsystems)

"$cmake" --install "$build" --prefix "$work/staged" >/dev/null
mv "$work/staged" "$work/prefix"
prefix=$work/prefix

expect_files "$prefix" bin/hxcli bin/hxhub lib/hxcli/libvrxcli.so lib/hxcli/libhxhost.so \
    share/hxcli/samplehub.db share/hxcli/resources/hxosystemsUsg.xml \
    share/hxcli/resources/hxolistsystemsErr.xml share/bash-completion/completions/hxcli
if [ "$man" = ON ]; then
    expect_files "$prefix" share/man/man1/hxcli.1.gz share/man/man1/hxhub.1.gz
fi
expect_relative_runpaths "$prefix"

chmod -R a-w "$prefix"
before=$(cd "$prefix" && find . | sort)
expect_sample_listing "$prefix/bin/hxcli" "$reference"
[ "$(cd / && "$prefix/bin/hxcli" --version)" = "$("$build/bin/hxcli" --version)" ] ||
    fail "the installed hxcli shows another version"
(cd / && "$prefix/bin/hxhub" --help >/dev/null) || fail "the installed hxhub does not run"
[ "$(cd "$prefix" && find . | sort)" = "$before" ] || fail "running left files in the prefix"

# Root may write anywhere, so the read-only prefix is tried again as a user who may not: the
# sample hub opens and answers, and that user is told that the hub does not authorise them
# (it authorises the user who built it).
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
    rc=0
    told=$(cd / && setpriv --reuid=65534 --regid=65534 --clear-groups \
        "$prefix/bin/hxcli" listsystems 2>&1) || rc=$?
    [ "$rc" -eq 2 ] && [[ $told == 001E:* ]] ||
        fail "as an unprivileged user the installed hxcli exited with $rc: $told"
fi
echo "installed into a prefix, moved, read-only: the installed hxcli lists the sample hub"
