# shellcheck shell=bash
# shellcheck disable=SC2154 # check and scratch are set by the sourcing test
# The cases of a test that plants faults in a scratch copy of the tree and runs a check on it,
# sourced by the planted tests (tests/layering, tests/options). The caller sets `check` (the
# check, run as "$check" "$scratch") and `scratch`; `failures` counts the cases that failed.
failures=0

# expect_refusal NAME EXPECTED_LINE: the check fails on the scratch copy and prints the line.
expect_refusal() {
  local out
  if out=$("$check" "$scratch" 2>&1); then
    echo "FAIL $1: the check passed"
    failures=$((failures + 1))
  elif ! grep -qF -- "$2" <<<"$out"; then
    echo "FAIL $1: the check failed without \"$2\":"
    echo "$out"
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}

# expect_pass NAME: the check passes on the scratch copy.
expect_pass() {
  local out
  if ! out=$("$check" "$scratch" 2>&1); then
    echo "FAIL $1: the check refused it:"
    echo "$out"
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}
