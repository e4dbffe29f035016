#!/usr/bin/env bash
# check-option-spellings.sh refuses an option written past its description: in a scratch copy
# of the files it reads, each case plants one spelling (in the module's scanner, elsewhere in
# the module, in the host's command table, in the completion's word list or case arms) and
# the script must fail naming it; the unchanged copy must pass, and so must a copy holding
# literals that are no spelling.
# Usage: planted-option-test.sh SOURCE_DIR SCRATCH_DIR
# shellcheck disable=SC2016 # the planted bash is written with literal '$'
set -uo pipefail
src=${1:?usage: planted-option-test.sh SOURCE_DIR SCRATCH_DIR}
scratch=${2:?usage: planted-option-test.sh SOURCE_DIR SCRATCH_DIR}
check=$src/tests/options/check-option-spellings.sh
completion=packaging/completion/hxcli.bash.in

fresh_copy() {
  rm -rf "$scratch" && mkdir -p "$scratch/vrx" "$scratch/platform" "$scratch/packaging" &&
    cp -R "$src/vrx/cli" "$scratch/vrx/" && cp -R "$src/platform/hxcli" "$scratch/platform/" &&
    cp -R "$src/packaging/completion" "$scratch/packaging/"
}

# shellcheck source=tests/support/planted.sh
source "$src/tests/support/planted.sh"

fresh_copy || exit 2
expect_pass "the unchanged copy"

# FILE|LINE APPENDED|the line the script must print (after FILE:NUMBER: )
while IFS='|' read -r file planted expected; do
  fresh_copy || exit 2
  printf '%s\n' "$planted" >>"$scratch/$file"
  number=$(wc -l <"$scratch/$file")
  expect_refusal "$planted in $file" "$file:$number: $expected"
done <<'EOF_CASES'
vrx/cli/vrxclioptions.cpp|static bool frob(const char *arg) { return strcasecmp(arg, "--frobnicate") == 0; }|"--frobnicate" is written here
vrx/cli/vrxclitable.cpp|static bool wide(const char *arg) { return std::strcmp(arg, "-w") == 0; }|"-w" is written here
vrx/cli/vrxclioptions.h|/* the option detail, "-d" */|"-d" is written here
platform/hxcli/hxclicommands.cpp|static const char *const kExtraSpelling = "--Frob-Nicate2";|"--Frob-Nicate2" is written here
EOF_CASES

# The completion: a word planted in the command's word list, and an arm of its own.
fresh_copy || exit 2
sed -i 's|^\(_hxcli_listsystems_options="[^"]*\)"$|\1 --frobnicate"|' "$scratch/$completion"
number=$(grep -n '^_hxcli_listsystems_options=' "$scratch/$completion" | cut -d: -f1)
expect_refusal "a word in the completion's list" \
  "$completion:$number: --frobnicate is written here"

fresh_copy || exit 2
sed -i 's|^\(        case ${COMP_WORDS\[i\],,} in\)$|\1\n        -f \| --frobnicate)\n            ;;|' \
  "$scratch/$completion"
number=$(grep -n '^        -f | --frobnicate)$' "$scratch/$completion" | cut -d: -f1)
if [ -z "$number" ]; then
  echo "FAIL the case arm could not be planted"
  failures=$((failures + 1))
else
  expect_refusal "an arm in the completion" "$completion:$number: -f is written here"
  expect_refusal "an arm in the completion" "$completion:$number: --frobnicate is written here"
fi

# A completion whose command part is gone is refused, not passed for holding no spelling.
fresh_copy || exit 2
sed -i 's|^    listsystems)$|    list)|' "$scratch/$completion"
expect_refusal "a completion without the command's arm" "no arm \"listsystems)\""

# Literals that are no spelling, and spellings outside the parts the description serves.
fresh_copy || exit 2
printf '%s\n' 'static const char *const kDashes[] = {"-", "--", "-1", "-%s", "a-b", "--x=1"};' \
  >>"$scratch/vrx/cli/vrxclioptions.cpp"
printf '%s\n' 'static const char *const kHostOption = "--hub";' >>"$scratch/platform/hxcli/hxcliargs.cpp"
expect_pass "literals that are no spelling, and a host option in hxcliargs.cpp"

rm -rf "$scratch"
[ "$failures" -eq 0 ]
