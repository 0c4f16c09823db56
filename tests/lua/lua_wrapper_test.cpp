#include <gtest/gtest.h>

#include <functional>

#include "lua/lua_test_classes.h"
#include "lua/lua_test_support.h"
#include "lua/lua_object_boxes.h"
#include "lua/tolua_base.h"

namespace {

// Script classes over the generated wrappers. Probe overrides every wrapped
// method of LuaTestProbe with a result the engine's implementation never
// gives, records what it received in `seen`, and also defines `hidden`,
// which the wrapper leaves to the engine.
const char *const SCRIPT_CLASSES = R"(
seen = {}
class("Probe", Lua__LuaTestProbe)
function Probe:check(flag) seen.check = flag return flag end
function Probe:count(v) return v * 10 end
function Probe:mask(bits) seen.mask = bits return bits end
function Probe:scale(v) return v + 0.25 end
function Probe:range(lo, hi) seen.lo, seen.hi = lo, hi return 100 end
function Probe:describe(text) return "lua " .. text end
function Probe:label(text) return tostring(text) end
function Probe:pick(object) seen.pick = tolua.type(object) return object end
function Probe:echo(value) return value end
function Probe:address(pointer) seen.address = type(pointer) return pointer end
function Probe:pair_pointer(pair) return pair end
function Probe:pair_reference(pair) seen.reference = tolua.type(pair) pair.first = 9 end
function Probe:pair_sum(pair) seen.sum = tolua.type(pair) return pair.first + 10 * pair.second end
function Probe:pair_copy(pair) pair.first = 5 return pair end
function Probe:area() return self.tag end
function Probe:hidden() return -1 end
function Probe:__init__() self.tag = 99 end

class("Plain", Lua__LuaTestProbeChild)

-- Returns `answer` from every method it overrides.
class("Answer", Lua__LuaTestProbe)
function Answer:check() return answer end
function Answer:count() return answer end
function Answer:describe() return answer end
function Answer:pick() return answer end
function Answer:pair_pointer() return answer end
function Answer:pair_copy() return answer end

-- A collected instance: made with new_local, attached as the class library
-- attaches the objects it makes with new.
function local_instance(cls)
	local obj = cls[".tolua_base"]:new_local()
	tolua.setpeer(obj, setmetatable({}, cls))
	obj:tolua__set_instance(obj)
	return obj
end

finalized = {}
class("Triangle", Lua__LuaTestShape)
function Triangle:__parent_args__() end
function Triangle:__init__(n) self.n = n end
function Triangle:corners() return self.n end
function Triangle:__finalize__() table.insert(finalized, self.n) end
)";

class LuaWrapperTest : public LuaTest {
protected:
	int probes_before = 0;

	void SetUp() override {
		LuaTest::SetUp();
		probes_before = LuaTestProbe::alive;
		ASSERT_EQ(run(SCRIPT_CLASSES), "");
	}

	void TearDown() override {
		run("obj = nil probe = nil shape = nil");
		collect();
		EXPECT_EQ(LuaTestProbe::alive, probes_before);
		EXPECT_EQ(LuaTestShape::alive, 0);
		LuaTest::TearDown();
	}

	// The engine object of a Lua expression's value.
	template <class T>
	T *object(const std::string &p_expression) {
		EXPECT_EQ(run("return " + p_expression), "");
		T *result = (T *)tolua_tousertype(L, -1, nullptr);
		lua_pop(L, 1);
		return result;
	}

	// Runs p_call as engine code inside a protected call: "" when it
	// returned, else the Lua error that left it.
	std::string protected_call(const std::function<void()> &p_call) {
		lua_pushcfunction(L, [](lua_State *L) -> int {
			(*(const std::function<void()> *)lua_touserdata(L, 1))();
			return 0;
		});
		lua_pushlightuserdata(L, (void *)&p_call);
		if (lua_pcall(L, 1, 0, 0) == 0)
			return "";
		std::string message = lua_tostring(L, -1);
		lua_pop(L, 1);
		return message;
	}
};

TEST_F(LuaWrapperTest, WithoutAnOverrideTheEngineMethodRuns) {
	struct Case {
		const char *name;
		const char *construct;
	};
	for (Case c : { Case{ "never attached", "Lua__LuaTestProbeChild:new_local()" },
				 Case{ "attached without overrides", "Plain:new()" } }) {
		SCOPED_TRACE(c.name);
		ASSERT_EQ(run(std::string("probe = ") + c.construct), "");
		LuaTestProbe *probe = object<LuaTestProbe>("probe");
		ASSERT_NE(probe, nullptr);
		EXPECT_EQ(probe->count(1), 2);
		EXPECT_FALSE(probe->check(true));
		EXPECT_EQ(probe->describe("x"), String("engine x"));
		EXPECT_EQ(probe->area(), 12);
		EXPECT_EQ(eval("probe:LuaTestProbeChild__area()"), "12");
		EXPECT_EQ(eval("probe:count(4)"), "5");
		ASSERT_EQ(run("probe:delete() probe = nil"), "");
	}
}

TEST_F(LuaWrapperTest, OverridesReceiveArgumentsAndReturnResults) {
	ASSERT_EQ(run("probe = Probe:new()"), "");
	LuaTestProbe *probe = object<LuaTestProbe>("probe");
	ASSERT_NE(probe, nullptr);

	EXPECT_TRUE(probe->check(true));
	EXPECT_EQ(probe->count(5), 50);
	EXPECT_EQ(probe->mask(0xFFFFFFFFu), 0xFFFFFFFFu);
	EXPECT_EQ(eval("seen.mask"), "4294967295");
	EXPECT_FLOAT_EQ(probe->scale(1.5f), 1.75f);
	float lo = 2, hi = 3;
	probe->range(lo, hi);
	EXPECT_EQ(lo, 2);
	EXPECT_EQ(hi, 3);
	EXPECT_EQ(eval("seen.lo .. ',' .. seen.hi"), "2,3");
	EXPECT_EQ(probe->describe(String::from_utf8("\xc3\xa9t\xc3\xa9")), String::from_utf8("lua \xc3\xa9t\xc3\xa9"));
	EXPECT_EQ(probe->label(nullptr), String("nil"));
	EXPECT_EQ(probe->label("a"), String("a"));

	IRef<LuaTestObject> kept = memnew(LuaTestObject);
	EXPECT_EQ(probe->pick(kept).get_shared(), kept.get_shared());
	EXPECT_EQ(eval("seen.pick"), "LuaTestObject");
	EXPECT_TRUE(probe->pick(IRef<LuaTestObject>()).is_null());

	EXPECT_EQ(probe->echo(Variant(String("v"))).get_string(), String("v"));
	EXPECT_EQ(probe->echo(Variant(3)).get_real(), 3.0);
	int marker = 0;
	EXPECT_EQ(probe->address(&marker), &marker);
	EXPECT_EQ(eval("seen.address"), "userdata");
	EXPECT_EQ(probe->address(nullptr), nullptr);

	LuaTestPair pair;
	pair.first = 1;
	pair.second = 2;
	EXPECT_EQ(probe->pair_pointer(&pair), &pair);
	probe->pair_reference(pair);
	EXPECT_EQ(pair.first, 9); // a reference names the caller's object
	EXPECT_EQ(eval("seen.reference"), "LuaTestPair");
	LuaTestPair other;
	other.first = 9;
	other.second = 2;
	EXPECT_EQ(probe->pair_sum(other), 29);
	EXPECT_EQ(eval("seen.sum"), "const LuaTestPair");
	LuaTestPair copy = probe->pair_copy(pair);
	EXPECT_EQ(copy.first, 5);
	EXPECT_EQ(pair.first, 9); // a by-value argument is a copy

	EXPECT_EQ(probe->area(), 99); // pure in the class, implemented in Lua
	EXPECT_EQ(probe->hidden(), 7); // not wrapped: Lua's hidden is never asked
	EXPECT_EQ(eval("probe:LuaTestProbe__count(5)"), "6");
	EXPECT_EQ(eval("probe:count(5)"), "50");
	kept = IRef<LuaTestObject>();
	ASSERT_EQ(run("probe:delete()"), "");
}

// An override finds its Lua method anew on every call: a method defined on
// the class after its objects exist, redefined, set on one object only or
// removed after the first call is followed from the next call on.
TEST_F(LuaWrapperTest, OverridesFollowTheScriptsLatestDefinition) {
	ASSERT_EQ(run("class('Late', Lua__LuaTestProbe) probe = Late:new() obj = Late:new()"), "");
	LuaTestProbe *probe = object<LuaTestProbe>("probe");
	LuaTestProbe *other = object<LuaTestProbe>("obj");
	ASSERT_NE(probe, nullptr);
	ASSERT_NE(other, nullptr);
	struct Step {
		const char *change;
		int probe_count;
		int other_count;
	};
	for (Step step : {
				 Step{ "", 4, 4 },
				 Step{ "function Late:count(v) return v * 10 end", 30, 30 },
				 Step{ "function Late:count(v) return v * 100 end", 300, 300 },
				 Step{ "probe.count = function(self, v) return -v end", -3, 300 },
				 Step{ "probe.count = nil", 300, 300 },
				 Step{ "Late.count = nil", 4, 4 },
		 }) {
		SCOPED_TRACE(step.change);
		ASSERT_EQ(run(step.change), "");
		EXPECT_EQ(probe->count(3), step.probe_count);
		EXPECT_EQ(other->count(3), step.other_count);
	}
	ASSERT_EQ(run("probe:delete() obj:delete()"), "");
}

TEST_F(LuaWrapperTest, ALuaTableCanBeTheInstance) {
	ASSERT_EQ(run("probe = Lua__LuaTestProbe:new_local() "
				  "adopter = { count = function(self, v) return self == adopter and -v end } "
				  "probe:tolua__set_instance(adopter)"),
			"");
	LuaTestProbe *probe = object<LuaTestProbe>("probe");
	EXPECT_EQ(probe->count(3), -3);
	EXPECT_EQ(probe->describe("t"), String("engine t"));
	// nil detaches again.
	ASSERT_EQ(run("probe:tolua__set_instance(nil) adopter = nil"), "");
	EXPECT_EQ(probe->count(3), 4);
}

// A text result read again is the script's text each time, also once it
// is read from the state's text cache, and a caller writing to its copy
// changes no later result.
TEST_F(LuaWrapperTest, ATextResultReadAgainIsTheScriptsText) {
	ASSERT_EQ(run("probe = Answer:new()"), "");
	LuaTestProbe *probe = object<LuaTestProbe>("probe");
	struct Case {
		const char *answer;
		String text;
	};
	for (const Case &c : { Case{ "'name'", String("name") }, Case{ "'a\\0b'", String("a") },
				 Case{ "'gr\\195\\188n'", String::from_utf8("gr\xc3\xbcn") }, Case{ "12", String("12") } }) {
		SCOPED_TRACE(c.answer);
		ASSERT_EQ(run(std::string("answer = ") + c.answer), "");
		for (int call = 0; call < 3; call++) { // kept once met twice, then answered from the cache
			String text = probe->describe("x");
			EXPECT_EQ(text, c.text);
			text[0] = '!';
		}
	}
	ASSERT_EQ(run("answer = nil probe:delete()"), "");
}

TEST_F(LuaWrapperTest, ResultsOfTheWrongTypeAreConverted) {
	ASSERT_EQ(run("probe = Answer:new() shape = Triangle:new(3)"), "");
	LuaTestProbe *probe = object<LuaTestProbe>("probe");
	struct Case {
		const char *answer;
		std::function<bool()> check;
	};
	LuaTestPair pair;
	pair.first = 4;
	const Case cases[] = {
		{ "nil", [&] { return probe->check(true) == false; } },
		{ "0", [&] { return probe->check(false) == true; } },
		{ "nil", [&] { return probe->describe("x") == String(); } },
		{ "5", [&] { return probe->describe("x") == String("5"); } },
		{ "{}", [&] { return probe->describe("x") == String(); } },
		{ "'12'", [&] { return probe->count(0) == 12; } },
		{ "-2.7", [&] { return probe->count(0) == -2; } },
		{ "{}", [&] { return probe->count(0) == 0; } },
		{ "nil", [&] { return probe->count(0) == 0; } },
		{ "nil", [&] { return probe->pick(memnew(LuaTestObject)).is_null(); } },
		{ "shape", [&] { return probe->pair_pointer(&pair) == nullptr; } },
		{ "7", [&] { return probe->pair_pointer(&pair) == nullptr; } },
		{ "nil", [&] { return probe->pair_copy(pair).first == 4; } }, // the class's own copy
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.answer);
		ASSERT_EQ(run(std::string("answer = ") + c.answer), "");
		EXPECT_TRUE(c.check());
	}
	// A pointer result of another type is the script's mistake: null, with
	// a report each.
	const std::string wrong_type = "Condition ' wrong_result_type ' failed. returned: nullptr";
	EXPECT_EQ(report_messages(), (std::vector<std::string>{ wrong_type, wrong_type }));
	take_reports();

	// A reference of another class: empty, with the cast's report.
	ASSERT_EQ(run("answer = shape"), "");
	EXPECT_TRUE(probe->pick(memnew(LuaTestObject)).is_null());
	expect_single_report("types/iapi/iref.h", "Invalid Type Assignment (safe cast failed)");
	ASSERT_EQ(run("answer = nil probe:delete()"), "");
}

// An object result, by value or by const reference, that the script gives
// as nil or as something of another class gets the class's own operation, or
// for a pure method a default value; never a reference to nothing. A
// reference result is the wrapper's copy, valid after Lua lets the script's
// value go.
TEST_F(LuaWrapperTest, ObjectResultsTheScriptDoesNotGiveComeFromTheClass) {
	ASSERT_EQ(run("class('Giver', Lua__LuaTestProbe) "
				  "function Giver:pair_copy() return answer end "
				  "function Giver:pair_held() return answer end "
				  "function Giver:pair_pure() return answer end "
				  "function made(first) local p = LuaTestPair() p.first = first return p end "
				  "probe = Giver:new() shape = Triangle:new(3)"),
			"");
	LuaTestProbe *probe = object<LuaTestProbe>("probe");
	ASSERT_NE(probe, nullptr);
	LuaTestPair pair;
	pair.first = 4;
	struct Case {
		const char *answer;
		int copy_first;
		int held_first;
		int pure_first;
		size_t reports;
	};
	const Case cases[] = {
		{ "nil", 4, 6, 0, 0 },
		{ "'text'", 4, 6, 0, 3 },
		{ "shape", 4, 6, 0, 3 },
		{ "{ first = 9 }", 4, 6, 0, 3 },
		{ "made(8)", 8, 8, 8, 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.answer);
		ASSERT_EQ(run(std::string("answer = ") + c.answer), "");
		EXPECT_EQ(probe->pair_copy(pair).first, c.copy_first);
		const LuaTestPair &held = probe->pair_held(6);
		const LuaTestPair &pure = probe->pair_pure();
		ASSERT_EQ(run("answer = nil"), "");
		collect();
		EXPECT_EQ(held.first, c.held_first);
		EXPECT_EQ(pure.first, c.pure_first);
		EXPECT_EQ(report_messages().size(), c.reports);
		take_reports();
	}
	ASSERT_EQ(run("probe:delete()"), "");
}

TEST_F(LuaWrapperTest, AMissingPureMethodRaisesItsError) {
	ASSERT_EQ(run("class('Bare', Lua__LuaTestProbe) probe = local_instance(Bare)"), "");
	LuaTestProbe *probe = object<LuaTestProbe>("probe");
	EXPECT_NE(protected_call([&] { probe->area(); }).find("pure-virtual method LuaTestProbe::area not implemented."),
			std::string::npos);
}

// A pure method of a wrapper with no Lua instance never ends the process:
// reached from a script it raises the method's Lua error (also for a class
// of another package); reached from engine code with no script running it
// reports and answers the zero value.
TEST_F(LuaWrapperTest, ADetachedPureCallRaisesFromLuaAndAnswersZeroFromCpp) {
	EXPECT_EQ(eval("select(2, pcall(function() return Lua__LuaTestProbe:new_local():area() end))"),
			"test:1: pure-virtual method LuaTestProbe::area not implemented.");
	EXPECT_EQ(eval("select(2, pcall(function() local loop = Lua__MainLoop:new_local() loop:init() end))"),
			"test:1: pure-virtual method MainLoop::init not implemented.");
	LuaTestProbe *probe = object<LuaTestProbe>("Lua__LuaTestProbe:new_local()");
	ASSERT_NE(probe, nullptr);
	EXPECT_EQ(probe->area(), 0);
	expect_single_report("lua/tolua_base.cpp", "pure-virtual method LuaTestProbe::area called with no lua_state. Aborting");
}

TEST_F(LuaWrapperTest, AnErrorInAnOverrideReachesTheProtectedCall) {
	ASSERT_EQ(run("probe = local_instance(Probe) function probe:count() error('no count here') end"), "");
	LuaTestProbe *probe = object<LuaTestProbe>("probe");
	bool returned = false;
	std::string error = protected_call([&] {
		String alive("an engine frame's temporary");
		probe->count(1);
		returned = true;
	});
	EXPECT_FALSE(returned);
	EXPECT_NE(error.find("no count here"), std::string::npos) << error;
	EXPECT_EQ(lua_gettop(L), 0);
}

// An engine object whose destructor asks a script override, as a window
// going away asks its timer service to remove its timers.
struct WayOut {
	std::function<int()> ask;
	int answer = -1;
	bool finished = false;
};

struct AskingOnTheWayOut {
	WayOut *way_out;

	~AskingOnTheWayOut() {
		way_out->answer = way_out->ask();
		way_out->finished = true;
	}
};

// No error may leave a destructor: an override raising there, or a pure
// method the script left out, is reported (a raised error printed with its
// traceback), answers its zero value, and the destruction finishes. The same
// overrides still raise to their caller elsewhere
// (AnErrorInAnOverrideReachesTheProtectedCall, AMissingPureMethodRaisesItsError).
TEST_F(LuaWrapperTest, AnErrorInAnOverrideReachedFromADestructorIsReportedAndDestructionFinishes) {
	ASSERT_EQ(run("probe = local_instance(Probe) function probe:count() error('no count on the way out') end "
				  "class('Bare', Lua__LuaTestProbe) bare = local_instance(Bare)"),
			"");
	LuaTestProbe *probe = object<LuaTestProbe>("probe");
	LuaTestProbe *bare = object<LuaTestProbe>("bare");
	struct Case {
		const char *name;
		std::function<int()> ask;
		const char *printed;
		const char *report;
	};
	const Case cases[] = {
		{ "raising override", [&] { return probe->count(1); }, "no count on the way out", "Condition ' status != 0 ' failed." },
		{ "missing pure method", [&] { return bare->area(); }, "", "pure-virtual method LuaTestProbe::area not implemented." },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		WayOut way_out{ c.ask };
		AskingOnTheWayOut *asking = memnew(AskingOnTheWayOut{ &way_out });
		testing::internal::CaptureStdout();
		std::string error = protected_call([&] { memdelete(asking); });
		std::string printed = testing::internal::GetCapturedStdout();
		EXPECT_EQ(error, "");
		EXPECT_TRUE(way_out.finished);
		EXPECT_EQ(way_out.answer, 0);
		EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
		if (*c.printed) {
			EXPECT_NE(printed.find("stack traceback"), std::string::npos) << printed;
		}
		expect_single_report("lua/tolua_base.cpp", c.report);
		EXPECT_EQ(lua_gettop(L), 0);
		EXPECT_FALSE(DestructorScope::active());
	}
	EXPECT_EQ(run("bare = nil"), "");
}

// The finalizers see the instance (its fields) and run once, before the
// reference goes; a wrapper never attached runs none.
TEST_F(LuaWrapperTest, DestructionRunsTheFinalizersFirst) {
	struct Case {
		const char *name;
		const char *make;
		const char *drop;
	};
	const Case cases[] = {
		{ "delete", "probe = Probe:new()", "probe:delete()" },
		{ "collected", "probe = local_instance(Probe) probe.tag = 99", "probe = nil" },
		{ "collected, table instance", "probe = Lua__LuaTestProbe:new_local() probe:tolua__set_instance(setmetatable({ tag = 99 }, Probe))",
				"probe = nil" },
		{ "never attached", "probe = Lua__LuaTestProbe:new_local()", "probe = nil" },
	};
	ASSERT_EQ(run("function Probe:__finalize__() table.insert(finalized, self.tag) end"), "");
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_EQ(run(std::string("finalized = {} ") + c.make + " " + c.drop), "");
		collect();
		EXPECT_EQ(LuaTestProbe::alive, probes_before);
		EXPECT_EQ(eval("table.concat(finalized, ',')"), std::string(c.name) == "never attached" ? "" : "99");
	}
}

// The engine finalizes an object of a class with only the stock finalizer
// itself, and remembers the class as one; every later change of what it
// read, however made, is honoured by the next destruction. Each case builds
// Fin, destroys one (remembered), changes something and destroys another.
TEST_F(LuaWrapperTest, AChangeAfterADestructionIsHonoured) {
	struct Case {
		const char *name;
		const char *setup; // defines Fin
		const char *change;
		const char *undo;
		const char *second = "Fin:new():delete()";
	};
	const Case cases[] = {
		{ "a finalizer given to the class", "class('Fin', Lua__LuaTestProbe)", "function Fin:__finalize__() trace[#trace + 1] = 'finalized' end", "" },
		{ "a finalizer given to a base", "class('FinBase', Lua__LuaTestProbe) class('Fin', FinBase)",
				"function FinBase:__finalize__() trace[#trace + 1] = 'finalized' end", "" },
		{ "the class given another metatable without a write",
				"class('Other', Lua__LuaTestProbe) function Other:__finalize__() trace[#trace + 1] = 'finalized' end class('Fin', Lua__LuaTestProbe)",
				"debug.setmetatable(Fin, Other)", "" },
		{ "the stock finalizer replaced", "class('Fin', Lua__LuaTestProbe)",
				"saved = class.BaseClass.__finalize__ function class.BaseClass.__finalize__(o) trace[#trace + 1] = 'finalized' saved(o) end",
				"class.BaseClass.__finalize__ = saved" },
		{ "the handler's clear_connections replaced", "class('Fin', Lua__LuaTestProbe)",
				"saved = LuaSignalHandler.clear_connections "
				"LuaSignalHandler.clear_connections = function(h) trace[#trace + 1] = 'finalized' saved(h) end",
				"LuaSignalHandler.clear_connections = saved" },
		{ "another class library, with a stock finalizer of its own", "class('Fin', Lua__LuaTestProbe)",
				"original = class class = setmetatable({ stock_finalize = function() end, "
				"finalize = function(o) trace[#trace + 1] = 'finalized' original.finalize(o) end }, { __index = original })",
				"class = original" },
		{ "another class library after an unrelated global was written", "class('Fin', Lua__LuaTestProbe)",
				"unrelated = 1 Fin:new():delete() original = class class = setmetatable({ stock_finalize = function() end, "
				"finalize = function(o) trace[#trace + 1] = 'finalized' original.finalize(o) end }, { __index = original })",
				"class = original" },
		{ "another class library where the globals' __index answers", "class('Fin', Lua__LuaTestProbe)",
				"original = class answers = { class = original } class = nil setmetatable(_G, { __index = answers }) "
				"Fin:new():delete() answers.class = setmetatable({ stock_finalize = function() end, "
				"finalize = function(o) trace[#trace + 1] = 'finalized' original.finalize(o) end }, { __index = original })",
				"setmetatable(_G, nil) class = original" },
		{ "a handler of the object's own", "class('Fin', Lua__LuaTestProbe)", "", "",
				"local o = Fin:new() o._signal_handler = { clear_connections = function() trace[#trace + 1] = 'finalized' end } "
				"o:delete()" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_EQ(run(std::string("Fin, FinBase, Other = nil trace = {} ") + c.setup + " Fin:new():delete()"), "");
		EXPECT_EQ(eval("#trace"), "0");
		ASSERT_EQ(run(std::string(c.change) + " " + c.second), "");
		EXPECT_EQ(eval("table.concat(trace, ',')"), "finalized");
		ASSERT_EQ(run(c.undo), "");
		EXPECT_EQ(LuaTestProbe::alive, probes_before);
	}
}

// A class thirty levels deep is remembered like any other: destroying its
// objects walks every level, one stack slot at a time, and a finalizer
// given to its deepest script level afterwards still runs.
TEST_F(LuaWrapperTest, ADeepClassIsFinalizedAsAShallowOne) {
	ASSERT_EQ(run("trace = {} local base = Lua__LuaTestProbe "
				  "for i = 1, 30 do class('Deep' .. i, base) base = _G['Deep' .. i] end "
				  "local function destroy(n) for _ = 1, n do Deep30:new():delete() end end "
				  "destroy(3) "
				  "function Deep1:__finalize__() trace[#trace + 1] = 'finalized' end "
				  "destroy(2)"),
			"");
	EXPECT_EQ(eval("table.concat(trace, ',')"), "finalized,finalized");
	EXPECT_EQ(LuaTestProbe::alive, probes_before);
}

TEST_F(LuaWrapperTest, AFailingFinalizerIsReportedAndTheObjectStillGoes) {
	ASSERT_EQ(run("function Probe:__finalize__() error('finalizer failed') end probe = local_instance(Probe) probe = nil"), "");
	collect();
	EXPECT_EQ(LuaTestProbe::alive, probes_before);
	expect_single_report("lua/tolua_base.cpp", "Condition ' status != 0 ' failed.");
}

// Engine objects made by scripts: the wrapper holds no reference to its own
// userdata, so the object lives exactly as long as Lua or the engine holds it,
// and keeps its overrides (and fields) while the engine does.
TEST_F(LuaWrapperTest, AScriptObjectDroppedByTheScriptIsFreed) {
	for (const char *make : { "Triangle:new(3)", "Triangle:new(3) shape:tolua__set_instance(shape)" }) {
		SCOPED_TRACE(make);
		ASSERT_EQ(run(std::string("finalized = {} shape = ") + make), "");
		EXPECT_EQ(LuaTestShape::alive, 1);
		ASSERT_EQ(run("shape = nil"), "");
		collect();
		EXPECT_EQ(LuaTestShape::alive, 0);
		EXPECT_EQ(eval("table.concat(finalized, ',')"), "3");
	}
}

// The owner asks a released object its id as it takes the record back: the
// script's get_ID runs then, and whatever it does with the object (here it
// keeps it) neither revives the record nor outlives the object.
TEST_F(LuaWrapperTest, AnOverrideRunWhileTheObjectIsReleasedCannotKeepIt) {
	ASSERT_EQ(run("class('Kept', Lua__LuaTestShape)\n"
				  "function Kept:__parent_args__() end\n"
				  "function Kept:__init__(n) self.n = n end\n"
				  "function Kept:get_ID() kept = self asked = self.n return -1 end\n"
				  "function Kept:__finalize__() table.insert(finalized, self.n) end\n"
				  "shape = Kept:new(6)"),
			"");
	ASSERT_EQ(run("shape = nil"), "");
	collect();
	EXPECT_EQ(LuaTestShape::alive, 0);
	EXPECT_EQ(eval("asked"), "6");
	EXPECT_EQ(eval("table.concat(finalized, ',')"), "6");
	EXPECT_NE(eval("kept:corners()").find("invalid 'self'"), std::string::npos);
	ASSERT_EQ(run("kept = nil"), "");
	collect();
	expect_no_reports();
}

TEST_F(LuaWrapperTest, AnObjectTheEngineHoldsKeepsItsOverrides) {
	ASSERT_EQ(run("finalized = {} shape = Triangle:new(5) shape.extra = 'kept'"), "");
	ASSERT_EQ(run("return shape"), "");
	IRef<LuaTestShape> held = lua_to_iref(L, -1, nullptr);
	lua_pop(L, 1);
	ASSERT_FALSE(held.is_null());

	ASSERT_EQ(run("shape = nil"), "");
	collect();
	EXPECT_EQ(LuaTestShape::alive, 1);
	EXPECT_EQ(refcount(held), 1); // Lua let its userdata and reference go
	EXPECT_EQ(held->corners(), 5);
	EXPECT_EQ(held->get_type(), String("LuaTestShape"));

	// Handed back to a script, the object still carries its fields.
	lua_push_iref(L, held, "LuaTestShape");
	lua_setglobal(L, "shape");
	EXPECT_EQ(eval("shape.extra .. shape:corners()"), "kept5");
	ASSERT_EQ(run("shape = nil"), "");
	collect();

	held = IRef<LuaTestShape>();
	EXPECT_EQ(LuaTestShape::alive, 0);
	EXPECT_EQ(eval("table.concat(finalized, ',')"), "5");
}

// Which value tolua__set_instance takes as the object's own userdata (the
// instance is then its peer, and Lua's hold on the userdata is not doubled
// by the wrapper) and which as a value adopting the object (held as it is).
// Engine objects are told by the object their userdata holds; any other
// wrapper by pushing itself.
TEST_F(LuaWrapperTest, OnlyItsOwnUserdataIsTheObjectsOwnInstance) {
	ASSERT_EQ(run("shape = Lua__LuaTestShape:new() other = Lua__LuaTestShape:new() "
				  "gone = Lua__LuaTestShape:new() gone:delete() "
				  "probe = Lua__LuaTestProbe:new_local() peer = Lua__LuaTestProbe:new_local()"),
			"");
	struct Case {
		const char *object;
		const char *instance;
		bool own;
	};
	const Case cases[] = {
		{ "shape", "shape", true },
		{ "shape", "other", false }, // another engine object of the class
		{ "shape", "gone", false }, // a deleted object's userdata
		{ "shape", "probe", false }, // a userdata outside the engine object tree
		{ "shape", "Vector3(1, 2, 3)", false }, // a copy Lua owns
		{ "shape", "{}", false },
		{ "probe", "probe", true },
		{ "probe", "peer", false },
		{ "probe", "shape", false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.object) + ":tolua__set_instance(" + c.instance + ")");
		ASSERT_EQ(run(std::string(c.object) + ":tolua__set_instance(" + c.instance + ")"), "");
		ASSERT_EQ(run(std::string("return ") + c.object), "");
		void *object = tolua_tousertype(L, -1, nullptr);
		lua_pop(L, 1);
		// The wrapper is the object's other base: reached by a cross cast.
		const ToluaBase *base = std::string(c.object) == "shape" ? dynamic_cast<ToluaBase *>(static_cast<IObj *>(object))
																 : dynamic_cast<ToluaBase *>(static_cast<LuaTestProbe *>(object));
		ASSERT_NE(base, nullptr);
		EXPECT_EQ(base->is_instance_own_userdata(), c.own);
		ASSERT_EQ(run(std::string(c.object) + ":tolua__set_instance(nil)"), "");
	}
	ASSERT_EQ(run("shape:delete() other:delete() probe:delete() peer:delete()"), "");
	expect_no_reports();
}

// An object the engine destroys while Lua still has its userdata: the
// userdata reads as deleted instead of pointing at freed memory.
TEST_F(LuaWrapperTest, AnObjectDestroyedByTheEngineLeavesNoDanglingUserdata) {
	ASSERT_EQ(run("probe = Probe:new()"), "");
	LuaTestProbe *probe = object<LuaTestProbe>("probe");
	memdelete(probe);
	EXPECT_EQ(eval("probe:LuaTestProbe__count(1)"), "error: test:1: invalid 'self' in function 'LuaTestProbe__count'");
}

TEST_F(LuaWrapperTest, TheWrapperEntries) {
	ASSERT_EQ(run("probe = local_instance(Probe)"), "");
	EXPECT_EQ(eval("tolua.type(probe._signal_handler)"), "LuaSignalHandler");
	EXPECT_EQ(eval("rawequal(probe._signal_handler, probe._signal_handler)"), "true");
	EXPECT_EQ(eval("select(2, pcall(Lua__LuaTestProbe.tolua__set_instance, nil, {}))"),
			"invalid 'self' in function 'tolua__set_instance'");
	std::string extra = eval("select(2, pcall(probe.tolua__set_instance, probe, probe, 3))");
	EXPECT_NE(extra.find("error in function 'tolua__set_instance'."), std::string::npos) << extra;
	EXPECT_NE(extra.find("argument #3 is 'number'; '[no object]' expected."), std::string::npos) << extra;
	EXPECT_EQ(eval("Lua__LuaTestProbe.LuaTestProbe__hidden"), "nil"); // not wrapped: no base call
	EXPECT_EQ(eval("Lua__LuaTestProbe.LuaTestProbe__area"), "nil"); // pure: no base call
	EXPECT_EQ(eval("Lua__LuaTestProbeChild.LuaTestProbe__count"), "nil"); // inherited: none
	EXPECT_EQ(eval("type(Lua__LuaTestProbeChild.LuaTestProbeChild__sides)"), "function");
}

} // namespace
