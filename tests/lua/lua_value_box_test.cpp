#include <gtest/gtest.h>

#include <cstring>

#include "lua/lua_test_classes.h"
#include "lua/lua_test_support.h"
#include "types/math/quat.h"

// Values a binding returns by value live inside their own userdata: they
// keep their contents while everything around them is collected, are found
// again by their address (casts, array fields), keep their class's
// metamethods, and a copy that needs its destructor gets it exactly once.

namespace {

class LuaValueBoxTest : public LuaTest {
protected:
	// Makes and drops many other values of every kind, then collects.
	void churn() {
		ASSERT_EQ(run("local junk = {} for i = 1, 500 do junk[i] = { Vector3(i, i, i) + Vector3(1, 1, 1), "
					  "GUI.Point(i, i) + GUI.Point(1, 1), LuaTestValue(i, i) + LuaTestValue(1, 1), Quat(0, 0, 0, 1):inverse() } end "
					  "junk = nil"),
				"");
		collect();
	}
};

// Every way a script can end a value it holds in `v`.
const char *const every_ending[] = {
	"v = nil",
	"v:delete() v = nil",
	"getmetatable(v).__gc(v) v = nil",
	"tolua.takeownership(v) v = nil",
	"tolua.releaseownership(v) tolua.takeownership(v) v = nil",
};

TEST_F(LuaValueBoxTest, ValuesReturnedByValueKeepTheirContentsAndType) {
	struct Case {
		const char *value;
		const char *type;
		const char *contents; // an expression over v
		const char *expected;
	};
	const Case cases[] = {
		{ "Vector3(1, 2, 3) + Vector3(4, 5, 6)", "Vector3", "v.x .. ',' .. v.y .. ',' .. v.z", "5,7,9" },
		{ "Vector3(3, 0, 4):get_normalized()", "Vector3", "v.x .. ',' .. v.y .. ',' .. v.z", "0.60000002384186,0,0.80000001192093" },
		{ "Quat(0, 0, 0, 1):inverse()", "Quat", "v.x .. ',' .. v.y .. ',' .. v.z .. ',' .. v.w", "-0,-0,-0,1" },
		{ "Matrix4() * Matrix4()", "Matrix4", "v:get(0, 0) .. ',' .. v:get(1, 0) .. ',' .. v:get(3, 3)", "1,0,1" },
		{ "GUI.Point(7, -7) + GUI.Point(1, 2)", "GUI::Point", "v.x .. ',' .. v.y", "8,-5" },
		{ "GUI.Rect(GUI.Point(0, 0), GUI.Point(10, 10)):clip(GUI.Rect(GUI.Point(10, 0), GUI.Point(5, 5)))", "GUI::Rect", "v.pos.x .. ',' .. v.pos.y .. ',' .. v.size.x .. ',' .. v.size.y", "10,0,0,5" },
		{ "LuaTestValue(1, 2) + LuaTestValue(3, 4)", "LuaTestValue", "v:get_a() .. ',' .. v:sum()", "4,10" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.value);
		ASSERT_EQ(run(std::string("v = ") + c.value), "");
		churn();
		EXPECT_EQ(eval("tolua.type(v)"), c.type);
		EXPECT_EQ(eval(c.contents), c.expected);
		EXPECT_EQ(eval(std::string("rawequal(tolua.cast(v, '") + c.type + "'), v)"), "true");
	}
}

// A field view or an array field of a value keeps the value alive after the
// script let the value itself go; the array's accessor holds its owner,
// and writes reach the value the view reads.
TEST_F(LuaValueBoxTest, ViewsIntoAValueOutliveItsLastReference) {
	int before = LuaTestValue::alive;
	ASSERT_EQ(run("local v = LuaTestValue(1, 2) + LuaTestValue(3, 4) v.pair.first = 11 "
				  "pair = v.pair slots = v.slots slots[1] = 5 "
				  "local r = GUI.Rect(GUI.Point(1, 2), GUI.Point(3, 4)):clip(GUI.Rect(GUI.Point(0, 0), GUI.Point(100, 100))) size = r.size"),
			"");
	churn();
	EXPECT_EQ(LuaTestValue::alive, before + 1); // the value, held by its views
	EXPECT_EQ(eval("pair.first"), "11");
	ASSERT_EQ(run("slots[2] = 8 pair.second = 3"), "");
	churn();
	EXPECT_EQ(eval("slots[1] .. ',' .. slots[2] .. ',' .. pair.second"), "5,8,3");
	EXPECT_EQ(eval("size.x .. ',' .. size.y"), "3,4");
	ASSERT_EQ(run("pair = nil slots = nil"), "");
	collect();
	EXPECT_EQ(LuaTestValue::alive, before);
}

TEST_F(LuaValueBoxTest, ValuesKeepTheirClassMetamethods) {
	struct Case {
		const char *expression;
		const char *expected;
	};
	const Case cases[] = {
		{ "(Vector3(1, 2, 3) + Vector3(0, 0, 0)) == Vector3(1, 2, 3)", "true" },
		{ "(Vector3(1, 2, 3) + Vector3(0, 0, 0)) == (Vector3(1, 2, 4) + Vector3(0, 0, 0))", "false" },
		{ "((Vector3(1, 2, 3) + Vector3(1, 1, 1)) - Vector3(1, 1, 1)).z", "3" },
		{ "((GUI.Point(1, 2) + GUI.Point(1, 1)) + GUI.Point(1, 1)).y", "4" },
		{ "((LuaTestValue(1, 2) + LuaTestValue(1, 1)) + LuaTestValue(1, 1)):sum()", "7" },
		{ "getmetatable(Vector3(1, 2, 3) + Vector3(0, 0, 0)) == getmetatable(Vector3(1, 2, 3))", "true" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.expression);
		EXPECT_EQ(eval(c.expression), c.expected);
	}
}

// LuaTestValue has a destructor (it counts the live ones): whichever way a
// value held in its userdata ends (collected, deleted, finalized by hand,
// owned again through tolua), it is destroyed once, whether or not it was
// first found by its address (a cast), and whether or not it had views.
TEST_F(LuaValueBoxTest, AValueWithADestructorIsDestroyedExactlyOnce) {
	ASSERT_EQ(run("a = LuaTestValue(1, 2) b = LuaTestValue(3, 4)"), "");
	collect();
	int before = LuaTestValue::alive;
	const char *const makings[] = {
		"v = a + b",
		"v = a + b tolua.cast(v, 'LuaTestValue')",
		"v = a + b local pair = v.pair",
	};
	for (const char *making : makings) {
		for (const char *ending : every_ending) {
			SCOPED_TRACE(std::string(making) + " / " + ending);
			ASSERT_EQ(run(making), "");
			EXPECT_EQ(LuaTestValue::alive, before + 1);
			ASSERT_EQ(run(ending), "");
			collect();
			EXPECT_EQ(LuaTestValue::alive, before);
		}
	}
	EXPECT_EQ(run("local v = a + b v:delete() v:sum()"), "test:1: invalid 'self' in function 'sum'");
	collect();
	EXPECT_EQ(LuaTestValue::alive, before);
	expect_no_reports();
}

// A value with a destructor ended by a finalizer called by hand leaves no
// way to reach what it held: the value and its field views read as deleted,
// and a value made later at its address is a value of its own.
TEST_F(LuaValueBoxTest, AValueWithADestructorFinalizedByHandIsDeletedWithItsViews) {
	const char *const makings[] = {
		"v = LuaTestValue(1, 2) + LuaTestValue(3, 4)",
		"v = LuaTestValue(1, 2) + LuaTestValue(3, 4) tolua.cast(v, 'LuaTestValue')",
	};
	for (const char *making : makings) {
		SCOPED_TRACE(making);
		ASSERT_EQ(run(std::string(making) + " pair = v.pair getmetatable(v).__gc(v)"), "");
		EXPECT_EQ(run("return v:sum()"), "test:1: invalid 'self' in function 'sum'");
		EXPECT_EQ(run("return pair.first"), "invalid 'self' in accessing variable 'first'");
		EXPECT_EQ(eval("(function() local w = LuaTestValue(5, 6) + LuaTestValue(1, 1) return rawequal(tolua.cast(w, 'LuaTestValue'), w) and w:sum() end)()"), "13");
		ASSERT_EQ(run("v, pair = nil, nil"), "");
		collect();
	}
	expect_no_reports();
}

// A trivially destructible value ends without its class's collector: every
// way a script can end it leaves a deleted or collected value and no
// report, and a new value made where it was is a value of its own.
TEST_F(LuaValueBoxTest, QuietValuesEndEveryWay) {
	for (const char *ending : every_ending) {
		SCOPED_TRACE(ending);
		ASSERT_EQ(run("v = Vector3(1, 2, 3) + Vector3(1, 1, 1)"), "");
		ASSERT_EQ(run(ending), "");
		collect();
		churn();
		EXPECT_EQ(eval("(Vector3(1, 2, 3) + Vector3(1, 1, 1)).z"), "4");
	}
	EXPECT_EQ(run("local v = Vector3(1, 2, 3) + Vector3(1, 1, 1) getmetatable(v).__gc(v) return v.x"),
			"invalid 'self' in accessing variable 'x'");
	expect_no_reports();
}

// Lua drops from a weak table only what it collects: a value a script
// keeps in one (data attached to a live key, a weak-valued table of values
// it holds elsewhere) stays there through collections however the value
// ends, as the owner a field view holds does.
TEST_F(LuaValueBoxTest, ValuesInWeakTablesStayWhileTheyLive) {
	ASSERT_EQ(run("key = {} held = Vector3(1, 2, 3) + Vector3(1, 1, 1) "
				  "by_key = setmetatable({}, { __mode = 'k' }) by_key[key] = Vector3(4, 5, 6) + Vector3(1, 1, 1) "
				  "by_value = setmetatable({}, { __mode = 'v' }) by_value[1] = held by_value.x = held "
				  "both = setmetatable({}, { __mode = 'kv' }) both[key] = held"),
			"");
	churn();
	EXPECT_EQ(eval("by_key[key].z .. ',' .. tostring(rawequal(by_value[1], held)) .. ',' .. tostring(rawequal(by_value.x, held)) .. ',' .. tostring(rawequal(both[key], held))"),
			"7,true,true,true");
	ASSERT_EQ(run("key, held = nil, nil"), "");
	collect();
	EXPECT_EQ(eval("tostring(next(by_key)) .. tostring(next(by_value)) .. tostring(next(both))"), "nilnilnil");
	expect_no_reports();
}

// A quiet value once found by its address (a cast entered it in tolua's
// cache) ends every way as well: a finalizer called by hand goes the whole
// way and takes it out of the cache, so a later value made at its address
// is never handed out as the ended one.
TEST_F(LuaValueBoxTest, QuietValuesFoundByAddressEndEveryWay) {
	for (const char *ending : every_ending) {
		SCOPED_TRACE(ending);
		ASSERT_EQ(run("v = Vector3(1, 2, 3) + Vector3(1, 1, 1) tolua.cast(v, 'const Vector3')"), "");
		ASSERT_EQ(run(ending), "");
		collect();
		churn();
		EXPECT_EQ(eval("(function() local w = Vector3(1, 2, 3) + Vector3(2, 2, 2) return rawequal(tolua.cast(w, 'Vector3'), w) and w.z end)()"), "5");
	}
	EXPECT_EQ(run("local v = Vector3(1, 2, 3) + Vector3(1, 1, 1) tolua.cast(v, 'Vector3') getmetatable(v).__gc(v) return v.x"),
			"invalid 'self' in accessing variable 'x'");
	expect_no_reports();
}

// Methods that return their own object hand back the value's userdata, and
// field views of a quiet value keep it alive until they go, then end with
// it when it is deleted.
TEST_F(LuaValueBoxTest, QuietValuesKeepTheirIdentityAndViews) {
	expect_cases({
			{ "(function() local m = Matrix4() * Matrix4() return tostring(rawequal(m:rotate_x(0.5), m)) end)()", "true" },
			{ "(function() local q = Quat(0, 0, 0, 1):inverse() return tostring(rawequal(q:set(Vector3(0, 1, 0), 0), q)) end)()", "true" },
	});
	ASSERT_EQ(run("local plane = Face3(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1)):get_plane() normal = plane.normal "
				  "local box = Face3(Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0, 3, 0)):get_aabb() size = box.size"),
			"");
	churn();
	EXPECT_EQ(eval("math.abs(normal.y) .. ',' .. size.x .. ',' .. size.y"), "1,2,3");
	ASSERT_EQ(run("owner = Face3(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1)):get_plane() view = owner.normal owner:delete()"), "");
	EXPECT_EQ(run("return view.y"), "invalid 'self' in accessing variable 'y'");
	ASSERT_EQ(run("normal, size, owner, view = nil, nil, nil, nil"), "");
	collect();
	expect_no_reports();
}

// A quiet value is entered in tolua's cache of userdata by address only
// when something may look for it there: holding thousands of them leaves
// the cache as it was, and each way of finding one by its address (a cast,
// a method returning its own object) hands back the value's own userdata,
// which keeps the value alive, as an array field's accessor does.
TEST_F(LuaValueBoxTest, QuietValuesAreFoundByAddressOnlyWhenLookedFor) {
	ASSERT_EQ(run("function cached(v) local n = 0 "
				  "  for _, u in pairs(debug.getregistry().tolua_ubox) do if rawequal(u, v) then n = n + 1 end end "
				  "  for _, u in pairs(getmetatable(v).tolua_ubox or {}) do if rawequal(u, v) then n = n + 1 end end "
				  "  return n end "
				  "held = {} for i = 1, 2000 do held[i] = Vector3(i, 0, 0) + Vector3(0, i, 0) end"),
			"");
	EXPECT_EQ(eval("cached(held[1]) + cached(held[1000]) + cached(held[2000])"), "0");
	expect_cases({
			{ "(function() local c = tolua.cast(held[7], 'const Vector3') return tostring(rawequal(c, held[7])) .. cached(held[7]) end)()", "true1" },
			{ "(function() local m = Matrix4() * Matrix4() local r = m:rotate_x(0.5) return tostring(rawequal(r, m)) .. cached(m) end)()", "true1" },
			{ "(function() local q = Quat(0, 0, 2, 0):inverse() return tostring(rawequal(q:normalize(), q)) .. q.z end)()", "true-1" },
			{ "cached(held[8])", "0" },
	});
	// A cast keeps the value alive after the script lets the value go.
	ASSERT_EQ(run("cast = tolua.cast(Vector3(1, 2, 3) + Vector3(1, 1, 1), 'const Vector3') held = nil"), "");
	churn();
	EXPECT_EQ(eval("cast.x .. ',' .. cast.y .. ',' .. cast.z"), "2,3,4");
	// Face3 is a quiet value with an array field, whose accessor keeps it
	// after the face itself has left the stack.
	ASSERT_EQ(run("local _, _, faces = Face3(Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0, 2, 0)):split_by_plane(Plane(1, 0, 0, 0.5), nil, false) "
				  "vertices = faces[1].vertex first = vertices[0]"),
			"");
	churn();
	EXPECT_EQ(eval("vertices[0].x + vertices[1].x + vertices[2].x >= 0"), "true");
	ASSERT_EQ(run("vertices[1] = Vector3(7, 8, 9)"), "");
	EXPECT_EQ(eval("vertices[1].y"), "8");
	ASSERT_EQ(run("cast, vertices, first = nil, nil, nil"), "");
	collect();
	expect_no_reports();
}

// The class metatable a push finds by name stays right when the package
// registers its classes again, when a script replaces a field of the class,
// and when the text at an address a push was given names another class.
TEST_F(LuaValueBoxTest, ClassMetatablesFoundByNameStayRight) {
	ASSERT_EQ(run("v = LuaTestValue(1, 2) + LuaTestValue(3, 4) old = getmetatable(v)"), "");
	tolua_lua_test_package_open(L);
	expect_cases({
			{ "rawequal(getmetatable(LuaTestValue(1, 2) + LuaTestValue(3, 4)), old)", "true" },
			{ "(LuaTestValue(1, 2) + LuaTestValue(3, 4)):sum()", "10" },
	});
	ASSERT_EQ(run("local add = LuaTestValue['.add'] rawset(LuaTestValue, '.add', function(a, b) return 'replaced' end) "
				  "result = LuaTestValue(1, 2) + LuaTestValue(3, 4) rawset(LuaTestValue, '.add', add)"),
			"");
	expect_cases({
			{ "result", "replaced" },
			{ "(LuaTestValue(1, 2) + LuaTestValue(3, 4)):sum()", "10" },
	});
	char name[16] = "Vector3";
	lua_push_copy(L, Vector3(1, 2, 3), name);
	lua_setglobal(L, "first");
	strcpy(name, "Quat");
	lua_push_copy(L, Quat(0, 0, 0, 1), name);
	lua_setglobal(L, "second");
	EXPECT_EQ(eval("tolua.type(first) .. ' ' .. first.z .. ' ' .. tolua.type(second) .. ' ' .. second.w"), "Vector3 3 Quat 1");
	ASSERT_EQ(run("v, old, result, first, second = nil, nil, nil, nil, nil"), "");
	collect();
	expect_no_reports();
}

// Pushes through a class key (every generated result by value) keep each
// state's own class metatable: the same keys pushing into two states in
// turn, into a state whose package registers its classes again, and into
// a state that did not know the class at the first push.
const LuaClassKey VECTOR_KEY = { "Vector3" };
const LuaClassKey QUAT_KEY = { "Quat" };

// Pushes a Vector3 and a Quat through the keys into p_state as globals
// `vector` and `quat`; whether each has the metatable its state registered
// under its class name, and its contents.
std::string push_through_keys(lua_State *p_state) {
	lua_push_copy(p_state, Vector3(1, 2, 3), VECTOR_KEY);
	lua_setglobal(p_state, "vector");
	lua_push_copy(p_state, Quat(0, 0, 0, 1), QUAT_KEY);
	lua_setglobal(p_state, "quat");
	return lua_test_eval(p_state, "tostring(rawequal(getmetatable(vector), debug.getregistry()['Vector3'])) .. ' ' .. "
								  "tostring(rawequal(getmetatable(quat), debug.getregistry()['Quat'])) .. ' ' .. vector.z .. ' ' .. quat.w");
}

TEST_F(LuaValueBoxTest, PushesThroughAClassKeyTakeTheMetatableOfTheirOwnState) {
	lua_State *other = open_test_lua_state();
	for (int turn = 0; turn < 2; turn++) {
		SCOPED_TRACE(turn);
		EXPECT_EQ(push_through_keys(L), "true true 3 1");
		EXPECT_EQ(push_through_keys(other), "true true 3 1");
	}
	tolua_lua_test_package_open(L);
	bindings_open(L);
	EXPECT_EQ(push_through_keys(L), "true true 3 1");
	lua_close(other);

	lua_State *bare = luaL_newstate();
	luaL_openlibs(bare);
	lua_push_copy(bare, Vector3(1, 2, 3), VECTOR_KEY);
	EXPECT_TRUE(lua_isnil(bare, -1));
	lua_pop(bare, 1);
	expect_single_report("lua/lua_value_box.cpp", "Condition ' !registered_type ' failed.");
	bindings_open(bare);
	EXPECT_EQ(push_through_keys(bare), "true true 3 1");
	lua_close(bare);
	expect_no_reports();
}

// A userdata reads as a box only when its second word holds a kind with the
// guard: another userdata whose second field holds a kind's bytes by
// chance is neither taken for a quiet copy nor detached by a finalizer.
TEST_F(LuaValueBoxTest, OnlyAKindWithItsGuardMarksABox) {
	LuaBoxHeader *header = static_cast<LuaBoxHeader *>(lua_newuserdata(L, sizeof(LuaBoxHeader) + sizeof(Vector3)));
	header->start(header + 1, LUA_BOX_QUIET_COPY);
	EXPECT_EQ(lua_quiet_box(L, -1), header);
	header->guard = 0;
	EXPECT_EQ(lua_quiet_box(L, -1), nullptr);
	EXPECT_FALSE(lua_end_box(L, -1));
	EXPECT_EQ(header->object, header + 1);
	lua_pop(L, 1);
}

} // namespace
