/*
 * Checks how a Lua class file becomes an engine script: loading the file, making instances of its
 * class, passing engine requests to the class's underscore methods, and running its finalizers.
 * The tests write Lua files into the temporary resource directory, load them as ScriptLua objects
 * and usually attach them to a ScriptedOwner, whose requests then go through the script instance
 * into Lua. The Lua side leaves evidence in globals such as constructed, get_self and finalized,
 * which eval reads back. Failures show up as reports and printed lines, which have to be taken
 * before the next step can expect its own. Globals that hold an owner's userdata also keep the
 * owner alive, so they are cleared and collected before a release is meant to destroy it.
 */
#include "fileio/iapi_db_sql.h"
#include "fileio/sql_client_sqlite.h"
#include "lua/script_host_test_support.h"
#include "lua/script_lua.h"

namespace {

// Passed to expect_single_report as the source file that an expected report has to come from.
const char *const SCRIPT_FILE = "lua/script_lua.cpp";

// A class that answers every request and records who asked.
const char *const THING_LUA =
		"_G.chunk_runs = (_G.chunk_runs or 0) + 1\n"
		"class('Thing')\n"
		"function Thing:__init__()\n"
		"  self.values = { speed = 3 }\n"
		"  _G.constructed = (_G.constructed or 0) + 1\n"
		"end\n"
		"function Thing:_set(path, value) _G.set_self = self self.values[path] = value end\n"
		"function Thing:_get(path)\n"
		"  _G.get_self = self\n"
		"  _G.get_thread = coroutine.running() or 'main'\n"
		"  if path == 'class' then\n"
		"    local t = type(self) == 'userdata' and tolua.getpeer(self) or self\n"
		"    return tostring(getmetatable(t))\n"
		"  end\n"
		"  return self.values[path]\n"
		"end\n"
		"function Thing:_call(name, ...)\n"
		"  _G.call_self = self\n"
		"  local parts = {}\n"
		"  for i = 1, select('#', ...) do parts[i] = tostring((select(i, ...))) end\n"
		"  return name .. '(' .. select('#', ...) .. ':' .. table.concat(parts, ',') .. ')'\n"
		"end\n"
		"function Thing:_get_property_list(list) add_property(list, 2, 'speed') add_property(list, 4, 'label') end\n"
		"function Thing:_get_property_hint(path)\n"
		"  if path == 'speed' then return speed_hint end\n"
		"  return 42\n"
		"end\n"
		"function Thing:_get_method_list(list) add_method(list, 'jump') end\n"
		"return Thing\n";

// Flattens each entry to "path:type:usage_flags", so a whole list, including its order, is
// compared in one EXPECT_EQ. An entry made by add_property(list, 2, 'speed') comes out as
// "speed:2:7", where 7 is the usage value an entry has when only type and path are given.
std::vector<std::string> property_paths(const List<IAPI::PropertyInfo> &p_list) {
	std::vector<std::string> out;
	for (const List<IAPI::PropertyInfo>::Iterator *E = p_list.begin(); E; E = E->next())
		out.push_back(str(E->get().path) + ":" + std::to_string(E->get().type) + ":" + std::to_string(E->get().usage_flags));
	return out;
}

// Lets a call site write its parameters in braces and get the engine's list type, in the same
// order.
List<Variant> params_of(std::vector<Variant> p_values) {
	List<Variant> list;
	for (const Variant &v : p_values)
		list.push_back(v);
	return list;
}

class ScriptLuaTest : public ScriptHostTest {
protected:
	// Lua gets only a pointer to this member, through the global speed_hint. It has to be a member
	// and not a local of SetUp, because Thing:_get_property_hint may return it at any time until
	// the state is closed in TearDown.
	IAPI::PropertyHint speed_hint = IAPI::PropertyHint(IAPI::PropertyHint::HINT_RANGE, "0,10");

	// The base SetUp has to run first, since it opens the state that L points to. The file is only
	// written here; its chunk runs when a test loads it, so chunk_runs and constructed do not
	// exist at the start of a test.
	void SetUp() override {
		ScriptHostTest::SetUp();
		write_script("thing.lua", THING_LUA);
		tolua_pushusertype(L, &speed_hint, "IAPI::PropertyHint");
		lua_setglobal(L, "speed_hint");
	}

	// Makes the owner's userdata the global "owner_ud", so a script's self
	// can be compared with it.
	void expose(const IAPIRef &p_owner) {
		// The global keeps this userdata from being collected, and the userdata keeps a reference
		// to the owner. A test that calls this has to call forget_owners before the owner can be
		// destroyed.
		lua_push_iref(L, p_owner, "");
		lua_setglobal(L, "owner_ud");
	}

	// Drops the globals that hold an owner's userdata and lets Lua collect
	// it, so that releasing the last C++ reference destroys the owner.
	void forget_owners() {
		// One nil is enough for all the names, since Lua fills missing values of an assignment
		// with nil. Other globals that hold a self, such as seen or kept lists, are not covered
		// and have to be cleared by the test that sets them.
		run("owner_ud, set_self, get_self, call_self, final_self = nil");
		collect();
	}
};

TEST_F(ScriptLuaTest, OneFileLoadedForTwoObjectsRunsOnceAndSharesTheClass) {
	IRef<Script> first = load_script("thing.lua");
	IRef<Script> second = load_script("res://thing.lua");
	EXPECT_EQ(eval("chunk_runs").get_int(), 1);
	// The counter is created by Thing:__init__, so nil shows that no constructor ran; a zero would
	// never appear.
	EXPECT_EQ(eval("constructed").get_type(), Variant::NIL) << "loading constructs nothing";

	IRef<ScriptedOwner> a = scripted_owner(first);
	IRef<ScriptedOwner> b = scripted_owner(second);
	EXPECT_EQ(eval("constructed").get_int(), 2);
	// For the path 'class', Thing:_get answers with the printed metatable of the instance table.
	// Equal texts therefore stand for the same class table, which the next check ties to the
	// global Thing.
	EXPECT_EQ(str(a->get("class").get_string()), str(b->get("class").get_string()));
	EXPECT_EQ(str(a->get("class").get_string()), str(eval("tostring(Thing)").get_string()));
	EXPECT_EQ(str(first->get_file()), "thing.lua");
	forget_owners();
	expect_no_reports();
}

TEST_F(ScriptLuaTest, LoadFailures) {
	write_script("empty.lua", "_G.empty_runs = (_G.empty_runs or 0) + 1");
	write_script("raises.lua", "error('broken script')");
	write_script("number.lua", "return 5");
	struct {
		const char *path;
		Error result;
		std::vector<std::string> reports;
		// An empty text here skips the check of the printed lines; it does not demand that nothing
		// was printed.
		const char *printed; // expected in the printed lines, or ""
	} cases[] = {
		{ "empty.lua", ERR_BUG, { "Condition ' (lua_type(lua_state, (-1)) == 0) ' failed. returned: ERR_BUG" }, "" },
		// The cache answers true for a chunk that returned nothing.
		{ "empty.lua", ERR_BUG, { "Condition ' !lua_istable(lua_state, -1) ' failed. returned: ERR_BUG" }, "" },
		{ "number.lua", ERR_BUG, { "Condition ' !lua_istable(lua_state, -1) ' failed. returned: ERR_BUG" }, "" },
		{ "raises.lua", FAILED, { "Condition ' lua_dbcall(lua_state, 2, 1) != 0 ' failed. returned: FAILED" }, "broken script" },
		{ "missing.lua", ERR_BUG, { "Unable to open file res://missing.lua", "Condition ' (lua_type(lua_state, (-1)) == 0) ' failed. returned: ERR_BUG" }, "file res://missing.lua not found" },
	};
	IRef<Script> script = persist->instance_type("ScriptLua");
	for (auto &c : cases) {
		SCOPED_TRACE(c.path);
		// The stack height is compared after the load, because a failing load has to remove
		// whatever it had pushed, such as the value 5 or an error message.
		int top = lua_gettop(L);
		EXPECT_EQ(script->load(c.path), c.result);
		EXPECT_EQ(lua_gettop(L), top);
		// Compares all reports in order, so missing.lua needs both the file error and the nil
		// check that follows from it. Reports and printed lines are then taken, or they would
		// count against the next row.
		EXPECT_EQ(report_messages(), c.reports);
		take_reports();
		std::vector<std::string> printed = take_printed();
		if (*c.printed) {
			ASSERT_FALSE(printed.empty());
			EXPECT_NE(printed[0].find(c.printed), std::string::npos) << printed[0];
		}
	}
	// Two rows loaded empty.lua, but its chunk ran once. The second load was answered from the
	// cache, which is why it failed on a different condition.
	EXPECT_EQ(eval("empty_runs").get_int(), 1);

	// A failed load leaves no class behind, also after a good one.
	ASSERT_EQ(script->load("thing.lua"), OK);
	// The script held the class of thing.lua until this load failed. The instance call below is
	// refused because the script's reference is back to -2, the value of LUA_NOREF, and not still
	// pointing to the earlier class.
	EXPECT_EQ(script->load("empty.lua"), ERR_BUG);
	take_reports();
	EXPECT_TRUE(script->instance(IAPIRef()).is_null());
	expect_single_report(SCRIPT_FILE, "Condition ' script_instance == (-2) ' failed. returned: IRef<ScriptInstance>()");
}

// Covers the script object's own properties, not those of a Lua class: nothing is loaded, so the
// list and hints come from the C++ side alone. Type numbers are taken from Variant, while the
// usage value 7 is written out.
TEST_F(ScriptLuaTest, PropertiesAndHints) {
	IRef<Script> script = persist->instance_type("ScriptLua");
	List<IAPI::PropertyInfo> list;
	script->get_property_list(&list);
	std::string int_type = std::to_string(Variant::INT), string_type = std::to_string(Variant::STRING);
	EXPECT_EQ(property_paths(list), (std::vector<std::string>{ "storage_mode:" + int_type + ":7", "code:" + string_type + ":7", "file:" + string_type + ":7" }));

	struct {
		const char *path;
		int type;
		const char *hint;
	} hints[] = {
		{ "storage_mode", IAPI::PropertyHint::HINT_ENUM, "File, Built in" },
		{ "code", IAPI::PropertyHint::HINT_NONE, "" },
		{ "file", IAPI::PropertyHint::HINT_FILE, "*.lua" },
		{ "other", IAPI::PropertyHint::HINT_NONE, "" },
	};
	for (auto &h : hints) {
		SCOPED_TRACE(h.path);
		IAPI::PropertyHint hint = script->get_property_hint(h.path);
		EXPECT_EQ(hint.type, h.type);
		EXPECT_EQ(str(hint.hint), h.hint);
		EXPECT_TRUE(hint.description.empty());
		EXPECT_EQ(hint.default_value.get_type(), Variant::NIL);
	}

	EXPECT_EQ(script->get("storage_mode").get_int(), Script::STORAGE_FILE);
	EXPECT_EQ(script->get("other").get_type(), Variant::NIL);
	// Setting an unknown property is ignored without a report.
	script->set("other", 5);
	// This call does not change the file property, so get_file still answers with an empty string.
	script->set_storage_file("thing.lua");
	EXPECT_TRUE(script->get_file().empty());

	// Only the two modes exist; anything else is refused.
	script->set("storage_mode", 7);
	// A refused mode has to leave the old one in place, which the next line reads back.
	expect_single_report(SCRIPT_FILE, "Condition ' mode != STORAGE_FILE && mode != STORAGE_BUILT_IN ' failed.");
	EXPECT_EQ(script->get("storage_mode").get_int(), Script::STORAGE_FILE);
	expect_no_reports();
}

TEST_F(ScriptLuaTest, CodeAndFileInBothStorageModes) {
	// The text ends in a two-byte UTF-8 character. Later checks use it to tell bytes from decoded
	// characters.
	const std::string text = "_G.bytes_runs = (_G.bytes_runs or 0) + 1 return {} -- \xc3\xa9";
	write_script("bytes.lua", text);
	IRef<Script> script = persist->instance_type("ScriptLua");

	// File mode: setting the file loads it; the code stays hidden.
	script->set("file", "bytes.lua");
	EXPECT_EQ(eval("bytes_runs").get_int(), 1);
	EXPECT_EQ(str(script->get("file").get_string()), "bytes.lua");
	EXPECT_EQ(script->get("code").get_type(), Variant::STRING);
	// In file mode the property still answers with a string, only an empty one, so its type stays
	// the same in both modes.
	EXPECT_TRUE(script->get("code").get_string().empty());

	// Built in: the file's bytes, one character each, read once.
	script->set("storage_mode", int(Script::STORAGE_BUILT_IN));
	String code = script->get("code").get_string();
	// The length equals the number of bytes, not of characters: the final accented letter counts
	// as two, 0xc3 and 0xa9. Decoding the file as UTF-8 would make the string one shorter.
	ASSERT_EQ(code.length(), int(text.size()));
	EXPECT_EQ(code[code.length() - 2], CharType(0xc3));
	EXPECT_EQ(code[code.length() - 1], CharType(0xa9));
	// The file changes on disk after the code was read once. Getting the old text again shows that
	// the second request does not go back to the file.
	write_text(tmp / "bytes.lua", "changed");
	EXPECT_EQ(script->get("code").get_string(), code) << "the text is cached";
	script->set("code", "return 1");
	EXPECT_EQ(script->get("code").get_string(), code) << "built-in code is not parsed";
	EXPECT_EQ(script->parse("return 1"), FAILED);

	// Built in, a new file is only stored.
	write_script("other.lua", "_G.other_runs = 1 return {}");
	// The same assignment ran the chunk in file mode above. Here only the name changes, and
	// other_runs stays nil.
	script->set("file", "other.lua");
	EXPECT_EQ(str(script->get_file()), "other.lua");
	EXPECT_EQ(eval("other_runs").get_type(), Variant::NIL);

	// File mode keeps the name of a file that does not load.
	script->set("storage_mode", int(Script::STORAGE_FILE));
	script->set("file", "missing.lua");
	EXPECT_EQ(str(script->get_file()), "missing.lua");
	// The failed load reported and printed. Both are taken here so that the final
	// expect_no_reports speaks only for the unreadable script below.
	take_reports();
	take_printed();

	// A file that cannot be read gives no code.
	IRef<Script> unreadable = persist->instance_type("ScriptLua");
	// The mode has to be set before the file. In file mode, setting missing.lua would try to load
	// it and leave reports, which the end of the test does not allow.
	unreadable->set("storage_mode", int(Script::STORAGE_BUILT_IN));
	unreadable->set("file", "missing.lua");
	EXPECT_TRUE(unreadable->get("code").get_string().empty());
	expect_no_reports();
}

// Follows each kind of request from the owner through its instance to the method of Thing, and
// back with the answer converted to a Variant.
TEST_F(ScriptLuaTest, RequestsReachTheClassWithTheOwnerAsSelf) {
	IRef<Script> script = load_script("thing.lua");
	IRef<ScriptedOwner> owner = scripted_owner(script);
	expose(owner);

	owner->set("label", "hello");
	EXPECT_EQ(str(owner->get("label").get_string()), "hello");
	EXPECT_EQ(owner->get("speed").get_int(), 3) << "set by the constructor";
	// Thing:_call counts its parameters with select('#', ...), which includes a trailing nil. The
	// three values give "jump(3:1,two,nil)"; if the empty Variant were dropped on the way, the
	// text would start with "jump(2:".
	EXPECT_EQ(str(owner->call("jump", params_of({ Variant(1), Variant("two"), Variant() })).get_string()), "jump(3:1,two,nil)");
	EXPECT_EQ(str(owner->call("stand", List<Variant>()).get_string()), "stand(0:)");
	for (const char *self : { "set_self", "get_self", "call_self" }) {
		SCOPED_TRACE(self);
		// The self has to be the very userdata that expose stored, not another one for the same
		// owner. The instance table is attached to it as its peer, so the peer's metatable is the
		// class.
		EXPECT_TRUE(eval(std::string(self) + " == owner_ud").get_bool());
		EXPECT_TRUE(eval("getmetatable(tolua.getpeer(" + std::string(self) + ")) == Thing").get_bool());
	}

	List<IAPI::PropertyInfo> properties;
	// The list already holds an entry before the request. The script's entries have to be appended
	// after it, giving "kept:1:7" first and then the two of Thing.
	properties.push_back(IAPI::PropertyInfo(Variant::BOOL, "kept"));
	owner->get_property_list(&properties);
	EXPECT_EQ(property_paths(properties), (std::vector<std::string>{ "kept:1:7", "speed:2:7", "label:4:7" }));
	List<IAPI::MethodInfo> methods;
	owner->get_method_list(&methods);
	ASSERT_EQ(methods.size(), 1);
	EXPECT_EQ(str(methods.begin()->get().name), "jump");

	IAPI::PropertyHint hint = owner->get_property_hint("speed");
	EXPECT_EQ(hint.type, IAPI::PropertyHint::HINT_RANGE);
	EXPECT_EQ(str(hint.hint), "0,10");
	EXPECT_EQ(owner->get_property_hint("label").type, IAPI::PropertyHint::HINT_NONE) << "42 is no hint";

	// The script's userdata deleted from Lua: the owner gets a new one.
	run("owner_ud = nil");
	// Pushes the owner's userdata and releases the object from it, as a script could do. The next
	// request needs a working self, with the instance table as its peer again, or the label stored
	// earlier could not be found.
	lua_push_iref(L, owner, "");
	lua_release_iobj(L, -1);
	lua_pop(L, 1);
	EXPECT_EQ(str(owner->get("label").get_string()), "hello");
	EXPECT_EQ(lua_gettop(L), 0);
	forget_owners();
	expect_no_reports();
}

// Bare defines none of the request methods, so sets are dropped, gets and calls answer with an
// empty Variant, and lists stay empty, all without a report or a printed line.
TEST_F(ScriptLuaTest, AbsentMethodsLeaveTheDefaults) {
	write_script("bare.lua", "class('Bare') return Bare");
	// A native function of the same name is the owner's engine class
	// speaking; it is not called.
	ASSERT_EQ(run("rawset(IObj, '_get', math.abs)"), "");
	IRef<Script> script = load_script("bare.lua");
	IRef<ScriptedOwner> owner = scripted_owner(script);

	owner->set("x", 1);
	EXPECT_EQ(owner->get("x").get_type(), Variant::NIL);
	EXPECT_EQ(owner->call("m", params_of({ Variant(1) })).get_type(), Variant::NIL);
	List<IAPI::PropertyInfo> properties;
	owner->get_property_list(&properties);
	EXPECT_EQ(properties.size(), 0);
	List<IAPI::MethodInfo> methods;
	owner->get_method_list(&methods);
	EXPECT_EQ(methods.size(), 0);
	EXPECT_EQ(owner->get_property_hint("x").type, IAPI::PropertyHint::HINT_NONE);
	// Had math.abs been called with the owner as its argument, it would have raised an error and
	// printed a traceback. Silence shows that it was passed over.
	EXPECT_TRUE(take_printed().empty());
	forget_owners();
	expect_no_reports();
}

// The lists a script fills are the caller's and live for one call: a script
// that keeps one reaches a detached userdata afterwards, never freed memory.
TEST_F(ScriptLuaTest, ListsAScriptFillsAreDetachedWhenItsCallReturns) {
	write_script("keeper.lua",
			"class('Keeper')\n"
			"function Keeper:_get_property_list(list) _G.kept_properties = list add_property(list, 2, 'speed') end\n"
			"function Keeper:_get_method_list(list) _G.kept_methods = list add_method(list, 'jump') end\n"
			"return Keeper\n");
	IRef<Script> script = load_script("keeper.lua");
	IRef<ScriptedOwner> owner = scripted_owner(script);
	{
		// The inner scope destroys both lists before the kept userdata are used. Calls on them
		// below have to fail on their detached self instead of reading a list that is gone.
		List<IAPI::PropertyInfo> properties;
		owner->get_property_list(&properties);
		EXPECT_EQ(properties.size(), 1);
		List<IAPI::MethodInfo> methods;
		owner->get_method_list(&methods);
		EXPECT_EQ(methods.size(), 1);
	}
	// The prefix "test:1:" comes from the chunk name run gives its code. The error is raised in
	// the calling chunk, as for any wrong self.
	EXPECT_EQ(run("kept_properties:size()"), "test:1: invalid 'self' in function 'size'");
	EXPECT_EQ(run("kept_methods:size()"), "test:1: invalid 'self' in function 'size'");
	run("kept_properties, kept_methods = nil");
	forget_owners();
	expect_no_reports();
}

// Each request method raises, and the caller still has to get its default value, one report and
// one traceback. The numbers in the expected conditions are arguments and results: set passes
// self, path and value and wants nothing back, so it reads 3, 0, while get reads 2, 1.
TEST_F(ScriptLuaTest, ErrorsPrintATracebackAndLeaveTheDefaults) {
	write_script("broken.lua",
			"class('Broken')\n"
			"local function fail() error('script failure') end\n"
			"Broken._set, Broken._get, Broken._call = fail, fail, fail\n"
			"Broken._get_property_list, Broken._get_property_hint, Broken._get_method_list = fail, fail, fail\n"
			"return Broken\n");
	IRef<Script> script = load_script("broken.lua");
	IRef<ScriptedOwner> owner = scripted_owner(script);
	List<IAPI::PropertyInfo> properties;
	List<IAPI::MethodInfo> methods;

	struct {
		std::function<void()> request;
		const char *report;
	} cases[] = {
		{ [&] { owner->set("x", 1); }, "Condition ' lua_dbcall(lua_state, 3, 0) != 0 ' failed." },
		{ [&] { EXPECT_EQ(owner->get("x").get_type(), Variant::NIL); }, "Condition ' lua_dbcall(lua_state, 2, 1) != 0 ' failed. returned: Variant()" },
		{ [&] { EXPECT_EQ(owner->call("m", params_of({ Variant(1), Variant(2) })).get_type(), Variant::NIL); }, "Condition ' lua_dbcall(lua_state, 2+p_params.size(), 1) != 0 ' failed. returned: Variant()" },
		{ [&] { owner->get_property_list(&properties); }, "Condition ' lua_dbcall(lua_state, 2, 0) != 0 ' failed." },
		{ [&] { owner->get_method_list(&methods); }, "Condition ' lua_dbcall(lua_state, 2, 0) != 0 ' failed." },
		{ [&] { EXPECT_EQ(owner->get_property_hint("x").type, IAPI::PropertyHint::HINT_NONE); }, "Condition ' lua_dbcall(lua_state, 2, 1) != 0 ' failed. returned: IAPI::PropertyHint()" },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.report);
		c.request();
		expect_single_report(SCRIPT_FILE, c.report);
		std::vector<std::string> printed = take_printed();
		// The message and its traceback are printed by one call, so they form a single entry with
		// line breaks inside it.
		ASSERT_EQ(printed.size(), 1u);
		EXPECT_NE(printed[0].find("script failure"), std::string::npos) << printed[0];
		EXPECT_NE(printed[0].find("stack traceback:"), std::string::npos) << printed[0];
		EXPECT_EQ(lua_gettop(L), 0);
	}
	// The lists were handed to methods that raised before adding anything, so they have to be as
	// empty as before.
	EXPECT_EQ(properties.size(), 0);
	EXPECT_EQ(methods.size(), 0);
	forget_owners();
}

// Finalizers of a two-level class, in the order the class library runs them.
const char *const FINAL_LUA =
		"_G.finalized = {}\n"
		"class('FinalBase')\n"
		"function FinalBase:__finalize__() table.insert(_G.finalized, 'base') _G.final_self = self end\n"
		"class('FinalTop', 'FinalBase')\n"
		"function FinalTop:__finalize__() table.insert(_G.finalized, 'top') end\n"
		"function FinalTop:_get(path) return self.tag end\n"
		"function FinalTop:__init__() self.tag = 'alive' end\n"
		"return FinalTop\n";

TEST_F(ScriptLuaTest, ReleasingTheLastReferenceRunsEachFinalizerOnce) {
	write_script("final.lua", FINAL_LUA);
	IRef<Script> script = load_script("final.lua");

	// The owner goes first: the instance outlives it and answers with its
	// table as self, then the finalizers run when it goes.
	IRef<ScriptedOwner> owner = scripted_owner(script);
	// This second reference keeps the instance alive when the owner is destroyed and drops its
	// own.
	IRef<ScriptInstance> instance = owner->script_instance;
	// Making the instance gave the owner a userdata, whose box holds a reference to it. Without
	// collecting that first, the unref below would not be the last release and the owner would
	// live on.
	forget_owners();
	owner.unref();
	EXPECT_EQ(str(instance->get("tag").get_string()), "alive");
	EXPECT_EQ(eval("#finalized").get_int(), 0);
	// This is the last reference to the instance, so the finalizers run now, during the unref, and
	// the next line can read their order: the derived class first, then its base.
	instance.unref();
	EXPECT_EQ(str(eval("table.concat(finalized, ',')").get_string()), "top,base");
	EXPECT_EQ(str(eval("type(final_self)").get_string()), "table");
	// The self was recorded by the base finalizer, yet its metatable is the derived class: both
	// finalizers get the same whole instance table.
	EXPECT_TRUE(eval("getmetatable(final_self) == FinalTop").get_bool());

	// The instance goes while its owner lives: the owner is the self.
	run("finalized = {}");
	// The script is used again for a second instance; finalizing the first did not use up the
	// class.
	owner = scripted_owner(script);
	expose(owner);
	// The owner held the only C++ reference to the instance, so it goes here while the owner and
	// its exposed userdata remain.
	owner->script_instance.unref();
	EXPECT_EQ(str(eval("table.concat(finalized, ',')").get_string()), "top,base");
	EXPECT_TRUE(eval("final_self == owner_ud").get_bool());
	forget_owners();
	owner.unref();
	// The list was emptied before the second round, so 2 means one run each of top and base.
	// Destroying the owner afterwards added nothing.
	EXPECT_EQ(eval("#finalized").get_int(), 2) << "nothing runs twice";
	expect_no_reports();
}

// Uses an instance without an owner, held through its concrete type because clear is called on it
// directly.
TEST_F(ScriptLuaTest, ClearedInstanceAnswersNothing) {
	write_script("final.lua", FINAL_LUA);
	IRef<Script> script = load_script("final.lua");
	IRef<ScriptInstanceLua> instance = script->instance(IAPIRef());
	ASSERT_FALSE(instance.is_null());
	EXPECT_EQ(instance->construct(), OK);
	EXPECT_EQ(str(instance->get("tag").get_string()), "alive") << "a plain table is the self";

	instance->clear();
	// The second clear finds nothing left to finalize: the count below is 2, one for each class
	// level, and not 4.
	instance->clear();
	EXPECT_EQ(eval("#finalized").get_int(), 2);
	EXPECT_EQ(instance->get("tag").get_type(), Variant::NIL);
	expect_single_report(SCRIPT_FILE, "Condition ' !lua_state || instance == (-2) ' failed. returned: Variant()");
	EXPECT_EQ(instance->construct(), FAILED);
	// The failure passes through three levels, and each reports it, innermost first: the missing
	// state, then the instance that could not be pushed, then the construct call itself.
	EXPECT_EQ(report_messages(), (std::vector<std::string>{
										 "Condition ' !lua_state ' failed. returned: FAILED",
										 "Condition ' p_instance->push_instance() != OK ' failed. returned: FAILED",
										 "Condition ' err != OK ' failed. returned: err",
								 }));
	take_reports();
}

// The instance does not keep its script alive, so after the unref there is no script left to run
// the constructor. Construct has to fail before Thing:__init__ is reached, which leaves
// constructed nil.
TEST_F(ScriptLuaTest, ConstructWithoutTheScriptFails) {
	IRef<Script> script = load_script("thing.lua");
	IRef<ScriptInstance> instance = script->instance(IAPIRef());
	script.unref();
	EXPECT_EQ(instance->construct(), FAILED);
	expect_single_report(SCRIPT_FILE, "Condition ' err != OK ' failed. returned: err");
	EXPECT_EQ(eval("constructed").get_type(), Variant::NIL);
}

// A failed finalizer is reported; the instance still goes.
TEST_F(ScriptLuaTest, FailingFinalizerDoesNotStopTheRelease) {
	write_script("badfinal.lua", "class('BadFinal') function BadFinal:__finalize__() error('finalizer failure') end return BadFinal");
	IRef<Script> script = load_script("badfinal.lua");
	IRef<ScriptInstance> instance = script->instance(IAPIRef());
	// The instance was never constructed, yet its finalizer is called on release, with self as the
	// one argument and no result wanted.
	instance.unref();
	expect_single_report(SCRIPT_FILE, "Condition ' lua_dbcall(lua_state, 1, 0) != 0 ' failed.");
	std::vector<std::string> printed = take_printed();
	ASSERT_EQ(printed.size(), 1u);
	EXPECT_NE(printed[0].find("finalizer failure"), std::string::npos);
	EXPECT_EQ(lua_gettop(L), 0);
}

// instance_script is the class's own to answer; what is not an instance
// table makes no instance.
TEST_F(ScriptLuaTest, AllocationThatGivesNoTableMakesNoInstance) {
	write_script("alloc.lua",
			"class('Odd')\n"
			"function Odd:__alloc_instance(obj) if obj then return obj end return 42 end\n"
			"return Odd\n");
	IRef<Script> script = load_script("alloc.lua");
	IRef<ScriptedOwner> owner = memnew(ScriptedOwner);
	for (IAPIRef given : { IAPIRef(), IAPIRef(owner) }) {
		EXPECT_TRUE(script->instance(given).is_null());
		expect_single_report(SCRIPT_FILE, "Condition ' !lua_istable(lua_state, -1) ' failed. returned: IRef<ScriptInstance>()");
		EXPECT_EQ(lua_gettop(L), 0);
	}
	forget_owners();
}

// An instance whose reference leads to no table fails every request.
TEST_F(ScriptLuaTest, InstanceReferenceThatIsNoTableFailsCleanly) {
	IRef<Script> script = load_script("thing.lua");
	IRef<ScriptedOwner> owner = memnew(ScriptedOwner);
	for (IAPIRef given : { IAPIRef(), IAPIRef(owner) }) {
		// The instance is built by hand, with no script behind it, so that set_instance can give
		// it a registry reference of the test's choosing.
		IRef<ScriptInstanceLua> instance = memnew(ScriptInstanceLua(WeakRef<ScriptLua>()));
		lua_pushstring(L, "not a table");
		// luaL_ref pops the string and returns its key in the registry. The reference is therefore
		// valid but leads to a string, which is a different case from a cleared instance without a
		// reference.
		instance->set_instance(L, WeakRef<IAPI>(given), luaL_ref(L, LUA_REGISTRYINDEX), "thing.lua");
		EXPECT_EQ(instance->get("speed").get_type(), Variant::NIL);
		EXPECT_EQ(report_messages(), (std::vector<std::string>{
											 "Condition ' !lua_istable(L, -1) ' failed. returned: FAILED",
											 "Condition ' push_instance() != OK ' failed. returned: Variant()",
									 }));
		take_reports();
		EXPECT_EQ(lua_gettop(L), 0);
		instance.unref(); // no finalizer: nothing to run it on
		// Releasing the instance looks for its table once more to finalize it, and this single
		// report comes from that attempt.
		EXPECT_EQ(report_messages().size(), 1u);
		take_reports();
	}
	forget_owners();
}

// The engine calls back into the main thread, whatever thread made the
// script and its instance.
int attach_in_coroutine(lua_State *L) {
	// The closure's upvalues are plain pointers to two references in the calling test. Filling
	// those keeps the script and owner alive after this function and its coroutine have ended.
	IRef<Script> *script = (IRef<Script> *)lua_touserdata(L, lua_upvalueindex(1));
	IRef<ScriptedOwner> *owner = (IRef<ScriptedOwner> *)lua_touserdata(L, lua_upvalueindex(2));
	*script = IAPI_Persist::get_singleton()->instance_type("ScriptLua");
	(*script)->load("thing.lua");
	*owner = memnew(ScriptedOwner);
	(*owner)->attach(*script);
	return 0;
}

// Creates the script and owner on a coroutine's own lua_State, lets that coroutine be collected,
// and then sends a request. A script or instance that had kept the coroutine's state would be
// using a thread that no longer exists.
TEST_F(ScriptLuaTest, ObjectsMadeInACoroutineCallTheMainThread) {
	IRef<Script> script;
	IRef<ScriptedOwner> owner;
	lua_pushlightuserdata(L, &script);
	lua_pushlightuserdata(L, &owner);
	lua_pushcclosure(L, attach_in_coroutine, 2);
	lua_setglobal(L, "attach");
	// Both asserts turn a failure inside the coroutine into an error message from run. Clearing
	// attach drops the closure that points to the test's locals.
	ASSERT_EQ(run("local co = coroutine.create(function() attach() end)\n"
				  "assert(coroutine.resume(co))\n"
				  "assert(coroutine.status(co) == 'dead')\n"
				  "attach = nil"),
			"");
	collect();
	ASSERT_FALSE(owner.is_null());
	EXPECT_EQ(owner->get("speed").get_int(), 3);
	// In the main thread of Lua 5.1 coroutine.running() returns nil, so Thing:_get stores 'main';
	// in a coroutine it would have stored the thread.
	EXPECT_EQ(str(eval("get_thread").get_string()), "main");
	forget_owners();
	expect_no_reports();
}

TEST_F(ScriptLuaTest, ScriptsAreStoredAndLoadedThroughTheirProperties) {
	// The client is declared before the store that uses it, so the store is destroyed first.
	SQL_Client_SQLite client(path("objects.db"));
	IAPI_DB_SQL store(&client);
	persist->set_db(&store);

	IRef<Script> script = load_script("thing.lua");
	ASSERT_EQ(persist->save("/scripts/thing", script), OK);
	ObjID id = script->get_ID();
	// With the last reference gone, the load below has to rebuild the script from its stored
	// properties instead of finding the live object.
	script.unref();

	IRef<Script> loaded = persist->load(id);
	ASSERT_FALSE(loaded.is_null());
	EXPECT_EQ(loaded->get_type(), String("ScriptLua"));
	EXPECT_EQ(str(loaded->get_file()), "thing.lua");
	EXPECT_TRUE(IAPIRef(persist->load(id)).get_shared() == loaded.get_shared()) << "one object per stored script";
	IRef<ScriptedOwner> owner = scripted_owner(loaded);
	// The loaded script can make a working instance, so restoring its file property was enough to
	// give it the class again.
	EXPECT_EQ(owner->get("speed").get_int(), 3);
	forget_owners();
	owner.unref();
	loaded.unref();
	// The store is a local of this test, so the persistence manager has to let go of it before the
	// function returns. The owner and script are released earlier, while the database is still
	// set.
	persist->set_db(nullptr);
	expect_no_reports();
}


// Two levels that answer with their names; the constructor keeps the self,
// so a change can name the instance table before the first request.
const char *const LAYERS_LUA =
		"class('LayerBase')\n"
		"function LayerBase:_get(path) return 'base' end\n"
		"class('Layer', 'LayerBase')\n"
		"function Layer:__init__() _G.seen = self end\n"
		"function Layer:_get(path) return 'class' end\n"
		"return Layer\n";

// A request remembers where it found its method; every way a script can
// change that between two requests is seen by the next one, for an instance
// with an owner (the owner's userdata is the self) and one without (the
// instance table is).
TEST_F(ScriptLuaTest, RequestsFollowMethodsChangedBetweenThem) {
	// The alias lets the rows change the root class of the class library. instance_table returns
	// the peer when the self is an owner's userdata, and the self itself when there is no owner,
	// so one row text serves both cases.
	ASSERT_EQ(run("BaseClass = class.BaseClass\n"
				  "function instance_table() return type(seen) == 'userdata' and tolua.getpeer(seen) or seen end"),
			"");
	// Rows follow the lookup order: instance, Layer, LayerBase, root. After "Layer._get = nil" the
	// answer moves from "class" to "base", and a new method on the root then changes nothing
	// because LayerBase still comes first. A native function does not pass the request on: with
	// Layer._get set to math.abs the answer is "nil", although LayerBase has a method.
	struct {
		const char *before; // run before the first request
		const char *first; // what the first request answers ("nil" for nothing)
		const char *change; // run between the two requests
		const char *then; // what the second one answers
	} cases[] = {
		{ "", "class", "", "class" },
		{ "", "class", "instance_table()._get = function() return 'instance' end", "instance" },
		{ "", "class", "seen._get = function() return 'self' end", "self" },
		{ "instance_table()._get = function() return 'old' end", "old", "instance_table()._get = function() return 'new' end", "new" },
		{ "instance_table()._get = function() return 'old' end", "old", "instance_table()._get = nil", "class" },
		{ "", "class", "Layer._get = function() return 'new class' end", "new class" },
		{ "", "class", "Layer._get = nil", "base" },
		{ "Layer._get = nil", "base", "LayerBase._get = function() return 'new base' end", "new base" },
		{ "Layer._get = nil", "base", "Layer._get = function() return 'added' end", "added" },
		{ "Layer._get = nil", "base", "BaseClass._get = function() return 'root' end", "base" },
		{ "Layer._get, LayerBase._get = nil", "nil", "BaseClass._get = function() return 'root' end", "root" },
		{ "", "class", "Layer._get, LayerBase._get = nil", "nil" },
		{ "", "class", "Layer._get = math.abs", "nil" },
		{ "Layer._get = math.abs", "nil", "Layer._get = function() return 'lua again' end", "lua again" },
		{ "", "class", "rawset(Layer, '_get', function() return 'raw' end)", "raw" },
		// Fields of other names stored first leave the remembered answer, not
		// the method added after them.
		{ "", "class", "instance_table().x = 1 Layer.y = 2 rawset(LayerBase, 'z', 3) instance_table()._get = function() return 'after fields' end", "after fields" },
		{ "", "class", "setmetatable(instance_table(), LayerBase)", "base" },
		{ "", "class", "local mt = { _get = function() return 'other' end } mt.__index = mt setmetatable(instance_table(), mt)", "other" },
		// The owner's userdata given another peer: requests still reach the
		// instance table.
		{ "", "class", "if type(seen) == 'userdata' then tolua.setpeer(seen, { _get = function() return 'peer' end }) end", "class" },
		// Lookups through an __index function are made afresh each time.
		{ "BaseClass.__index = function(t, k) if k == '_get' then return _G.indexed end end Layer._get, LayerBase._get = nil indexed = function() return 'indexed' end", "indexed", "indexed = function() return 'indexed again' end", "indexed again" },
	};
	int serial = 0;
	for (bool with_owner : { true, false }) {
		for (auto &c : cases) {
			SCOPED_TRACE(std::string(with_owner ? "owner: " : "no owner: ") + c.before + " | " + c.change);
			// Each case starts from classes of its own.
			ASSERT_EQ(run("Layer, LayerBase, seen = nil BaseClass._get, BaseClass.__index = nil, BaseClass"), "");
			// A new file name for each case, layers0.lua, layers1.lua and so on, makes the chunk
			// run again. Loading one name twice would return the cached class, still carrying the
			// changes of the row before.
			std::string name = "layers" + std::to_string(serial++) + ".lua";
			write_script(name, LAYERS_LUA);
			IRef<Script> script = load_script(name);
			IRef<ScriptedOwner> owner = memnew(ScriptedOwner);
			if (with_owner)
				ASSERT_EQ(owner->attach(script), OK);
			else {
				// The ScriptedOwner only forwards requests here. The instance was made with an
				// empty reference and knows no owner, so its self is the plain instance table.
				owner->script_instance = script->instance(IAPIRef());
				ASSERT_EQ(owner->script_instance->construct(), OK);
			}
			// Turns an empty answer into the text "nil", so it can stand in the table beside the
			// other answers.
			auto answer = [&] {
				Variant value = owner->get("x");
				return value.get_type() == Variant::NIL ? std::string("nil") : str(value.get_string());
			};
			// Runs after construct, because the rows reach the instance through seen, which
			// Layer:__init__ sets.
			ASSERT_EQ(run(c.before), "");
			EXPECT_EQ(answer(), c.first);
			ASSERT_EQ(run(c.change), "");
			EXPECT_EQ(answer(), c.then);
			// The request after a change may find the method afresh and remember it. Asking once
			// more checks that what was remembered then is right too.
			EXPECT_EQ(answer(), c.then) << "asked again";
			EXPECT_EQ(lua_gettop(L), 0);
			EXPECT_TRUE(take_printed().empty());
			// forget_owners does not clear seen, which would keep the owner's userdata, and with
			// it the owner, alive into the next case.
			run("seen = nil");
			forget_owners();
		}
	}
	// Puts the root class back: its _get is removed, and its __index, which the last row replaced
	// with a function, is the class itself again.
	run("BaseClass._get, BaseClass.__index = nil, BaseClass");
	expect_no_reports();
}


// Every request, not only get, finds its method again once the class
// redefines it.
TEST_F(ScriptLuaTest, EveryRequestFollowsItsRedefinedMethod) {
	IRef<Script> script = load_script("thing.lua");
	IRef<ScriptedOwner> owner = scripted_owner(script);
	List<IAPI::PropertyInfo> properties;
	List<IAPI::MethodInfo> methods;
	struct {
		const char *method;
		std::function<void()> request;
	} cases[] = {
		{ "_set", [&] { owner->set("x", 1); } },
		{ "_get", [&] { owner->get("x"); } },
		{ "_call", [&] { owner->call("m", List<Variant>()); } },
		{ "_get_property_hint", [&] { owner->get_property_hint("x"); } },
		{ "_get_property_list", [&] { owner->get_property_list(&properties); } },
		{ "_get_method_list", [&] { owner->get_method_list(&methods); } },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.method);
		// The first request lets the instance find and remember the method of Thing; only then is
		// the method replaced.
		c.request();
		ASSERT_EQ(run(std::string("Thing.") + c.method + " = function(self) _G.answered = '" + c.method + "' end"), "");
		c.request();
		// The global still holds the previous row's name until the new method runs. If _get were
		// answered by its old method, this would read "_set" and fail.
		EXPECT_EQ(str(eval("answered").get_string()), c.method);
		EXPECT_EQ(lua_gettop(L), 0);
	}
	forget_owners();
	expect_no_reports();
}

// A method that starts raising after it was remembered is reported through
// the handler the script has at that moment, and the caller's stack is
// left as it was.
TEST_F(ScriptLuaTest, ARememberedMethodThatRaisesIsReportedAndLeavesTheStack) {
	IRef<Script> script = load_script("thing.lua");
	IRef<ScriptedOwner> owner = scripted_owner(script);
	EXPECT_EQ(owner->get("speed").get_int(), 3);
	// Two values stay on the stack during the requests, as when the engine is called from a native
	// function. A failing request may remove only what it pushed itself, so both have to be found
	// at indexes 1 and 2.
	lua_pushstring(L, "caller's");
	lua_pushnumber(L, 7);
	// The second row builds on the first: Thing._get still raises, and only the handler
	// print_traceback is replaced. The new prefix shows that the handler is looked up at the time
	// of the failure.
	struct {
		const char *change;
		const char *printed; // the start of the line printed
	} cases[] = {
		{ "Thing._get = function() error('late failure') end", "test:1: late failure" },
		{ "print_traceback = function(e) print('handled: ' .. e) end", "handled: test:1: late failure" },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.change);
		ASSERT_EQ(run(c.change), "");
		EXPECT_EQ(owner->get("speed").get_type(), Variant::NIL);
		expect_single_report(SCRIPT_FILE, "Condition ' lua_dbcall(lua_state, 2, 1) != 0 ' failed. returned: Variant()");
		std::vector<std::string> printed = take_printed();
		ASSERT_EQ(printed.size(), 1u);
		// rfind with position 0 can match only at the beginning, so this tests that the line
		// starts with the expected text.
		EXPECT_EQ(printed[0].rfind(c.printed, 0), 0u) << printed[0];
		ASSERT_EQ(lua_gettop(L), 2);
		EXPECT_STREQ(lua_tostring(L, 1), "caller's");
		EXPECT_EQ(lua_tonumber(L, 2), 7);
	}
	lua_settop(L, 0);
	forget_owners();
}

// The remembered method serves whatever self the instance has: the owner's
// userdata made again after Lua collected it, the instance table once the
// owner is gone, and nothing after the instance is bound to another table.
TEST_F(ScriptLuaTest, RememberedMethodsServeEverySelf) {
	write_script("final.lua", FINAL_LUA);
	IRef<Script> script = load_script("final.lua");
	IRef<ScriptedOwner> owner = scripted_owner(script);
	IRef<ScriptInstance> instance = owner->script_instance;
	// Replaces the class's method before the first request, so that the self of each later request
	// can be inspected.
	ASSERT_EQ(run("function FinalTop:_get(path) _G.get_self = self return self.tag end"), "");
	EXPECT_EQ(str(instance->get("tag").get_string()), "alive");

	forget_owners(); // the owner's userdata goes; the owner stays
	// The userdata is gone with the global that named it, so the next request has to make a new
	// one and attach the instance table to it; without that peer, self.tag would be nil.
	EXPECT_EQ(eval("get_self").get_type(), Variant::NIL);
	EXPECT_EQ(str(instance->get("tag").get_string()), "alive");
	EXPECT_EQ(str(eval("type(get_self)").get_string()), "userdata");
	EXPECT_TRUE(eval("getmetatable(tolua.getpeer(get_self)) == FinalTop").get_bool());

	forget_owners();
	// The userdata made by the last request was collected just above, so this really destroys the
	// owner. From here on the instance has only its table to pass as self.
	owner.unref();
	EXPECT_EQ(str(instance->get("tag").get_string()), "alive");
	EXPECT_EQ(str(eval("type(get_self)").get_string()), "table");

	IRef<ScriptInstanceLua> bound = instance;
	run("other_table = setmetatable({}, { __index = { _get = function() return 'other' end } })");
	lua_getglobal(L, "other_table");
	// Binds the instance to a table of another shape and without an owner. Its _get comes from a
	// metatable's __index, so the answer "other" proves that the method remembered for FinalTop is
	// no longer used.
	bound->set_instance(L, WeakRef<IAPI>(), luaL_ref(L, LUA_REGISTRYINDEX), "other.lua");
	EXPECT_EQ(str(instance->get("tag").get_string()), "other");
	EXPECT_EQ(lua_gettop(L), 0);
	run("get_self, other_table = nil");
	expect_no_reports();
}


// The owner's userdata given another peer by the script, through tolua or
// the debug library, has the instance table back at the next request.
TEST_F(ScriptLuaTest, AnOwnersUserdataGivenAnotherPeerGetsTheInstanceTableBack) {
	IRef<Script> script = load_script("thing.lua");
	IRef<ScriptedOwner> owner = scripted_owner(script);
	expose(owner);
	std::string thing = str(eval("tostring(Thing)").get_string());
	// Each change puts an empty table in place of the instance table. If it stayed there, the
	// class request would print the metatable of a bare table, "nil", and self.values would not
	// exist for the speed request.
	for (const char *change : { "tolua.setpeer(owner_ud, {})", "debug.setfenv(owner_ud, {})" }) {
		SCOPED_TRACE(change);
		EXPECT_EQ(str(owner->get("class").get_string()), thing);
		ASSERT_EQ(run(change), "");
		EXPECT_EQ(str(owner->get("class").get_string()), thing);
		EXPECT_EQ(owner->get("speed").get_int(), 3);
	}
	forget_owners();
	expect_no_reports();
}

// The text of each request reaches the script as given, however requests
// with equal and different texts follow each other.
TEST_F(ScriptLuaTest, RequestTextsReachTheScriptAsGiven) {
	write_script("echo.lua",
			"class('Echo')\n"
			"function Echo:_get(path) return 'get ' .. path end\n"
			"function Echo:_call(name) return 'call ' .. name end\n"
			"return Echo\n");
	IRef<Script> script = load_script("echo.lua");
	IRef<ScriptedOwner> owner = scripted_owner(script);
	const String accented = String::from_utf8("vitesse \xc3\xa9");
	// The order of the rows matters: equal texts in a row, then a different one, the same "label"
	// sent as a get and then as a call, an empty text, and a return to "speed" after others. An
	// answer built from an earlier request's text would show up in the comparison.
	struct {
		bool call;
		String text;
	} cases[] = {
		{ false, "speed" },
		{ false, "speed" },
		{ false, "label" },
		{ true, "label" },
		{ false, "" },
		{ false, accented },
		{ false, accented },
		{ false, "speed" },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(str(c.text));
		Variant answer = c.call ? owner->call(c.text, List<Variant>()) : owner->get(c.text);
		EXPECT_EQ(str(answer.get_string()), std::string(c.call ? "call " : "get ") + str(c.text));
	}
	EXPECT_EQ(lua_gettop(L), 0);
	forget_owners();
	expect_no_reports();
}

} // namespace
