#!/usr/bin/env bash
# The Debian packages: made with CPack, hxcli and hxhubd with their -dbgsym packages, their
# Depends computed, lintian clean of errors and warnings (where lintian is there), unpacked
# into a throwaway root; the hxcli there, run from /, lists the sample hub it ships as the
# build tree's does.
#
#   package_test.sh BUILD_DIR CPACK MAN_PAGES(ON|OFF) SANITIZE(ON|OFF)
build=$1 cpack=$2 man=$3 sanitize=$4
. "$(dirname "$0")/common.sh"

reference=$("$build/bin/hxcli" --output csv listsystems)

"$cpack" --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
for package in hxcli hxhubd; do
    for file in "$work/package/${package}_"*.deb "$work/package/${package}-dbgsym_"*.ddeb; do
        [ -f "$file" ] || fail "cpack made no $file"
    done
done
deb=$(echo "$work"/package/hxcli_*.deb)
server=$(echo "$work"/package/hxhubd_*.deb)

depends=$(dpkg-deb -f "$deb" Depends)
dpkg -x "$deb" "$work/root"
dpkg -x "$server" "$work/root"
# SQLite and utf8proc are needed only where a packaged binary links them as shared objects
# (HX_STATIC_LIBRARIES links them in); expat always is one.
needs=(libc6 libstdc++6 libexpat1)
linked=$(find "$work/root/usr" -type f \( -name '*.so' -o -perm -u+x \) -exec readelf -d {} + 2>/dev/null |
         grep NEEDED || true)
for pair in libsqlite3.so.0:libsqlite3-0 libutf8proc.so.2:libutf8proc2; do
    if [[ $linked == *"[${pair%%:*}]"* ]]; then
        needs+=("${pair#*:}")
    elif [[ ", $depends," == *", ${pair#*:} "* ]]; then
        fail "Depends names ${pair#*:}, which no packaged binary loads: $depends"
    fi
done
for needed in "${needs[@]}"; do
    [[ ", $depends," == *", $needed "* ]] || fail "Depends lacks $needed: $depends"
done
[[ $depends != *hxcli* ]] || fail "the package depends on itself: $depends"
[[ $(dpkg-deb -f "$deb" Suggests) == *bash-completion* ]] || fail "hxcli suggests no bash-completion"
[[ $(dpkg-deb -f "$server" Depends) == *"hxcli (= "* ]] || fail "hxhubd does not depend on hxcli"
[ "$(dpkg-deb --ctrl-tarfile "$server" | tar -xOf - ./conffiles)" = /etc/default/hxhubd ] ||
    fail "hxhubd's conffiles are not /etc/default/hxhubd"
scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -tf -)
[[ $scripts != *post* ]] || fail "hxcli has maintainer scripts: $scripts"

expect_files "$work/root/usr" bin/hxcli bin/hxhub bin/hxhubd lib/hxcli/libvrxcli.so \
    lib/hxcli/libhxhubnet.so share/hxcli/samplehub.db share/bash-completion/completions/hxcli
expect_files "$work/root" lib/systemd/system/hxhubd.service lib/systemd/system/hxhubd.socket \
    etc/default/hxhubd
if [ "$man" = ON ]; then
    expect_files "$work/root/usr" share/man/man1/hxcli.1.gz share/man/man1/hxhub.1.gz \
        share/man/man1/hxhubd.1.gz
fi
grep -qx 'ExecStart=/usr/bin/hxhubd --hub ${HXHUBD_HUB} $HXHUBD_OPTIONS' \
    "$work/root/lib/systemd/system/hxhubd.service" || fail "hxhubd.service starts another program"
for file in "$work/root/usr/bin/"* "$work/root/usr/lib/hxcli/"*; do
    ! readelf -S "$file" | grep -q '\.debug_info' || fail "$file is not stripped"
done
expect_relative_runpaths "$work/root/usr"
expect_sample_listing "$work/root/usr/bin/hxcli" "$reference"

# lintian judges a sanitizer's build by other rules (its runtime, its unstripped sections).
if [ "$sanitize" = ON ]; then
    echo "${0##*/}: a sanitizer's build: lintian is not run"
elif command -v lintian >/dev/null; then
    told=$(lintian --fail-on error,warning "$work"/package/*.deb "$work"/package/*.ddeb 2>&1) ||
        fail "lintian: $told"
    echo "lintian: no error and no warning"
else
    echo "${0##*/}: lintian is missing: the packages are not judged"
fi
echo "packages $(cd "$work/package" && echo *.deb *.ddeb): Depends: $depends; unpacked, its hxcli lists the sample hub"
