#include "lua/lua_signal_support.h"

#include <cstring>

#include "lua/lua_signal_handler_tessary.h"
#include "lua/lua_slot.h"
#include "scoped_create_func.h"
#include "types/engine_drives.h"
#include "types/signals/signals.h"

namespace {

const char *const INT_SIGNAL = "Signal<Method1<int> >";

class LuaSignalHandlerTest : public LuaSignalTest {
protected:
	Signal<Method1<int> > sig;
	Signal<Method1<float> > other;
	int baseline = 0;

	void SetUp() override {
		LuaSignalTest::SetUp();
		set_signal("sig", &sig, INT_SIGNAL);
		set_signal("other", &other, "Signal<Method1<float> >");
		ASSERT_EQ(run("log = {} "
					  "function logged() return table.concat(log, ' ') end "
					  "function note(self, x, tag) log[#log + 1] = tag .. '=' .. old_tostring(x) end"),
				"");
		baseline = live_refs();
	}
};

TEST_F(LuaSignalHandlerTest, TwoConnectionsOfOneFunctionAreTwoConnections) {
	ASSERT_EQ(run("a = sig:connect(recorder, note, 'a') b = sig:connect(recorder, note, 'b')"), "");
	EXPECT_EQ(eval("a >= 0 and b >= 0 and a ~= b"), "true");
	EXPECT_EQ(live_refs(), baseline + 2);
	sig.call(1);
	EXPECT_EQ(eval("logged()"), "a=1 b=1");

	ASSERT_EQ(run("sig:disconnect(a)"), "");
	sig.call(2);
	EXPECT_EQ(eval("logged()"), "a=1 b=1 b=2");
	EXPECT_EQ(live_refs(), baseline + 1);

	ASSERT_EQ(run("sig:disconnect(b)"), "");
	sig.call(3);
	EXPECT_EQ(eval("logged()"), "a=1 b=1 b=2");
	EXPECT_EQ(live_refs(), baseline);
	expect_no_reports();
}

// Emissions call a plain slot's function directly and every other slot
// through its own call; each shape receives the signal's value once, a slot
// whose object was collected receives nothing, and a callable table that is
// no script slot is called as itself, whatever its array holds.
TEST_F(LuaSignalHandlerTest, EveryShapeOfSlotReceivesTheEmission) {
	ASSERT_EQ(run("function connect(slot) return _global_signal_handler:connect_signal(sig, tolua.type(sig), slot) end "
				  "function add(text) log[#log + 1] = text end"),
			"");
	struct Case {
		const char *shape;
		const char *connect;
		const char *received;
	};
	for (Case c : {
				 Case{ "function with an object", "o = { tag = 'f' } sig:connect(o, function(self, x) add(self.tag .. x) end)", "f1" },
				 Case{ "function without an object", "connect(LuaSlot(nil, function(x) add('s' .. x) end))", "s1" },
				 Case{ "method by name", "o = { f = function(self, x) add('n' .. x) end } sig:connect(o, 'f')", "n1" },
				 Case{ "bound values", "sig:connect(recorder, note, 'b')", "b=1" },
				 Case{ "collected object",
						 "sig:connect(setmetatable({}, {}), function() add('gone') end) collectgarbage() collectgarbage()", "" },
				 Case{ "callable table",
						 "connect(setmetatable({ function() add('array') end, { {} } }, { __call = function(t, x) add('t' .. x) end }))",
						 "t1" },
		 }) {
		SCOPED_TRACE(c.shape);
		ASSERT_EQ(run("log = {}"), "");
		ASSERT_EQ(run(c.connect), "");
		sig.call(1);
		EXPECT_EQ(eval("logged()"), c.received);
		sig.clear();
	}
	expect_no_reports();
}

// Ids are unique across signals, and a handler's clear_connections ends its
// connections on every signal, leaving the signals and the handler usable.
TEST_F(LuaSignalHandlerTest, ClearConnectionsEndsAllOfAHandlersConnections) {
	ASSERT_EQ(run("obj = { _signal_handler = LuaSignalHandler:create() } "
				  "ids = { sig:connect(obj, note, 'i'), other:connect(obj, note, 'f'), sig:connect(recorder, note, 'g') }"),
			"");
	EXPECT_EQ(eval("ids[1] ~= ids[2] and ids[2] ~= ids[3] and ids[1] ~= ids[3]"), "true");
	ASSERT_EQ(run("obj._signal_handler:clear_connections()"), "");
	sig.call(1);
	other.call(0.5f);
	EXPECT_EQ(eval("logged()"), "g=1");
	EXPECT_EQ(live_refs(), baseline + 1);

	EXPECT_EQ(eval("sig:connect(obj, note, 'again') > ids[3]"), "true");
	sig.call(2);
	EXPECT_EQ(eval("logged()"), "g=1 g=2 again=2");
	expect_no_reports();
}

// A handler that goes (deleted by the script, or collected) takes its
// connections along; the signal stays usable.
TEST_F(LuaSignalHandlerTest, DestroyedHandlersEndTheirConnections) {
	ASSERT_EQ(run("a = { _signal_handler = LuaSignalHandler:create() } "
				  "b = { _signal_handler = LuaSignalHandler:create() } "
				  "sig:connect(a, note, 'a') sig:connect(b, note, 'b') sig:connect(recorder, note, 'r')"),
			"");
	ASSERT_EQ(run("a._signal_handler:delete() b._signal_handler = nil"), "");
	collect();
	sig.call(7);
	EXPECT_EQ(eval("logged()"), "r=7");
	EXPECT_EQ(live_refs(), baseline + 1);
	expect_no_reports();
}

// A script object's connections end as the object goes, whatever
// finalizers its classes have (with none but the stock one the engine ends
// them without entering Lua), and a deleted one's kept peer goes with it,
// so an object made later at its address starts bare. A stock finalizer
// replaced by the script runs instead, and ends nothing.
TEST_F(LuaSignalHandlerTest, AScriptObjectsConnectionsEndWithIt) {
	struct Case {
		const char *name;
		const char *classes;
		const char *drop;
		const char *logged;
		bool deleted;
	};
	const Case cases[] = {
		{ "stock finalizer, deleted", "", "obj:delete()", "", true },
		{ "stock finalizer, collected", "", "tolua.takeownership(obj) obj = nil", "", false },
		{ "own finalizer", "function Ends:__finalize__() add('own') end", "obj:delete()", "own", true },
		{ "own finalizer on a base", "class('Top', Ends) function Ends:__finalize__() add('base') end", "obj:delete()", "base", true },
		{ "stock finalizer replaced", "class.BaseClass.__finalize__ = function() add('replaced') end", "obj:delete()", "replaced e=1", true },
	};
	ASSERT_EQ(run("function add(text) log[#log + 1] = text end"), "");
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_EQ(run(std::string("log = {} Ends = nil Top = nil class('Ends', Lua__LuaTestProbe) ") + c.classes +
							  " obj = (Top or Ends):new() obj.tag = 'kept' sig:connect(obj, note, 'e')"),
				"");
		ASSERT_EQ(run("return obj"), "");
		void *address = tolua_tousertype(L, -1, nullptr);
		lua_pop(L, 1);
		ASSERT_EQ(run(c.drop), "");
		collect();
		sig.call(1);
		EXPECT_EQ(eval("logged()"), c.logged);
		lua_getfield(L, LUA_REGISTRYINDEX, TOLUA_PEERS);
		lua_pushlightuserdata(L, address);
		lua_rawget(L, -2);
		EXPECT_TRUE(lua_isnil(L, -1) || !c.deleted);
		lua_pop(L, 2);
		ASSERT_EQ(run("class.BaseClass.__finalize__ = class.stock_finalize"), "");
		sig.clear();
	}
}

// An instance of a class made from a wrapper class gets the handler its
// connections go through when it first connects (its wrapper's own answers
// until then); any other script instance has one from the start, and an
// engine object a class adopted keeps using its wrapper's.
TEST_F(LuaSignalHandlerTest, AWrapperInstanceMakesItsHandlerAtItsFirstConnection) {
	struct Case {
		const char *name;
		const char *make;
		bool connect;
		const char *peer_handler; // type of the handler the instance's table holds
	};
	const Case cases[] = {
		{ "wrapper class, not connected", "Wrapped:new()", false, "nil" },
		{ "wrapper class, connected", "Wrapped:new()", true, "LuaSignalHandler" },
		{ "subclass of a wrapper class, connected", "Sub:new()", true, "LuaSignalHandler" },
		{ "script class", "Plain:new()", false, "LuaSignalHandler" },
		{ "adopted engine object, connected", "instance_script(Wrapped, Lua__LuaTestProbe:new())", true, "nil" },
	};
	ASSERT_EQ(run("class('Wrapped', Lua__LuaTestProbe) class('Sub', Wrapped) class('Plain') "
				  "function table_of(o) return type(o) == 'table' and o or tolua.getpeer(o) end"),
			"");
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_EQ(run(std::string("log = {} obj = ") + c.make), "");
		if (c.connect) {
			ASSERT_EQ(run("sig:connect(obj, note, 'c')"), "");
		}
		EXPECT_EQ(eval("tolua.type(rawget(table_of(obj), '_signal_handler'))"), c.peer_handler);
		EXPECT_EQ(eval("tolua.type(obj._signal_handler)"), "LuaSignalHandler");
		sig.call(1);
		EXPECT_EQ(eval("logged()"), c.connect ? "c=1" : "");
		ASSERT_EQ(run("if type(obj) == 'userdata' then obj:delete() end obj = nil"), "");
		collect();
		sig.call(2);
		EXPECT_EQ(eval("logged()"), c.connect ? "c=1" : "");
		sig.clear();
	}
	expect_no_reports();
}

// The stock finalizer's work is done without entering Lua whether the
// instance's connections went through a handler of its own or it never
// connected (its wrapper's handler answers): deleting it calls no more
// functions than deleting an engine object without a script instance.
TEST_F(LuaSignalHandlerTest, AStockFinalizedWrapperInstanceGoesWithoutALuaCall) {
	ASSERT_EQ(run("class('Wrapped', Lua__LuaTestProbe) "
				  "function calls_in_delete(o) "
				  "  local n = 0 debug.sethook(function() n = n + 1 end, 'c') o:delete() debug.sethook() return n "
				  "end "
				  "bare = calls_in_delete(Lua__LuaTestProbe:new())"),
			"");
	for (const char *make : { "obj = Wrapped:new() sig:connect(obj, note, 'c')", "obj = Wrapped:new()" }) {
		SCOPED_TRACE(make);
		ASSERT_EQ(run(make), "");
		EXPECT_EQ(eval("calls_in_delete(obj) - bare"), "0");
	}
	expect_no_reports();
}

// The connection ends at once but the running call completes; its binder
// and slot go once the emission is over.
TEST_F(LuaSignalHandlerTest, DisconnectingDuringItsOwnEmissionCompletesTheCall) {
	ASSERT_EQ(run("function once(self, x) "
				  "  log[#log + 1] = 'before' sig:disconnect(id) log[#log + 1] = 'after' .. x "
				  "end "
				  "id = sig:connect(recorder, once) sig:connect(recorder, note, 'next')"),
			"");
	sig.call(1);
	sig.call(2);
	EXPECT_EQ(eval("logged()"), "before after1 next=1 next=2");
	EXPECT_EQ(live_refs(), baseline + 1);
	expect_no_reports();
}

// A slot table put together by a script, with a direct call whose object
// box is no table, is called as itself: its call raises, and the error is
// printed like any slot's.
TEST_F(LuaSignalHandlerTest, ARewrittenSlotTableIsCalledAsItself) {
	const char *const boxes[] = { "5", "'text'", "true" };
	for (const char *box : boxes) {
		SCOPED_TRACE(box);
		ASSERT_EQ(run(std::string("local slot = setmetatable({ function(self, x) log[#log + 1] = x end, ") + box +
						  " }, LuaSlot) _global_signal_handler:connect_signal(sig, tolua.type(sig), slot)"),
				"");
		std::string out = printed([&] { sig.call(1); });
		EXPECT_NE(out.find("stack traceback:"), std::string::npos) << out;
		EXPECT_EQ(eval("logged()"), "");
		sig.clear();
	}
	expect_no_reports();
}

// A slot that raises is reported by print_traceback on every emission; the
// other connections run and the stack keeps its height.
TEST_F(LuaSignalHandlerTest, ARaisingSlotPrintsATracebackEachTime) {
	ASSERT_EQ(run("sig:connect(recorder, function(self, x) error('slot failed ' .. x) end) "
				  "sig:connect(recorder, note, 'ok')"),
			"");
	lua_pushstring(L, "below");
	int top = lua_gettop(L);
	std::string out = printed([&] {
		sig.call(1);
		sig.call(2);
	});
	EXPECT_EQ(lua_gettop(L), top);
	EXPECT_STREQ(lua_tostring(L, top), "below");
	EXPECT_NE(out.find("slot failed 1\nstack traceback:"), std::string::npos) << out;
	EXPECT_NE(out.find("slot failed 2\nstack traceback:"), std::string::npos) << out;
	EXPECT_EQ(eval("logged()"), "ok=1 ok=2");
	expect_no_reports();
}

// The message handler of a raising slot is the global print_traceback as
// each emission finds it, also through the globals' metatable or another
// globals table of the main thread; with none, or one that cannot run, the
// error goes without a word. The slot writes a global on every call, as
// game scripts do, and one connection sees every change: a handler kept by
// the connection, or until the next write of the globals, would not.
TEST_F(LuaSignalHandlerTest, EachEmissionUsesTheHandlerOfThatMoment) {
	ASSERT_EQ(run("calls = 0 "
				  "sig:connect(recorder, function(self, x) calls = calls + 1 error('boom ' .. x, 0) end) "
				  "globals_metatable = getmetatable(_G)"),
			"");
	struct Case {
		const char *change; // of the handler the case before left
		const char *printed; // how the output starts
		const char *handled;
	};
	const Case cases[] = {
		{ "", "boom 1\nstack traceback:", "nil" },
		{ "print_traceback = function(m) handled = 'new ' .. m end", "", "new boom 2" },
		{ "print_traceback = nil", "", "nil" },
		{ "debug.setmetatable(_G, { __index = { print_traceback = function(m) handled = 'inherited ' .. m end } })", "",
				"inherited boom 4" },
		{ "print_traceback = 42", "", "nil" },
		{ "setfenv(0, setmetatable({ print_traceback = function(m) handled = 'other ' .. m end }, { __index = _G }))", "",
				"other boom 6" },
	};
	lua_pushstring(L, "below");
	int top = lua_gettop(L);
	int emission = 0;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.change);
		ASSERT_EQ(run(std::string("handled = nil ") + c.change), "");
		std::string out = printed([&] { sig.call(++emission); });
		EXPECT_EQ(out.substr(0, strlen(c.printed)), c.printed);
		if (!*c.printed) {
			EXPECT_EQ(out, "");
		}
		EXPECT_EQ(eval("handled"), c.handled);
		EXPECT_EQ(lua_gettop(L), top);
	}
	EXPECT_STREQ(lua_tostring(L, top), "below");
	EXPECT_EQ(eval("calls"), std::to_string(emission));
	ASSERT_EQ(run("setfenv(0, _G) debug.setmetatable(_G, globals_metatable)"), "");
	expect_no_reports();
}

// A slot keeps the coroutine it was connected on, and the connection is
// called there even after the coroutine has finished.
TEST_F(LuaSignalHandlerTest, SlotsMadeInACoroutineOutliveIt) {
	ASSERT_EQ(run("coroutine.wrap(function() "
				  "  _global_signal_handler:connect_signal(sig, tolua.type(sig), function(x) log[#log + 1] = 'co=' .. x end) "
				  "end)()"),
			"");
	collect();
	sig.call(4);
	EXPECT_EQ(eval("logged()"), "co=4");
	expect_no_reports();
}

// Names are compared whole and exactly; both names of the signal without
// arguments connect it.
TEST_F(LuaSignalHandlerTest, TypeNamesOutsideTheTableAreRefused) {
	Signal<Method> plain;
	LuaSignalHandler *handler = create_lua_signal_handler();
	lua_pushboolean(L, 1);
	LuaSlot slot(L, -1);
	lua_pop(L, 1);
	struct NameCase {
		const char *name;
		bool known;
	};
	const NameCase names[] = {
		{ "Signal<>", true },
		{ "Signal<Method>", true },
		{ "signal<>", false },
		{ "Signal<method>", false },
		{ "Signal<Method1<int>>", false },
		{ "Signal<Method1<int> > ", false },
		{ "Signal<Method1<unsigned int> >", false },
		{ "", false },
	};
	for (const NameCase &n : names) {
		SCOPED_TRACE(n.name);
		void *target = n.known ? (void *)&plain : (void *)&sig;
		int id = -2;
		std::string out = printed([&] { id = handler->connect_signal(target, String::from_utf8(n.name), slot); });
		if (n.known) {
			EXPECT_GE(id, 0);
			EXPECT_EQ(out, "");
			expect_no_reports();
		} else {
			EXPECT_EQ(id, -1);
			EXPECT_EQ(out, std::string("signal type is ") + n.name + "\n");
			expect_single_report("lua/lua_signal_handler_tessary.cpp", "Signal type not found, returning -1");
		}
	}
	memdelete(handler);
	slot.release();
	EXPECT_EQ(live_refs(), baseline);
}

// The unknown name is printed as UTF-8 text.
TEST_F(LuaSignalHandlerTest, UnknownNamesPrintAsUTF8) {
	LuaSignalHandler *handler = create_lua_signal_handler();
	lua_pushboolean(L, 1);
	LuaSlot slot(L, -1);
	lua_pop(L, 1);
	std::string out = printed([&] { handler->connect_signal(&sig, String::from_utf8("Signal<\xC3\xA9>"), slot); });
	EXPECT_EQ(out, "signal type is Signal<\xC3\xA9>\n");
	take_reports();
	memdelete(handler);
}

// A script can name any type; the handler takes the object as a signal only
// when it is a userdata of exactly that type, and a name it does not know
// leaves no registry reference behind.
TEST_F(LuaSignalHandlerTest, ConnectTakesOnlyASignalOfTheNamedType) {
	ASSERT_EQ(run("v = LuaSignalHandler:create() f = function() end"), "");
	lua_pushlightuserdata(L, &sig);
	lua_setglobal(L, "light");
	struct ObjectCase {
		const char *signal;
		const char *type_name;
	};
	const ObjectCase mismatches[] = {
		{ "other", "Signal<Method1<int> >" }, // a signal of another type
		{ "v", "Signal<Method1<int> >" }, // another object
		{ "light", "Signal<Method1<int> >" }, // a bare address, even the signal's
		{ "nil", "Signal<Method1<int> >" },
		{ "sig", "Signal<Method1<int>>" }, // misspelled
	};
	for (const ObjectCase &c : mismatches) {
		SCOPED_TRACE(c.signal);
		std::string call = std::string("_global_signal_handler:connect_signal(") + c.signal + ", '" + c.type_name + "', f)";
		EXPECT_EQ(eval(call), "-1");
		expect_single_report("lua/bindings/script_host.cpp",
				"Condition ' held_type.empty() || held_type != type ' failed. returned: -1");
	}

	std::string out = printed([&] { EXPECT_EQ(eval("_global_signal_handler:connect_signal(v, 'LuaSignalHandler', f)"), "-1"); });
	EXPECT_EQ(out, "signal type is LuaSignalHandler\n");
	expect_single_report("lua/lua_signal_handler_tessary.cpp", "Signal type not found, returning -1");
	EXPECT_EQ(live_refs(), baseline);
	sig.call(1);
	other.call(1);
}

// get_registry() lets a script rename any class, so a type name proves
// nothing: the handler takes an address as a signal only where a live signal
// of the named type is. Each object below is renamed to the int signal's
// type; connecting or disconnecting it must not touch it as a signal.
TEST_F(LuaSignalHandlerTest, RenamedObjectsAreNoSignals) {
	Signal<Method1<int> > *freed = memnew(Signal<Method1<int> >);
	set_signal("freed", freed, "Signal<Method1<float> >");
	memdelete(freed);
	ASSERT_EQ(run("f = function() end "
				  "function rename(v, name) "
				  "  local mt = getmetatable(v) "
				  "  local old = get_registry()[mt] "
				  "  get_registry()[mt] = name "
				  "  return old "
				  "end"),
			"");
	const char *const objects[] = { "Color(1, 2, 3, 4)", "other", "freed" };
	for (const char *object : objects) {
		SCOPED_TRACE(object);
		ASSERT_EQ(run(std::string("v = ") + object + " old = rename(v, '" + INT_SIGNAL + "')"), "");
		EXPECT_EQ(eval(std::string("tolua.type(v)")), INT_SIGNAL);
		EXPECT_EQ(eval("_global_signal_handler:connect_signal(v, tolua.type(v), f)"), "-1");
		expect_single_report("lua/lua_signal_handler_tessary.cpp", "Condition ' !signal ' failed. returned: -1");
		EXPECT_EQ(eval("global_connect_signal(v, recorder, note, 'v')"), "-1");
		expect_single_report("lua/lua_signal_handler_tessary.cpp", "Condition ' !signal ' failed. returned: -1");
		EXPECT_EQ(run("global_disconnect_signal(v, 0)"), "Invalid parameters to SignalBase::disconnect");
		expect_single_report("lua/bindings/signal_functions.cpp", "Condition ' !signal ' failed. returned: nullptr");
		ASSERT_EQ(run("rename(v, old) v = nil"), "");
	}
	collect();
	EXPECT_EQ(live_refs(), baseline);
	other.call(1.5f);
	EXPECT_EQ(eval("logged()"), "");
	expect_no_reports();
}

// disconnect takes a signal of a connectable type and an id of 0 or more;
// anything else raises its error (another object is also reported).
TEST_F(LuaSignalHandlerTest, DisconnectRefusesWhatIsNoSignal) {
	const char *const INVALID = "Invalid parameters to SignalBase::disconnect";
	ASSERT_EQ(run("id = sig:connect(recorder, note, 'x') v = LuaSignalHandler:create()"), "");
	EXPECT_EQ(run("sig:disconnect()"), INVALID);
	EXPECT_EQ(run("sig:disconnect(-1)"), INVALID);
	EXPECT_EQ(run("global_disconnect_signal(nil, id)"), INVALID);
	expect_no_reports();

	EXPECT_EQ(run("global_disconnect_signal(v, id)"), INVALID);
	expect_single_report("lua/bindings/signal_functions.cpp", "Condition ' !signal ' failed. returned: nullptr");
	sig.call(5);
	EXPECT_EQ(eval("logged()"), "x=5");

	EXPECT_EQ(run("global_disconnect_signal(sig, id)"), "");
	sig.call(6);
	EXPECT_EQ(eval("logged()"), "x=5");
	expect_no_reports();
}

TEST_F(LuaSignalHandlerTest, HandlerArgumentsAreChecked) {
	EXPECT_EQ(eval("select(2, pcall(_global_signal_handler.connect_signal, _global_signal_handler, sig, 'x', 1, 2))"),
			"error in function 'connect_signal'.\n     argument #5 is 'number'; '[no object]' expected.\n");
	EXPECT_EQ(eval("select(2, pcall(_global_signal_handler.connect_signal, _global_signal_handler, sig, {}, 1))"),
			"error in function 'connect_signal'.\n     argument #3 is 'table'; 'string' expected.\n");
	EXPECT_EQ(eval("select(2, pcall(LuaSignalHandler.connect_signal, nil, sig, 'x', 1))"),
			"invalid 'self' in function 'connect_signal'");
	EXPECT_EQ(eval("select(2, pcall(LuaSignalHandler.create, LuaSignalHandler, 1))"),
			"error in function 'create'.\n     argument #2 is 'number'; '[no object]' expected.\n");
	EXPECT_EQ(eval("select(2, pcall(LuaSignalHandler.clear_connections, nil))"),
			"invalid 'self' in function 'clear_connections'");
}

// A deleted handler has no connections left: clearing it again does nothing
// (a script object's finalizer may meet its handler collected first when the
// state closes), while any other call through it stays refused.
TEST_F(LuaSignalHandlerTest, ClearingADeletedHandlerDoesNothing) {
	EXPECT_EQ(run("deleted = LuaSignalHandler:create() deleted:delete()"), "");
	EXPECT_EQ(eval("select(2, pcall(deleted.clear_connections, deleted))"), "nil");
	EXPECT_EQ(eval("select(2, pcall(deleted.connect_signal, deleted, sig, 'x', 1))"),
			"invalid 'self' in function 'connect_signal'");
	expect_no_reports();
}

TEST_F(LuaSignalHandlerTest, CreateWithoutCreateFunctionGivesNil) {
	{
		ScopedCreateFunc<LuaSignalHandler> no_handlers(nullptr);
		EXPECT_EQ(eval("LuaSignalHandler:create()"), "nil");
	}
	expect_single_report("lua/bindings/script_host.cpp", "Condition ' !LuaSignalHandler::create_func ' failed. returned: 0");
	EXPECT_EQ(eval("tolua.type(LuaSignalHandler:create())"), "LuaSignalHandler");
}

// Errors of Lua slots of a signal a script's call emitted reach that
// script's pcall once the call has returned; errors of emissions the engine
// drives alone are printed.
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
	// Each connection's slot, called directly, holds its table and its
	// function in the registry (its object is held weakly elsewhere):
	// nothing else stays after the errors.
	EXPECT_EQ(live_refs(), baseline + 2 * 2);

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
	EXPECT_EQ(eval("(select(2, debug.gethook()))"), "c");
	ASSERT_EQ(run("debug.sethook()"), "");
	expect_no_reports();
}

} // namespace
