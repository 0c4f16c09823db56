/*
 * Creates the program's Lua state on first request, with its memory drawn from the static pool,
 * and gets code into it. Files and buffers take the same path: a load function leaves a compiled
 * chunk on the stack, then run_chunk gives it an environment and calls it. A failed load cleans up
 * the stack itself, while a caught failed run leaves values for the caller to drop. The stack is
 * thus shared between these functions, and a caller's index is made absolute before anything is
 * pushed.
 */
#include "lua/lua_manager.h"

#include "types/dvector_lock.h"
#include "lua/bindings/bindings.h"
#include "lua/lua_values.h"
#include "lua/script_lua.h"
#include "os/file_access.h"
#include "os/memory.h"
#include "os/memory_pool_static.h"
#include "types/error_macros.h"
#include "types/iapi/iapi_persist.h"
#include "types/script_detach.h"
#include "types/mem_owner.h"
#include "types/script_lending.h"

LuaManager *LuaManager::singleton = nullptr;
int LuaManager::ptop::serial_counter = 0;

namespace {

// Registry key of a state's main thread, which Lua 5.1 offers no other way
// to reach from a coroutine.
const char *const MAIN_THREAD_KEY = ".main_thread";

// All of Lua's memory comes from the static pool.
void *lua_pool_alloc(void *p_userdata, void *p_block, size_t p_old_size, size_t p_new_size) {
	// Lua's allocator contract: size 0 means free and return null, a null block means a new one,
	// anything else is a resize. A null block with size 0 does nothing.
	if (p_new_size == 0) {
		if (p_block)
			Memory::free_static(p_block);
		return nullptr;
	}
	if (!p_block)
		return Memory::alloc_static(p_new_size, "");
	return Memory::realloc_static(p_block, p_new_size);
}

// Lua's messages and chunk names are UTF-8.
String lua_message(lua_State *L, int p_index) {
	// lua_tostring gives null for a value that is neither a string nor a number, such as a table
	// raised as an error; the message is then empty.
	const char *text = lua_tostring(L, p_index);
	return text ? String::from_utf8(text) : String();
}

bool char_is(const String &p_text, int p_index, CharType p_char) {
	return p_index < p_text.length() && p_text[p_index] == p_char;
}

// Absolute: "/...", a drive letter followed by ":" and a slash, or a
// three-letter scheme ("res://", "tex://").
bool is_absolute_path(const String &p_path) {
	if (char_is(p_path, 0, '/'))
		return true;
	if (char_is(p_path, 1, ':') && (char_is(p_path, 2, '/') || char_is(p_path, 2, '\\')))
		return true;
	return p_path.find("://") == 3;
}

// Feeds a file to the parser in blocks of at most 256 bytes.
struct FileReader {
	enum {
		BLOCK_SIZE = 256
	};
	FileAccess *file;
	Uint8 buffer[BLOCK_SIZE];
};

const char *read_file_block(lua_State *L, void *p_reader, size_t *r_size) {
	FileReader *reader = static_cast<FileReader *>(p_reader);
	*r_size = 0;
	if (reader->file->eof_reached())
		return nullptr;
	int left = reader->file->get_len() - reader->file->get_pos();
	// A 600-byte file comes out as 256, 256 and 88 bytes. If the end is not flagged yet after
	// that, the count is 0, which Lua also takes as the end of the chunk.
	int count = CLAMP(left, 0, int(FileReader::BLOCK_SIZE));
	reader->file->get_buffer(reader->buffer, count);
	*r_size = count;
	return reinterpret_cast<const char *>(reader->buffer);
}

// Runs the chunk on top of the stack; on failure either leaves the handler
// and error value for the caller or raises the error again.
int run_chunk(lua_State *L, int p_env_index, int p_nresults, bool p_catch_errors) {
	if (p_env_index != 0) {
		// The copied table lands above the chunk, which is then at -2; lua_setfenv pops the copy
		// and leaves the chunk on top for the call.
		lua_pushvalue(L, p_env_index);
		lua_setfenv(L, -2);
	}
	int status = lua_dbcall(L, 0, p_nresults);
	if (status != 0 && !p_catch_errors)
		lua_error(L);
	return status;
}

} // namespace

LuaManager::retop::retop(lua_State *p_state, int p_index) :
		state(p_state) {
	if (p_index == LUA_REGISTRYINDEX)
		top = lua_gettop(p_state);
	else if (p_index >= 0)
		top = p_index;
	else
		top = lua_gettop(p_state) - p_index;
}

LuaManager::retop::~retop() {
	lua_settop(state, top);
}

LuaManager::ptop::ptop(lua_State *p_state) :
		serial(++serial_counter), top(lua_gettop(p_state)), ls(p_state) {
}

LuaManager::ptop::~ptop() {
	ERR_FAIL_COND(top != lua_gettop(ls));
}

LuaManager *LuaManager::get_singleton() {
	return singleton;
}

IAPIRef LuaManager::create_script_lua(const String &p_type, const Table<String, Variant> &p_params) {
	ERR_FAIL_COND_V(!MemoryPoolStatic::get_singleton(), 0);
	return IAPIRef(memnew(ScriptLua));
}

void LuaManager::set_load_mode(int p_mode) {
	load_mode = p_mode;
}

int LuaManager::get_load_mode() const {
	return load_mode;
}

lua_State *LuaManager::create_lua_state() {
	lua_State *L = lua_newstate(lua_pool_alloc, nullptr);
	ERR_FAIL_COND_V(!L, nullptr);

	// Weak-valued, and missing keys read the global of that name.
	lua_newtable(L);
	// Through this metatable an entry lasts only while something else refers to its value. A raw
	// read skips "__index" and sees the cache alone.
	lua_newtable(L);
	lua_pushstring(L, "v");
	lua_setfield(L, -2, "__mode");
	lua_pushvalue(L, LUA_GLOBALSINDEX);
	lua_setfield(L, -2, "__index");
	lua_setmetatable(L, -2);
	lua_setfield(L, LUA_REGISTRYINDEX, ".script_cache");

	// No package library: the global require is the globals library's.
	const lua_CFunction libraries[] = { luaopen_base, luaopen_table, luaopen_string, luaopen_math, luaopen_debug, luaopen_os, luaopen_io };
	for (lua_CFunction open : libraries) {
		// The openers have to run through lua_call: luaopen_io in Lua 5.1 replaces the environment
		// of the running C function, so there must be one.
		lua_pushcfunction(L, open);
		lua_call(L, 0, 0);
	}

	bindings_open(L);
	return L;
}

void LuaManager::remember_main_state(lua_State *p_state) {
	// Pushes the thread p_state itself, so a call with a coroutine would record that coroutine as
	// the main thread.
	lua_pushthread(p_state);
	lua_setfield(p_state, LUA_REGISTRYINDEX, MAIN_THREAD_KEY);
}

lua_State *LuaManager::get_main_state(lua_State *p_state) {
	lua_getfield(p_state, LUA_REGISTRYINDEX, MAIN_THREAD_KEY);
	// The registry is shared by all coroutines of a state, and its entry still holds the thread
	// after the pop. A missing entry reads as nil, which gives null here.
	lua_State *main = lua_tothread(p_state, -1);
	lua_pop(p_state, 1);
	return main ? main : p_state;
}

lua_State *LuaManager::get_lua_state() {
	if (!lua_state) {
		lua_state = create_lua_state();
		if (lua_state)
			script_lend(this); // scripts run in its state: they never free it
	}
	return lua_state;
}

void LuaManager::load_args(lua_State *p_state, int p_count, char **p_values) {
	lua_State *L = p_state ? p_state : get_lua_state();
	lua_createtable(L, MAX(p_count, 0), 0);
	for (int i = 0; i < p_count; i++) {
		lua_pushstring(L, p_values[i]);
		lua_rawseti(L, -2, i - 1);
	}
	lua_setfield(L, LUA_GLOBALSINDEX, "arg");
}

Error LuaManager::load_file(lua_State *p_state, String p_path, String *r_error) {
	String path = is_absolute_path(p_path) ? p_path : "res://" + p_path;

	MemOwner<FileAccess> file(FileAccess::create());
	if (file && p_path.find(".lua") == -1)
		file->set_encrypt(true);
	if (!file || file->open(path, FileAccess::READ) != OK) {
		*r_error = "Unable to open file " + path;
		ERR_PRINT(r_error->utf8().get_data());
		return ERR_FILE_CANT_OPEN;
	}

	FileReader reader;
	reader.file = file.get();
	// lua_load returns syntax and memory errors as a status instead of raising them, so the file
	// is released on both outcomes. The name has no leading "@", so Lua's messages show it as
	// [string "..."].
	int status = lua_load(p_state, read_file_block, &reader, path.utf8().get_data());
	file.reset();

	if (status != 0) {
		*r_error = lua_message(p_state, -1);
		ERR_PRINT(("error loading: " + *r_error).utf8().get_data());
		lua_pop(p_state, 1);
		return ERR_FILE_UNRECOGNIZED;
	}
	return OK;
}

int LuaManager::load_buffer(const DVector<Uint8> &p_buffer, lua_State *p_state, String p_name, String *r_error) {
	int size = p_buffer.size();
	int status;
	{
		// Holds the bytes for as long as Lua parses them; the lock ends with this block, before an
		// error is reported.
		DVectorReadLock<Uint8> lock(p_buffer);
		status = luaL_loadbuffer(p_state, reinterpret_cast<const char *>(lock.ptr()), size, p_name.utf8().get_data());
	}
	if (status != 0) {
		*r_error = lua_message(p_state, -1);
		ERR_PRINT(("error loading: " + *r_error).utf8().get_data());
		lua_pop(p_state, 1);
	}
	return status;
}

// With five values on the stack, an environment at -1 becomes index 5; once the chunk is pushed as
// the sixth, -1 would name the chunk instead. Load and run failures share the int result, but only
// a failed run leaves values behind.
int LuaManager::do_file(int p_env_index, lua_State *p_state, String p_path, int p_nresults, String *r_error, bool p_catch_errors) {
	p_env_index = lua_absolute_index(p_state, p_env_index); // the chunk is pushed above it
	Error err = load_file(p_state, p_path, r_error);
	if (err != OK)
		return err;
	return run_chunk(p_state, p_env_index, p_nresults, p_catch_errors);
}

int LuaManager::do_buffer(int p_env_index, lua_State *p_state, const DVector<Uint8> &p_buffer, String p_name, int p_nresults, String *r_error, bool p_catch_errors) {
	p_env_index = lua_absolute_index(p_state, p_env_index); // the chunk is pushed above it
	int status = load_buffer(p_buffer, p_state, p_name, r_error);
	if (status != 0)
		return status;
	return run_chunk(p_state, p_env_index, p_nresults, p_catch_errors);
}

Error LuaManager::require(String p_path, String *r_error) {
	get_lua_state();
	retop guard(lua_state);

	lua_getfield(lua_state, LUA_GLOBALSINDEX, "require");
	// Type 0 is nil, so there is no global require; *r_error is not written on this return.
	ERR_FAIL_COND_V((lua_type(lua_state, (-1)) == 0), ERR_BUG);

	lua_pushstring(lua_state, p_path.utf8().get_data());
	lua_pushboolean(lua_state, false);
	// The guard drops the results or the handler and error value on return, so the message is
	// copied into a String first.
	if (lua_dbcall(lua_state, 2, 2) != 0) {
		*r_error = lua_message(lua_state, -1);
		return FAILED;
	}
	return OK;
}

void LuaManager::finalize(lua_State *p_state, int p_index) {
	// Has to come before the two lookups below, which would shift what a negative index names.
	p_index = lua_absolute_index(p_state, p_index);
	retop guard(p_state);
	lua_getfield(p_state, LUA_GLOBALSINDEX, "class");
	lua_getfield(p_state, -1, "finalize");
	lua_pushvalue(p_state, p_index);
	lua_call(p_state, 1, 0);
}

// The initializer saves the previous singleton before the body overwrites it. Without an
// IAPI_Persist the manager still becomes the singleton, but "ScriptLua" is not registered.
LuaManager::LuaManager() :
		replaced(singleton) {
	singleton = this;
	IAPI_Persist *persist = IAPI_Persist::get_singleton();
	ERR_FAIL_COND(!persist);
	persist->register_type("ScriptLua", create_script_lua, true, IAPI::MethodInfo(), "");
}

LuaManager::~LuaManager() {
	script_detach(this);
	// Lending began only if get_lua_state created the state, so it is ended only in that case.
	if (lua_state)
		script_end_lending(this);
	if (singleton == this)
		singleton = replaced;
}
