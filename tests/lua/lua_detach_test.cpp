#include <functional>

#include <gtest/gtest.h>

#include "lua/lua_signal_handler.h"
#include "lua/lua_test_classes.h"
#include "lua/lua_test_support.h"
#include "scene/main/main_loop.h"
#include "types/script_detach.h"

namespace {

class QuietLoop : public MainLoop {
public:
	void event(const InputEvent &p_event) override {}
	void request_quit() override {}
	void init() override {}
	bool iteration(float p_time) override { return false; }
	void draw() override {}
	void finish() override {}
};

// Every case runs with the objects' headers and the stack's slots read
// (where the linked Lua allows it) and through the API alone.
class LuaDetachTest : public HeaderReadingTest<> {
protected:
	// Pushes p_object as a p_type to the global p_name of p_state (L by
	// default); engine code keeps owning it.
	void hold(void *p_object, const char *p_type, const char *p_name, lua_State *p_state = nullptr) {
		lua_State *state = p_state ? p_state : L;
		lua_push_object(state, p_object, p_type);
		lua_setglobal(state, p_name);
	}
};

// Engine code destroys an object a script holds: the script's next call
// through it is refused by the binding's own check.
TEST_P(LuaDetachTest, DestroyedObjectRaisesInvalidSelf) {
	LuaTestHeld *held = memnew(LuaTestHeld);
	MainLoop *loop = memnew(QuietLoop);
	LuaSignalHandler *handler = LuaSignalHandler::create_func();
	struct Case {
		void *object;
		const char *type;
		const char *call;
		const char *before;
		const char *after;
		std::function<void()> destroy;
	} cases[] = {
		{ held, "LuaTestHeld", "held:get_id()", "5", "error: test:1: invalid 'self' in function 'get_id'", [&] { memdelete(held); } },
		{ loop, "MainLoop", "held:iteration(0)", "false", "error: test:1: invalid 'self' in function 'iteration'", [&] { memdelete(loop); } },
		// (Clearing a deleted handler's connections does nothing: it has none.)
		{ handler, "LuaSignalHandler", "held:connect_signal(nil, 'Signal<>', 1)", "-1", "error: test:1: invalid 'self' in function 'connect_signal'", [&] { memdelete(handler); } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.type);
		hold(c.object, c.type, "held");
		EXPECT_EQ(eval(c.call), c.before);
		c.destroy();
		EXPECT_EQ(eval(c.call), c.after);
	}
}

// The same address under two type names: one userdata when tolua keeps the
// types together (a class and its const form), two when it keeps them apart
// (unrelated classes). Every one of them is detached, and a new object at
// that address gets a working userdata.
TEST_P(LuaDetachTest, EveryUserdataOfTheObjectIsDetached) {
	LuaTestHeld *held = memnew(LuaTestHeld);
	hold(held, "LuaTestHeld", "a");
	hold(held, "const LuaTestHeld", "b");
	hold(held, "LuaTestPair", "c");
	hold(held, "LuaTestHeld", "d");
	EXPECT_EQ(eval("a == b and a == d"), "true");
	EXPECT_EQ(eval("rawequal(a, c)"), "false");
	memdelete(held);
	EXPECT_EQ(eval("a:get_id()"), "error: test:1: invalid 'self' in function 'get_id'");
	EXPECT_EQ(eval("b:get_id()"), "error: test:1: invalid 'self' in function 'get_id'");
	EXPECT_EQ(eval("c.first"), "error: invalid 'self' in accessing variable 'first'");

	LuaTestHeld *next = memnew(LuaTestHeld);
	hold(next, "LuaTestHeld", "e");
	EXPECT_EQ(eval("e:get_id()"), "5");
	EXPECT_EQ(eval("a:get_id()"), "error: test:1: invalid 'self' in function 'get_id'");
	memdelete(next);
}

// Each open state forgets the object; a closed state is no longer visited.
TEST_P(LuaDetachTest, EveryOpenStateIsVisited) {
	lua_State *other = open_test_lua_state();
	LuaTestHeld *held = memnew(LuaTestHeld);
	hold(held, "LuaTestHeld", "held");
	hold(held, "LuaTestHeld", "held", other);
	memdelete(held);
	EXPECT_EQ(eval("held:get_id()"), "error: test:1: invalid 'self' in function 'get_id'");
	lua_getglobal(other, "held");
	EXPECT_EQ(*(void **)lua_touserdata(other, -1), nullptr);
	lua_close(other);

	held = memnew(LuaTestHeld);
	hold(held, "LuaTestHeld", "held");
	memdelete(held);
	EXPECT_EQ(eval("held:get_id()"), "error: test:1: invalid 'self' in function 'get_id'");
}

// A detach drops the object's collector entry (tolua's record that Lua owns
// it) when it has one, so a later object at that address is not freed by
// Lua; an object Lua never owned gets none on the way.
TEST_P(LuaDetachTest, DetachingDropsTheCollectorEntryOnlyWhereThereIsOne) {
	struct Case {
		const char *make; // leaves the object in the global "made"
		bool owned; // whether Lua owns the object before it is deleted
		const char *method; // one of its class's
	} cases[] = {
		// An engine object's own userdata, which holds its reference, is
		// looked up only once an entry may exist: these come first, before
		// any other case made one.
		{ "made = LuaTestObject:new()", false, "get_value" },
		{ "made = LuaTestObject:new() tolua.takeownership(made)", true, "get_value" },
		{ "made = LuaTestObject()", true, "get_value" },
		{ "made = LuaTestValue:new_local()", true, "sum" },
		{ "made = LuaTestValue:new() tolua.takeownership(made)", true, "sum" },
		{ "made = LuaTestValue:new()", false, "sum" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.make);
		ASSERT_EQ(run(c.make), "");
		lua_getglobal(L, "made");
		void *object = tolua_tousertype(L, -1, nullptr);
		lua_pop(L, 1);
		ASSERT_NE(object, nullptr);
		auto has_entry = [&] {
			lua_getfield(L, LUA_REGISTRYINDEX, "tolua_gc");
			lua_pushlightuserdata(L, object);
			lua_rawget(L, -2);
			bool entered = !lua_isnil(L, -1);
			lua_pop(L, 2);
			return entered;
		};
		EXPECT_EQ(has_entry(), c.owned);
		ASSERT_EQ(run("made:delete()"), "");
		EXPECT_FALSE(has_entry());
		EXPECT_EQ(eval(std::string("select(2, pcall(made.") + c.method + ", made))"), std::string("invalid 'self' in function '") + c.method + "'");
		ASSERT_EQ(run("made = nil"), "");
		collect();
	}
	expect_no_reports();
}

// Deletes before any view was recorded find nothing to detach; a view
// recorded afterwards still goes with its owner, which ever way the owner
// is detached.
TEST_P(LuaDetachTest, ViewsRecordedAfterEarlierDetachesGoWithTheirOwners) {
	ASSERT_EQ(run("early = LuaTestValue:new() early:delete()"), "");
	const char *const owners[] = {
		"owner = Plane() view = owner.normal owner:delete()",
		"owner = Plane:new() view = owner.normal owner:delete()",
	};
	for (const char *owner : owners) {
		SCOPED_TRACE(owner);
		ASSERT_EQ(run(owner), "");
		EXPECT_EQ(eval("select(2, pcall(function() return view.x end))"), "invalid 'self' in accessing variable 'x'");
	}
	expect_no_reports();
}

INSTANTIATE_TEST_SUITE_P(HeadersReadOrNot, LuaDetachTest, testing::Bool());

class LuaDetachHookTest : public PersistTest {};

// The hook is set only while a state is open: with none, destroying such an
// object costs one test of a null pointer.
TEST_F(LuaDetachHookTest, HookIsSetOnlyWhileAStateIsOpen) {
	ScriptDetachHook before = script_detach_hook;
	lua_State *state = open_test_lua_state();
	EXPECT_NE(script_detach_hook, nullptr);
	lua_close(state);
	EXPECT_EQ(script_detach_hook, before);
	memdelete(memnew(LuaTestHeld));
	expect_no_reports();
}

} // namespace
