#!/usr/bin/env bash
# Runs the canary with one deliberate fault: it must end unsuccessfully and
# print the sanitizer's report, or the sanitizer build would let faults pass.
canary=$1 fault=$2 report=$3
out=$("$canary" "$fault" 2>&1)
code=$?
if [ "$code" -eq 0 ]; then
  echo "FAIL: fault '$fault' ran to a successful end:"; echo "$out"; exit 1
fi
if ! grep -qE "$report" <<<"$out"; then
  echo "FAIL: fault '$fault' ended with $code but without a report matching '$report':"
  echo "$out"; exit 1
fi
echo "PASS: fault '$fault' stopped the run (exit $code)"
