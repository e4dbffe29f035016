#!/usr/bin/env bash
# Holds the options of listsystems to their one description, vrx/cli/listsystems.options: no
# option spelling ("-x", "--word") is written anywhere else that takes the options from it.
#   - the module's sources (vrx/cli) and the host's command table
#     (platform/hxcli/hxclicommands.*) hold no string literal that is a spelling: they take
#     the spellings from the headers the build makes of the description;
#   - the completion's part for the command in packaging/completion/hxcli.bash.in (the
#     command's word list and its arm of the command case) holds no word that is a spelling,
#     but for compgen's own -W: the build substitutes the spellings there.
# Usage: check-option-spellings.sh SOURCE_DIR
set -uo pipefail
top=${1:?usage: check-option-spellings.sh SOURCE_DIR}
cd "$top" || exit 2
description=vrx/cli/listsystems.options
completion=packaging/completion/hxcli.bash.in
spelling='--?[A-Za-z][A-Za-z0-9-]*'

report=""
for file in "$description" "$completion"; do
  [ -f "$file" ] || report+="$file is not there"$'\n'
done

# "FILE:LINE: SPELLING" for every literal "SPELLING" of the module's and the table's sources.
mapfile -t sources < <(find vrx/cli platform/hxcli -type f \( -name '*.c' -o -name '*.cpp' \
  -o -name '*.h' \) \( -path 'vrx/cli/*' -o -name 'hxclicommands.*' \) | sort)
if [ "${#sources[@]}" -eq 0 ]; then
  report+="no sources of vrx/cli or platform/hxcli/hxclicommands.*"$'\n'
else
  report+=$(grep -noE "\"$spelling\"" "${sources[@]}" |
    sed -E 's/^([^:]*:[0-9]+):"(.*)"$/\1: "\2" is written here, not taken from '"${description//\//\\/}"'/')
  report+=$'\n'
fi

# The completion's part for the command: its word list, and its arm of `case $command in`
# (from "    listsystems)" to the arm's ";;").
if [ -f "$completion" ]; then
  part=$(awk '
    /^_hxcli_listsystems_options=/ { print FNR ": " $0; found = found + 1 }
    /^    listsystems\)$/ { arm = 1; found = found + 1 }
    arm { print FNR ": " $0 }
    arm && /^        ;;$/ { arm = 0 }
    END { if (found != 2) print "MISSING" }' "$completion")
  if grep -qx MISSING <<<"$part"; then
    report+="$completion: no word list _hxcli_listsystems_options or no arm \"listsystems)\""$'\n'
  fi
  while IFS= read -r line; do
    number=${line%%:*}
    text=${line#*: }
    while read -r word; do
      [ -n "$word" ] && [ "$word" != "-W" ] &&
        report+="$completion:$number: $word is written here, not substituted from $description"$'\n'
    done < <(grep -oE "(^|[[:space:]\"'(|=])$spelling" <<<"$text" | sed -E 's/^[^-]*//')
  done < <(grep -v '^MISSING$' <<<"$part")
fi

report=$(sed '/^$/d' <<<"$report")
if [ -n "$report" ]; then
  echo "option spellings: outside their description:"
  echo "  ${report//$'\n'/$'\n'  }"
  exit 1
fi
echo "option spellings: each taken from $description"
