#!/bin/sh
# Runs the binding sweep through the engine program and fails unless the
# process ended normally after the last call. On a failure it names the call
# the sweep was in (the log's last line) and shows the end of the output.
# Usage: run_binding_sweep.sh <engine> <sweep script> <skip file> <work dir>
engine=$1 script=$2 skip=$3 work=$4
mkdir -p "$work" && cd "$work" || exit 1
log=$work/binding_sweep.log
out=$work/binding_sweep.out
"$engine" "$script" "$skip" "$log" >"$out" 2>&1
status=$?
last=$(tail -n 1 "$log" 2>/dev/null)
if [ $status -eq 0 ] && [ "$last" = "done" ]; then
  tail -n 1 "$out"
  exit 0
fi
echo "binding sweep failed (exit status $status) in: $last"
tail -n 30 "$out"
exit 1
