#!/usr/bin/env bash
# Generates the Lua binding code of one package:
#   scripts/tolua_generate.sh <package name> <input .pkg> <output .cpp>
#       [<output class record> [<class record of an earlier package>...]]
#
# The class records carry the bases and virtual methods of each package's
# classes, so that a Lua__ wrapper can wrap the virtual methods its class
# inherits from classes of earlier packages (see the hook file). The record
# is written and refused together with the output.
#
# Runs tolua++5.1 with the project's hook file from the engine source root, so
# paths in $pfile and $lfile directives are below engine/ as include paths
# are. The generator exits with 0 even when it fails and may leave a partial
# file, so the output is written to a temporary file first and only replaces
# <output .cpp> when tolua printed no error or warning (a warning means a
# declaration was dropped) and the file ends with the marker line the hook
# writes last. On failure the old output is removed as well, so no stale or
# partial binding code can be compiled.
set -uo pipefail

if [ $# -lt 3 ]; then
  echo "usage: $0 <package name> <input .pkg> <output .cpp> [<output class record> [<class record>...]]" >&2
  exit 2
fi
name=$1
input=$(realpath "$2")
output=$(realpath -m "$3")
record=""
[ $# -ge 4 ] && record=$(realpath -m "$4")
records=""
for earlier in "${@:5}"; do
  records="$records $(realpath "$earlier")"
done
root=$(cd "$(dirname "$0")/.." && pwd)
hooks="$root/engine/lua/bindings/tolua_hooks.lua"
tolua=${TOLUA:-tolua++5.1}

mkdir -p "$(dirname "$output")"
tmp=$(mktemp "$output.XXXXXX")
tmp_record=$(mktemp "$output.record.XXXXXX")
log=$(mktemp)
trap 'rm -f "$tmp" "$tmp_record" "$log"' EXIT

fail() {
  cat "$log" >&2
  echo "tolua_generate: $1 ($input)" >&2
  rm -f "$output"
  [ -z "$record" ] || rm -f "$record"
  exit 1
}

(cd "$root/engine" && TOLUA_CLASS_RECORD=${record:+$tmp_record} TOLUA_CLASS_RECORDS=$records \
  "$tolua" -L "$hooks" -n "$name" -o "$tmp" "$input") >"$log" 2>&1
status=$?
[ $status -eq 0 ] || fail "tolua++ exited with status $status"
# "** tolua: ..." and "** tolua internal error: ..." (parse errors, errors of
# the generator or the hook), "** tolua warning: ..." and option errors.
if grep -q -e '^\*\* tolua' -e '^tolua: ' "$log"; then
  fail "tolua++ reported an error"
fi
marker="/* End of generated bindings: $name */"
[ "$(tail -n 1 "$tmp")" = "$marker" ] || fail "the output is incomplete"

chmod 644 "$tmp"
if [ -n "$record" ]; then
  [ -s "$tmp_record" ] || fail "no class record was written"
  chmod 644 "$tmp_record"
  mv "$tmp_record" "$record"
fi
mv "$tmp" "$output"
