# What the installation tests share. Sourced by install_test.sh and package_test.sh.
set -euo pipefail

work=$(mktemp -d "${TMPDIR:-/tmp}/hxinstall.XXXXXX")
# Others may pass through, so that a run as another user can reach the tree.
chmod 755 "$work"
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT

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
