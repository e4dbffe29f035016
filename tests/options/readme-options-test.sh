#!/usr/bin/env bash
# The README's table of the options of listsystems names the options of the one description,
# vrx/cli/listsystems.options, in its order: each row's first cell is the option's spellings
# and, for one that takes values, its value name ("NAME..." for a list). The help the table
# gives is the README's own (longer than the usage line). A copy of the README with a row
# left out, and one with a row the description lacks, must each fail.
# Usage: readme-options-test.sh SOURCE_DIR SCRATCH_DIR
set -uo pipefail
top=${1:?usage: readme-options-test.sh SOURCE_DIR SCRATCH_DIR}
scratch=${2:?usage: readme-options-test.sh SOURCE_DIR SCRATCH_DIR}
description=$top/vrx/cli/listsystems.options

# The first cells the description makes, one a line.
expected() {
  awk -F'|' '
    /^option / {
      n = split($2, spelling, " "); cell = ""
      for (i = 1; i <= n; i++) cell = cell (i > 1 ? ", " : "") "`" spelling[i] "`"
      values = $3; gsub(/ /, "", values); name = $5; gsub(/ /, "", name)
      if (values == "one") cell = cell " " name
      if (values == "list") cell = cell " " name "..."
      print cell
    }' "$description"
}

# The first cells of the README's table after "The options of `listsystems`:".
listed() {
  awk '
    /^The options of `listsystems`:$/ { found = 1; next }
    found && /^\| --- / { table = 1; next }
    table && /^\|/ { cell = $0; sub(/^\| /, "", cell); sub(/ \|.*$/, "", cell); print cell; next }
    table { exit }' "$1"
}

# check README: the cells agree, else a line for each that differs.
check() {
  diff <(expected) <(listed "$1") >/dev/null
}

failures=0
if ! check "$top/README.md"; then
  echo "FAIL: the README's options of listsystems differ from $description:"
  diff <(expected) <(listed "$top/README.md")
  failures=$((failures + 1))
fi
mkdir -p "$scratch"
# A row left out, and a row the description lacks: each copy must fail.
awk '/^\| `-ns`, `--nonstandard` \|/ { next } { print }' "$top/README.md" >"$scratch/missing.md"
awk '{ print } /^\| `-d`, `--detail` \|/ { print "| `-q`, `--quiet` | prints nothing |" }' \
  "$top/README.md" >"$scratch/extra.md"
for copy in missing extra; do
  if cmp -s "$top/README.md" "$scratch/$copy.md" || check "$scratch/$copy.md"; then
    echo "FAIL: a README with a planted fault ($copy) passes"
    failures=$((failures + 1))
  fi
done
((failures == 0)) && echo "readme options: the table names the described options"
exit $((failures > 0))
