#include "lua/lua_test_support.h"

#include "lua/lua_method_dispatch.h"
#include "lua/lua_override_watch.h"
#include "lua/lua_test_classes.h"

#include <vector>

namespace {

// Method calls and lookups on bound objects give tolua's results whichever
// way they are answered: the closure's own metatables, its cache of other
// accepted ones, or tolua's checks.
struct Case {
	const char *code;
	const char *expected; // eval's text of the result
};

// Every case runs with the objects' headers read (where the linked Lua
// allows it) and through the API alone, the path of a Lua laid out
// otherwise.
class MethodDispatch : public HeaderReadingTest<> {
protected:
	void expect_cases(const std::vector<Case> &p_cases) {
		for (const Case &c : p_cases)
			EXPECT_EQ(eval(c.code), c.expected) << c.code;
	}

	void SetUp() override {
		HeaderReadingTest::SetUp(); // the state's opening checks the layout
		ASSERT_EQ(run("v = LuaTestValue:new_local(1, 2) "
					  "v2 = LuaTestValue:new_local(3, 4) cv = tolua.cast(v2, 'const LuaTestValue') "
					  "p = Lua__LuaTestProbeChild:new_local() "
					  "p2 = Lua__LuaTestProbeChild:new_local() cp = tolua.cast(p2, 'const Lua__LuaTestProbeChild')"),
				"");
	}
};


// Each case runs twice: the second call meets what the first one cached.
TEST_P(MethodDispatch, SelfChecksAcceptWhatToluaAccepts) {
	const std::vector<Case> cases = {
		{ "v:get_a()", "1" },
		{ "cv:get_a()", "3" },
		{ "cv:sum()", "7" }, // tolua lets a const object call any method
		// A derived object, const or not, reaches its bases' methods.
		{ "p:count(2)", "3" },
		{ "p:describe('d')", "engine d" },
		{ "cp:describe('c')", "engine c" },
		{ "cp:count(2)", "3" },
		// An operator its event calls with the operands checked already.
		{ "(v + v2):get_a() + (v + cv):get_a()", "8" },
		// Another class's object, a table, nil: tolua's verdicts.
		{ "LuaTestValue.get_a(p)",
				"error: test:1: error in function 'get_a'.\n     argument #1 is 'Lua__LuaTestProbeChild'; 'const LuaTestValue' expected.\n" },
		{ "LuaTestProbe.count(v, 1)",
				"error: test:1: error in function 'count'.\n     argument #1 is 'LuaTestValue'; 'LuaTestProbe' expected.\n" },
		{ "LuaTestValue.get_a(setmetatable({}, LuaTestValue))",
				"error: test:1: error in function 'get_a'.\n     argument #1 is 'table'; 'const LuaTestValue' expected.\n" },
		{ "LuaTestValue.get_a(newproxy(false))", // a header without a metatable
				"error: test:1: error in function 'get_a'.\n     argument #1 is 'userdata'; 'const LuaTestValue' expected.\n" },
		{ "LuaTestValue.sum(nil)", "error: test:1: invalid 'self' in function 'sum'" },
	};
	expect_cases(cases);
	expect_cases(cases);
}

// A base class's method called on objects of several derived classes in
// turn, const and not: each meets a closure whose last accepted metatable
// is another class's, and an object of an unrelated class still fails.
TEST_P(MethodDispatch, SelfChecksFollowObjectsOfAlternatingClasses) {
	ASSERT_EQ(run("q = Lua__LuaTestProbe:new_local() "
				  "cq = tolua.cast(Lua__LuaTestProbe:new_local(), 'const Lua__LuaTestProbe')"),
			"");
	const char *const wrong_class =
			"error: test:1: error in function 'count'.\n     argument #1 is 'LuaTestValue'; 'LuaTestProbe' expected.\n";
	const std::vector<Case> cases = {
		{ "p:count(1)", "2" },
		{ "q:count(2)", "3" },
		{ "LuaTestProbe.count(v, 1)", wrong_class },
		{ "cp:count(3)", "4" },
		{ "cq:count(4)", "5" },
		{ "p:count(5)", "6" },
		{ "LuaTestProbe.count(v, 1)", wrong_class },
		{ "cq:describe('a')", "engine a" },
		{ "p:describe('b')", "engine b" },
		{ "cp:describe('c')", "engine c" },
		{ "q:describe('d')", "engine d" },
		{ "LuaTestProbe.describe(v, 'e')",
				"error: test:1: error in function 'describe'.\n     argument #1 is 'LuaTestValue'; 'const LuaTestProbe' expected.\n" },
	};
	expect_cases(cases);
	expect_cases(cases);
}

// A method taken from a lookup and called once its object was given
// another class's metatable (debug.setmetatable) meets the check of the
// metatable the object has then: neither the lookup that served it nor a
// check that accepted the object before lets it pass. The helper gives the
// object its metatable back, and so its own collector.
TEST_P(MethodDispatch, SelfChecksReadTheMetatableTheObjectHasNow) {
	ASSERT_EQ(run("function swapped(o, to, f) local own = getmetatable(o) debug.setmetatable(o, getmetatable(to)) "
				  "local ok, r = pcall(f) debug.setmetatable(o, own) if not ok then error(r, 0) end return r end "
				  "get_a = v2.get_a get_a(v2) count = p.count count(p, 1)"),
			"");
	const std::vector<Case> cases = {
		{ "swapped(v2, p, function() return get_a(v2) end)",
				"error: test:1: error in function 'get_a'.\n     argument #1 is 'Lua__LuaTestProbeChild'; 'const LuaTestValue' expected.\n" },
		{ "swapped(p, v, function() return count(p, 1) end)",
				"error: test:1: error in function 'count'.\n     argument #1 is 'LuaTestValue'; 'LuaTestProbe' expected.\n" },
		{ "swapped(v2, p, function() return v2.get_a end)", "nil" }, // looked up in its new class
		{ "get_a(v2) + count(p, 1)", "5" },
	};
	expect_cases(cases);
}

TEST_P(MethodDispatch, LookupsFindWhatToluaFinds) {
	ASSERT_EQ(run("tolua.setpeer(v, { get_a = function() return 'peer' end, extra = 7, [1] = 'one', ['2'] = 'two', [true] = 'yes', "
				  "describe = false }) "
				  "child = LuaTestValueChild:new_local(5, 6) tolua.setpeer(child, { extra = 8 })"),
			"");
	const std::vector<Case> cases = {
		{ "v:get_a()", "peer" }, // the peer first
		{ "v.extra", "7" },
		{ "v.describe", "false" }, // a false field hides the method too
		// What the peer lacks: the class's own methods, then its bases'
		// methods and variables.
		{ "child.extra", "8" },
		{ "child.get_a == LuaTestValue.get_a", "true" },
		{ "child:get_a()", "5" },
		{ "child.x", "0" },
		{ "child.nothing", "nil" },
		// The peer first whatever the key, a number or a text read as one
		// included; what it lacks is an element index again.
		{ "v[1]", "one" },
		{ "v['2']", "two" },
		{ "v[true]", "yes" },
		{ "v[3]", "nil" },
		{ "v.sum == LuaTestValue.sum", "true" },
		{ "v.x", "0" }, // a bound variable
		{ "v.slots[1]", "0" }, // an array variable
		{ "v.nothing", "nil" },
		{ "v['1']", "nil" }, // read as an element index
		{ "p.count == LuaTestProbe.count", "true" }, // inherited
		{ "cp.describe == LuaTestProbe.describe", "true" },
		{ "v.__index == getmetatable(v).__index", "true" },
		// Without a peer: the class's own methods and fields, and a key the
		// class lacks.
		{ "v2:get_a()", "3" },
		{ "v2.x", "0" },
		{ "v2.extra", "nil" },
		// A derived class table meets its base's event: tolua looks it up as
		// a module, which does not reach the base's methods, and never reads
		// it as an object.
		{ "type(LuaTestValueChild.get_a)", "nil" },
		{ "LuaTestValueChild.x", "nil" },
		// An environment other than tolua's no-peer mark is a peer too.
		{ "(function() debug.setfenv(v2, { get_a = function() return 'env' end }) return v2:get_a() end)()", "env" },
		// Called by hand on an object of another class, or on no object.
		{ "getmetatable(v).__index(p, 'count') == LuaTestProbe.count", "true" },
		{ "getmetatable(v).__index(5, 'x')", "error: test:1: invalid 'self' in function '__index'" },
		{ "getmetatable(v).__index(v)",
				"error: test:1: error in function '__index'.\n     argument #2 is '[no object]'; 'value' expected.\n" },
		{ "getmetatable(v).__index(v, nil)",
				"error: test:1: error in function '__index'.\n     argument #2 is 'nil'; 'value' expected.\n" },
	};
	expect_cases(cases);
}

// A key that Lua reads as a number is an element index, even where the
// class metatable holds it as a name; a key that only starts like one of
// strtod's words is a name.
TEST_P(MethodDispatch, KeysReadAsNumbersAreElementIndexes) {
	struct Key {
		const char *text;
		bool is_number;
	};
	const Key keys[] = {
		{ "inf", true }, { "INF", true }, { "Infinity", true }, { "nan", true }, { "NaN", true }, { "nan(7)", true },
		{ " 1", true }, { "0x10", true }, { "-1", true }, { ".5", true }, { "1e2", true }, { "info", false },
		{ "infinityx", false }, { "nano", false }, { "nan(", false }, { "in", false }, { "n", false }, { "i", false },
		{ "is_set", false }, { "new_x", false }, { "N_", false }, { "_nan", false }, { "Zinf", false },
	};
	for (const Key &key : keys) {
		std::string text = key.text;
		ASSERT_EQ(run("rawset(getmetatable(v2), '" + text + "', 'found')"), "") << text;
		// Twice: the second lookup meets the first one's work.
		for (int i = 0; i < 2; i++)
			EXPECT_EQ(eval("v2['" + text + "']"), key.is_number ? "nil" : "found") << text;
	}
}

// An assignment reaches a bound variable's setter (its own class's or a
// base's) before the peer, and anything else lands in the peer, through
// the peer's own __newindex where it has one; a read looks in the peer
// first.
TEST_P(MethodDispatch, AssignmentsReachWhatToluaReaches) {
	const std::vector<Case> assignments = {
		{ "v.x = 2.5 p.level = 9.7 v.extra = 'e' p.count = function() return 'peer' end", "" },
		{ "q = Lua__LuaTestProbeChild:new_local() "
		  "tolua.setpeer(q, setmetatable({}, { __newindex = function(t, k, x) rawset(t, k, 'seen ' .. x) end })) "
		  "q.tag = 1",
				"" },
		{ "getmetatable(v).__newindex(p2, 'level', 4)", "" }, // by hand, on another class
		{ "rawset(tolua.getpeer(v), 'x', 'shadow')", "" },
		{ "p.level = {}", "invalid type in variable assignment.\n     value is 'table'; 'number' expected.\n" },
		{ "getmetatable(v).__newindex(5, 'x', 1)", "test:1: invalid 'self' in function '__newindex'" },
		{ "getmetatable(v).__newindex(v, 'x')",
				"test:1: error in function '__newindex'.\n     argument #3 is '[no object]'; 'value' expected.\n" },
	};
	for (const Case &c : assignments)
		EXPECT_EQ(run(c.code), c.expected) << c.code;
	const std::vector<Case> reads = {
		{ "v.x", "shadow" },
		{ "p.level", "9" }, // the base's setter on a derived object
		{ "cp.level", "4" },
		{ "v.extra", "e" },
		{ "p:count(1)", "peer" },
		{ "rawget(tolua.getpeer(p), 'level')", "nil" },
		{ "q.tag", "seen 1" },
	};
	expect_cases(reads);
}

// A store on an object of a class none of whose levels has a setter goes to
// its peer; a setter a level gains later, by a new accessor table or a new
// level in the chain, is honoured by the next store, and losing it again
// sends stores back to the peer. The setter taken is a library function
// that refuses the object: only a store that reaches it fails.
TEST_P(MethodDispatch, StoresFollowTheSettersTheLevelsHaveNow) {
	ASSERT_EQ(run("s = Lua__LuaTestShape:new_local() setter = string.rep"), "");
	const char *const refused = "bad argument #1 to '?' (string expected, got userdata)";
	const Case steps[] = {
		{ "s.hue = 1", "" },
		{ "rawset(getmetatable(getmetatable(s)), '.set', { hue = setter }) s.hue = 2", refused },
		{ "rawset(getmetatable(getmetatable(s)), '.set', nil) s.hue = 3", "" },
		{ "local class = getmetatable(s) "
		  "debug.setmetatable(class, setmetatable({ ['.set'] = { hue = setter } }, getmetatable(class))) s.hue = 4",
				refused },
	};
	for (const Case &step : steps)
		EXPECT_EQ(run(step.code), step.expected) << step.code;
	EXPECT_EQ(eval("rawget(tolua.getpeer(s), 'hue')"), "3");
}

// A field stored on a script object goes to its peer as the peer's class
// takes it: a new key through the class's __newindex, which the class may
// replace in place at any time, a key the peer has raw. Objects of two
// classes take turns. The watch hears of every new key of a name some
// cache reads (as if answers were remembered for the names stored here) and
// of nothing else; the code of each step returns the peer's field it
// stored.
TEST_P(MethodDispatch, StoresInAPeerGoThroughItsClass) {
	ASSERT_EQ(run("class('P', Lua__LuaTestShape) class('Q', Lua__LuaTestShape) "
				  "function Q.__newindex(t, k, v) rawset(t, k, 'Q ' .. v) end "
				  "o = P:new() q = Q:new()"),
			"");
	for (const char *name : { "a", "b", "c", "d", "e" }) {
		lua_pushstring(L, name);
		LuaOverrideWatch::reads_name(L, -1);
		lua_pop(L, 1);
	}
	struct StoreCase {
		const char *code;
		const char *expected;
		bool new_key;
	};
	const StoreCase steps[] = {
		{ "o.a = 1 return rawget(tolua.getpeer(o), 'a')", "1", true },
		{ "q.a = 1 return rawget(tolua.getpeer(q), 'a')", "Q 1", true },
		{ "o.b = 2 return rawget(tolua.getpeer(o), 'b')", "2", true },
		{ "o.b = 3 return rawget(tolua.getpeer(o), 'b')", "3", false },
		{ "function P.__newindex(t, k, v) rawset(t, k, 'P ' .. v) end o.c = 4 return rawget(tolua.getpeer(o), 'c')", "P 4", true },
		{ "o.c = 5 return rawget(tolua.getpeer(o), 'c')", "5", false },
		{ "rawset(P, '__newindex', class.watched_newindex) o.d = 6 return rawget(tolua.getpeer(o), 'd')", "6", true },
		{ "q.b = 7 return rawget(tolua.getpeer(q), 'b')", "Q 7", true },
		{ "o.e = 8 return rawget(tolua.getpeer(o), 'e')", "8", true },
	};
	for (const StoreCase &step : steps) {
		uint64_t before = LuaOverrideWatch::current();
		EXPECT_EQ(eval("(function() " + std::string(step.code) + " end)()"), step.expected) << step.code;
		if (step.code[0] == 'o' || step.code[0] == 'q') { // a step that changes a class changes more
			EXPECT_EQ(LuaOverrideWatch::current() != before, step.new_key) << step.code;
		}
	}
	ASSERT_EQ(run("o:delete() q:delete()"), "");
}

// An argument check remembers the metatable it last accepted for a type;
// whatever else comes still gets tolua's verdict. The cases alternate
// classes so that each meets a metatable remembered by the one before.
TEST_P(MethodDispatch, ArgumentChecksAcceptWhatToluaAccepts) {
	ASSERT_EQ(run("child = LuaTestValueChild:new_local(5, 6) gone = LuaTestValue:new(7, 8) v:copy_from(gone) gone:delete()"), "");
	const std::vector<Case> cases = {
		{ "(function() v:copy_from(v2) return v:get_a() end)()", "3" },
		{ "(function() v:copy_from(child) return v:get_a() end)()", "5" }, // a derived object for a base
		{ "(function() v:copy_from(cv) return v:get_a() end)()", "3" }, // a const object for a const reference
		{ "v:copy_from(p)",
				"error: test:1: error in function 'copy_from'.\n     argument #2 is 'Lua__LuaTestProbeChild'; 'const LuaTestValue' expected.\n" },
		{ "v:copy_from(nil)",
				"error: test:1: error in function 'copy_from'.\n     argument #2 is 'nil'; 'value' expected.\n" },
		// Deleted after its class was accepted: refused as nil is.
		{ "v:copy_from(gone)",
				"error: test:1: error in function 'copy_from'.\n     argument #2 is 'LuaTestValue'; 'value' expected.\n" },
		{ "v:is_null(child)", "false" },
		{ "v:is_null(v2)", "false" },
		{ "v:is_null(nil)", "true" },
		{ "v:is_null(cv)", "false" }, // tolua lets a const object pass as any pointer of its class
		{ "v:is_null(p)",
				"error: test:1: error in function 'is_null'.\n     argument #2 is 'Lua__LuaTestProbeChild'; 'LuaTestValue' expected.\n" },
		{ "v:is_null({})",
				"error: test:1: error in function 'is_null'.\n     argument #2 is 'table'; 'LuaTestValue' expected.\n" },
	};
	expect_cases(cases);
	expect_cases(cases);
}

// Type texts of a method closure's argument checks: more than its memo
// holds, so that types take each other's slots.
const char *const MEMO_TYPES[] = { "const LuaTestValue", "LuaTestValue", "const LuaTestProbe", "LuaTestCounter",
	"const LuaTestPair", "Vector3" };

// A method of LuaTestValue whose arguments 2 to 7 are checked against
// MEMO_TYPES: answers the first whose verdict differs from tolua's own
// check, or "same".
int check_memo_types(lua_State *L) {
	for (int i = 0; i < int(sizeof(MEMO_TYPES) / sizeof(MEMO_TYPES[0])); i++) {
		tolua_Error error;
		if (bool(lua_is_usertype_argument(L, i + 2, MEMO_TYPES[i], 0, &error)) != bool(tolua_isusertype(L, i + 2, MEMO_TYPES[i], 0, &error))) {
			lua_pushfstring(L, "argument %d", i + 2);
			return 1;
		}
	}
	lua_pushliteral(L, "same");
	return 1;
}

// A method closure remembers the metatables it accepted per type, more
// types than its memo holds among them; objects of every class, derived,
// const, deleted, and values of no class, rotating through its arguments,
// each get tolua's verdict.
TEST_P(MethodDispatch, ArgumentMemosGiveToluaVerdicts) {
	luaL_getmetatable(L, "LuaTestValue");
	lua_method(L, "check_memo_types", check_memo_types);
	lua_pop(L, 1);
	ASSERT_EQ(run("local gone = LuaTestValue:new() gone:delete() "
				  "local values = { v, cv, LuaTestValueChild:new_local(1, 2), p, cp, LuaTestCounter:new_local(), "
				  "  LuaTestCounterChild:new_local(), LuaTestPair:new_local(), Vector3(1, 2, 3), gone, {}, 5 } "
				  "for round = 1, 60 do "
				  "  local a = {} "
				  "  for i = 1, 6 do a[i] = values[(round * i + i) % #values + 1] end "
				  "  local verdict = v:check_memo_types(a[1], a[2], a[3], a[4], a[5], a[6]) "
				  "  if verdict ~= 'same' then error('round ' .. round .. ': ' .. verdict) end "
				  "end"),
			"");
}

// A C closure with as many upvalues as a method closure, its memo's place
// holding a memo that accepts any Vector3 as MEMO_TYPES[0]: not being
// marked as a method closure, its memo is never read.
int check_with_foreign_memo(lua_State *L) {
	tolua_Error error;
	lua_pushboolean(L, lua_is_usertype_argument(L, 1, MEMO_TYPES[0], 0, &error));
	return 1;
}

TEST_P(MethodDispatch, OnlyMethodClosuresHaveMemos) {
	ASSERT_EQ(run("vector = Vector3(1, 2, 3)"), "");
	for (int i = 1; i < LUA_METHOD_ARGUMENT_MEMO_UPVALUE; i++)
		lua_pushlightuserdata(L, nullptr);
	LuaArgumentMemo *memo = new (lua_newuserdata(L, sizeof(LuaArgumentMemo))) LuaArgumentMemo{};
	luaL_getmetatable(L, "Vector3");
	memo->slots[0] = { MEMO_TYPES[0], lua_topointer(L, -1) };
	lua_pop(L, 1);
	lua_pushcclosure(L, check_with_foreign_memo, LUA_METHOD_ARGUMENT_MEMO_UPVALUE);
	lua_setglobal(L, "check");
	EXPECT_EQ(eval("check(vector)"), "false");
	EXPECT_EQ(eval("check(v)"), "true");
}

// The hand-written set of a class (a method closure of its class, as the
// generated entries are) checks its self as tolua does: its own class, a
// derived one and a const one pass; another class or a class table fails
// with tolua's text, and nil or a deleted object as an invalid self. Each
// case runs twice: the second meets what the first left remembered.
TEST_P(MethodDispatch, HandWrittenMethodsTakeTheSelfToluaTakes) {
	ASSERT_EQ(run("g = GlobalVars:new_local() cg = tolua.cast(GlobalVars:new_local(), 'const GlobalVars') "
				  "gone = GlobalVars:new() gone:delete()"),
			"");
	const std::vector<std::pair<const char *, const char *>> cases = {
		{ "g:set('speed', 4) and g:get('speed')", "4" },
		{ "IAPI.set(g, 'speed', 5) and g:get('speed')", "5" }, // a derived object for the base's entry
		{ "GlobalVars.set(g, 'speed', 6) and g:get('speed')", "6" }, // after the derived one: its own class again
		{ "GlobalVars.set(cg, 'speed', 1)", "1" }, // tolua lets a const object call any method
		{ "GlobalVars.set(GlobalVars, 'speed', 1)",
				"error: test:1: error in function 'set'.\n     argument #1 is 'class GlobalVars'; 'GlobalVars' expected.\n" },
		{ "IAPI.set(Vector3(1, 2, 3), 'p', 1)",
				"error: test:1: error in function 'set'.\n     argument #1 is 'Vector3'; 'IAPI' expected.\n" },
		{ "GlobalVars.set(nil, 'speed', 1)", "error: test:1: invalid 'self' in function 'set'" },
		{ "gone:set('speed', 1)", "error: test:1: invalid 'self' in function 'set'" },
		{ "g:set({}, 1)", "error: test:1: error in function 'set'.\n     argument #2 is 'table'; 'string' expected.\n" },
		{ "g:set('speed', 1, 2)", "error: test:1: error in function 'set'.\n     argument #4 is 'number'; '[no object]' expected.\n" },
	};
	for (int round = 0; round < 2; round++)
		for (const auto &c : cases)
			EXPECT_EQ(eval(c.first), c.second) << c.first;
}

// A self check outside a method closure, in a closure over the class and a
// nil, as a method closure's first two upvalues are: no const class comes
// into its upvalues.
int check_const_value_self(lua_State *L) {
	tolua_Error error;
	lua_pushboolean(L, lua_is_const_self(L, "const LuaTestValue", &error));
	return 1;
}

// The second upvalue of the C closure given, a method closure's const class
// (Lua's debug library does not read a C function's upvalues).
int const_class_of(lua_State *L) {
	return lua_getupvalue(L, 1, 2) ? 1 : 0;
}

// A method closure gets its const class on its first self check past the
// inline one, never at registration (which every state's opening pays for
// every method): the metatable registered under "const " and the class's
// name, each closure its own, which then passes const objects of the class.
// A const check in a function that is no method closure writes nothing.
TEST_P(MethodDispatch, ConstClassComesOnFirstUse) {
	LuaTestValue value(1, 2);
	LuaTestValueChild child(3, 4);
	tolua_pushusertype(L, &value, "const LuaTestValue");
	lua_setglobal(L, "const_value");
	tolua_pushusertype(L, &child, "const LuaTestValueChild");
	lua_setglobal(L, "const_child");
	luaL_getmetatable(L, "LuaTestValue");
	lua_pushnil(L);
	lua_pushcclosure(L, check_const_value_self, 2);
	lua_setglobal(L, "check_const_value_self");
	lua_register(L, "const_class", const_class_of);
	ASSERT_EQ(run("registered = debug.getregistry()"), "");
	const std::vector<Case> cases = {
		{ "getmetatable(const_value) == registered['const LuaTestValue']", "true" },
		{ "const_class(LuaTestValue.get_a)", "nil" },
		{ "const_value:get_a() and const_class(LuaTestValue.get_a) == registered['const LuaTestValue']", "true" },
		{ "const_class(LuaTestValue.negate)", "nil" },
		{ "const_child:negate(true) == false and const_class(LuaTestValue.negate) == registered['const LuaTestValue']",
				"true" },
		{ "const_value:get_a() + LuaTestValue.get_a(const_value) + const_child:get_a() + v:get_a()", "6" },
		{ "LuaTestValue.get_a(cp)",
				"error: test:1: error in function 'get_a'.\n     argument #1 is 'Lua__LuaTestProbeChild'; 'const LuaTestValue' expected.\n" },
		{ "check_const_value_self(const_value) and check_const_value_self(v) and const_class(check_const_value_self)", "nil" },
		{ "check_const_value_self(cp)", "false" },
	};
	expect_cases(cases);
	EXPECT_EQ(run("const_value, const_child = nil, nil collectgarbage()"), ""); // while the objects live
}

// A static function called with a colon checks its class table.
TEST_P(MethodDispatch, StaticFunctionsTakeTheirClassTable) {
	const std::vector<Case> cases = {
		{ "LuaTestValue:twice(4)", "8" },
		{ "LuaTestValue.twice(LuaTestProbe, 4)",
				"error: test:1: error in function 'twice'.\n     argument #1 is 'class LuaTestProbe'; 'LuaTestValue' expected.\n" },
		{ "LuaTestValue.twice(v, 4)",
				"error: test:1: error in function 'twice'.\n     argument #1 is 'LuaTestValue'; 'LuaTestValue' expected.\n" },
	};
	expect_cases(cases);
	expect_cases(cases);
}

INSTANTIATE_TEST_SUITE_P(HeaderOrApi, MethodDispatch, testing::Values(true, false),
		[](const testing::TestParamInfo<bool> &p_info) { return p_info.param ? "Headers" : "Api"; });

} // namespace
