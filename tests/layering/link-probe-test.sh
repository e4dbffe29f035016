#!/usr/bin/env bash
# The build refuses a link the Layers table refuses: linkprobe/ is configured once per case,
# with one planted link, and must fail naming it, or pass where the table allows the link.
# Usage: link-probe-test.sh SCRATCH_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scratch=${1:?usage: link-probe-test.sh SCRATCH_DIR}

failures=0
# probe PLANT EXPECTED: EXPECTED is "passes" or a line the refusal must hold.
probe() {
  local plant=$1 expected=$2 output status
  rm -rf "${scratch:?}/$plant"
  output=$(cmake -S "$here/linkprobe" -B "$scratch/$plant" -DPLANT="$plant" 2>&1)
  status=$?
  if [[ $expected == passes ]]; then
    if ((status != 0)); then
      echo "FAIL $plant: refused a link the table allows:"$'\n'"$output"
      failures=$((failures + 1))
    fi
  elif ((status == 0)) || ! grep -qF -- "$expected" <<<"$output"; then
    echo "FAIL $plant: expected a refusal naming '$expected', got status $status:"$'\n'"$output"
    failures=$((failures + 1))
  fi
}

probe none passes
probe links-only passes
probe forbidden "high (high) links side: high may not include side"
probe forbidden-public "low (low) links side: low may not include side"
probe stray "high (high) links stray, which is the target of no piece"
((failures == 0)) && echo "link probe: every case as expected"
exit $((failures > 0))
