#!/usr/bin/env bash
# Builds what a listing needs, then lists the managed systems of a hub (the sample hub unless
# one is named):
#
#   scripts/run.sh [LISTSYSTEMS ARGS...] [--hub FILE] [--output table|csv|json] [--no-headers]
#
# runs build/bin/hxcli listsystems ARGS..., hxcli taking its own options from among the
# command's (scripts/run.sh --help shows them). run.sh stays in the caller's directory, so
# `--hub s.db` and `HX_HUB=s.db` name files relative to it. Only the targets of a listing are
# built: hxcli, the command module, the sample hub and what they need (the resource files
# are copied when the build is configured). Build output goes to standard error, so standard
# output holds the listing alone.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

"$top/scripts/ensure-packages.sh" >&2
# cmake --preset reads the presets of the current directory: only a subshell goes there.
[ -f "$top/build/build.ninja" ] || (cd "$top" && cmake --preset default) >&2
cmake --build "$top/build" --target hxcli vrxcli samplehub >&2

exec "$top/build/bin/hxcli" listsystems "$@"
