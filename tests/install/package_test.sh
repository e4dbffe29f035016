#!/usr/bin/env bash
# The Debian package: made with CPack, its Depends computed, unpacked into a throwaway root;
# the hxcli there, run from /, lists the sample hub it ships as the build tree's does.
#
#   package_test.sh BUILD_DIR CPACK MAN_PAGES(ON|OFF)
build=$1 cpack=$2 man=$3
. "$(dirname "$0")/common.sh"

reference=$("$build/bin/hxcli" --output csv listsystems)

"$cpack" --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/package/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb"
deb=${debs[0]}

depends=$(dpkg-deb -f "$deb" Depends)
dpkg -x "$deb" "$work/root"
# SQLite, expat and utf8proc are needed only where a packaged binary links them as shared
# objects (HX_STATIC_LIBRARIES links them in).
needs=(libc6 libstdc++6)
linked=$(find "$work/root/usr" -type f \( -name '*.so' -o -perm -u+x \) -exec readelf -d {} + 2>/dev/null |
         grep NEEDED || true)
for pair in libsqlite3.so.0:libsqlite3-0 libexpat.so.1:libexpat1 libutf8proc.so.2:libutf8proc2; do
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

expect_files "$work/root/usr" bin/hxcli bin/hxhub lib/hxcli/libvrxcli.so \
    share/hxcli/samplehub.db share/bash-completion/completions/hxcli
if [ "$man" = ON ]; then
    expect_files "$work/root/usr" share/man/man1/hxcli.1.gz share/man/man1/hxhub.1.gz
fi
expect_relative_runpaths "$work/root/usr"
expect_sample_listing "$work/root/usr/bin/hxcli" "$reference"
echo "package $(basename "$deb"): Depends: $depends; unpacked, its hxcli lists the sample hub"
