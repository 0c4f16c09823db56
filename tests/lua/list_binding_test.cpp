#include "lua/bindings/bindings.h"
#include "lua/lua_test_support.h"

#include "os/memory.h"
#include "os/memory_pool_static.h"


// The engine's lists, tables and the object model's records as scripts
// build and walk them: element kinds, indexing, constness, the exact errors,
// and what a script may keep (iterators, records, views) once the element,
// the list or the record it came from is gone.

namespace {

class ListBinding : public LuaTest {
protected:
	void SetUp() override {
		LuaTest::SetUp();
		ASSERT_EQ(run("function ints(...) local l = List_int_() for _, v in ipairs({ ... }) do l:push_back(v) end return l end "
					  "function walk(l) local t = {} local it = l:begin() while it do t[#t + 1] = tostring(it:get()) it = it:next() end "
					  "  return table.concat(t, ',') end"),
				"");
	}
};

TEST_F(ListBinding, ValueKinds) {
	expect_cases({
			{ "List_int_():size() .. tostring(List_int_():empty()) .. tostring(List_int_():begin())", "0truenil" },
			{ "List_int_():push_back(2.9) .. List_int_():push_back(-2.9)", "2-2" },
			{ "walk(ints(1, 2, 3))", "1,2,3" },
			{ "(function() local l = ints(1) l:push_front(0) return walk(l) end)()", "0,1" },
			{ "List_String_():push_back(nil) == '' and List_String_():push_back(12)", "12" },
			{ "List_Variant_():push_back({ 1 }) ~= nil and List_Variant_():push_back('v')", "v" },
			{ "List_IAPIRef_():push_back(nil)", "nil" },
			{ "List_int_.Iterator():get() .. tostring(List_int_.Iterator():next())", "0nil" },
			{ "List_IAPI_DB__ListingElement_.Iterator():get().id", "-1" },
			{ "(function() local it = List_int_.Iterator() return it:set(7.5) .. it:get() end)()", "77" },
			{ "List_int_():push_back('x')", "error: test:1: error in function 'push_back'.\n     argument #2 is 'string'; 'number' expected.\n" },
			{ "List_Variant_():push_back(print)", "error: test:1: error in function 'push_back'.\n     argument #2 is 'function'; 'Variant' expected.\n" },
			{ "List_IAPIRef_():push_back(1)", "error: test:1: error in function 'push_back'.\n     argument #2 is 'number'; 'IRef<IObj>' expected.\n" },
	});
}

TEST_F(ListBinding, Indexing) {
	ASSERT_EQ(run("l = ints(10, 11, 12)"), "");
	const char *outside = "Condition ' p_index<0 || p_index>=size() ' failed. returned: aux";
	expect_cases({
			{ "l[0] .. l[2] .. l[1.9] .. l[-0.5]", "10121110" },
			{ "l[-1]", "nil", { outside } },
			{ "l[3]", "nil", { outside } },
			{ "(function() l[1] = 5.5 return walk(l) end)()", "10,5,12" },
			{ "(function() l[3] = 9 return walk(l) end)()", "10,5,12", { outside } },
			{ "(function() l[0] = 'x' end)()", "error: error in function '.seti'.\n     argument #3 is 'string'; 'number' expected.\n" },
			{ "List_int_['.geti'](nil, 0)", "error: test:1: invalid 'self' in function 'operator[]'" },
			{ "List_int_['.seti'](nil, 0, 1)", "error: test:1: invalid 'self' in function 'operator&[]'" },
	});
}

TEST_F(ListBinding, CopiesErasureAndConstness) {
	expect_cases({
			{ "(function() local a = ints(1, 2) local b = List_int_(a) b:push_back(3) a:clear() return walk(b) .. a:size() end)()", "1,2,30" },
			{ "List_int_:new(5)", "error: test:1: error in function 'new'.\n     argument #2 is 'number'; 'const List<int>' expected.\n" },
			{ "List_int_:new(nil)", "error: test:1: error in function 'new'.\n     argument #2 is 'nil'; 'value' expected.\n" },
			// Erasing while walking: take next first.
			{ "(function() local l = ints(1, 2, 3, 4, 5) local it, i = l:begin(), 0 "
			  "while it do local n = it:next() if i % 2 == 1 then l:erase(it) end it, i = n, i + 1 end return walk(l) end)()",
					"1,3,5" },
			{ "(function() local a, b = ints(1), ints(2) a:erase(b:begin()) a:erase(nil) a:erase(List_int_.Iterator()) "
			  "return walk(a) .. walk(b) end)()",
					"12" },
			{ "(function() local l = ints(1) l:erase(l:begin()) return tostring(l:begin()) .. l:size() end)()", "nil0" },
	});
	// A list the engine hands over as const: readable, not writable.
	List<int> engine_list;
	engine_list.push_back(4);
	lua_push_object(L, &engine_list, "const List<int>");
	lua_setglobal(L, "fixed");
	expect_cases({
			{ "walk(fixed) .. fixed:size() .. fixed[0]", "414" },
			{ "tolua.type(fixed:begin())", "const List<int>::Iterator" },
			{ "fixed:begin():set(1)",
					"error: test:1: error in function 'set'.\n     argument #1 is 'const List<int>::Iterator'; 'List<int>::Iterator' expected.\n" },
			{ "fixed:push_back(1)",
					"error: test:1: error in function 'push_back'.\n     argument #1 is 'const List<int>'; 'List<int>' expected.\n" },
	});
	run("fixed = nil");
	collect();
}

// The walk's methods tell their self from its class before anything else,
// yet refuse a surplus argument and a self of another class as every bound
// method does, and walk a free-standing iterator.
TEST_F(ListBinding, WalkMethodsCheckTheirArguments) {
	expect_cases({
			{ "ints(1):begin():get(5)", "error: test:1: error in function 'get'.\n     argument #2 is 'number'; '[no object]' expected.\n" },
			{ "ints(1):begin():next(nil, 5)",
					"error: test:1: error in function 'next'.\n     argument #2 is 'nil'; '[no object]' expected.\n" },
			{ "ints(1):begin(ints(2))",
					"error: test:1: error in function 'begin'.\n     argument #2 is 'List<int>'; '[no object]' expected.\n" },
			{ "ints(1):begin().next(ints(1))",
					"error: test:1: error in function 'next'.\n     argument #1 is 'List<int>'; 'const List<int>::Iterator' expected.\n" },
			{ "tostring(List_int_.Iterator():next())", "nil" },
	});
}

TEST_F(ListBinding, Records) {
	ASSERT_EQ(run("props = List_IAPI__PropertyInfo_() props:push_back(IAPI.PropertyInfo(2, 'a')) props:push_back(IAPI.PropertyInfo(3, 'b'))"), "");
	expect_cases({
			{ "(function() local p = IAPI.PropertyInfo() return p.type .. p.path .. p.usage_flags end)()", "07" },
			{ "(function() local p = IAPI.PropertyInfo(3, 'x') return p.type .. p.path .. p.usage_flags end)()", "3x7" },
			{ "(function() local p = IAPI.PropertyInfo() p.usage_flags = -1 p.type = 2.9 return p.usage_flags .. ' ' .. p.type end)()",
					"4294967295 2" },
			{ "IAPI.PropertyInfo.USAGE_SERIALIZE .. IAPI.PropertyInfo.USAGE_CREATION_PARAM .. IAPI.PropertyHint.HINT_SCENE_PATH", "11326" },
			// The iterator's get is the element itself; an index gives a const copy.
			{ "(function() props:begin():get().path = 'z' props[1].path = 'q' return props[0].path .. props[1].path end)()", "zb" },
			{ "tolua.type(props[0])", "const IAPI::PropertyInfo" },
			{ "(function() props[1] = props[0] end)()",
					"error: error in function '.seti'.\n     argument #3 is 'const IAPI::PropertyInfo'; 'IAPI::PropertyInfo' expected.\n" },
			{ "(function() props[1] = props:begin():get() return props[1].path end)()", "z" },
			{ "(function() props[0] = IAPI.PropertyInfo(1, 'n') return props[0].path end)()", "n" },
			{ "props:push_back(nil)", "error: test:1: error in function 'push_back'.\n     argument #2 is 'nil'; 'value' expected.\n" },
			{ "(function() local h = IAPI.PropertyHint(1, 'r') return h.type .. h.hint .. h.description .. tostring(h.default_value) end)()", "1rnil" },
			{ "(function() local h = IAPI.PropertyHint(2, 't', 0) return h.description .. h.default_value end)()", "0" },
			{ "IAPI.PropertyHint(IAPI.PropertyHint(4, 'f')).hint", "f" },
			{ "IAPI.PropertyHint(nil)", "error: error in function 'new'.\n     argument #2 is 'nil'; 'number' expected.\n" },
			{ "IAPI.MethodInfo.ParamInfo(1, 'n').hint.type", "0" },
			{ "IAPI.MethodInfo.ParamInfo(1, 'n', nil)", "error: error in function 'new'.\n     argument #4 is 'nil'; '[no object]' expected.\n" },
			{ "IAPI.MethodInfo().name .. IAPI.MethodInfo().parameters:size()", "0" },
			{ "(function() local m = IAPI.MethodInfo('f') m.parameters = nil end)()",
					"error: invalid type in variable assignment.\n     value is 'nil'; 'value' expected.\n" },
	});
}

// IAPI.PropertyInfo(...) and new_local make a record that lives inside its
// own userdata; new is generated. Every argument list gives the same record,
// or raises the same error, through all three.
TEST_F(ListBinding, RecordFormsAgreeWithTheGeneratedNew) {
	ASSERT_EQ(run("function describe(make, p_hand_over) "
				  "local ok, p = pcall(make) "
				  "if not ok then return (string.gsub(p, '^[^:]*:%d+: ', '')) end "
				  "if p_hand_over then tolua.takeownership(p) end "
				  "return p.type .. '|' .. p.path .. '|' .. p.usage_flags .. '|' .. tolua.type(p) end"),
			"");
	const char *const argument_lists[] = { "", "3", "2.9", "3, 'x'", "3, 'x', 1", "3, 'x', -1", "3, 5", "3, nil", "'a'", "'a', {}", "3, {}", "3, 'x', 1, 2", "nil", "3, 'x', 'y'" };
	for (const char *arguments : argument_lists) {
		std::string args = arguments;
		std::string generated = eval("describe(function() return IAPI.PropertyInfo:new(" + args + ") end, true)");
		EXPECT_EQ(eval("describe(function() return IAPI.PropertyInfo(" + args + ") end)"), generated) << args;
		EXPECT_EQ(eval("describe(function() return IAPI.PropertyInfo:new_local(" + args + ") end)"), generated) << args;
	}
	EXPECT_EQ(eval("describe(function() return IAPI.PropertyInfo(3, 'x', 1) end)"), "3|x|1|IAPI::PropertyInfo");
	// Records a script keeps outlive the ones it dropped, and a list keeps
	// copies of them.
	ASSERT_EQ(run("kept = IAPI.PropertyInfo(4, 'kept') for i = 1, 100 do IAPI.PropertyInfo(i, 'dropped') end collectgarbage() "
				  "list = List_IAPI__PropertyInfo_() list:push_back(kept) kept.path = 'changed' collectgarbage()"),
			"");
	EXPECT_EQ(eval("kept.type .. kept.path .. list[0].path"), "4changedkept");
}

// After its first call the record class answers calls by itself; a call
// still does what the class's ".call" entry says, as tolua's class call did,
// whatever a script put there since, and tables that share nothing with the
// class are not callable.
TEST_F(ListBinding, RecordClassCallsFollowTheCallEntry) {
	ASSERT_EQ(run("local first = IAPI.PropertyInfo(1, 'first') own_call = rawget(IAPI.PropertyInfo, '.call') "
				  "function call_with(entry, ...) rawset(IAPI.PropertyInfo, '.call', entry) "
				  "  local ok, r = pcall(IAPI.PropertyInfo, ...) rawset(IAPI.PropertyInfo, '.call', own_call) "
				  "  if not ok then return (string.gsub(r, '^[^:]*:%d+: ', '')) end "
				  "  return type(r) == 'userdata' and r.type .. r.path or r end"),
			"");
	expect_cases({
			{ "call_with(own_call, 2, 'p')", "2p" },
			{ "call_with(function(c, t, p) return (c == IAPI.PropertyInfo and 'class ' or '') .. t .. p end, 3, 'q')", "class 3q" },
			{ "call_with(IAPI.PropertyInfo.new_local, 4, 'r')", "4r" },
			{ "call_with(nil, 5)", "Attempt to call a non-callable object." },
			{ "call_with(own_call, 'x')", "error in function 'new'.\n     argument #2 is 'string'; 'number' expected.\n" },
			{ "(function() local ok, r = pcall(setmetatable({}, getmetatable(IAPI.PropertyInfo))) return r end)()",
					"Attempt to call a non-callable object." },
			{ "(function() local t = setmetatable({ ['.call'] = own_call }, getmetatable(IAPI.PropertyInfo)) "
			  "local ok, r = pcall(t, 1) return (string.gsub(r, '^[^:]*:%d+: ', '')) end)()",
					"error in function 'new'.\n     argument #1 is 'table'; 'IAPI::PropertyInfo' expected.\n" },
			{ "IAPI.PropertyInfo(6, 's').path .. IAPI.PropertyInfo.USAGE_DEFAULT", "s7" },
	});
}

TEST_F(ListBinding, MethodInfoParametersAreTheRecordsOwn) {
	expect_cases({
			{ "(function() local m = IAPI.MethodInfo('f') m.parameters:push_back(IAPI.MethodInfo.ParamInfo(2, 'a')) "
			  "m.parameters:push_back(IAPI.MethodInfo.ParamInfo(3, 'b', IAPI.PropertyHint(1, '0,1'))) "
			  "m.parameters:begin():get().name = 'x' "
			  "local it = m.parameters:begin():next() return m.parameters:size() .. it:get().name .. it:get().hint.hint .. m.parameters[0].name end)()",
					"2b0,1x" },
			{ "(function() local m = IAPI.MethodInfo() local l = List_IAPI__MethodInfo__ParamInfo_() l:push_back(IAPI.MethodInfo.ParamInfo(1, 'p')) "
			  "m.parameters:push_back(IAPI.MethodInfo.ParamInfo(9, 'old')) m.parameters = l l:clear() return m.parameters:size() .. m.parameters[0].name end)()",
					"1p" },
	});
}

TEST_F(ListBinding, Tables) {
	ASSERT_EQ(run("t = Table_String_Variant_()"), "");
	expect_cases({
			{ "t:size() .. tostring(t:empty()) .. tostring(t:has('a')) .. select(2, t:has('a'))", "0truefalsea" },
			{ "table.concat({ t:set('a', 1) }, ',')", "a,1" },
			{ "(function() t:set('a', 'x') return t:size() .. table.concat({ t:get('a') }, ',') end)()", "1x,a" },
			{ "(function() t:set(nil, 5) t:set(5, 6) return t:get('') .. t:get('5') .. t:size() end)()", "563" },
			{ "t:set('k')", "error: test:1: error in function 'set'.\n     argument #3 is '[no object]'; 'Variant' expected.\n" },
			{ "table.concat({ tostring(t:getptr('a')), select(2, t:getptr('a')), tostring(t:getptr('m')) }, ',')", "true,a,false" },
			{ "table.concat({ tostring(t:erase('m')), select(2, t:erase('m')), t:size() }, ',')", "false,m,3" },
			{ "(function() local value, key = t:get('m') return tostring(value) .. key end)()", "nilm", { "Condition ' !res ' failed. returned: *res" } },
			{ "(function() t:erase('') t:erase('5') t:erase('a') return t:size() .. tostring(t:empty()) end)()", "0true" },
			{ "(function() local p = Table_String_Variant_.Pair() return p.key .. tostring(p.data) end)()", "nil" },
			{ "table.concat({ select(2, Table_String_Variant_.Pair:new_local('k', 3)) }, ',')", "k,3" },
			{ "(function() local p = Table_String_Variant_.Pair('k', 3) t:set(p) p.key = 'j' p.data = 4 "
			  "return t:get('k') .. tostring(t:has('j')) end)()",
					"3false" },
			{ "(function() local p = Table_String_Variant_.Pair('k', 3) p.key = nil return '[' .. p.key .. ']' end)()", "[]" },
			{ "(function() Table_String_Variant_.Pair().key = {} end)()",
					"error: invalid type in variable assignment.\n     value is 'table'; 'string' expected.\n" },
			{ "(function() local c = Table_String_Variant_(t) c:set('c', 1) return c:size() .. t:size() end)()", "21" },
			{ "Table_String_Variant_:new(nil)", "error: test:1: error in function 'new'.\n     argument #2 is 'nil'; '[no object]' expected.\n" },
	});
}

// Every call that takes a key hands it back as the text it read: a number
// as its text, nil as the empty text, UTF-8 as it came, and what does not
// read back as the same bytes (a zero byte ends the text, an invalid
// sequence reads as empty) as what was read, never as the argument.
TEST_F(ListBinding, KeysAreHandedBackAsRead) {
	ASSERT_EQ(run("t = Table_String_Variant_() "
				  "function back(k) local results = { select(2, t:has(k)), select(2, t:get(k)), t:set(k, 1), select(2, t:erase(k)) } "
				  "  for i = 2, 4 do assert(results[i] == results[1], i) end return type(results[1]) .. ':' .. #results[1] .. ':' .. results[1] end"),
			"");
	const char *missing = "Condition ' !res ' failed. returned: *res";
	expect_cases({
			{ "back('key')", "string:3:key", { missing } },
			{ "back(5)", "string:1:5", { missing } },
			{ "back(nil)", "string:0:", { missing } },
			{ "back('\\195\\169t\\195\\169')", "string:5:\xc3\xa9t\xc3\xa9", { missing } },
			{ "back('a\\0b')", "string:1:a", { missing } },
			{ "back('\\255x')", "string:0:", { missing } },
	});
}

// What a script keeps may outlive what it came from: it is then an error
// to use, never a freed element.
TEST_F(ListBinding, KeptIteratorsAndViewsOutliveTheirElements) {
	const char *gone = "error: test:1: invalid 'self' in function 'get'";
	expect_cases({
			{ "(function() local l = ints(1, 2) local it = l:begin() l:erase(it) return it:get() end)()", gone },
			{ "(function() local l = ints(1, 2) local it = l:begin():next() l:clear() return it:get() end)()", gone },
			{ "(function() local l = List_int_:new() l:push_back(1) local it = l:begin() l:delete() return it:get() end)()", gone },
			{ "(function() local l = List_IAPI__PropertyInfo_() l:push_back(IAPI.PropertyInfo(1, 'p')) local p = l:begin():get() "
			  "l:clear() return p.path end)()",
					"error: invalid 'self' in accessing variable 'path'" },
			// An iterator keeps a collected list alive.
			{ "(function() local it = ints(7, 8):begin():next() collectgarbage() collectgarbage() return it:get() end)()", "8" },
			// A parameters view keeps its record alive, the record's erasure ends it.
			{ "(function() local params = IAPI.MethodInfo('f').parameters params:push_back(IAPI.MethodInfo.ParamInfo(1, 'a')) "
			  "collectgarbage() collectgarbage() return params[0].name end)()",
					"a" },
			{ "(function() local l = List_IAPI__MethodInfo_() l:push_back(IAPI.MethodInfo('f')) local params = l:begin():get().parameters "
			  "l:clear() return params:size() end)()",
					"error: test:1: invalid 'self' in function 'size'" },
	});
}

// A walk hands out one iterator per element, each keeping the list alive
// without being recorded with it; the list's own detachment still ends
// every one of them when their element goes, however they were reached.
TEST_F(ListBinding, IteratorsOfAWalkEndWithTheirElements) {
	const char *gone = "error: test:1: invalid 'self' in function 'get'";
	expect_cases({
			// Erasing every second element during the walk: the walk goes on from
			// the next iterator, the erased ones are dead.
			{ "(function() local l, i, erased = ints(1, 2, 3, 4, 5), 0, {} local it = l:begin() while it do "
			  "local following = it:next() i = i + 1 if i % 2 == 0 then l:erase(it) erased[#erased + 1] = it end it = following end "
			  "local dead = 0 for _, e in ipairs(erased) do dead = dead + (pcall(e.get, e) and 0 or 1) end "
			  "return walk(l) .. ' ' .. dead end)()",
					"1,3,5 2" },
			// Deep in a walk, an iterator still keeps a dropped list alive.
			{ "(function() local it = ints(1, 2, 3, 4):begin():next():next():next() collectgarbage() collectgarbage() "
			  "return it:get() end)()",
					"4" },
			// A record from a dropped list's walk keeps the list alive too.
			{ "(function() local l = List_IAPI__PropertyInfo_() l:push_back(IAPI.PropertyInfo(1, 'p')) "
			  "l:push_back(IAPI.PropertyInfo(1, 'q')) local p = l:begin():next():get() l = nil "
			  "collectgarbage() collectgarbage() return p.path end)()",
					"q" },
			// Deleting the list ends the iterators that next gave, not only begin's.
			{ "(function() local l = List_int_:new() l:push_back(1) l:push_back(2) local it = l:begin():next() "
			  "l:delete() return it:get() end)()",
					gone },
			// Clearing ends a record taken from a later element.
			{ "(function() local l = List_IAPI__PropertyInfo_() l:push_back(IAPI.PropertyInfo(1, 'p')) "
			  "l:push_back(IAPI.PropertyInfo(1, 'q')) local p = l:begin():next():get() l:clear() return p.path end)()",
					"error: invalid 'self' in accessing variable 'path'" },
	});
}

// Iterators are handles on their elements: the same element gives the same
// iterator while one is held, and every way an element goes (erased while
// the walk stands on it or just before it, the list cleared, deleted or
// grown) leaves the walk and the kept iterators consistent.
TEST_F(ListBinding, IteratorHandlesFollowTheirElements) {
	const char *gone = "error: test:1: invalid 'self' in function 'get'";
	expect_cases({
			{ "(function() local l = ints(1, 2) return tostring(rawequal(l:begin(), l:begin())) "
			  ".. tostring(rawequal(l:begin():next(), l:begin():next())) end)()",
					"truetrue" },
			{ "(function() local l = ints(1, 2) local it = l:begin() "
			  "return tostring(rawequal(tolua.cast(it, 'const List<int>::Iterator'), it)) end)()",
					"true" },
			// The next element erased while the walk stands before it.
			{ "(function() local l = ints(1, 2, 3) local it = l:begin() local following = it:next() l:erase(following) "
			  "return it:next():get() .. walk(l) end)()",
					"31,3" },
			{ "(function() local l = ints(1, 2, 3) local following = l:begin():next() l:erase(following) return following:get() end)()", gone },
			// Elements pushed during a walk are reached by it.
			{ "(function() local l, n = ints(1), 0 local it = l:begin() while it do n = n + 1 "
			  "if n < 4 then l:push_back(it:get() + 1) end it = it:next() end return n .. ' ' .. walk(l) end)()",
					"4 1,2,3,4" },
			// Cleared in the middle of a walk: every iterator taken so far ends.
			{ "(function() local l = ints(1, 2, 3) local a = l:begin() local b = a:next() l:clear() "
			  "return tostring(pcall(a.get, a)) .. tostring(pcall(b.get, b)) .. l:size() end)()",
					"falsefalse0" },
			// An element made where an erased one was is a new element: the old
			// iterator stays ended, a new one reads the new value.
			{ "(function() local l = ints(1) local old = l:begin() l:erase(old) l:push_back(5) "
			  "return tostring(pcall(old.get, old)) .. l:begin():get() end)()",
					"false5" },
			// A deleted list's iterators end, whichever walk made them.
			{ "(function() local l = List_int_:new() l:push_back(1) l:push_back(2) local a = l:begin() local b = l:begin():next() "
			  "l:delete() return tostring(pcall(a.get, a)) .. tostring(pcall(b.next, b)) end)()",
					"falsefalse" },
	});
}

// A list's userdata keeps the iterators it gave: a later walk hands out the
// same ones, even after collections, and those whose element went leave it,
// so erasing and pushing forever does not grow it.
TEST_F(ListBinding, AListKeepsItsIteratorsAcrossWalks) {
	ASSERT_EQ(run("l = ints(1, 2, 3) seen = tostring(l:begin():next()) l:begin():next().tag = 'second'"), "");
	collect();
	expect_cases({
			{ "tostring(l:begin():next()) == seen", "true" },
			// Script fields live with the iterators of the list.
			{ "l:begin():next().tag", "second" },
			{ "(function() local a, b = l:begin():next(), l:begin():next():next() return tostring(a == l:begin():next()) "
			  ".. tostring(b == a:next()) .. tostring(a == b) end)()",
					"truetruefalse" },
	});
	ASSERT_EQ(run("grown = collectgarbage('count') for i = 1, 20000 do l:push_back(i) local it = l:begin():next():next():next() "
				  "l:erase(it) end collectgarbage() collectgarbage()"),
			"");
	EXPECT_EQ(eval("collectgarbage('count') - grown < 512"), "true");
	EXPECT_EQ(eval("walk(l)"), "1,2,3");
	// Iterators made after one that left stay the list's own as the others
	// leave around them.
	ASSERT_EQ(run("m = ints(1, 2, 3, 4) walk(m) m:erase(m:begin()) held = setmetatable({}, { __mode = 'k' }) "
				  "held[m:begin():next():next()] = true for i = 1, 200 do m:push_back(i) "
				  "m:erase(m:begin():next():next():next()) end collectgarbage() collectgarbage()"),
			"");
	EXPECT_EQ(eval("tostring(held[m:begin():next():next()]) .. walk(m)"), "true2,3,4");
}

// A list's iterators reach its table of iterators (the metatable of their
// peer), where the list keeps what its new iterators are given: whatever a
// script stores there, a later walk's new iterators are its own, and the
// elements end them when they go.
TEST_F(ListBinding, NewIteratorsIgnoreWhatAScriptStoresInTheirListsTable) {
	ASSERT_EQ(run("l = ints(1, 2, 3) local it = l:begin() local handles = getmetatable(tolua.getpeer(it)) "
				  "for key, value in pairs(handles) do if type(key) == 'userdata' and type(value) == 'table' then "
				  "handles[key] = { __index = function() return function() return 'forged' end end } end end"),
			"");
	EXPECT_EQ(eval("tolua.type(l:begin():next()) .. ' ' .. l:begin():next():get() .. walk(l)"), "List<int>::Iterator 21,2,3");
	ASSERT_EQ(run("local kept = l:begin():next():next() collectgarbage() collectgarbage() l:clear() l = nil"), "");
	collect();
	expect_no_reports();
}

// A walk's iterators look their methods up as objects without a peer do,
// yet a field a script stores on one (or in the table tolua.getpeer gives)
// is found on the iterators of that list made before it and after it, a
// method's name included.
TEST_F(ListBinding, ScriptFieldsOnIteratorsAreFoundOnEveryIteratorOfTheList) {
	expect_cases({
			{ "(function() local l = ints(1, 2) local it = l:begin() it.tag = 'a' return it.tag .. l:begin():next().tag end)()", "aa" },
			{ "(function() local l = ints(1, 2) local later = l:begin():next() l:begin().tag = 'b' return later.tag end)()", "b" },
			{ "(function() local l = ints(1, 2) local later = l:begin():next() l:begin().get = function() return 'mine' end "
			  "return later:get() .. l:begin():get() end)()",
					"minemine" },
			{ "(function() local l = ints(1, 2) local it = l:begin() tolua.getpeer(it).tag = 'c' return it.tag end)()", "c" },
			{ "(function() local l = ints(1, 2) local it = l:begin() return tostring(it.tag) .. walk(l) end)()", "nil1,2" },
	});
}

// A list the engine owns may outlive every userdata a script had of it:
// the iterators the script left behind end when their table goes, so the
// list's later changes touch none of them (ASan would see it).
TEST_F(ListBinding, AnEngineListOutlivesTheIteratorsAScriptDropped) {
	List<int> list;
	for (int i = 1; i <= 100; i++)
		list.push_back(i);
	lua_push_object(L, &list, "List<int>");
	lua_setglobal(L, "engine_list");
	ASSERT_EQ(run("sum = 0 local it = engine_list:begin() while it do sum = sum + it:get() it = it:next() end "
				  "engine_list = nil"),
			"");
	EXPECT_EQ(eval("sum"), "5050");
	collect();
	list.erase(list.begin()->next());
	list.push_back(7);
	list.erase(list.back());
	lua_push_object(L, &list, "List<int>");
	lua_setglobal(L, "engine_list");
	EXPECT_EQ(eval("engine_list:begin():next():get()"), "3");
	ASSERT_EQ(run("kept = engine_list:begin() engine_list = nil"), "");
	collect();
	list.clear();
	EXPECT_EQ(eval("kept:get()"), "error: test:1: invalid 'self' in function 'get'");
	expect_no_reports();
}

// An iterator's methods are its class's as they are now: a method a script
// replaces, the class registered again by the package. An iterator a script
// gave a peer of its own still walks on.
TEST_F(ListBinding, IteratorsFollowTheirClass) {
	ASSERT_EQ(run("l = ints(5, 6) original = List_int_.Iterator.get"), "");
	expect_cases({
			{ "(function() List_int_.Iterator.get = function(self) return 'replaced' end "
			  "local got = l:begin():next():get() List_int_.Iterator.get = original return got .. walk(l) end)()",
					"replaced5,6" },
			{ "(function() local it = l:begin() tolua.setpeer(it, {}) collectgarbage() return it:next():get() end)()", "6" },
	});
	ASSERT_EQ(run("m = ints(7, 8) held = m:begin():next()"), "");
	bindings_open(L);
	EXPECT_EQ(eval("walk(m) .. tostring(rawequal(m:begin():next(), held)) .. walk(l)"), "7,8true5,6");
	expect_no_reports();
}

// A script cannot make Lua own an element of a list: the list frees it. The
// refused attempt leaves the element in the list.
TEST_F(ListBinding, AnIteratorTakenOverByAScriptLeavesItsElementToTheList) {
	EXPECT_EQ(run("l = ints(1, 2, 3) tolua.takeownership(l:begin():next())"),
			"test:1: tolua.takeownership: the engine owns this object and only lends it to scripts");
	collect();
	EXPECT_EQ(eval("walk(l)"), "1,2,3");
	ASSERT_EQ(run("l:clear() l = nil"), "");
	collect();
	expect_no_reports();
}

// A finalizer called by hand on an iterator ends that iterator only.
TEST_F(ListBinding, AnIteratorFinalizedByHandReadsAsDeleted) {
	ASSERT_EQ(run("l = ints(1, 2) it = l:begin() getmetatable(it).__gc(it)"), "");
	EXPECT_EQ(eval("it:get()"), "error: test:1: invalid 'self' in function 'get'");
	EXPECT_EQ(eval("walk(l)"), "1,2");
	ASSERT_EQ(run("l:erase(l:begin()) it = nil l = nil"), "");
	collect();
	expect_no_reports();
}

// A walk's step reads its self from Lua's header where that is read and
// through the API where not; either way it tells an iterator it handed out
// from any other self of the class, and hands out the list's own iterator
// of the step's type, or one of a table of its own for a self whose peer a
// script replaced.
class ListWalkStep : public HeaderReadingTest<ListBinding> {};

TEST_P(ListWalkStep, EverySelfStepsToTheRightIterator) {
	expect_cases({
			// A later walk steps onto the iterators the first one made.
			{ "(function() local l = ints(1, 2, 3) local third = l:begin():next():next() "
			  "return walk(l) .. tostring(rawequal(third, l:begin():next():next())) end)()",
					"1,2,3true" },
			{ "tostring(List_int_.Iterator():next())", "nil" },
			{ "(function() local l = ints(1, 2, 3) walk(l) local it = l:begin() tolua.setpeer(it, {}) local following = it:next() "
			  "return following:get() .. tostring(rawequal(following, l:begin():next())) end)()",
					"2false" },
			{ "(function() local l = ints(1, 2) local it = l:begin() l:erase(it) return it:next() end)()",
					"error: test:1: invalid 'self' in function 'next'" },
			// A peer a script gives one iterator is searched on it alone.
			{ "(function() local l = ints(1, 2) local it = l:begin() tolua.setpeer(it, { tag = 'own' }) "
			  "return it.tag .. tostring(l:begin():next().tag) .. it:next():get() end)()",
					"ownnil2" },
			// A self whose peer leads to other tables steps to an iterator of a
			// table of its own, not to one of those tables.
			{ "(function() local l, other = ints(1, 2, 3), ints(7, 8) other:begin().tag = 'other' local it = l:begin() "
			  "tolua.setpeer(it, tolua.getpeer(other:begin())) local following = it:next() "
			  "return following:get() .. tostring(following.tag) .. tostring(rawequal(following, l:begin():next())) .. walk(other) end)()",
					"2nilfalse7,8" },
			{ "(function() local l = ints(1, 2) local it = l:begin() tolua.setpeer(it, setmetatable({}, {})) return it:next():get() end)()",
					"2" },
	});
	// One userdata of a list handed over as const, then as writable: the
	// iterators of both kinds share its table, and each kind's step stays
	// with its own kind.
	List<int> engine_list;
	for (int i = 1; i <= 3; i++)
		engine_list.push_back(i);
	lua_push_object(L, &engine_list, "const List<int>");
	lua_setglobal(L, "fixed");
	ASSERT_EQ(run("fixed_second = fixed:begin():next()"), "");
	lua_push_object(L, &engine_list, "List<int>");
	lua_setglobal(L, "writable");
	expect_cases({
			{ "tostring(rawequal(fixed, writable)) .. walk(writable) .. walk(fixed)", "true1,2,31,2,3" },
			{ "tolua.type(fixed_second:next()) .. ' ' .. tolua.type(writable:begin():next():next())",
					"const List<int>::Iterator List<int>::Iterator" },
			{ "tostring(rawequal(fixed_second:next(), writable:begin():next():next()))", "false" },
	});
	ASSERT_EQ(run("fixed, writable, fixed_second = nil, nil, nil"), "");
	collect();
	expect_no_reports();
}

INSTANTIATE_TEST_SUITE_P(HeadersReadOrNot, ListWalkStep, testing::Bool());

// Creating and dropping many lists, iterators, records and references
// returns the pool and the object's reference count to where they were.
TEST_F(ListBinding, ChurnReturnsToTheBaselines) {
	IAPIRef object(memnew(PropertyBag));
	lua_push_iref(L, object, "IAPI");
	lua_setglobal(L, "object");
	ASSERT_EQ(run("held = Variant(object)"), "");
	collect();
	int references = refcount(object);
	int blocks = MemoryPoolStatic::get_singleton()->get_alloc_count();
	ASSERT_EQ(run("for i = 1, 10000 do local l = ints(i, i + 1) local it = l:begin():next() it:set(3) "
				  "local m = IAPI.MethodInfo('m') m.parameters:push_back(IAPI.MethodInfo.ParamInfo(1, 'p')) "
				  "local p = m.parameters:begin():get() local r = held:get_IOBJ() local free = List_String_.Iterator() "
				  "local t = Table_String_Variant_() t:set('k', i) if i % 2 == 0 then l:erase(it) end end"),
			"");
	collect();
	EXPECT_EQ(MemoryPoolStatic::get_singleton()->get_alloc_count(), blocks);
	EXPECT_EQ(refcount(object), references);
	run("held, object = nil, nil");
	collect();
	expect_no_reports();
}

} // namespace
