#include <gtest/gtest.h>

#include "lua/lua_test_classes.h"
#include "lua/lua_test_support.h"

namespace {

// Describes what a construction gave: the result (its type, and for an
// instance whether its class is the one asked for and how its handler
// stands), then each __init__ call in order, with the instance's type, the
// argument count and the arguments, and whether class.lua's construction
// reached it ("lua") or the engine's one-call construction ("native"). An error gives its
// message instead of the result, the library named without its line.
const char *const OUTCOME = R"(
function describe(value)
	if type(value) == "userdata" then return tolua.type(value) end
	if type(value) == "table" then return "table" end
	return tostring(value)
end

function init_recorder(name)
	return function(self, ...)
		-- The library's run_init calls every __init__: its caller tells.
		local caller = debug.getinfo(3, "S").what == "C" and "native" or "lua"
		local parts = { name, describe(self), "n=" .. select("#", ...) }
		for i = 1, select("#", ...) do
			parts[#parts + 1] = describe((select(i, ...)))
		end
		parts[#parts + 1] = caller
		trace[#trace + 1] = table.concat(parts, " ")
	end
end

function instance_text(value, cls)
	local peer = type(value) == "userdata" and tolua.getpeer(value) or value
	if type(peer) ~= "table" then return describe(value) end
	local handler = rawget(peer, "_signal_handler") ~= nil and "handler" or "no handler"
	return describe(value) .. " of " .. tostring(getmetatable(peer) == cls) .. ", " .. handler
end

function outcome(cls, make)
	trace = {}
	local ok, result = pcall(make)
	-- Lines of the library move as it is edited: its name is what counts.
	local head = ok and instance_text(result, cls) or "error: " .. string.gsub(tostring(result), '%[string "tolua embedded: lua/class.lua"%]:%d+:', "class.lua:")
	if ok and type(result) == "userdata" then
		result:delete() -- a probe made by new is the script's to delete
	end
	return head .. " | " .. table.concat(trace, "; ")
end
)";

struct ConstructionCase {
	const char *name;
	const char *setup; // defines the class under test as the global K
	const char *arguments; // of K:new(...)
	const char *expected; // outcome's text, with "lua" for the caller of each __init__
	bool native; // whether Class:new takes the one-call path
};

class LuaClassConstructionTest : public LuaTest {
protected:
	void SetUp() override {
		LuaTest::SetUp();
		ASSERT_EQ(run(OUTCOME), "");
	}

	std::string outcome_of(const std::string &p_make) {
		return eval("outcome(K, function() return " + p_make + " end)");
	}
};

// Every replaced text of the native caller with the library's.
std::string as_library_text(std::string p_text) {
	for (size_t at = p_text.find(" native"); at != std::string::npos; at = p_text.find(" native", at))
		p_text.replace(at, 7, " lua");
	return p_text;
}

// Class:new and the library's own construction (BaseClass.new_instance,
// which the library's new calls) give the same outcome in every case, and
// the one-call path serves exactly the classes it is meant for.
TEST_F(LuaClassConstructionTest, NewGivesWhatTheLibraryGives) {
	const ConstructionCase cases[] = {
		{ "a root script class keeps trailing nils", "class('K') K.__init__ = init_recorder('K')", "1, nil, 'x', nil",
				"table of true, handler | K table n=4 1 nil x nil lua", true },
		{ "a chain runs each level's own __init__ from the root down",
				"class('K1') K1.__init__ = init_recorder('K1') class('K2', K1) class('K', K2) K.__init__ = init_recorder('K')", "2",
				"table of true, handler | K1 table n=1 2 lua; K table n=1 2 lua", true },
		{ "an engine class makes the object with the table as its peer",
				"class('K', Lua__LuaTestProbe) K.__init__ = init_recorder('K')", "",
				"Lua__LuaTestProbe of true, no handler | K Lua__LuaTestProbe n=0 lua", true },
		{ "an engine class below a script class", "class('K1', Lua__LuaTestShape) K1.__init__ = init_recorder('K1') class('K', K1)", "",
				"Lua__LuaTestShape of true, no handler | K1 Lua__LuaTestShape n=0 lua", true },
		{ "the engine's argument error", "class('K', Lua__LuaTestProbe) K.__init__ = init_recorder('K')", "1",
				"error: class.lua: error in function 'new'.\n     argument #2 is 'number'; '[no object]' expected.\n | ", true },
		{ "an error in __init__", "class('K') function K:__init__() error('refused') end", "",
				"error: test:1: refused | ", true },
		{ "an error __init__ raises at its caller's level", "class('K') function K:__init__() error('refused', 2) end", "",
				"error: class.lua: refused | ", true },
		{ "__init__ false is skipped", "class('K1') K1.__init__ = init_recorder('K1') class('K', K1) K.__init__ = false", "3",
				"table of true, handler | K1 table n=1 3 lua", true },
		{ "__parent_args__ is the library's", "class('K1') K1.__init__ = init_recorder('K1') class('K', K1) function K:__parent_args__(v) return v + 1 end", "1",
				"table of true, handler | K1 table n=1 2 lua", false },
		{ "__init_parent__ is the library's", "class('K') function K.__init_parent__() trace[#trace + 1] = 'parent step' end K.__init__ = init_recorder('K')", "",
				"table of true, handler | parent step; K table n=0 lua", false },
		{ "an own __alloc__ is the library's", "class('K') function K.__alloc__(obj) return {} end", "",
				"table of false, no handler | ", false },
		{ "an __index function is the library's", "class('K') K.__init__ = init_recorder('K') K.__index = function(t, k) return K[k] end", "",
				"table of true, handler | K table n=0 lua", false },
		{ "a replaced step is the library's", "class('K') function K.__construct_instance(cls, obj) trace[#trace + 1] = 'own step' return obj end", "",
				"table of true, handler | own step", false },
		{ "a class whose metatable hides itself", "class('K1') class('K', K1) K1.__metatable = 'hidden'", "",
				"error: class.lua: bad argument #1 to 'rawget' (table expected, got string) | ", false },
	};
	for (const ConstructionCase &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_EQ(run(c.setup), "");
		std::string through_new = outcome_of(std::string("K:new(") + c.arguments + ")");
		std::string through_library = outcome_of(std::string("class.BaseClass.new_instance(K, nil") + (*c.arguments ? ", " : "") + c.arguments + ")");
		EXPECT_EQ(through_library, c.expected);
		EXPECT_EQ(as_library_text(through_new), c.expected);
		bool took_native = through_new.find(" native") != std::string::npos;
		if (through_new.find(" lua") != std::string::npos || took_native) {
			EXPECT_EQ(took_native, c.native);
		}
		run("K = nil K1 = nil K2 = nil");
		collect();
	}
}

// A class whose construction changes after instances exist gets the path
// its classes now call for.
TEST_F(LuaClassConstructionTest, ALaterHookIsHonoured) {
	ASSERT_EQ(run("class('K') K.__init__ = init_recorder('K')"), "");
	EXPECT_EQ(outcome_of("K:new(1)"), "table of true, handler | K table n=1 1 native");
	ASSERT_EQ(run("function K:__parent_args__() return 5 end"), "");
	EXPECT_EQ(outcome_of("K:new(1)"), "table of true, handler | K table n=1 1 lua");
	ASSERT_EQ(run("K.__parent_args__ = nil class.BaseClass.new_instance = function(cls) trace[1] = 'replaced' return 0 end"), "");
	EXPECT_EQ(outcome_of("K:new(1)"), "0 | replaced");
}

// A construction remembers what it read of a class; every later change of
// what it read, however made, is honoured by the next one. Each case builds
// K, constructs one (remembered), changes something, and compares the next
// construction with the library's.
TEST_F(LuaClassConstructionTest, AChangeAfterAConstructionIsHonoured) {
	struct ChangeCase {
		const char *name;
		const char *setup; // defines K
		const char *change;
		const char *expected; // outcome after the change
		bool native; // whether the construction after the change is the one-call one
	};
	const ChangeCase cases[] = {
		{ "a level's metatable replaced without a write",
				"class('K1') K1.__init__ = init_recorder('K1') class('K2') function K2:__parent_args__(v) return 7 end "
				"K2.__init__ = init_recorder('K2') class('K', K1)",
				"debug.setmetatable(K, K2)", "table of true, handler | K2 table n=0 lua", false },
		{ "a level's metatable replaced by another plain class",
				"class('K1') K1.__init__ = init_recorder('K1') class('K2') K2.__init__ = init_recorder('K2') class('K', K1)",
				"debug.setmetatable(K, K2)", "table of true, handler | K2 table n=0 native", true },
		{ "a hook given to a base level", "class('K1') class('K', K1) K.__init__ = init_recorder('K')",
				"function K1:__parent_args__() return 3 end", "table of true, handler | K table n=0 lua", false },
		{ "the global setmetatable replaced", "class('K') K.__init__ = init_recorder('K')",
				"local stock = setmetatable setmetatable = function(t, m) trace[#trace + 1] = 'own setmetatable' return stock(t, m) end",
				"table of true, handler | own setmetatable; K table n=0 lua", false },
		{ "tolua.setpeer replaced", "class('K', Lua__LuaTestProbe) K.__init__ = init_recorder('K')",
				"local stock = tolua.setpeer tolua.setpeer = function(o, p) trace[#trace + 1] = 'own setpeer' return stock(o, p) end",
				"Lua__LuaTestProbe of true, no handler | own setpeer; K Lua__LuaTestProbe n=0 lua", false },
		{ "the handler class replaced", "class('K') K.__init__ = init_recorder('K')",
				"local stock = LuaSignalHandler LuaSignalHandler = { create = function() trace[#trace + 1] = 'own handler' return stock:create() end }",
				"table of true, handler | own handler; K table n=0 native", true },
		{ "a global written again as it was", "class('K') K.__init__ = init_recorder('K')", "setmetatable = setmetatable",
				"table of true, handler | K table n=0 native", true },
		{ "BaseClass given a new metatable", "class('K') K.__init__ = init_recorder('K')",
				"debug.setmetatable(class.BaseClass, { __index = { __parent_args__ = function() return 9 end } })",
				"table of true, handler | K table n=0 lua", false },
		{ "the engine class's new replaced", "class('K', Lua__LuaTestProbe) K.__init__ = init_recorder('K')",
				"rawset(Lua__LuaTestProbe, 'new', function(cls) trace[#trace + 1] = 'own new' return saved.probe_new(cls) end)",
				"Lua__LuaTestProbe of true, no handler | own new; K Lua__LuaTestProbe n=0 native", true },
		{ "the engine class's new replaced while an instance is made",
				"class('K', LuaTestValue) K.__init__ = init_recorder('K') rawset(LuaSignalHandler, 'create', function(h) "
				"if swap then rawset(LuaTestValue, 'new', function(cls) trace[#trace + 1] = 'own new' return saved.value_new(cls) end) end "
				"return saved.handler_create(h) end)",
				"swap = true", "LuaTestValue of true, handler | own new; K LuaTestValue n=0 native", true },
		{ "the engine class's tolua__set_instance replaced", "class('K', Lua__LuaTestProbe) K.__init__ = init_recorder('K')",
				"rawset(Lua__LuaTestProbe, 'tolua__set_instance', function(o, i) trace[#trace + 1] = 'own set_instance' "
				"return saved.probe_set_instance(o, i) end)",
				"Lua__LuaTestProbe of true, no handler | own set_instance; K Lua__LuaTestProbe n=0 native", true },
		{ "a new step in BaseClass", "class('K') K.__init__ = init_recorder('K')",
				"local stock = class.BaseClass.__construct_instance "
				"function class.BaseClass.__construct_instance(...) trace[#trace + 1] = 'own step' return stock(...) end",
				"table of true, handler | own step; K table n=0 lua", false },
	};
	for (const ChangeCase &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_EQ(run("saved = { setmetatable = setmetatable, setpeer = tolua.setpeer, handler = LuaSignalHandler, "
					  "construct = class.BaseClass.__construct_instance, base_metatable = getmetatable(class.BaseClass), "
					  "probe_new = rawget(Lua__LuaTestProbe, 'new'), probe_set_instance = rawget(Lua__LuaTestProbe, 'tolua__set_instance'), "
					  "value_new = rawget(LuaTestValue, 'new'), handler_create = rawget(LuaSignalHandler, 'create') }"),
				"");
		ASSERT_EQ(run(c.setup), "");
		ASSERT_NE(outcome_of("K:new()").find(" native"), std::string::npos);
		ASSERT_EQ(run(c.change), "");
		std::string through_new = outcome_of("K:new()");
		EXPECT_EQ(outcome_of("class.BaseClass.new_instance(K, nil)"), as_library_text(c.expected));
		EXPECT_EQ(through_new, c.expected);
		EXPECT_EQ(through_new.find(" native") != std::string::npos, c.native);
		ASSERT_EQ(run("setmetatable = saved.setmetatable tolua.setpeer = saved.setpeer LuaSignalHandler = saved.handler "
					  "class.BaseClass.__construct_instance = saved.construct debug.setmetatable(class.BaseClass, saved.base_metatable) "
					  "rawset(Lua__LuaTestProbe, 'new', saved.probe_new) rawset(Lua__LuaTestProbe, 'tolua__set_instance', saved.probe_set_instance) "
					  "rawset(LuaTestValue, 'new', saved.value_new) rawset(LuaSignalHandler, 'create', saved.handler_create) swap = nil "
					  "K = nil K1 = nil K2 = nil"),
				"");
		collect();
	}
}

// A construction attaches a new wrapper object to its userdata itself where
// the class's own generated tolua__set_instance would: the object's engine
// methods then reach its script, for wrapper classes of different layouts
// made in turn. Any other tolua__set_instance, even another class's
// generated one, or that of an object of another class than the engine
// class, is called as the library calls it.
TEST_F(LuaClassConstructionTest, ANewWrapperObjectAnswersFromItsScript) {
	struct AttachCase {
		const char *name;
		const char *setup;
		const char *result; // evaluated after the setup
		const char *expected;
	};
	const AttachCase cases[] = {
		{ "objects of two wrapper classes made in turn",
				"class('K', Lua__IAPI) function K:get_type() return 'shape' end "
				"class('K2', Lua__GlobalVars) function K2:get_type() return 'settings' end",
				"(function() local names = {} for i = 1, 2 do for _, cls in ipairs({ K, K2, K }) do local o = cls:new() "
				"names[#names + 1] = o:persist_as() o:delete() end end return table.concat(names, ' ') end)()",
				"shape settings shape shape settings shape" },
		{ "another wrapper class's generated tolua__set_instance",
				"class('K', Lua__IAPI) K:new():delete() "
				"rawset(Lua__IAPI, 'tolua__set_instance', rawget(Lua__GlobalVars, 'tolua__set_instance'))",
				"string.match(select(2, pcall(K.new, K)), 'argument.*')",
				"argument #1 is 'Lua__IAPI'; 'Lua__GlobalVars' expected.\n" },
		{ "an engine new that makes an object of another wrapper class",
				"class('K', Lua__IAPI) K:new():delete() rawset(Lua__IAPI, 'new', function() return Lua__GlobalVars:new() end) "
				"rawset(Lua__GlobalVars, 'tolua__set_instance', function(self, instance) attached = tolua.type(instance) end)",
				"(function() local o = K:new() local made = tolua.type(o) o:delete() return made .. ' attached as ' .. tostring(attached) end)()",
				"Lua__GlobalVars attached as Lua__GlobalVars" },
	};
	for (const AttachCase &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_EQ(run("saved = { rawget(Lua__IAPI, 'tolua__set_instance'), rawget(Lua__IAPI, 'new'), rawget(Lua__GlobalVars, 'tolua__set_instance') }"), "");
		ASSERT_EQ(run(c.setup), "");
		EXPECT_EQ(eval(c.result), c.expected);
		ASSERT_EQ(run("rawset(Lua__IAPI, 'tolua__set_instance', saved[1]) rawset(Lua__IAPI, 'new', saved[2]) "
					  "rawset(Lua__GlobalVars, 'tolua__set_instance', saved[3]) K = nil K2 = nil"),
				"");
		collect();
	}
}

TEST_F(LuaClassConstructionTest, ARefusedEngineObjectGivesNil) {
	ASSERT_EQ(run("class('K', Lua__LuaTestProbe) K.__init__ = init_recorder('K') "
				  "function Lua__LuaTestProbe.new() return nil end"),
			"");
	EXPECT_EQ(outcome_of("K:new()"), "nil | ");
	EXPECT_EQ(outcome_of("class.BaseClass.new_instance(K, nil)"), "nil | ");
}

// A non-class self raises the library's own message.
TEST_F(LuaClassConstructionTest, NewOfNoClassRaisesTheLibrarysError) {
	std::string through_new = eval("select(2, pcall(class.BaseClass.new, 5))");
	std::string through_library = eval("select(2, pcall(class.BaseClass.new_instance, 5, nil))");
	EXPECT_NE(through_new.find("attempt to index"), std::string::npos) << through_new;
	EXPECT_EQ(through_new, through_library);
}

} // namespace
