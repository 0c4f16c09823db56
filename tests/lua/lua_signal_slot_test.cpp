#include "lua/lua_signal_support.h"

#include "lua/lua_slot.h"

#include <utility>

namespace {

class LuaSlotTest : public LuaSignalTest {
protected:
	int baseline = 0;

	void SetUp() override {
		LuaSignalTest::SetUp();
		baseline = live_refs();
	}

	// The value p_slot pushes, as eval shows it.
	std::string pushed(const LuaSlot &p_slot) {
		p_slot.push();
		lua_setglobal(L, "pushed");
		return eval("pushed == nil and 'nil' or describe(pushed)");
	}

	// A script slot calling its object's `tag` method directly, for the
	// object the global p_owner holds.
	LuaSlot tag_slot(const char *p_owner) {
		EXPECT_EQ(run(std::string("direct = LuaSlot(") + p_owner + ", function(self) return self.tag end)"), "");
		lua_getglobal(L, "direct");
		LuaSlot slot(L, -1);
		lua_pop(L, 1);
		EXPECT_EQ(run("direct = nil"), "");
		return slot;
	}

	// What calling p_slot's direct call returns, or "gone".
	std::string tag_of(const LuaSlot &p_slot) {
		int leading = p_slot.push_call();
		if (leading < 0)
			return "gone";
		lua_call(L, leading, 1);
		std::string tag = lua_tostring(L, -1);
		lua_pop(L, 1);
		return tag;
	}
};

// Copies share one registry entry, which goes with the last of them.
TEST_F(LuaSlotTest, CopiesShareOneReference) {
	lua_pushstring(L, "kept");
	LuaSlot *first = new LuaSlot(L, -1);
	lua_pop(L, 1);
	EXPECT_EQ(live_refs(), baseline + 1);

	LuaSlot second(*first);
	LuaSlot third;
	third = second;
	delete first;
	EXPECT_EQ(live_refs(), baseline + 1);
	EXPECT_EQ(pushed(second), "string:kept");
	second.release();
	EXPECT_FALSE(second.is_valid());
	EXPECT_EQ(pushed(third), "string:kept");
	third = third; // its own share survives
	EXPECT_EQ(pushed(third), "string:kept");
	third.release();
	EXPECT_EQ(live_refs(), baseline);
	expect_no_reports();
}

// A script slot called directly keeps its function and its object beside
// it, shared by the copies like the slot itself and let go with the last of
// them; the call reaches the function with the object, until the object is
// gone.
TEST_F(LuaSlotTest, ADirectCallIsSharedByTheCopiesAndGoesWithTheLast) {
	ASSERT_EQ(run("owner = { tag = 'o' } direct = LuaSlot(owner, function(self, x) return self.tag .. x end)"), "");
	lua_getglobal(L, "direct");
	LuaSlot *first = new LuaSlot(L, -1);
	lua_pop(L, 1);
	ASSERT_EQ(run("direct = nil"), "");
	int held = live_refs();
	LuaSlot copy(*first);
	delete first;
	EXPECT_EQ(live_refs(), held);
	LuaSlot moved(std::move(copy));
	EXPECT_FALSE(copy.is_valid());
	EXPECT_EQ(live_refs(), held);

	ASSERT_EQ(moved.push_call(), 1);
	lua_pushstring(L, "1");
	lua_call(L, 2, 1);
	EXPECT_STREQ(lua_tostring(L, -1), "o1");
	lua_pop(L, 1);

	ASSERT_EQ(run("owner = nil collectgarbage() collectgarbage()"), "");
	EXPECT_EQ(moved.push_call(), -1);
	EXPECT_EQ(lua_gettop(L), 0);
	moved.release();
	EXPECT_EQ(live_refs(), baseline);
	expect_no_reports();
}

// A slot whose object was collected keeps its object's place while it
// lives: slots made later, also into places given back meanwhile, never
// hand it their objects, and it goes on doing nothing.
TEST_F(LuaSlotTest, AGoneObjectsPlaceStaysWithItsSlot) {
	ASSERT_EQ(run("first = { tag = 'first' } second = { tag = 'second' } "
				  "third = { tag = 'third' } fourth = { tag = 'fourth' }"),
			"");
	LuaSlot released = tag_slot("first");
	LuaSlot gone = tag_slot("second");
	ASSERT_EQ(run("second = nil collectgarbage() collectgarbage()"), "");
	released.release();
	LuaSlot later = tag_slot("third");
	LuaSlot latest = tag_slot("fourth");
	EXPECT_EQ(tag_of(gone), "gone");
	EXPECT_EQ(tag_of(later), "third");
	EXPECT_EQ(tag_of(latest), "fourth");
	EXPECT_EQ(lua_gettop(L), 0);
	expect_no_reports();
}

// The debug library reaches the registry: whatever a script writes where
// the slots keep their objects, a call finds no object and is skipped, and
// slots made afterwards work again.
TEST_F(LuaSlotTest, ASlotObjectsTableAScriptReplacedHoldsNoObject) {
	const char *const replacements[] = { "5", "'text'", "{}", "nil" };
	for (const char *replacement : replacements) {
		SCOPED_TRACE(replacement);
		ASSERT_EQ(run("owner = { tag = 'kept' }"), "");
		LuaSlot slot = tag_slot("owner");
		ASSERT_EQ(run(std::string("debug.getregistry()[-7] = ") + replacement), ""); // SLOT_OBJECTS_KEY
		EXPECT_EQ(tag_of(slot), "gone");
		slot.release();
		LuaSlot later = tag_slot("owner");
		EXPECT_EQ(tag_of(later), "kept");
		later.release();
		EXPECT_EQ(lua_gettop(L), 0);
	}
	expect_no_reports();
}

TEST_F(LuaSlotTest, EmptySlotsTouchNothing) {
	LuaSlot empty;
	LuaSlot copy(empty);
	LuaSlot assigned;
	assigned = empty;
	EXPECT_FALSE(copy.is_valid());
	EXPECT_FALSE(assigned.is_valid());
	copy.release();
	EXPECT_EQ(live_refs(), baseline);
	expect_no_reports();
}

// Nil has no registry entry of its own; the slot still pushes it.
TEST_F(LuaSlotTest, ASlotOfNilPushesNil) {
	lua_pushnil(L);
	LuaSlot slot(L, -1);
	lua_pop(L, 1);
	EXPECT_TRUE(slot.is_valid());
	EXPECT_EQ(pushed(slot), "nil");
	slot.release();
	EXPECT_EQ(live_refs(), baseline);
}

// A slot taken on a coroutine calls back on the main thread: the coroutine
// may be collected long before the engine uses the slot.
TEST_F(LuaSlotTest, ASlotTakenOnACoroutineUsesTheMainThread) {
	lua_State *thread = lua_newthread(L);
	lua_pushstring(thread, "on the thread");
	LuaSlot *slot = new LuaSlot(thread, -1);
	lua_settop(thread, 0);
	lua_pop(L, 1);
	collect();
	EXPECT_EQ(slot->get_lua_state(), L);
	slot->push();
	EXPECT_STREQ(lua_tostring(L, -1), "on the thread");
	lua_pop(L, 1);
	delete slot;
	EXPECT_EQ(live_refs(), baseline);
}

TEST_F(LuaSlotTest, TakeRefKeepsOneValue) {
	EXPECT_EQ(eval("use_ref()"), "nil");
	std::string out = printed([&] { ASSERT_EQ(run("take_ref('a')"), ""); });
	EXPECT_EQ(out, "");
	EXPECT_EQ(eval("use_ref()"), "a");
	EXPECT_EQ(live_refs(), baseline + 1);

	out = printed([&] { ASSERT_EQ(run("take_ref('b')"), ""); });
	EXPECT_EQ(out.rfind("unref ", 0), 0u) << out;
	EXPECT_GT(std::stoi(out.substr(6)), 0);
	EXPECT_EQ(eval("use_ref()"), "b");
	EXPECT_EQ(live_refs(), baseline + 1);

	out = printed([&] { ASSERT_EQ(run("take_ref(nil) take_ref(get_registry)"), ""); });
	EXPECT_EQ(out.substr(out.find('\n') + 1), "unref -1\n");
	EXPECT_EQ(eval("use_ref() == get_registry"), "true");
	EXPECT_EQ(eval("get_registry() == debug.getregistry()"), "true");
}

// Each state keeps its own value, so a state never frees a reference that
// another one took.
TEST_F(LuaSlotTest, EachStateKeepsItsOwnValue) {
	ASSERT_EQ(run("take_ref('first state')"), "");
	lua_State *second = open_test_lua_state();
	std::string out = printed([&] {
		EXPECT_EQ(luaL_dostring(second, "take_ref('second state') return use_ref()"), 0);
	});
	EXPECT_EQ(out, "");
	EXPECT_STREQ(lua_tostring(second, -1), "second state");
	lua_close(second);
	EXPECT_EQ(eval("use_ref()"), "first state");
}

TEST_F(LuaSlotTest, RegistryFunctionsCheckTheirArguments) {
	struct ArgumentCase {
		const char *function;
		const char *arguments;
		const char *error;
	};
	const ArgumentCase cases[] = {
		{ "get_registry", "1", "error in function 'get_registry'.\n     argument #1 is 'number'; '[no object]' expected.\n" },
		{ "use_ref", "1", "error in function 'use_ref'.\n     argument #1 is 'number'; '[no object]' expected.\n" },
		{ "take_ref", "1, 2", "error in function 'take_ref'.\n     argument #2 is 'number'; '[no object]' expected.\n" },
	};
	for (const ArgumentCase &c : cases)
		EXPECT_EQ(eval(std::string("select(2, pcall(") + c.function + ", " + c.arguments + "))"), c.error) << c.function;
	EXPECT_EQ(eval("use_ref()"), "nil"); // nothing was stored
}

} // namespace
