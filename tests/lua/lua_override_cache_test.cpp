#include <gtest/gtest.h>

#include <string>

#include "collision/physics_test_fixture.h"
#include "lua/lua_override_watch.h"
#include "lua/lua_test_classes.h"
#include "lua/lua_test_support.h"
#include "physics/broad_phase_basic.h"
#include "types/iapi/iobj.h"

namespace {

// Two objects of a subclass of a subclass of a wrapper class. The engine's
// count(v) is v + 1; every override below gives another answer.
const char *const SCRIPT_CLASSES = R"(
class("Mid", Lua__LuaTestProbe)
class("Leaf", "Mid")
class("Other")
function Other:count(v) return v * 7 end
probe = Leaf:new()
other = Leaf:new()
)";

// A wrapper remembers where each of its Lua methods is between calls: every
// way a script can add, change or remove a method, on the object or on any
// of its classes, after the object answered once, shows on the next call.
class LuaOverrideCacheTest : public LuaTest {
protected:
	LuaTestProbe *probe = nullptr;
	LuaTestProbe *other = nullptr;

	void SetUp() override {
		LuaTest::SetUp();
		make_objects();
	}

	void TearDown() override {
		EXPECT_EQ(run("probe:delete() other:delete()"), "");
		LuaTest::TearDown();
	}

	void make_objects() {
		ASSERT_EQ(run(SCRIPT_CLASSES), "");
		probe = object("probe");
		other = object("other");
		ASSERT_NE(probe, nullptr);
		ASSERT_NE(other, nullptr);
	}

	// A new state with new classes and objects.
	void reopen() {
		EXPECT_EQ(run("probe:delete() other:delete()"), "");
		lua_close(L);
		L = open_test_lua_state();
		make_objects();
	}

	LuaTestProbe *object(const char *p_global) { return global_object<LuaTestProbe>(p_global); }
};

TEST_F(LuaOverrideCacheTest, ChangesAfterTheFirstCallAreHonoured) {
	struct Case {
		const char *name;
		const char *before; // run before the first calls
		int probe_first; // count(3) then
		int other_first;
		const char *change;
		int probe_count;
		int other_count;
	};
	for (Case c : {
				 Case{ "defined on the class", "", 4, 4, "function Leaf:count(v) return v * 10 end", 30, 30 },
				 Case{ "defined on the parent class", "", 4, 4, "function Mid:count(v) return v * 10 end", 30, 30 },
				 Case{ "defined on BaseClass", "", 4, 4, "function class.BaseClass:count(v) return v * 10 end", 30, 30 },
				 Case{ "redefined on the parent class", "function Mid:count(v) return v * 10 end", 30, 30,
						 "function Mid:count(v) return v * 100 end", 300, 300 },
				 Case{ "set to nil on the parent class", "function Mid:count(v) return v * 10 end", 30, 30, "Mid.count = nil", 4, 4 },
				 Case{ "shadowed by the class", "function Mid:count(v) return v * 10 end", 30, 30,
						 "function Leaf:count(v) return v * 100 end", 300, 300 },
				 Case{ "set to nil on the class, the parent's shows",
						 "function Mid:count(v) return v * 10 end function Leaf:count(v) return v * 100 end", 300, 300, "Leaf.count = nil", 30, 30 },
				 Case{ "defined on the object", "", 4, 4, "probe.count = function(self, v) return -v end", -3, 4 },
				 Case{ "redefined on the object", "probe.count = function(self, v) return -v end", -3, 4,
						 "probe.count = function(self, v) return -2 * v end", -6, 4 },
				 Case{ "set to nil on the object, the class's shows",
						 "function Leaf:count(v) return v * 10 end probe.count = function(self, v) return -v end", -3, 30, "probe.count = nil", 30, 30 },
				 Case{ "rawset on the parent class", "", 4, 4, "rawset(Mid, 'count', function(self, v) return v * 10 end)", 30, 30 },
				 Case{ "rawset on the object's peer", "", 4, 4, "rawset(tolua.getpeer(probe), 'count', function(self, v) return -v end)", -3, 4 },
				 Case{ "rawset to nil on the parent class", "function Mid:count(v) return v * 10 end", 30, 30, "rawset(Mid, 'count', nil)", 4, 4 },
				 Case{ "a native function on the class replaced by a Lua one", "Mid.count = math.abs", 4, 4,
						 "Mid.count = function(self, v) return v * 10 end", 30, 30 },
				 Case{ "a Lua method on the class replaced by a native one", "function Mid:count(v) return v * 10 end", 30, 30,
						 "Mid.count = math.abs", 4, 4 },
				 Case{ "a Lua method on the object replaced by a native one", "probe.count = function(self, v) return -v end", -3, 4,
						 "probe.count = math.abs", 4, 4 },
				 Case{ "the object's class changed", "", 4, 4, "setmetatable(tolua.getpeer(probe), Other)", 21, 4 },
				 Case{ "the parent class re-parented", "", 4, 4, "setmetatable(Mid, Other)", 21, 21 },
				 Case{ "the object given another peer", "replacement = { count = function(self, v) return v * 5 end }", 4, 4,
						 "tolua.setpeer(probe, replacement)", 15, 4 },
				 Case{ "another key of the class written, the method kept", "function Mid:count(v) return v * 10 end", 30, 30,
						 "Mid.tally = 1 Mid.tally = 2", 30, 30 },
				 Case{ "redefined after the override wrote its own class",
						 "Mid.calls = 0 function Mid:count(v) Mid.calls = Mid.calls + 1 return v * 10 end", 30, 30,
						 "function Mid:count(v) return v * 100 end", 300, 300 },
				 Case{ "redefined on the object after its fields were written",
						 "probe.count = function(self, v) self.seen = v return -v end", -3, 4, "probe.count = function(self, v) return -2 * v end", -6, 4 },
				 Case{ "an __index rawset into the metatable of BaseClass", "", 4, 4,
						 "rawset(getmetatable(class.BaseClass), '__index', { count = function(self, v) return v * 9 end })", 27, 27 },
				 Case{ "defined on the object after fields of other names were stored", "probe.tally = 1 Mid.total = 0", 4, 4,
						 "probe.seen = 2 Mid.sum = 1 rawset(Mid, 'last', 3) probe.count = function(self, v) return -v end", -3, 4 },
		 }) {
		SCOPED_TRACE(c.name);
		reopen();
		ASSERT_EQ(run(c.before), "");
		EXPECT_EQ(probe->count(3), c.probe_first);
		EXPECT_EQ(other->count(3), c.other_first);
		ASSERT_EQ(run(c.change), "");
		for (int call = 0; call < 2; call++) { // as found, then as remembered
			EXPECT_EQ(probe->count(3), c.probe_count);
			EXPECT_EQ(other->count(3), c.other_count);
		}
	}
}

// A new instance of a class whose instances answered before finds its
// methods where they are now: whatever changed in between, on the class, on
// a base, on the class's metatable or on the new object itself.
TEST_F(LuaOverrideCacheTest, ANewInstanceSeesWhatChangedSinceAnEarlierOneAnswered) {
	struct Case {
		const char *name;
		const char *before; // run before the first instance answers
		const char *change; // then this, then the new instance is made
		const char *make;
		int count; // count(3) of the new instance; 4 from the engine
	};
	const char *const plain = "fresh = Leaf:new()";
	const char *const alternative = "class('Alt', Lua__LuaTestProbe) function Alt:count(v) return v * 7 end";
	for (Case c : {
				 Case{ "nothing changed", "", "", plain, 4 },
				 Case{ "added to the class", "", "function Leaf:count(v) return v * 10 end", plain, 30 },
				 Case{ "added to the parent class", "", "function Mid:count(v) return v * 10 end", plain, 30 },
				 Case{ "added to BaseClass", "", "function class.BaseClass:count(v) return v * 10 end", plain, 30 },
				 Case{ "rawset on the class", "", "rawset(Leaf, 'count', function(self, v) return v * 10 end)", plain, 30 },
				 Case{ "replaced on the class", "function Leaf:count(v) return v * 10 end", "function Leaf:count(v) return v * 100 end", plain, 300 },
				 Case{ "removed from the class", "function Leaf:count(v) return v * 10 end", "Leaf.count = nil", plain, 4 },
				 Case{ "removed from the class, the parent's shows",
						 "function Mid:count(v) return v * 10 end function Leaf:count(v) return v * 100 end", "Leaf.count = nil", plain, 30 },
				 Case{ "a native function on the class is none", "", "Leaf.count = math.abs", plain, 4 },
				 Case{ "given on the new object", "function Leaf:count(v) return v * 10 end", "",
						 "fresh = Leaf:new() fresh.count = function(self, v) return -v end", -3 },
				 // The peer is read in one pass while it has no more keys than
				 // the wrapper has methods, else once per method: either way
				 // its own method comes first, and fields are no methods.
				 Case{ "given on the new object among more fields than methods", "function Leaf:count(v) return v * 10 end", "",
						 "fresh = Leaf:new() for i = 1, 200 do fresh['f' .. i] = i end fresh.count = function(self, v) return -v end", -3 },
				 Case{ "given on the new object beside a number key", "function Leaf:count(v) return v * 10 end", "",
						 "fresh = Leaf:new() fresh[1] = true fresh.count = function(self, v) return -v end", -3 },
				 Case{ "the new object with many fields", "function Leaf:count(v) return v * 10 end", "",
						 "fresh = Leaf:new() for i = 1, 40 do fresh['f' .. i] = i end", 30 },
				 Case{ "the new object with a field named as another method", "function Leaf:count(v) return v * 10 end", "",
						 "fresh = Leaf:new() fresh.scale = 2", 30 },
				 Case{ "the new object given a peer of the class", "", "",
						 "fresh = Leaf:new() tolua.setpeer(fresh, setmetatable({ count = function(self, v) return v * 5 end }, Leaf))", 15 },
				 Case{ "the new object given a peer of another class", "", "", "fresh = Leaf:new() tolua.setpeer(fresh, setmetatable({}, Other))", 21 },
				 Case{ "an object of another wrapper class given a peer of the class", "function Leaf:count(v) return v * 10 end", "",
						 "fresh = Lua__LuaTestProbeChild:new() tolua.setpeer(fresh, setmetatable({}, Leaf)) fresh:tolua__set_instance(fresh)", 30 },
				 Case{ "the class re-parented", alternative, "setmetatable(Leaf, Alt)", plain, 21 },
				 Case{ "the parent class re-parented", alternative, "setmetatable(Mid, Alt)", plain, 21 },
				 Case{ "the class re-parented by the debug library", alternative, "debug.setmetatable(Leaf, Alt)", plain, 21 },
				 Case{ "the wrapper class's base replaced by the debug library", "",
						 "local base = getmetatable(Lua__LuaTestProbe) "
						 "debug.setmetatable(Lua__LuaTestProbe, setmetatable({ count = function(self, v) return v * 11 end }, base))",
						 plain, 33 },
				 Case{ "the class's __index made a function", "", "Leaf.__index = function(t, k) return k == 'count' and Other.count or Mid[k] end", plain, 21 },
				 Case{ "added to the engine's wrapper class", "", "rawset(Lua__LuaTestProbe, 'count', function(self, v) return v * 9 end)", plain, 27 },
				 // A new object answers from its class as it is made: what
				 // changes after that and before its first call shows too.
				 Case{ "added to the class once the new object was made", "", "", "fresh = Leaf:new() function Leaf:count(v) return v * 10 end", 30 },
				 Case{ "replaced in place on the parent class once the new object was made", "function Mid:count(v) return v * 10 end", "",
						 "fresh = Leaf:new() Mid.count = function(self, v) return v * 100 end", 300 },
				 Case{ "removed in place from the class once the new object was made", "function Leaf:count(v) return v * 10 end", "",
						 "fresh = Leaf:new() Leaf.count = nil", 4 },
				 Case{ "the class re-parented once the new object was made", alternative, "", "fresh = Leaf:new() setmetatable(Leaf, Alt)", 21 },
				 Case{ "given by the new object's __init__", "function Leaf:count(v) return v * 10 end", "",
						 "function Leaf:__init__() self.count = function(self, v) return -v end end fresh = Leaf:new()", -3 },
				 Case{ "rawset on its peer by the new object's __init__", "", "",
						 "function Leaf:__init__() rawset(tolua.getpeer(self), 'count', function(self, v) return -v end) end fresh = Leaf:new()", -3 },
				 Case{ "the new object made in a coroutine", "function Leaf:count(v) return v * 10 end", "",
						 "coroutine.wrap(function() fresh = Leaf:new() end)()", 30 },
				 Case{ "an object given as instance its userdata with a peer holding the method", "function Leaf:count(v) return v * 10 end", "",
						 "fresh = Lua__LuaTestProbeChild:new() "
						 "tolua.setpeer(fresh, setmetatable({ count = function(self, v) return -v end }, Leaf)) fresh:tolua__set_instance(fresh)",
						 -3 },
		 }) {
		SCOPED_TRACE(c.name);
		reopen();
		ASSERT_EQ(run(c.before), "");
		probe->count(3);
		ASSERT_EQ(run(c.change), "");
		ASSERT_EQ(run(c.make), "");
		LuaTestProbe *fresh = object("fresh");
		ASSERT_NE(fresh, nullptr);
		for (int call = 0; call < 2; call++) // as found, then as remembered
			EXPECT_EQ(fresh->count(3), c.count);
		EXPECT_EQ(lua_gettop(L), 0);
		EXPECT_EQ(run("fresh:delete()"), "");
	}
}

// A script class over an engine object's wrapper makes its objects through
// the class library's own construction, which gives each its class's
// answers as it makes it. Whatever the script does to the object or its
// classes after that, the object's first call from the engine answers what
// the script says then.
TEST_F(LuaOverrideCacheTest, AnEngineObjectAnswersAtItsFirstCallWhatItsClassSaysThen) {
	const char *const classes = "class('Base', Lua__IAPI) function Base:get_type() return 'Base' end "
								"class('Rec', 'Base') function Rec:get_type() return 'Rec' end "
								"class('Alt', 'Base') function Alt:get_type() return 'Alt' end ";
	struct Case {
		const char *name;
		const char *make;
		const char *type; // get_type() of the new object
	};
	for (Case c : {
				 Case{ "as made", "fresh = Rec:new()", "Rec" },
				 Case{ "replaced in place on the class", "fresh = Rec:new() Rec.get_type = function() return 'New' end", "New" },
				 Case{ "removed in place from the class", "fresh = Rec:new() Rec.get_type = nil", "Base" },
				 Case{ "added to a class between", "class('Mid2', 'Base') class('Leaf2', 'Mid2') fresh = Leaf2:new() "
												   "function Mid2:get_type() return 'Mid2' end",
						 "Mid2" },
				 Case{ "given by its __init__", "function Rec:__init__() self.get_type = function() return 'Own' end end fresh = Rec:new()", "Own" },
				 Case{ "given on the object", "fresh = Rec:new() fresh.get_type = function() return 'Own' end", "Own" },
				 Case{ "the object's class changed", "fresh = Rec:new() setmetatable(tolua.getpeer(fresh), Alt)", "Alt" },
				 Case{ "the object given another peer", "fresh = Rec:new() tolua.setpeer(fresh, setmetatable({}, Alt))", "Alt" },
				 Case{ "made in a coroutine", "coroutine.wrap(function() fresh = Rec:new() end)()", "Rec" },
				 // A construction starts from what its last object answered
				 // from, which a table it does not check itself may undo.
				 Case{ "made after the engine class the wrapper derives from changed",
						 "class('Plain', Lua__IAPI) Plain:new():delete() Plain:new():delete() "
						 "rawset(IAPI, 'get_type', function() return 'Engine' end) fresh = Plain:new()",
						 "Engine" },
		 }) {
		SCOPED_TRACE(c.name);
		reopen();
		ASSERT_EQ(run(std::string(classes) + c.make), "");
		lua_getglobal(L, "fresh");
		IObj *fresh = static_cast<IObj *>(tolua_tousertype(L, -1, nullptr));
		lua_pop(L, 1);
		ASSERT_NE(fresh, nullptr);
		for (int call = 0; call < 2; call++) // as answered, then as remembered
			EXPECT_EQ(fresh->get_type().utf8().get_data(), std::string(c.type));
		EXPECT_EQ(lua_gettop(L), 0);
		EXPECT_EQ(run("fresh:delete() fresh = nil"), "");
	}
}

// An object's first call answers only the method asked; each other method
// answers from the same class memo when first asked, and must then see
// what changed in between, whether the change moved the generation or only
// wrote a key in place, and even after another object made a newer memo.
TEST_F(LuaOverrideCacheTest, AMethodAskedAfterTheFirstCallSeesWhatChangedSince) {
	struct Case {
		const char *name;
		const char *before; // run before probe's first call, count
		const char *change; // then this, before probe's first scale
		bool other_answers_first; // other's count(3) runs after the change
		float scale; // probe's scale(2) then: 4 from the engine
	};
	const char *const scale_on_mid = "function Mid:scale(v) return v * 10 end";
	for (Case c : {
				 Case{ "nothing changed, none", "", "", false, 4 },
				 Case{ "nothing changed, on the parent class", scale_on_mid, "", false, 20 },
				 Case{ "added to the class", "", "function Leaf:scale(v) return v * 100 end", false, 200 },
				 Case{ "added to BaseClass", "", "function class.BaseClass:scale(v) return v * 100 end", false, 200 },
				 Case{ "given on the object", "", "probe.scale = function(self, v) return -v end", false, -2 },
				 Case{ "the object given another peer", "", "tolua.setpeer(probe, { scale = function(self, v) return -v end })", false, -2 },
				 Case{ "replaced in place on the parent class", scale_on_mid, "Mid.scale = function(self, v) return v * 100 end", false, 200 },
				 Case{ "removed in place from the parent class", scale_on_mid, "Mid.scale = nil", false, 4 },
				 Case{ "replaced in place, another object answering first", scale_on_mid, "Mid.scale = function(self, v) return v * 100 end", true, 200 },
				 Case{ "removed in place, another object answering first", scale_on_mid, "Mid.scale = nil", true, 4 },
		 }) {
		SCOPED_TRACE(c.name);
		reopen();
		ASSERT_EQ(run(c.before), "");
		EXPECT_EQ(probe->count(3), 4);
		ASSERT_EQ(run(c.change), "");
		if (c.other_answers_first) {
			EXPECT_EQ(other->count(3), 4);
		}
		for (int call = 0; call < 2; call++) { // as found, then as remembered
			EXPECT_EQ(probe->scale(2), c.scale);
			EXPECT_EQ(probe->count(3), 4);
		}
		EXPECT_EQ(lua_gettop(L), 0);
	}
}

// An object that overrides one method runs the others' engine methods
// after an inline test of what it remembers: from its construction when
// its class answered before, else from its first call. Whatever a script
// changes after that shows on the next call.
TEST_F(LuaOverrideCacheTest, AMethodRememberedAsNoneSeesWhatChangedSince) {
	struct Case {
		const char *name;
		const char *before; // run before the objects are made again
		const char *change; // then this, after probe's scale answered twice
		float scale; // probe's scale(2) then: 4 from the engine
	};
	for (Case c : {
				 Case{ "nothing changed", "", "", 4 },
				 Case{ "added to the class", "", "function Leaf:scale(v) return v * 100 end", 200 },
				 Case{ "added to BaseClass", "", "function class.BaseClass:scale(v) return v * 100 end", 200 },
				 Case{ "given on the object", "", "probe.scale = function(self, v) return -v end", -2 },
				 Case{ "rawset on the object's peer", "", "rawset(tolua.getpeer(probe), 'scale', function(self, v) return -v end)", -2 },
				 Case{ "the object given another peer", "",
						 "tolua.setpeer(probe, setmetatable({ scale = function(self, v) return -v end }, Leaf))", -2 },
				 Case{ "the parent class re-parented", "function Other:scale(v) return v * 7 end", "setmetatable(Mid, Other)", 14 },
				 Case{ "a native function on the class replaced in place", "Mid.scale = math.abs",
						 "Mid.scale = function(self, v) return v * 100 end", 200 },
		 }) {
		SCOPED_TRACE(c.name);
		reopen();
		ASSERT_EQ(run("function Mid:count(v) return v * 10 end"), "");
		EXPECT_EQ(other->count(3), 30); // the class memo, for the objects made next
		ASSERT_EQ(run(std::string(c.before) + " probe:delete() probe = Leaf:new()"), "");
		probe = object("probe");
		for (int call = 0; call < 2; call++) {
			EXPECT_EQ(probe->scale(2), 4);
			EXPECT_EQ(probe->count(3), 30);
		}
		ASSERT_EQ(run(c.change), "");
		for (int call = 0; call < 2; call++) { // as found, then as remembered
			EXPECT_EQ(probe->scale(2), c.scale);
			EXPECT_EQ(probe->count(3), 30);
		}
		EXPECT_EQ(lua_gettop(L), 0);
	}
}

// An object answering from its class memo takes answers of its own one
// method at a time: first from a class table written in place since the
// memo read it (each method read there again as it is asked, the rest
// still from the memo), then from its own peer. Every method answers what
// the script says now, and another object of the class is untouched by the
// first object's own methods.
TEST_F(LuaOverrideCacheTest, AnObjectMixesItsOwnAnswersWithItsClassMemos) {
	ASSERT_EQ(run("function Mid:count(v) return v * 10 end "
				  "function Mid:scale(v) return v * 10 end "
				  "function Mid:mask(v) return v + 100 end"),
			"");
	EXPECT_EQ(probe->count(3), 30);
	EXPECT_EQ(other->count(3), 30);
	ASSERT_EQ(run("Mid.scale = function(self, v) return v * 100 end"), "");
	for (int call = 0; call < 2; call++) { // as found, then as remembered
		SCOPED_TRACE(call);
		EXPECT_EQ(probe->scale(2), 200);
		EXPECT_EQ(probe->mask(1), 101u);
		EXPECT_FALSE(probe->check(true));
		EXPECT_EQ(probe->count(3), 30);
		EXPECT_EQ(other->mask(1), 101u);
		EXPECT_EQ(lua_gettop(L), 0);
	}
	ASSERT_EQ(run("Mid.mask = function(self, v) return v + 300 end "
				  "probe.check = function(self, f) return f end "
				  "probe.count = function(self, v) return -v end"),
			"");
	for (int call = 0; call < 2; call++) {
		SCOPED_TRACE(call);
		EXPECT_TRUE(probe->check(true));
		EXPECT_EQ(probe->count(3), -3);
		EXPECT_EQ(probe->mask(1), 301u);
		EXPECT_EQ(probe->scale(2), 200);
		EXPECT_EQ(probe->describe("x"), String("engine x"));
		EXPECT_FALSE(other->check(true));
		EXPECT_EQ(other->count(3), 30);
		EXPECT_EQ(other->mask(1), 301u);
		EXPECT_EQ(other->scale(2), 200);
		EXPECT_EQ(lua_gettop(L), 0);
	}
}

// Only a key some remembered answer was looked up by moves the watch: the
// fields a script stores on its objects and classes leave every answer as
// it is. A name no answer was remembered for yet is found by the first
// object that asks it, whatever was stored under it before, and moves the
// watch from then on.
TEST_F(LuaOverrideCacheTest, ANameNoCacheReadIsFoundOnceAsked) {
	// Made in a coroutine, kid takes no answers as it is made: its class's
	// names are read only once it is asked.
	ASSERT_EQ(run("class('Kid', Lua__LuaTestProbeChild) coroutine.wrap(function() kid = Kid:new() end)()"), "");
	lua_getglobal(L, "kid");
	LuaTestProbeChild *kid = (LuaTestProbeChild *)tolua_tousertype(L, -1, nullptr);
	lua_pop(L, 1);
	ASSERT_NE(kid, nullptr);
	EXPECT_EQ(probe->count(3), 4); // probe's class's names are read from now on
	struct Case {
		const char *store;
		bool moves;
	};
	for (Case c : {
				 Case{ "probe.tally = 1", false },
				 Case{ "Mid.total = 1", false },
				 Case{ "rawset(Leaf, 'sum', 1)", false },
				 Case{ "class.BaseClass.sides = function(self) return 40 end", false }, // only kid's class has it
				 Case{ "probe[1] = true", true },
				 Case{ "probe.__call = 1", true },
				 Case{ "rawset(Mid, 'scale', function(self, v) return v * 3 end)", true },
				 Case{ "Leaf.mask = function(self, v) return v + 100 end", true },
		 }) {
		SCOPED_TRACE(c.store);
		uint64_t before = LuaOverrideWatch::current();
		ASSERT_EQ(run(c.store), "");
		EXPECT_EQ(LuaOverrideWatch::current() != before, c.moves);
	}
	for (int call = 0; call < 2; call++) { // as found, then as remembered
		EXPECT_EQ(probe->scale(2), 6);
		EXPECT_EQ(probe->mask(1), 101u);
		EXPECT_EQ(kid->sides(), 40);
		EXPECT_EQ(kid->count(3), 4);
	}
	ASSERT_EQ(run("kid.sides = function(self) return 50 end function class.BaseClass:count(v) return v * 10 end"), "");
	EXPECT_EQ(kid->sides(), 50);
	EXPECT_EQ(kid->count(3), 30);
	EXPECT_EQ(probe->count(3), 30);
	EXPECT_EQ(lua_gettop(L), 0);
	EXPECT_EQ(run("kid:delete()"), "");
}

// An object whose class chain is too deep for a class memo remembers each
// answer by itself, and a method its deepest base gets after that answer
// shows on the next call, before any memo named the method.
TEST_F(LuaOverrideCacheTest, AnObjectBeyondTheClassMemosSeesAMethodAddedLater) {
	ASSERT_EQ(run("class('D1', Lua__LuaTestProbe) for i = 2, 20 do class('D' .. i, 'D' .. (i - 1)) end deep = D20:new()"), "");
	LuaTestProbe *deep = object("deep");
	ASSERT_NE(deep, nullptr);
	EXPECT_EQ(deep->count(3), 4);
	ASSERT_EQ(run("function D1:count(v) return v * 10 end"), "");
	for (int call = 0; call < 2; call++) // as found, then as remembered
		EXPECT_EQ(deep->count(3), 30);
	EXPECT_EQ(run("deep:delete()"), "");
}

// Objects of one class answer from one memo of it, which holds the tables
// their methods were found in. An object whose method is gone from there
// looks again and answers from a new memo; another object still answering
// from the old one keeps that memo, and the table it reads, through
// collections until it too finds the method gone.
TEST_F(LuaOverrideCacheTest, AnObjectKeepsTheClassTablesItAnswersFrom) {
	ASSERT_EQ(run("methods = setmetatable({ count = function(self, v) return v * 10 end }, { __newindex = class.watched_newindex }) "
				  "Mid.__index = methods"),
			"");
	EXPECT_EQ(probe->count(3), 30);
	EXPECT_EQ(other->count(3), 30);
	ASSERT_EQ(run("old_methods = setmetatable({ methods }, { __mode = 'v' }) "
				  "methods.count = nil "
				  "Mid.__index = setmetatable({ count = function(self, v) return v * 1000 end }, getmetatable(methods)) "
				  "methods = nil"),
			"");
	EXPECT_EQ(probe->count(3), 3000);
	collect();
	EXPECT_EQ(eval("old_methods[1] ~= nil"), "true") << "the old memo, held for other, keeps the table";
	EXPECT_EQ(other->count(3), 3000);
	EXPECT_EQ(probe->count(3), 3000);
	collect();
	EXPECT_EQ(eval("old_methods[1] == nil"), "true") << "no object answers from the old memo: nothing holds it";
}

// The remembered path must be the one taken: a Lua that no longer lets
// tables be marked would read every method again on every call.
TEST_F(LuaOverrideCacheTest, TheLinkedLuaLetsTablesBeMarked) {
	EXPECT_TRUE(LuaOverrideWatch::marks_in_use());
}

// An override may delete its own object: the call returns its answer and
// the engine touches the object no more, whether the method was just found
// or remembered from earlier calls.
TEST_F(LuaOverrideCacheTest, AnObjectDeletedDuringItsOwnOverrideAnswers) {
	struct Case {
		const char *name;
		int warm_calls; // count(3) calls before the override deletes
	};
	for (Case c : { Case{ "on its first call", 0 }, Case{ "on a remembered call", 2 } }) {
		SCOPED_TRACE(c.name);
		reopen();
		ASSERT_EQ(run("function Leaf:count(v) if doomed then doomed = false self:delete() end return v * 10 end"), "");
		for (int i = 0; i < c.warm_calls; i++)
			EXPECT_EQ(probe->count(3), 30);
		int alive = LuaTestProbe::alive;
		ASSERT_EQ(run("doomed = true"), "");
		EXPECT_EQ(probe->count(3), 30);
		EXPECT_EQ(LuaTestProbe::alive, alive - 1);
		EXPECT_EQ(other->count(3), 30);
		EXPECT_EQ(lua_gettop(L), 0);
		ASSERT_EQ(run("probe = Leaf:new()"), "");
		probe = object("probe");
	}
}

// Every state has its own classes and objects: a change in one leaves the
// other's answers as they were, and each sees its own changes.
TEST_F(LuaOverrideCacheTest, TwoStatesKeepTheirOwnMethods) {
	lua_State *second = open_test_lua_state();
	ASSERT_EQ(lua_test_run(second, SCRIPT_CLASSES), "");
	lua_getglobal(second, "probe");
	LuaTestProbe *second_probe = (LuaTestProbe *)tolua_tousertype(second, -1, nullptr);
	lua_pop(second, 1);
	ASSERT_NE(second_probe, nullptr);

	EXPECT_EQ(probe->count(3), 4);
	EXPECT_EQ(second_probe->count(3), 4);
	ASSERT_EQ(run("function Leaf:count(v) return v * 10 end"), "");
	EXPECT_EQ(probe->count(3), 30);
	EXPECT_EQ(second_probe->count(3), 4);
	ASSERT_EQ(lua_test_run(second, "function Mid:count(v) return v * 100 end"), "");
	EXPECT_EQ(probe->count(3), 30);
	EXPECT_EQ(second_probe->count(3), 300);
	ASSERT_EQ(lua_test_run(second, "Mid.count = nil"), "");
	EXPECT_EQ(second_probe->count(3), 4);
	EXPECT_EQ(probe->count(3), 30);

	ASSERT_EQ(lua_test_run(second, "probe:delete() other:delete()"), "");
	lua_close(second);
}

// Whether a stored key moves the watch is remembered per key string between
// stores; each answer is still the one the state's read names give now:
// after a name is read, in the state it was read in only, and for new
// strings taking the addresses of collected keys.
TEST_F(LuaOverrideCacheTest, AKeyIsReadAsTheStateReadsItNow) {
	auto is_read = [](lua_State *p_state, const std::string &p_key) {
		lua_pushlstring(p_state, p_key.data(), p_key.size());
		bool read = LuaOverrideWatch::is_read_key(p_state, -1);
		lua_pop(p_state, 1);
		return read;
	};
	auto read_name = [](lua_State *p_state, const char *p_name) {
		lua_pushstring(p_state, p_name);
		LuaOverrideWatch::reads_name(p_state, -1);
		lua_pop(p_state, 1);
	};
	lua_State *second = open_test_lua_state();
	for (const std::string &key : { std::string("tally"), std::string("tall"), std::string("t\0lly", 5) }) {
		SCOPED_TRACE(key);
		for (int ask = 0; ask < 2; ask++) // as looked up, then as remembered
			EXPECT_FALSE(is_read(L, key));
		read_name(L, key.c_str());
		EXPECT_EQ(is_read(L, key), key.find('\0') == std::string::npos); // the name read stops at the zero byte
		EXPECT_FALSE(is_read(second, key));
		EXPECT_EQ(is_read(L, key), key.find('\0') == std::string::npos);
	}
	EXPECT_TRUE(is_read(L, "__index"));
	lua_pushnumber(L, 1);
	EXPECT_TRUE(LuaOverrideWatch::is_read_key(L, -1));
	lua_pop(L, 1);
	lua_close(second);

	for (int i = 0; i < 100; i += 2)
		read_name(L, ("field" + std::to_string(i)).c_str());
	for (int i = 0; i < 200; i++) {
		std::string key = "field" + std::to_string(i % 100);
		ASSERT_EQ(is_read(L, key), i % 2 == 0) << key;
		lua_gc(L, LUA_GCCOLLECT, 0); // the next key likely takes this one's address
	}
}

// The watched rawset and setmetatable answer and fail as the base library's.
TEST_F(LuaOverrideCacheTest, TheWatchedLibraryFunctionsKeepTheirResultsAndTexts) {
	expect_cases({
			{ "rawset({}, 'k', 1).k", "1" },
			{ "getmetatable(setmetatable({}, Other)) == Other", "true" },
			{ "setmetatable({}, nil) ~= nil", "true" },
			{ "rawset(1, 'k', 1)", "error: test:1: bad argument #1 to 'rawset' (table expected, got number)" },
			{ "rawset({}, 'k')", "error: test:1: bad argument #3 to 'rawset' (value expected)" },
			{ "rawset({}, nil, 1)", "error: table index is nil" },
			{ "setmetatable({}, 1)", "error: test:1: bad argument #2 to 'setmetatable' (nil or table expected)" },
			{ "setmetatable(setmetatable({}, { __metatable = 0 }), {})", "error: test:1: cannot change a protected metatable" },
			{ "tolua.setpeer(1, {})", "error: Invalid argument #1 to setpeer: userdata expected." },
	});
}

// Each case starts from a fresh state holding a script class Kid over the
// probe child and one instance of it, `kid`.
class LuaPlainAnswerTest : public LuaTest {
protected:
	// The engine object of `kid`, or null when it could not be made.
	LuaTestProbeChild *fresh_kid() {
		lua_close(L);
		L = open_test_lua_state();
		EXPECT_EQ(run("class('Kid', Lua__LuaTestProbeChild) kid = Kid:new()"), "");
		lua_getglobal(L, "kid");
		LuaTestProbeChild *kid = (LuaTestProbeChild *)tolua_tousertype(L, -1, nullptr);
		lua_pop(L, 1);
		return kid;
	}
};

// A wrapper whose instance overrides nothing answers as its engine class
// itself (tolua_plain_answer): the fast path the physics solver takes for
// plain bodies. Any Lua method of any wrapped method, however it arrives
// and whenever, takes that answer back on the next question.
TEST_F(LuaPlainAnswerTest, APlainAnswerHoldsOnlyWhileNothingIsOverridden) {
	struct Case {
		const char *name;
		const char *before; // run before the first question
		bool plain_first;
		const char *change;
		bool plain_after;
		int count_after; // count(3) then: 4 from the engine
	};
	for (Case c : {
				 Case{ "an override added to the class", "", true, "function Kid:count(v) return 0 end", false, 0 },
				 Case{ "the override removed", "function Kid:count(v) return 0 end", false, "Kid.count = nil", true, 4 },
				 Case{ "the override replaced", "function Kid:count(v) return 0 end", false, "Kid.count = function(self, v) return 1 end", false, 1 },
				 Case{ "a pure method given on the object", "", true, "kid.area = function() return 1 end", false, 4 },
				 Case{ "added to BaseClass", "", true, "function class.BaseClass:count() return 3 end", false, 3 },
				 Case{ "subclassed after creation", "", true,
						 "class('Sub', 'Kid') function Sub:count(v) return v end setmetatable(tolua.getpeer(kid), Sub)", false, 3 },
				 Case{ "a native function is no override", "", true, "Kid.count = math.abs", true, 4 },
				 Case{ "a native function replaced in place", "Kid.count = math.abs", true, "Kid.count = function(self, v) return 2 end", false, 2 },
				 Case{ "the instance let go", "function Kid:count(v) return 0 end", false, "kid:tolua__set_instance(nil)", true, 4 },
		 }) {
		SCOPED_TRACE(c.name);
		LuaTestProbeChild *kid = fresh_kid();
		ASSERT_NE(kid, nullptr);
		ASSERT_EQ(run(c.before), "");
		EXPECT_EQ(kid->keeps_own_methods(), c.plain_first);
		ASSERT_EQ(run(c.change), "");
		for (int question = 0; question < 2; question++) { // as found, then as remembered
			EXPECT_EQ(kid->keeps_own_methods(), c.plain_after);
			EXPECT_EQ(kid->count(3), c.count_after);
		}
		EXPECT_EQ(lua_gettop(L), 0);
		EXPECT_EQ(run("kid:delete()"), "");
	}
}

// Once a wrapper has answered that it overrides nothing, each of its
// wrapped calls tests one field and runs the engine's method. A change
// that gives it a Lua method is seen by the very next wrapped call from
// engine code, before anything asks the object whether it overrides.
TEST_F(LuaPlainAnswerTest, AWrappedCallAfterAPlainAnswerSeesTheNextChange) {
	struct Case {
		const char *name;
		const char *change;
		int count; // count(3): 4 from the engine
		int area; // 12 from the engine
	};
	for (Case c : {
				 Case{ "defined on the class", "function Kid:count(v) return v * 10 end", 30, 12 },
				 Case{ "defined on BaseClass", "function class.BaseClass:count(v) return v * 10 end", 30, 12 },
				 Case{ "defined on the object", "kid.count = function(self, v) return -v end", -3, 12 },
				 Case{ "another method defined on the object", "kid.area = function() return 1 end", 4, 1 },
				 Case{ "rawset on the class", "rawset(Kid, 'count', function(self, v) return v * 10 end)", 30, 12 },
				 Case{ "rawset on the object's peer", "rawset(tolua.getpeer(kid), 'area', function() return 2 end)", 4, 2 },
				 Case{ "the object's class changed", "class('Sub', 'Kid') function Sub:count(v) return v end setmetatable(tolua.getpeer(kid), Sub)", 3, 12 },
				 Case{ "the object given another peer", "tolua.setpeer(kid, { count = function(self, v) return v * 5 end })", 15, 12 },
				 Case{ "a native function is no override", "Kid.count = math.abs", 4, 12 },
		 }) {
		SCOPED_TRACE(c.name);
		LuaTestProbeChild *kid = fresh_kid();
		ASSERT_NE(kid, nullptr);
		ASSERT_TRUE(kid->keeps_own_methods());
		EXPECT_EQ(kid->count(3), 4);
		EXPECT_EQ(kid->area(), 12);
		ASSERT_EQ(run(c.change), "");
		for (int call = 0; call < 2; call++) { // as found, then as remembered
			EXPECT_EQ(kid->count(3), c.count);
			EXPECT_EQ(kid->area(), c.area);
		}
		EXPECT_EQ(lua_gettop(L), 0);
		EXPECT_EQ(run("kid:delete()"), "");
	}
}

// The same through a world: bodies of script classes that override nothing
// are solved as plain bodies, and an impulse override a script gives a
// resting ball or its floor afterwards is called from the next step on, and
// no longer once removed.
class WrappedBodyTest : public LuaTest {
	StillClock clock; // the step times its phases

protected:
	void SetUp() override {
		LuaTest::SetUp();
		BroadPhaseBasic::make_default();
	}
};

TEST_F(WrappedBodyTest, AnImpulseOverrideAddedToARestingBodyIsCalled) {
	const char *const WORLD = R"(
hits = 0
class("Ball", Lua__RigidBody)
class("Floor", Lua__StaticBody)
world = Physics:new()
floor = Floor:new(PlaneVolume:new())
world:register_body(floor)
ball = Ball:new(SphereVolume:new(0.5), 1)
ball:set_transform(Matrix4():load_translate(0, 0.45, 0))
world:register_body(ball)
function steps(n) for i = 1, n do world:process(1 / 60) end end
)";
	struct Case {
		const char *name;
		const char *override_code;
		const char *removal;
	};
	for (Case c : {
				 Case{ "on the ball's class", "function Ball:apply_impulse(p, i) hits = hits + 1 self:RigidBody__apply_impulse(p, i) end",
						 "Ball.apply_impulse = nil" },
				 Case{ "on the ball itself", "ball.apply_impulse = function(self, p, i) hits = hits + 1 self:RigidBody__apply_impulse(p, i) end",
						 "ball.apply_impulse = nil" },
				 Case{ "on the floor's class", "function Floor:apply_impulse(p, i) hits = hits + 1 end", "Floor.apply_impulse = nil" },
		 }) {
		SCOPED_TRACE(c.name);
		lua_close(L);
		L = open_test_lua_state();
		ASSERT_EQ(run(WORLD), "");
		ASSERT_EQ(run("steps(10)"), "");
		EXPECT_EQ(eval("hits"), "0");
		ASSERT_EQ(run(c.override_code), "");
		ASSERT_EQ(run("steps(10)"), "");
		EXPECT_NE(eval("hits"), "0");
		ASSERT_EQ(run(c.removal), "");
		ASSERT_EQ(run("counted = hits steps(10)"), "");
		EXPECT_EQ(eval("hits == counted"), "true");
		EXPECT_EQ(eval("math.abs(ball:get_transform():get_translation().y - 0.5) < 0.02"), "true");
		EXPECT_EQ(run("world:delete() ball:delete() floor:delete()"), "");
	}
}

} // namespace
