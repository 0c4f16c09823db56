#include <gtest/gtest.h>

#include "lua/lua_object_boxes.h"
#include "lua/lua_test_classes.h"
#include "lua/lua_test_support.h"
#include "lua/tolua_base.h"
#include "os/memory.h"

// Objects lent to a script for one call (LuaLentObject): what a script that
// keeps the lent userdata sees during the call, after it, and once the
// object is destroyed while lent.

namespace {

const char *const COUNTER = "LuaTestCounter";
const char *const DELETED = "error: test:1: invalid 'self' in function 'add'";

class LuaLentPush : public LuaTest {
protected:
	// The userdata a lend just pushed becomes the global p_name.
	void keep_as(const char *p_name) { lua_setglobal(L, p_name); }

	bool is_global(const char *p_name, int p_index) {
		p_index = lua_absolute_index(L, p_index);
		lua_getglobal(L, p_name);
		bool same = lua_rawequal(L, -1, p_index);
		lua_pop(L, 1);
		return same;
	}
};

// During the call every push of the address hands out the lent userdata;
// afterwards a kept copy reads as deleted and a new push makes a new one.
TEST_F(LuaLentPush, AKeptLentObjectLivesForTheCallOnly) {
	LuaTestCounter *counter = memnew(LuaTestCounter);
	{
		LuaLentObject lent(L, counter, COUNTER);
		keep_as("kept");
		lua_push_object(L, counter, COUNTER);
		EXPECT_TRUE(is_global("kept", -1));
		lua_pop(L, 1);
		EXPECT_EQ(eval("kept:add(2)"), "2");
	}
	EXPECT_EQ(eval("kept:add(1)"), DELETED);
	lua_push_object(L, counter, COUNTER);
	EXPECT_FALSE(is_global("kept", -1));
	lua_setglobal(L, "again");
	EXPECT_EQ(eval("again:add(1)"), "3");
	memdelete(counter);
	EXPECT_EQ(eval("again:add(1)"), DELETED);
}

// The object Lua already has, the script's own, is handed out and stays the
// script's after the call.
TEST_F(LuaLentPush, AScriptsOwnObjectStaysItsOwn) {
	ASSERT_EQ(run("mine = LuaTestCounter() mine:add(4)"), "");
	lua_getglobal(L, "mine");
	LuaTestCounter *counter = *static_cast<LuaTestCounter **>(lua_touserdata(L, -1));
	lua_pop(L, 1);
	{
		LuaLentObject lent(L, counter, COUNTER);
		EXPECT_TRUE(is_global("mine", -1));
		lua_pop(L, 1);
	}
	EXPECT_EQ(eval("mine:add(1)"), "5");
}

// Destroyed while lent, in any order of nested loans: only the userdata of
// the destroyed object reads as deleted at once, and every lent one after
// its call.
TEST_F(LuaLentPush, AnObjectDestroyedWhileLentReadsAsDeletedAtOnce) {
	for (bool destroy_inner : { true, false }) {
		SCOPED_TRACE(destroy_inner ? "inner destroyed" : "outer destroyed");
		LuaTestCounter *outer = memnew(LuaTestCounter);
		LuaTestCounter *inner = memnew(LuaTestCounter);
		{
			LuaLentObject outer_lent(L, outer, COUNTER);
			keep_as("outer");
			{
				LuaLentObject inner_lent(L, inner, COUNTER);
				keep_as("inner");
				memdelete(destroy_inner ? inner : outer);
				EXPECT_EQ(eval("inner:add(1)"), destroy_inner ? DELETED : "1");
				EXPECT_EQ(eval("outer:add(1)"), destroy_inner ? "1" : DELETED);
			}
			EXPECT_EQ(eval("inner:add(1)"), DELETED);
			EXPECT_EQ(eval("outer:add(1)"), destroy_inner ? "2" : DELETED);
		}
		EXPECT_EQ(eval("outer:add(1)"), DELETED);
		memdelete(destroy_inner ? outer : inner);
		collect();
	}
}

// What a script takes from a lent object during the call ends with it: the
// object's own userdata (also with fields of its own, or cast), a view into
// one of its fields, the object handed to tolua's collection (which must
// never free what the engine owns, nor a later userdata of the same
// address). Each type is lent twice, so the second loan takes what the
// first one found.
TEST_F(LuaLentPush, WhatAScriptTookFromALentObjectEndsWithTheCall) {
	struct Case {
		const char *during; // run while lent as the global "kept"
		const char *after;
		const char *expected;
	};
	const Case cases[] = {
		{ "", "kept:sum()", "error: test:1: invalid 'self' in function 'sum'" },
		{ "kept.note = 1 counter.note = 2", "kept:sum()", "error: test:1: invalid 'self' in function 'sum'" },
		{ "again = tolua.cast(kept, 'LuaTestValue')", "again:sum()", "error: test:1: invalid 'self' in function 'sum'" },
		{ "pair = kept.pair pair.first = 3", "pair.first", "error: invalid 'self' in accessing variable 'first'" },
		{ "tolua.takeownership(kept)", "kept:sum()", "error: test:1: invalid 'self' in function 'sum'" },
	};
	for (int round = 0; round < 2; round++)
		for (const Case &c : cases) {
			SCOPED_TRACE(c.during);
			LuaTestValue *value = memnew(LuaTestValue(2, 5));
			LuaTestCounter counter;
			int values_alive = LuaTestValue::alive;
			{
				LuaLentObject lent_value(L, value, "LuaTestValue");
				keep_as("kept");
				LuaLentObject lent_counter(L, &counter, COUNTER);
				keep_as("counter");
				ASSERT_EQ(run(c.during), "");
				EXPECT_EQ(eval("kept:sum() .. counter:add(2)"), "72");
			}
			EXPECT_EQ(eval(c.after), c.expected);
			EXPECT_EQ(eval("counter:add(1)"), DELETED);
			lua_push_object(L, value, "LuaTestValue");
			lua_setglobal(L, "again");
			EXPECT_EQ(eval("again:sum()"), "7");
			ASSERT_EQ(run("kept, pair, counter, again = nil"), "");
			collect();
			EXPECT_EQ(LuaTestValue::alive, values_alive);
			EXPECT_EQ(value->pair.first, *c.during == 'p' ? 3 : 0);
			if (LuaTestValue::alive == values_alive)
				memdelete(value);
		}
}

} // namespace
