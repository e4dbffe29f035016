#!/usr/bin/env bash
# Holds the tree to the Layers table of docs/architecture.md, read from the doc itself (the
# build's include roots, cmake/hxlayers.cmake, are made from the same table):
#   - every file of host/, vrx/ and platform/ belongs to a piece, a row of the table (the
#     longest folder or header of the table that holds it);
#   - every include of a project header ("host/...", "vrx/...", "platform/...") is of the
#     file's own piece or of a piece its row names;
#   - every piece a row names is a row, and is in the tree; the rows have no cycle.
# Usage: check-layering.sh SOURCE_DIR
set -uo pipefail
top=${1:?usage: check-layering.sh SOURCE_DIR}
cd "$top" || exit 2
doc=docs/architecture.md

# "PIECE ALLOWED..." for each row of | folder | target | may include |, trailing "/" dropped.
rules=$(awk '
  /^\| folder \| target \| may include \|$/ { table = 1; next }
  table && /^\| ---/ { next }
  table && !/^\|/ { exit }
  table {
    n = split($0, cell, "|")
    if (n != 5) { print "BAD " $0; next }
    line = ""
    split("", seen)
    if (match(cell[2], /`[^`]+`/)) line = substr(cell[2], RSTART + 1, RLENGTH - 2)
    rest = cell[4]
    while (match(rest, /`[^`]+`/)) {
      line = line " " substr(rest, RSTART + 1, RLENGTH - 2)
      rest = substr(rest, RSTART + RLENGTH)
    }
    gsub(/\/( |$)/, " ", line)
    print line
  }' "$doc")
if [ -z "$rules" ]; then
  echo "layering: $doc has no table | folder | target | may include |"
  exit 1
fi

# "FILE INCLUDED" for every project include of every file of the pieces; "FILE" alone for a
# file that includes none, so that it still has to belong to a piece.
includes=$(find host vrx platform -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \
  -o -name '*.hpp' -o -name '*.inc' -o -name '*.def' \) | sort | while read -r file; do
  echo "$file"
  sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]\(\(host\|vrx\|platform\)\/[^">]*\)[">].*/\1/p' \
    "$file" | sed "s|^|$file |"
done)

report=$(awk -v rules="$rules" '
  function piece_of(path,    best, p) {
    best = ""
    for (p in allows)
      if ((path == p || index(path, p "/") == 1) && length(p) > length(best))
        best = p
    return best
  }
  BEGIN {
    n = split(rules, row, "\n")
    for (i = 1; i <= n; i++) {
      if (row[i] ~ /^BAD /) { print "a row of the table is not | folder | target | may include |: " substr(row[i], 5); continue }
      m = split(row[i], word, " ")
      allows[word[1]] = " "
      for (j = 2; j <= m; j++) allows[word[1]] = allows[word[1]] word[j] " "
    }
    for (p in allows) {
      m = split(allows[p], word, " ")
      for (j = 1; j <= m; j++)
        if (!(word[j] in allows)) print p " may include " word[j] ", which is not a row of the table"
    }
  }
  {
    from = piece_of($1)
    if (from == "") { if (!(($1) in told)) print $1 " is in no piece of the table"; told[$1] = 1; next }
    if (NF < 2) next
    to = piece_of($2)
    if (to == "") print $1 " includes " $2 ", which is in no piece of the table"
    else if (to != from && index(allows[from], " " to " ") == 0)
      print $1 " includes " $2 ": " from " may not include " to
  }' <<<"$includes")

status=0
if [ -n "$report" ]; then
  echo "layering: against the Layers table of $doc:"
  echo "$report" | sed 's/^/  /'
  status=1
fi

while read -r piece _; do
  if [ ! -e "$piece" ]; then
    echo "layering: the table names $piece, which is not in the tree"
    status=1
  fi
done <<<"$rules"

edges=$(awk '{ for (i = 2; i <= NF; i++) print $1, $i; print $1, $1 }' <<<"$rules")
if ! cycle=$(tsort <<<"$edges" 2>&1 >/dev/null) || [ -n "$cycle" ]; then
  echo "layering: the rows of the table have a cycle:"
  echo "$cycle" | sed 's/^/  /'
  status=1
fi

if [ "$status" -eq 0 ]; then
  echo "layering: $(grep -c ' ' <<<"$includes") includes of $(wc -l <<<"$rules") pieces, each" \
    "as the table allows, no cycle"
fi
exit $status
