#include "engine_test.h"
#include "os/file_test_support.h"
#include "types/counting_static_pool.h"

#include "lua/lua_manager.h"
#include "lua/bindings/script_host.h"
#include "os/file_access.h"
#include "types/iapi/global_vars.h"

#include <lua.hpp>
#include <tolua++.h>

namespace {

const char *const MANAGER_FILE = "lua/lua_manager.cpp";

// lua_tostring gives null for nil, booleans and tables, from which no std::string may be built,
// hence the marker text. It also turns a number into a string in its stack slot.
std::string lua_text(lua_State *L, int p_index) {
	const char *text = lua_tostring(L, p_index);
	return text ? text : "<not a string>";
}

// Copies the text without a terminating zero: "return 6 * 7" becomes 12 bytes, so the loader has
// to go by the size.
DVector<Uint8> bytes_of(const std::string &p_text) {
	DVector<Uint8> out;
	out.resize(int(p_text.size()));
	for (size_t i = 0; i < p_text.size(); i++)
		out.set(int(i), Uint8(p_text[i]));
	return out;
}

// A manager with its own state; resources ("res://") are the temporary
// directory.
class LuaManagerTest : public FileTest {
protected:
	GlobalVars *settings = nullptr;
	LuaManager *manager = nullptr;
	// Obtained from the manager, but closed by TearDown.
	lua_State *L = nullptr;

	void SetUp() override {
		FileTest::SetUp();
		settings = memnew(GlobalVars);
		settings->set("path/resources", path(""));
		manager = memnew(LuaManager);
		L = manager->get_lua_state();
		ASSERT_TRUE(L);
		take_reports(); // whatever opening the state printed is not under test
	}
	void TearDown() override {
		// Closing the state runs the collectors still pending in it, so it comes first, while the
		// manager and the settings are still alive.
		lua_close(L);
		memdelete(manager);
		memdelete(settings);
		FileTest::TearDown();
	}

	// Scrambles with the reader's own FileAccess::unencrypt, which works because applying it twice
	// at the same offset gives the byte back. The offset is an input, so a byte has to be written
	// at the index it was scrambled with.
	void write_scrambled(const std::string &p_name, const std::string &p_text) {
		Bytes bytes(p_text.begin(), p_text.end());
		for (size_t i = 0; i < bytes.size(); i++)
			bytes[i] = FileAccess::unencrypt(bytes[i], int(i));
		write_bytes(tmp / p_name, bytes);
	}

	// Loads p_path, runs the chunk and returns its one result as text.
	std::string load_and_run(const char *p_path) {
		int top = lua_gettop(L);
		String error;
		Error err = manager->load_file(L, p_path, &error);
		// A failed load comes back as text, so a comparison with the expected result shows the
		// code and the message.
		if (err != OK)
			return "error " + std::to_string(err) + ": " + str(error);
		EXPECT_EQ(lua_gettop(L), top + 1);
		// An unprotected call: pass only scripts that run without raising, as nothing here would
		// catch the error.
		lua_call(L, 0, 1);
		// Copied before the stack is cut back, because Lua's text is only sure to live while its
		// value is on the stack.
		std::string result = lua_text(L, -1);
		lua_settop(L, top);
		return result;
	}
};

TEST_F(LuaManagerTest, LoadFileTakesRelativePathsBelowResources) {
	struct {
		const char *given;
		const char *opened;
	} cases[] = {
		{ "main.lua", "res://main.lua" },
		{ "game/hud.lua", "res://game/hud.lua" },
		{ "/abs/x.lua", "/abs/x.lua" },
		{ "c:/x.lua", "c:/x.lua" },
		{ "c:\\x.lua", "c:\\x.lua" },
		{ "tex://x.lua", "tex://x.lua" },
		{ "res://x.lua", "res://x.lua" },
		{ "c:x.lua", "res://c:x.lua" },
		{ "script://x.lua", "res://script://x.lua" },
		{ "ab://x.lua", "res://ab://x.lua" },
		{ "c:", "res://c:" },
		{ "", "res://" },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.given);
		int top = lua_gettop(L);
		String error;
		EXPECT_EQ(manager->load_file(L, c.given, &error), ERR_FILE_CANT_OPEN);
		EXPECT_EQ(str(error), std::string("Unable to open file ") + c.opened);
		EXPECT_EQ(lua_gettop(L), top);
		expect_single_report(MANAGER_FILE, std::string("Unable to open file ") + c.opened);
	}

	write_text(tmp / "main.lua", "return 'from main'");
	EXPECT_EQ(load_and_run("main.lua"), "from main");
	EXPECT_EQ(load_and_run((tmp / "main.lua").c_str()), "from main") << "an absolute path";
	expect_no_reports();
}

// What decides is ".lua" anywhere in the path, not at its end: a.lua.txt is read as it stands,
// data/boot is unscrambled.
TEST_F(LuaManagerTest, PathsWithoutLuaAreReadThroughTheScramble) {
	mkdir((tmp / "data").c_str(), 0700);
	write_scrambled("data/boot", "return 'scrambled'");
	write_text(tmp / "a.lua.txt", "return 'plain'");
	// Far longer than one 256-byte read.
	std::string long_script = "local t = {}\n";
	// Ten lines of 14 bytes and ninety of 15, with the first and last line, make 1512 bytes. The
	// scrambled copy uses offsets from the start of the file, so the reader has to keep matching
	// them beyond its first read.
	for (int i = 0; i < 100; i++)
		long_script += "t[#t + 1] = " + std::to_string(i) + "\n";
	long_script += "return #t";
	write_scrambled("data/long", long_script);
	write_text(tmp / "long.lua", long_script);

	EXPECT_EQ(load_and_run("data/boot"), "scrambled");
	EXPECT_EQ(load_and_run("res://data/boot"), "scrambled");
	EXPECT_EQ(load_and_run("a.lua.txt"), "plain");
	EXPECT_EQ(load_and_run("data/long"), "100");
	EXPECT_EQ(load_and_run("long.lua"), "100");
	expect_no_reports();
}

TEST_F(LuaManagerTest, SyntaxErrorsAreReportedAndLeaveTheStack) {
	write_text(tmp / "bad.lua", "local x =\n\nreturn = 3\n");
	write_text(tmp / "plain", "return 'not scrambled'"); // read through the scramble
	struct {
		const char *path;
		const char *message_start;
	} cases[] = {
		{ "bad.lua", "[string \"res://bad.lua\"]:3:" },
		{ "plain", "[string \"res://plain\"]:1:" },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.path);
		int top = lua_gettop(L);
		String error;
		EXPECT_EQ(manager->load_file(L, c.path, &error), ERR_FILE_UNRECOGNIZED);
		EXPECT_EQ(lua_gettop(L), top);
		// rfind with position 0 can match only at the start, which makes this a "begins with"
		// test.
		EXPECT_EQ(str(error).rfind(c.message_start, 0), 0u) << str(error);
		expect_single_report(MANAGER_FILE, "error loading: " + str(error));
	}
}

TEST_F(LuaManagerTest, LoadBufferCompilesBytes) {
	int top = lua_gettop(L);
	// A marker that must survive the successful load: the message is written only on failure.
	String error = "untouched";
	ASSERT_EQ(manager->load_buffer(bytes_of("return 6 * 7"), L, "six", &error), 0);
	lua_call(L, 0, 1);
	EXPECT_EQ(lua_tonumber(L, -1), 42);
	lua_settop(L, top);
	EXPECT_EQ(str(error), "untouched");

	ASSERT_EQ(manager->load_buffer(DVector<Uint8>(), L, "empty", &error), 0) << "an empty buffer is an empty chunk";
	lua_settop(L, top);

	// The result is Lua's own status here, whereas load_file answers ERR_FILE_UNRECOGNIZED for a
	// syntax error.
	EXPECT_EQ(manager->load_buffer(bytes_of("return +"), L, "broken", &error), LUA_ERRSYNTAX);
	EXPECT_EQ(lua_gettop(L), top);
	EXPECT_EQ(str(error).rfind("[string \"broken\"]:1:", 0), 0u) << str(error);
	expect_single_report(MANAGER_FILE, "error loading: " + str(error));
}

// Called through lua_pcall, which catches the error do_buffer raises again when its last argument
// is false. Should do_buffer return instead, the pushed text becomes the result and the pcall's
// status 0 fails the test.
int run_uncaught(lua_State *L) {
	String error;
	LuaManager::get_singleton()->do_buffer(0, L, bytes_of("error('raised again')"), "uncaught", 0, &error, false);
	lua_pushstring(L, "not reached");
	return 1;
}

TEST_F(LuaManagerTest, DoFileAndDoBufferRunChunks) {
	write_text(tmp / "env.lua", "value = 'set in ' .. where");
	int top = lua_gettop(L);

	// The chunk runs in the table given as its environment.
	lua_newtable(L);
	lua_pushstring(L, "the table");
	lua_setfield(L, -2, "where");
	String error;
	// Index -1 is the table just pushed. The chunk reads "where" from it and writes "value" into
	// it, and the table stays on the stack for the lookup below.
	EXPECT_EQ(manager->do_file(-1, L, "env.lua", 0, &error), 0);
	lua_getfield(L, top + 1, "value");
	EXPECT_EQ(lua_text(L, -1), "set in the table");
	lua_settop(L, top);

	// The 2 after the chunk's name asks for two results, which stay on the stack for the caller to
	// remove.
	EXPECT_EQ(manager->do_buffer(0, L, bytes_of("return 1, 2"), "two", 2, &error), 0);
	EXPECT_EQ(lua_gettop(L), top + 2);
	lua_settop(L, top);

	// A failed load passes on the engine's error code, while a failed run below gives Lua's
	// status; both differ from 0.
	EXPECT_EQ(manager->do_file(0, L, "missing.lua", 0, &error), ERR_FILE_CANT_OPEN);
	EXPECT_EQ(lua_gettop(L), top);
	take_reports();

	// A failing run returns its status; uncaught it is raised again.
	EXPECT_EQ(manager->do_buffer(0, L, bytes_of("error('caught')"), "caught", 0, &error), LUA_ERRRUN);
	lua_settop(L, top);
	lua_pushcfunction(L, run_uncaught);
	EXPECT_EQ(lua_pcall(L, 0, 1, 0), LUA_ERRRUN);
	lua_settop(L, top);
	// Unlike a load error, an error raised by a running chunk prints no report.
	expect_no_reports();
}

TEST_F(LuaManagerTest, RequireCallsTheLuaRequire) {
	ASSERT_EQ(luaL_dostring(L, "function require(path, new_env) seen = path .. ' ' .. tostring(new_env) return 1, 2 end"), 0);
	int top = lua_gettop(L);
	String error = "untouched";
	EXPECT_EQ(manager->require(String::from_utf8("scripts/\xc3\xa9.lua"), &error), OK);
	EXPECT_EQ(lua_gettop(L), top);
	lua_getglobal(L, "seen");
	EXPECT_EQ(lua_text(L, -1), "scripts/\xc3\xa9.lua false");
	lua_settop(L, top);
	EXPECT_EQ(str(error), "untouched");

	ASSERT_EQ(luaL_dostring(L, "function require() error('in the script') end"), 0);
	// A script error prints nothing, so the single report expected at the end belongs to the
	// missing function.
	EXPECT_EQ(manager->require("x.lua", &error), FAILED);
	EXPECT_EQ(lua_gettop(L), top);

	ASSERT_EQ(luaL_dostring(L, "require = nil"), 0);
	EXPECT_EQ(manager->require("x.lua", &error), ERR_BUG);
	EXPECT_EQ(lua_gettop(L), top);
	// The condition reads like this because the lua_isnil macro is expanded before the check turns
	// its condition into text.
	expect_single_report(MANAGER_FILE, "Condition ' (lua_type(lua_state, (-1)) == 0) ' failed. returned: ERR_BUG");
}

TEST_F(LuaManagerTest, StateHasTheAllowedLibrariesAndTheScriptCache) {
	// Mode "v" makes the cache's values weak, so an entry alone does not keep a script alive.
	// Reading ipairs through the cache shows that a key it lacks falls back to the globals.
	const char *script =
			"local names = {}\n"
			"for _, lib in ipairs({ 'coroutine', 'table', 'string', 'math', 'debug', 'os', 'io', 'package' }) do\n"
			"  names[#names + 1] = lib .. '=' .. type(_G[lib])\n"
			"end\n"
			"local cache = debug.getregistry()['.script_cache']\n"
			"names[#names + 1] = 'cache mode=' .. getmetatable(cache).__mode\n"
			"names[#names + 1] = 'cache reads globals=' .. tostring(cache.ipairs == ipairs)\n"
			"return table.concat(names, ' ')";
	ASSERT_EQ(luaL_dostring(L, script), 0) << lua_text(L, -1);
	EXPECT_EQ(lua_text(L, -1),
			"coroutine=table table=table string=table math=table debug=table os=table io=table package=nil "
			"cache mode=v cache reads globals=true");
	lua_pop(L, 1);
}

TEST_F(LuaManagerTest, LoadArgsBuildsTheArgTable) {
	char program[] = "/bin/engine", game[] = "game", extra[] = "--x";
	char *values[] = { program, game, extra };
	// With null as first argument the table goes into the manager's own state. Entry i of the
	// array becomes arg[i - 1], so the program lands at -1 and the first option at 1.
	manager->load_args(nullptr, 3, values);
	ASSERT_EQ(luaL_dostring(L, "return arg[-1] .. '|' .. arg[0] .. '|' .. arg[1] .. '|' .. tostring(arg[2])"), 0);
	EXPECT_EQ(lua_text(L, -1), "/bin/engine|game|--x|nil");
	lua_pop(L, 1);
}

TEST_F(LuaManagerTest, FinalizeCallsTheClassFinalizer) {
	ASSERT_EQ(luaL_dostring(L, "class = { finalize = function(o) finalized = o end }"), 0);
	lua_pushstring(L, "the object");
	// The nil on top makes the object's index -2, so finalize has to fetch it by the given index
	// and not simply take the top.
	lua_pushnil(L);
	int top = lua_gettop(L);
	LuaManager::finalize(L, -2);
	EXPECT_EQ(lua_gettop(L), top);
	lua_getglobal(L, "finalized");
	EXPECT_EQ(lua_text(L, -1), "the object");
	lua_settop(L, 0);
}

TEST_F(LuaManagerTest, StackGuards) {
	lua_settop(L, 0);
	// The guard is built with 4 values on the stack and acts when its scope ends at 9. A small
	// negative index keeps that many values more, so -2 leaves 4 + 2 = 6; 3 and 0 are exact
	// heights, and -10000 restores the 4.
	struct {
		int index;
		int expected_top;
	} cases[] = {
		{ -10000, 4 },
		{ -2, 6 },
		{ 3, 3 },
		{ 0, 0 },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.index);
		lua_settop(L, 4);
		{
			LuaManager::retop guard(L, c.index);
			lua_settop(L, 9);
		}
		EXPECT_EQ(lua_gettop(L), c.expected_top);
	}

	{
		LuaManager::ptop balanced(L);
		lua_pushnil(L);
		lua_pop(L, 1);
	}
	// Shows the balanced guard stayed silent, so the report expected next can only come from the
	// unbalanced one.
	expect_no_reports();
	{
		LuaManager::ptop unbalanced(L);
		lua_pushnil(L);
	}
	expect_single_report(MANAGER_FILE, "Condition ' top != lua_gettop(ls) ' failed.");
}

TEST_F(LuaManagerTest, LoadModeAndSingleton) {
	EXPECT_EQ(LuaManager::get_singleton(), manager);
	EXPECT_EQ(manager->get_load_mode(), LuaManager::MODE_FILESYSTEM);
	manager->set_load_mode(LuaManager::MODE_FILESYSTEM_DATABASE);
	// Compared with the plain number, which fixes the constant's value as well as the setter's
	// effect.
	EXPECT_EQ(manager->get_load_mode(), 2);
	{
		// A new manager takes over as singleton when constructed and gives the place back to the
		// earlier one when destroyed.
		LuaManager second;
		EXPECT_EQ(LuaManager::get_singleton(), &second);
	}
	EXPECT_EQ(LuaManager::get_singleton(), manager);
}

// The hand-written entries, called as scripts call them: manager:load_file
// and manager:load_buffer.
TEST_F(LuaManagerTest, ScriptEntriesReturnTheChunkOrTheMessage) {
	write_text(tmp / "good.lua", "return 'good'");
	write_text(tmp / "bad.lua", "return return");
	DVector<Uint8> bytes = bytes_of("return 'from bytes'");
	// tolua_pushusertype stores only a pointer and gives Lua no ownership, so the manager and the
	// local bytes have to outlive the script calls below.
	tolua_pushusertype(L, manager, "LuaManager");
	lua_setglobal(L, "manager");
	tolua_pushusertype(L, &bytes, "DVector<Uint8>");
	lua_setglobal(L, "bytes");
	lua_pushcfunction(L, lua_manager_load_file);
	lua_setglobal(L, "load_file");
	lua_pushcfunction(L, lua_manager_load_buffer);
	lua_setglobal(L, "load_buffer");

	// The first number is the returned code: 0 for success, 12 for a file that can't be opened, 15
	// for one that doesn't compile. The last argument must be a string, but its text has no effect
	// on the result.
	struct {
		const char *call;
		const char *result;
	} cases[] = {
		{ "load_file(manager, 'good.lua', '')", "0 good" },
		{ "load_file(manager, 'missing.lua', 'ignored')", "12 Unable to open file res://missing.lua" },
		{ "load_file(manager, 'bad.lua', '')", "15 [string \"res://bad.lua\"]:1: unexpected symbol near 'return'" },
		{ "load_buffer(manager, bytes, 'chunk', '')", "0 from bytes" },
	};
	// Success yields a function, which is called for its value, and failure yields the message
	// itself: good.lua gives 0 and a chunk returning 'good', hence "0 good".
	const char *describe =
			"local code, value = %s\n"
			"if type(value) == 'function' then value = value() end\n"
			"return code .. ' ' .. value";
	for (auto &c : cases) {
		SCOPED_TRACE(c.call);
		char script[512];
		snprintf(script, sizeof(script), describe, c.call);
		ASSERT_EQ(luaL_dostring(L, script), 0) << lua_text(L, -1);
		EXPECT_EQ(lua_text(L, -1), c.result);
		lua_pop(L, 1);
	}
	take_reports(); // the load errors' own reports

	// Wrong arguments raise a Lua error instead of returning a code. The manager counts as
	// argument 1, and '[no object]' stands for an empty position: found where one is missing,
	// expected where there is one too many.
	struct {
		const char *call;
		const char *error;
	} misuses[] = {
		{ "load_file(manager, 'good.lua', '', 1)", "error in function 'load_file'.\n     argument #4 is 'number'; '[no object]' expected.\n" },
		{ "load_file(manager, 'good.lua')", "error in function 'load_file'.\n     argument #3 is '[no object]'; 'string' expected.\n" },
		{ "load_file(nil, 'good.lua', '')", "invalid 'self' in function 'load_file'" },
		{ "load_buffer(manager, nil, 'chunk', '')", "error in function 'load_buffer'.\n     argument #2 is 'nil'; 'value' expected.\n" },
		{ "load_buffer(manager, 'text', 'chunk', '')", "error in function 'load_buffer'.\n     argument #2 is 'string'; 'const DVector<Uint8>' expected.\n" },
		{ "load_buffer(nil, bytes, 'chunk', '')", "invalid 'self' in function 'load_buffer'" },
	};
	for (auto &m : misuses) {
		SCOPED_TRACE(m.call);
		EXPECT_NE(luaL_dostring(L, m.call), 0);
		std::string message = lua_text(L, -1);
		// Searched for within the message, because Lua may put the chunk's name and line in front.
		EXPECT_NE(message.find(m.error), std::string::npos) << message;
		lua_pop(L, 1);
	}
	expect_no_reports();
}

TEST_F(LuaManagerTest, LuaMemoryComesFromTheStaticPool) {
	CountingStaticPool pool;
	lua_State *state = manager->create_lua_state();
	ASSERT_TRUE(state);
	EXPECT_NE(state, L) << "a further state is not the manager's";
	EXPECT_GT(pool.allocations(), 0);
	// A state made by create_lua_state belongs to the caller; closing it must hand back all blocks
	// it took from the pool.
	lua_close(state);
	EXPECT_EQ(pool.live_blocks(), 0);

	// With nothing left to allocate, Lua can't build a state, and the manager answers null with a
	// report.
	pool.budget = 0;
	EXPECT_EQ(manager->create_lua_state(), nullptr);
	expect_single_report(MANAGER_FILE, "Condition ' !L ' failed. returned: nullptr");
}

// manager:load_args takes a table of strings; the count never reaches past
// it, however large, and a negative one gives an empty list.
TEST_F(LuaManagerTest, ScriptLoadArgsReadsATableOfStrings) {
	tolua_pushusertype(L, manager, "LuaManager");
	lua_setglobal(L, "manager");
	// tostring lets empty slots show as nil, where joining them directly would raise an error.
	const char *show = "return tostring(arg[-1]) .. '|' .. tostring(arg[0]) .. '|' .. tostring(arg[1])";
	// The first string goes to arg[-1]. A count of 2 leaves out 'c', 1e10 stops at the table's
	// end, and 0/0, which is not a number, acts like a negative count. The cases share one state,
	// so the nils after "a|b" also show that arg is built anew.
	struct {
		const char *call;
		const char *arg;
	} cases[] = {
		{ "manager:load_args(3, { '/bin/engine', 'game', '--x' })", "/bin/engine|game|--x" },
		{ "manager:load_args(1e10, { 'only' })", "only|nil|nil" },
		{ "manager:load_args(2, { 'a', 'b', 'c' })", "a|b|nil" },
		{ "manager:load_args(-1, { 'a' })", "nil|nil|nil" },
		{ "manager:load_args(0/0, { 'a' })", "nil|nil|nil" },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.call);
		ASSERT_EQ(luaL_dostring(L, c.call), 0) << lua_text(L, -1);
		ASSERT_EQ(luaL_dostring(L, show), 0);
		EXPECT_EQ(lua_text(L, -1), c.arg);
		lua_pop(L, 1);
	}
	// Entries must be real strings: the number 1 is refused although Lua could convert it. The nil
	// self needs the dot call, since a colon call on nil would fail before reaching the entry.
	struct {
		const char *call;
		const char *error;
	} misuses[] = {
		{ "manager:load_args(1, 's')", "argument #3 is 'string'; 'table' expected." },
		{ "manager:load_args(2, { 'a', {} })", "argument #3 is 'table'; 'table of strings' expected." },
		{ "manager:load_args(1, { 1 })", "argument #3 is 'table'; 'table of strings' expected." },
		{ "LuaManager.load_args(nil, 1, {})", "invalid 'self' in function 'load_args'" },
	};
	for (auto &m : misuses) {
		SCOPED_TRACE(m.call);
		EXPECT_NE(luaL_dostring(L, m.call), 0);
		std::string message = lua_text(L, -1);
		EXPECT_NE(message.find(m.error), std::string::npos) << message;
		lua_pop(L, 1);
	}
	expect_no_reports();
}

} // namespace
