#!/usr/bin/env bash
# The generator (cmake/hxoptions.cmake) refuses a description of options that the scanner, the
# host's check or the completion could not follow, naming the fault: each case edits one line
# of a copy of vrx/cli/listsystems.options. A description whose help line holds the
# characters CMake's lists and C strings treat apart (; [ ] " \) is read, and the host's
# header made of it compiles and carries the line as written.
# Usage: description-test.sh SOURCE_DIR SCRATCH_DIR CXX_COMPILER
set -uo pipefail
src=${1:?usage: description-test.sh SOURCE_DIR SCRATCH_DIR CXX_COMPILER}
scratch=${2:?usage: description-test.sh SOURCE_DIR SCRATCH_DIR CXX_COMPILER}
cxx=${3:?usage: description-test.sh SOURCE_DIR SCRATCH_DIR CXX_COMPILER}
description=$scratch/listsystems.options

fresh_copy() {
  rm -rf "$scratch" && mkdir -p "$scratch/out" && cp "$src/vrx/cli/listsystems.options" "$description"
}
read_description() {
  cmake -DSOURCE_DIR="$src" -DDESCRIPTION="$description" -DOUTPUT="$scratch/out" \
    -P "$src/tests/options/read-description.cmake" 2>&1
}

failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

fresh_copy || exit 2
if ! out=$(read_description); then
  fail "the unchanged description is refused:"
  echo "$out"
fi

# The sed edit of the copy, and what the refusal must say. Each case's edit must change the
# copy (else the case tests nothing).
cases=(
  's#^option node        | -n --node #&-T #' '-T spells another option too (letter case aside)'
  's#^option nonstandard | -ns --nonstandard#& --Detail#' '--Detail spells another option too'
  's#^option types       | -t#option types       | t#' "'t' is not a spelling (-x or --word)"
  's#^option detail      | -d --detail           | none | exact | -      #option detail | -d | none | exact | LEVEL #' 'detail has a value name exactly when it takes values'
  's#^\(option types .*\)| TYPE   |#\1| - |#' 'types has a value name exactly when it takes values'
  's#^\(option servers .*\)| list |#\1| many |#' 'the values of servers are none, one or list'
  's#^\(option node .*\)| any   |#\1| lower |#' 'the case of node is exact or any'
  's#^\(option nonstandard .*\)| -        |#\1| nodes |#' 'only an option with values in any case completes them'
  's#^\(option types .*\)| any   |#\1| exact |#' 'only an option with values in any case completes them'
  's#^\(option servers .*\)| servers  |#\1| hosts |#' 'servers completes products, servers, nodes or -'
  's#^\(option detail .*\)| 014U |#\1| 14 |#' "the column of detail is a heading key (as 014U) or -, not '14'"
  's#^\(option detail .*\)| 014U |#\1#' 'an option has 8 fields separated by'
  's#^option nonstandard#option detail#' 'a second option named detail'
  's#^option node #option Node #' "the name 'Node' is not a lower-case identifier"
  's#^\(option detail .*\)| [^|]*$#\1| #' 'detail has no help line'
  's#^listing hxosystemsUsg.xml #listing hxosystemsUsg #' "not 'listing RESOURCE_FILE.xml KEY...'"
  's#^listing \(.*\) 008U$#listing \1 8U#' '8U is not a heading key'
  's#^listing.*$#&\n&#' 'a second listing line'
  's#^listing.*$##' 'describes no option or no listing'
  's#^option types #opt types #' 'neither a listing nor an option line'
  's#^\(option types .*\)| products |#\1| -        |#' 'no option completes products'
)
for ((k = 0; k < ${#cases[@]}; k += 2)); do
  edit=${cases[k]}
  expected=${cases[k + 1]}
  fresh_copy || exit 2
  sed -i "$edit" "$description"
  if cmp -s "$description" "$src/vrx/cli/listsystems.options"; then
    fail "$edit: changes nothing"
  elif out=$(read_description); then
    fail "$edit: the description was read"
  elif ! grep -qF -- "$expected" <<<"${out//$'\n'  / }"; then
    fail "$edit: refused without \"$expected\":"
    echo "$out"
  else
    echo "ok   $expected"
  fi
done

# Help lines as written, through CMake's lists and into C strings.
fresh_copy || exit 2
help='a; b [c] "d" \e'
awk -v help="$help" '/^option types / { sub(/\| [^|]*$/, "| " help) } { print }' \
  "$src/vrx/cli/listsystems.options" >"$description"
if ! out=$(read_description); then
  fail "a help line with ; [ ] \" \\ is refused:"
  echo "$out"
else
  cat >"$scratch/help.cpp" <<'EOF_CPP'
#include "platform/hxcli/hxclilistsystemsoptions.h"
#include "vrx/cli/vrxclilistsystemsoptions.h"

#include <cstdio>
#include <cstring>

int main(int, char **argv)
{
    if (std::strcmp(hx::kListSystemsOptions[0].description, argv[1]) != 0) {
        std::printf("the help line is [%s]\n", hx::kListSystemsOptions[0].description);
        return 1;
    }
    return vrxcli::kOptions[0].name == vrxcli::OptionName::Types ? 0 : 1;
}
EOF_CPP
  if ! out=$("$cxx" -std=c++17 -I"$scratch/out" -I"$src" -o "$scratch/help" "$scratch/help.cpp" 2>&1); then
    fail "the headers made of the description do not compile:"
    echo "$out"
  elif ! out=$("$scratch/help" "$help"); then
    fail "the help line did not come through as written: $out"
  else
    echo "ok   a help line with ; [ ] \" \\ comes through as written"
  fi
fi

rm -rf "$scratch"
[ "$failures" -eq 0 ]
