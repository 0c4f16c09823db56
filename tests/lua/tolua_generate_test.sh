#!/usr/bin/env bash
# The binding generator wrapper refuses what tolua++ fails on or drops,
# leaves no output behind, and accepts a good package:
#   tests/lua/tolua_generate_test.sh <path of scripts/tolua_generate.sh>
set -u
generate=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

check() { # <description> <expected status: ok|fail> <package file>
  local out="$dir/out_bindings.cpp"
  echo "stale" >"$out"
  if "$generate" test_package "$3" "$out" >"$dir/log" 2>&1; then status=ok; else status=fail; fi
  if [ "$status" != "$2" ]; then
    echo "FAIL: $1: expected $2, got $status"; cat "$dir/log"; failures=$((failures + 1)); return
  fi
  if [ "$2" = fail ] && [ -e "$out" ]; then
    echo "FAIL: $1: output left behind"; failures=$((failures + 1))
  fi
  if [ "$2" = ok ] && [ "$(tail -n 1 "$out")" != "/* End of generated bindings: test_package */" ]; then
    echo "FAIL: $1: output incomplete"; failures=$((failures + 1))
  fi
}

printf 'class Broken {\n\tint get(;\n};\n' >"$dir/syntax.pkg"
check "syntax error" fail "$dir/syntax.pkg"

printf '$pfile "no/such/file.pkg"\nclass A {};\n' >"$dir/missing_include.pkg"
check "missing included file" fail "$dir/missing_include.pkg"

printf 'class Dropped {\n\tvoid log(const char* p_format, ...);\n};\n' >"$dir/warning.pkg"
check "declaration the generator drops" fail "$dir/warning.pkg"

printf 'class Good {\n\tint get() const;\n};\n' >"$dir/good.pkg"
check "good package" ok "$dir/good.pkg"

[ $failures -eq 0 ] && echo "all generator checks passed"
exit $failures
