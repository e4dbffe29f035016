#!/usr/bin/env bash
# The bash completion of hxhub and hxhubd offers what their --help says they take: hxhub's
# commands (its usage lines) and each command's options (COMMAND --help), hxhubd's options;
# and the values of hxhub's arguments read from the hub: the users to revoke, the systems to
# remove. hxcli's is tied to its tables by tests/hxcli/completion_test.cpp.
#
#   completion_test.sh BUILD_DIR
build=$1
. "$(dirname "$0")/common.sh"
completions=$build/share/bash-completion/completions

# offered FILE FUNCTION WORD...: what FUNCTION of FILE offers for the command line WORD...,
# the last being the word typed, one a line, sorted.
offered()
{
    local file=$1 function=$2
    shift 2
    bash -c 'source "$1"; f=$2; shift 2; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); "$f"
             printf "%s\n" "${COMPREPLY[@]}"' bash "$file" "$function" "$@" | sed '/^$/d' | sort -u
}

# options TEXT: the options a --help text names, one a line, sorted.
options()
{
    grep -oE -- '(^|[ ,(|[])--?[a-z][a-z-]*' <<<"$1" | sed 's/^[ ,(|[]//' | grep -vx -- '--name' |
        sort -u
}

# expect_same WHAT EXPECTED OFFERED
expect_same()
{
    [ "$2" = "$3" ] || fail "$1: --help names $(echo $2), the completion offers $(echo $3)"
}

hxhub=$build/bin/hxhub
help=$("$hxhub" --help)
commands=$(sed -n '/^Usage:/,/^$/p' <<<"$help" | grep -oE '(^Usage:| ) *hxhub [a-z]+' |
    sed 's/.*hxhub //' | sort -u)
[ -n "$commands" ] || fail "hxhub --help names no command"
expect_same "hxhub's commands" "$commands" "$(offered "$completions/hxhub" _hxhub hxhub '')"
expect_same "hxhub's options" "$(options "$(sed -n '/^Usage:/,/^$/p' <<<"$help" |
    grep -E '^ *hxhub --')")" "$(offered "$completions/hxhub" _hxhub hxhub -)"
for command in $commands; do
    [ "$command" = help ] && continue
    expect_same "hxhub $command's options" "$(options "$("$hxhub" "$command" --help |
        sed -n '/^Options:/,$p')")" "$(offered "$completions/hxhub" _hxhub hxhub "$command" -)"
done

expect_same "hxhubd's options" "$(options "$("$build/bin/hxhubd" --help)")" \
    "$(offered "$completions/hxhubd" _hxhubd hxhubd -)"
[ "$(offered "$completions/hxhubd" _hxhubd hxhubd --listen=u)" = "--listen=unix:" ] ||
    fail "hxhubd --listen=u is not completed"

# Values from a hub: its users and its systems.
hub=$work/hub.db
"$hxhub" create "$hub" >/dev/null
"$hxhub" import "$hub" - <"$(dirname "$0")/../../platform/samplehub/systems.csv" >/dev/null
"$hxhub" authorize "$hub" alice albert bob --me >/dev/null
[ "$(offered "$completions/hxhub" _hxhub "$hxhub" revoke "$hub" al)" = "$(printf 'albert\nalice')" ] ||
    fail "hxhub revoke does not offer the hub's users"
[ "$(offered "$completions/hxhub" _hxhub "$hxhub" remove "$hub" hostB)" = "$(printf 'hostB:LG\nhostB:YB')" ] ||
    fail "hxhub remove does not offer the hub's systems"
echo "the completion of hxhub and hxhubd offers what their --help names and what the hub holds"
