#include "lua/lua_signal_support.h"

#include "types/engine_drives.h"
#include "types/signals/signals.h"

// Errors of Lua slots of a signal a script's call emitted reach that
// script's pcall once the call has returned; errors of emissions the engine
// drives alone are printed.

namespace {

class LuaSlotErrorsTest : public LuaSignalTest {
	// emit(x): sig.call(x), as a bound function whose engine side emits.
	static int emit(lua_State *L) {
		signal_of(L)->call((int)lua_tointeger(L, 1));
		return 0;
	}

	// emit_then_fail(x): the emission, then an error of the call itself.
	static int emit_then_fail(lua_State *L) {
		emit(L);
		return luaL_error(L, "the call failed");
	}

	// drive(x, f): a loop the engine drives emits sig(x), then calls f as a
	// frame calls a script's override.
	static int drive(lua_State *L) {
		EngineDrives frames;
		emit(L);
		lua_pushvalue(L, 2);
		lua_call(L, 0, 0);
		return 0;
	}

	static Signal<Method1<int> > *signal_of(lua_State *L) {
		return static_cast<Signal<Method1<int> > *>(lua_touserdata(L, lua_upvalueindex(1)));
	}

	void register_emitter(const char *p_name, lua_CFunction p_function) {
		lua_pushlightuserdata(L, &sig);
		lua_pushcclosure(L, p_function, 1);
		lua_setglobal(L, p_name);
	}

protected:
	Signal<Method1<int> > sig;
	int baseline = 0;

	void SetUp() override {
		LuaSignalTest::SetUp();
		set_signal("sig", &sig, "Signal<Method1<int> >");
		register_emitter("emit", emit);
		register_emitter("emit_then_fail", emit_then_fail);
		register_emitter("drive", drive);
		ASSERT_EQ(run("log = {} "
					  "function logged() local text = table.concat(log, ' ') log = {} return text end "
					  "function note(self, x) log[#log + 1] = 'ok=' .. x end "
					  "function fail(self, x) error('slot failed ' .. x) end"),
				"");
		baseline = live_refs();
	}
};

// The error comes out of the call with the slot's message, after every slot
// ran; the code after the call in the same protected function does not run.
// The signal is emitted again, from a script or from the engine, as before.
TEST_F(LuaSlotErrorsTest, TheErrorReachesThePcallOfTheCallAfterTheEmission) {
	ASSERT_EQ(run("sig:connect(recorder, fail) sig:connect(recorder, note)"), "");
	lua_pushstring(L, "below");
	int top = lua_gettop(L);
	std::string out = printed([&] {
		EXPECT_EQ(eval("select(2, pcall(emit, 1))"), "test:1: slot failed 1");
		EXPECT_EQ(eval("logged()"), "ok=1");
		ASSERT_EQ(run("reached = false ok, message = pcall(function() emit(2) reached = true end)"), "");
		EXPECT_EQ(eval("tostring(reached) .. ' ' .. message"), "false test:1: slot failed 2");
		EXPECT_EQ(eval("logged()"), "ok=2");
		EXPECT_EQ(run("emit(3)"), "test:1: slot failed 3");
	});
	EXPECT_EQ(out, "");
	EXPECT_EQ(lua_gettop(L), top);
	EXPECT_STREQ(lua_tostring(L, top), "below");
	EXPECT_EQ(live_refs(), baseline + 2);

	out = printed([&] { sig.call(4); });
	EXPECT_NE(out.find("slot failed 4\nstack traceback:"), std::string::npos) << out;
	EXPECT_EQ(eval("logged()"), "ok=3 ok=4");
	expect_no_reports();
}

// Lua carries one error: a second slot error of the same call, and one of a
// call made while the first waits, are printed as the engine prints them.
TEST_F(LuaSlotErrorsTest, OneErrorWaitsAndTheOthersArePrinted) {
	ASSERT_EQ(run("sig:connect(recorder, fail) "
				  "sig:connect(recorder, function(self, x) if x == 1 then pcall(emit, 10) end error('second ' .. x) end)"),
			"");
	std::string out = printed([&] {
		EXPECT_EQ(eval("select(2, pcall(emit, 1))"), "test:1: slot failed 1");
	});
	EXPECT_NE(out.find("slot failed 10\nstack traceback:"), std::string::npos) << out;
	EXPECT_NE(out.find("second 10\nstack traceback:"), std::string::npos) << out;
	EXPECT_NE(out.find("second 1\nstack traceback:"), std::string::npos) << out;
	EXPECT_EQ(out.find("slot failed 1\n"), std::string::npos) << out;
	expect_no_reports();
}

// A call that ends in an error of its own never returns: the slot's error
// it left is printed, not raised later by an unrelated call.
TEST_F(LuaSlotErrorsTest, ACallEndedByAnotherErrorPrintsItsSlotsError) {
	ASSERT_EQ(run("sig:connect(recorder, fail) sig:connect(recorder, note)"), "");
	std::string out = printed([&] {
		EXPECT_EQ(eval("select(2, pcall(emit_then_fail, 1))"), "the call failed");
		EXPECT_EQ(eval("select('#', pcall(function() return 1 end))"), "2");
		EXPECT_EQ(eval("logged()"), "ok=1");
	});
	EXPECT_NE(out.find("slot failed 1\nstack traceback:"), std::string::npos) << out;
	expect_no_reports();
}

// Slot errors of a loop the engine drives are the loop's: printed, and the
// loop goes on. A script the loop calls still receives those of its own
// calls, and after the loop the script's calls do again.
TEST_F(LuaSlotErrorsTest, TheEnginesOwnLoopPrintsAndScriptsInsideItReceive) {
	ASSERT_EQ(run("sig:connect(recorder, fail) sig:connect(recorder, note)"), "");
	std::string out = printed([&] {
		EXPECT_EQ(eval("pcall(drive, 1, function() inner = select(2, pcall(emit, 2)) end)"), "true");
	});
	EXPECT_NE(out.find("slot failed 1\nstack traceback:"), std::string::npos) << out;
	EXPECT_EQ(out.find("slot failed 2"), std::string::npos) << out;
	EXPECT_EQ(eval("inner"), "test:1: slot failed 2");
	EXPECT_EQ(eval("select(2, pcall(emit, 3))"), "test:1: slot failed 3");
	EXPECT_EQ(eval("logged()"), "ok=1 ok=2 ok=3");
	expect_no_reports();
}

// A hook the script set keeps receiving its events while an error waits and
// is the script's own again afterwards.
TEST_F(LuaSlotErrorsTest, AScriptsHookKeepsItsEvents) {
	ASSERT_EQ(run("sig:connect(recorder, fail) "
				  "sig:connect(recorder, function() local before = calls tostring(1) seen = calls - before end) "
				  "calls = 0 debug.sethook(function() calls = calls + 1 end, 'c')"),
			"");
	EXPECT_EQ(eval("select(2, pcall(emit, 1))"), "test:1: slot failed 1");
	EXPECT_EQ(eval("seen"), "1");
	EXPECT_EQ(eval("select(2, debug.gethook())"), "c");
	ASSERT_EQ(run("debug.sethook()"), "");
	expect_no_reports();
}

} // namespace
