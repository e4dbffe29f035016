#!/usr/bin/env bash
# Builds what is missing, then lists the managed systems of the sample hub:
#
#   scripts/run.sh [--hub FILE] [--output table|csv|json] [LISTSYSTEMS ARGS...]
#
# runs build/bin/hxcli [--hub FILE] [--output ...] listsystems ARGS... Build output goes to
# standard error, so standard output holds the listing alone.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

"$top/scripts/ensure-packages.sh" >&2
[ -f build/build.ninja ] || cmake --preset default >&2
cmake --build --preset default >&2

host_options=()
while [ $# -gt 0 ]; do
  case "$1" in
    --hub|--output) [ $# -ge 2 ] || { echo "run.sh: $1 needs a value" >&2; exit 64; }
                    host_options+=("$1" "$2"); shift 2 ;;
    --hub=*|--output=*) host_options+=("$1"); shift ;;
    *) break ;;
  esac
done
exec "$top/build/bin/hxcli" ${host_options[@]+"${host_options[@]}"} listsystems "$@"
