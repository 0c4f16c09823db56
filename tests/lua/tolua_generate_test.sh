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

# Script-override wrappers: a wrapper with a body becomes a C++ class whose
# overrides cover the inherited virtual methods too, also those of a class
# of an earlier package (through its class record); its directives are
# checked.
printf 'class Base {\n\tvirtual int size() const = 0;\n\tvirtual void hidden();\n};\n' >"$dir/base.pkg"
if ! "$generate" base_package "$dir/base.pkg" "$dir/base_bindings.cpp" "$dir/base_classes.lua" >"$dir/log" 2>&1; then
  echo "FAIL: base package: generation failed"; cat "$dir/log"; failures=$((failures + 1))
fi
printf 'class Derived : public Base {\n\tvirtual bool check(bool p_flag);\n};\nclass Lua__Derived : public Derived {\n\tLua__Derived();\n\ttolua_not_wrapped hidden;\n};\nclass Lua__Base : public Base {};\n' >"$dir/derived.pkg"
if "$generate" derived_package "$dir/derived.pkg" "$dir/derived_bindings.cpp" "$dir/derived_classes.lua" "$dir/base_classes.lua" >"$dir/log" 2>&1; then
  for expected in 'class Lua__Derived : public Derived, public ToluaBase {' \
      'int size() const override {' 'tolua_pure_virtual(*this, "Base::size");' \
      'bool check(bool p_flag) override {' 'bool Derived__check(bool p_flag) { return Derived::check(p_flag); }' \
      'lua_method(tolua_S,"tolua__set_instance",' 'tolua_variable(tolua_S,"_signal_handler",'; do
    grep -qF "$expected" "$dir/derived_bindings.cpp" || { echo "FAIL: derived package lacks: $expected"; failures=$((failures + 1)); }
  done
  for unexpected in 'void hidden() override' 'class Lua__Base :'; do
    ! grep -qF "$unexpected" "$dir/derived_bindings.cpp" || { echo "FAIL: derived package has: $unexpected"; failures=$((failures + 1)); }
  done
else
  echo "FAIL: derived package: generation failed"; cat "$dir/log"; failures=$((failures + 1))
fi

printf 'class A {\n\tint f();\n\ttolua_not_wrapped f;\n};\n' >"$dir/stray_directive.pkg"
check "tolua_not_wrapped outside a wrapper" fail "$dir/stray_directive.pkg"

printf 'class A {\n\tvirtual int f();\n};\nclass Lua__A : public A {\n\tLua__A();\n\ttolua_not_wrapped g;\n};\n' >"$dir/unknown_method.pkg"
check "tolua_not_wrapped naming no virtual method" fail "$dir/unknown_method.pkg"

printf 'class A {\n\tint f();\n\ttolua_plain_answer kind = 1;\n};\n' >"$dir/stray_plain_answer.pkg"
check "tolua_plain_answer outside a wrapper" fail "$dir/stray_plain_answer.pkg"

# A plain answer: the class's own one unless the instance overrides a wrapped
# method, which the wrapper finds by the names it keeps in slot order.
printf 'class A {\n\tvirtual int f();\n\tvirtual void g();\n};\nclass Lua__A : public A {\n\tLua__A();\n\ttolua_plain_answer kind = KIND_PLAIN;\n};\n' >"$dir/plain_answer.pkg"
if "$generate" plain_answer_package "$dir/plain_answer.pkg" "$dir/plain_answer_bindings.cpp" "$dir/plain_answer_classes.lua" >"$dir/log" 2>&1; then
  for expected in 'static constexpr const char *tolua_override_names[] = { "f", "g" };' \
      'ToluaBase(&tolua__push_self, tolua_override_slots, tolua_override_names, 2)' \
      'auto kind() const -> decltype(A::kind()) override {' 'if (overrides_any())' 'return A::kind();' 'return KIND_PLAIN;'; do
    grep -qF "$expected" "$dir/plain_answer_bindings.cpp" || { echo "FAIL: plain answer package lacks: $expected"; failures=$((failures + 1)); }
  done
else
  echo "FAIL: plain answer package: generation failed"; cat "$dir/log"; failures=$((failures + 1))
fi

printf 'class A {\n\tvirtual A& get();\n};\nclass Lua__A : public A {\n\tLua__A();\n};\n' >"$dir/reference_result.pkg"
check "a virtual method whose result cannot come from Lua" fail "$dir/reference_result.pkg"

[ $failures -eq 0 ] && echo "all generator checks passed"
exit $failures
