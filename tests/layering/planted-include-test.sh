#!/usr/bin/env bash
# check-layering.sh refuses what the Layers table refuses: in a scratch copy of the tree, each
# case plants one fault (an include, a stray file, a changed row of the table) and the script
# must fail naming it; the unchanged copy must pass.
# Usage: planted-include-test.sh SOURCE_DIR SCRATCH_DIR
# shellcheck disable=SC2016 # the rows of the table are written with literal backquotes
set -uo pipefail
src=${1:?usage: planted-include-test.sh SOURCE_DIR SCRATCH_DIR}
scratch=${2:?usage: planted-include-test.sh SOURCE_DIR SCRATCH_DIR}
check=$src/tests/layering/check-layering.sh
doc=docs/architecture.md

fresh_copy() {
  rm -rf "$scratch" && mkdir -p "$scratch/docs" &&
    cp -R "$src/host" "$src/vrx" "$src/platform" "$scratch/" &&
    cp "$src/$doc" "$scratch/docs/"
}

# shellcheck source=tests/support/planted.sh
source "$src/tests/support/planted.sh"

fresh_copy || exit 2
expect_pass "the unchanged copy"

# FILE|HEADER|the line the script must print
while IFS='|' read -r file header expected; do
  fresh_copy || exit 2
  printf '#include "%s"\n' "$header" >>"$scratch/$file"
  expect_refusal "$file includes $header" "$file includes $header: $expected"
done <<'EOF'
platform/hub/query/hubquery.cpp|platform/hub/answer/hubanswer.h|platform/hub/query may not include platform/hub/answer
platform/hub/server/hubserver.cpp|platform/hub/sqlite/sqlitehub.h|platform/hub/server may not include platform/hub/sqlite
platform/hub/admin/hubadmin.cpp|platform/hub/postgres/pghub.h|platform/hub/admin may not include platform/hub/postgres
platform/hub/core/hubschema.h|platform/hub/storage/hubstorage.h|platform/hub/core may not include platform/hub/storage
platform/hostsvc/hxsession.cpp|platform/hub/storage/hubstorage.h|platform/hostsvc may not include platform/hub/storage
platform/hxcli/hxcli.cpp|platform/hub/sqlite/sqliteengine.h|platform/hxcli may not include platform/hub/sqlite
platform/hub/client/hubclient.cpp|platform/hub/service/hubdaemon.h|platform/hub/client may not include platform/hub/service
vrx/cli/vrxclitext.cpp|platform/hostsvc/hxsession.h|vrx/cli may not include platform/hostsvc
platform/text/vrxstring.cpp|platform/base/hxstatus.h|platform/text may not include platform/base
EOF

fresh_copy || exit 2
printf '#include "host/hostsvc.h"\n' >"$scratch/vrx/vrxstray.h"
expect_refusal "a file in no piece" "vrx/vrxstray.h is in no piece of the table"

# The rules are the doc's: a permission taken from a row refuses the includes that used it.
fresh_copy || exit 2
sed -i 's#^\(| `platform/hub/storage/` |.*\), `platform/hub/query/` |$#\1 |#' "$scratch/$doc"
expect_refusal "storage's row without query" \
  "platform/hub/storage/hubstorage.h includes platform/hub/query/hubquery.h: platform/hub/storage may not include platform/hub/query"

fresh_copy || exit 2
sed -i 's#^\(| `platform/hub/core/` |.*\) |$#\1, `platform/hub/server/` |#' "$scratch/$doc"
expect_refusal "a cycle in the table" "the rows of the table have a cycle"

fresh_copy || exit 2
sed -i 's#^\(| `platform/hub/order/` |.*\) |$#\1, `platform/hub/cache/` |#' "$scratch/$doc"
expect_refusal "a row naming no piece" \
  "platform/hub/order may include platform/hub/cache, which is not a row of the table"

rm -rf "$scratch"
[ "$failures" -eq 0 ]
