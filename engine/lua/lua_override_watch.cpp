#include "lua/lua_override_watch.h"

#include <cstdint>

#include "lua/lua_fast_metatable.h"
#include "lua/lua_manager.h"
#include "lua/lua_object_boxes.h"

std::atomic<uint64_t> LuaOverrideWatch::generation{ 1 };
bool LuaOverrideWatch::marks_work = false;

int LuaOverrideWatch::watched_newindex(lua_State *L) {
	luaL_checktype(L, 1, LUA_TTABLE);
	lua_settop(L, 3);
	key_added(L, 2);
	lua_rawset(L, 1);
	return 0;
}

// As the base library's rawset, texts included.
int LuaOverrideWatch::watched_rawset(lua_State *L) {
	luaL_checktype(L, 1, LUA_TTABLE);
	luaL_checkany(L, 2);
	luaL_checkany(L, 3);
	lua_settop(L, 3);
	key_added(L, 2);
	lua_rawset(L, 1);
	return 1;
}

// As the base library's setmetatable, texts included.
int LuaOverrideWatch::watched_setmetatable(lua_State *L) {
	int type = lua_type(L, 2);
	luaL_checktype(L, 1, LUA_TTABLE);
	luaL_argcheck(L, type == LUA_TNIL || type == LUA_TTABLE, 2, "nil or table expected");
	if (luaL_getmetafield(L, 1, "__metatable"))
		luaL_error(L, "cannot change a protected metatable");
	lua_settop(L, 2);
	lua_setmetatable(L, 1);
	changed();
	return 1;
}

// tolua's setpeer (upvalue 1), whose texts name no function, called as it is.
int LuaOverrideWatch::watched_setpeer(lua_State *L) {
	lua_use_full_metatable(L, 1); // the peer is searched before the class
	lua_pushvalue(L, lua_upvalueindex(1));
	lua_insert(L, 1);
	lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
	changed();
	return lua_gettop(L);
}

// tolua's setpeer gives a full userdata the table as its environment.
void LuaOverrideWatch::set_peer(lua_State *L, int p_object, int p_peer) {
	p_object = lua_absolute_index(L, p_object);
	lua_use_full_metatable(L, p_object);
	lua_pushvalue(L, p_peer);
	lua_setfenv(L, p_object);
	changed();
}

// The names answers of a state were remembered for: name -> true, for as
// long as the state lives (a handful of method names).
static const char READ_NAMES_KEY = 0;

namespace {

// What is_read_key answered lately, so that a key met again (the same
// field stored on each new object) is not looked up in its state's read
// names every time. Found by the address of the key's bytes, in the same
// state (its registry's address), while no name was read since in any
// state. The address is enough: read names are held by their state for
// its life, so a string at the address of a collected key is no read name
// unless it was read since, and a state opened at a closed one's address
// starts with none. Lua runs on the main thread only, so this is that
// thread's.
struct KeyAnswer {
	const void *registry = nullptr;
	const char *bytes = nullptr;
	uint64_t names_read = 0;
	bool read = false;
};

const int KEY_ANSWERS = 16; // a power of two: an answer is picked by bits of the address
KeyAnswer key_answers[KEY_ANSWERS];
uint64_t names_read = 1; // moves with each name read: answers before it hold no longer

KeyAnswer &key_answer_for(const char *p_bytes) {
	return key_answers[(reinterpret_cast<uintptr_t>(p_bytes) >> 4) & (KEY_ANSWERS - 1)];
}

} // namespace

void LuaOverrideWatch::reads_name(lua_State *L, int p_name) {
	p_name = lua_absolute_index(L, p_name);
	names_read++;
	lua_push_registry_table(L, &READ_NAMES_KEY, nullptr);
	lua_pushvalue(L, p_name);
	lua_pushboolean(L, 1);
	lua_rawset(L, -3);
	lua_pop(L, 1);
}

// The string key at p_key in the state's read names.
static bool is_read_name(lua_State *L, int p_key) {
	p_key = lua_absolute_index(L, p_key);
	lua_pushlightuserdata(L, const_cast<char *>(&READ_NAMES_KEY));
	lua_rawget(L, LUA_REGISTRYINDEX);
	if (!lua_istable(L, -1)) { // no answer remembered yet
		lua_pop(L, 1);
		return false;
	}
	lua_pushvalue(L, p_key);
	lua_rawget(L, -2);
	bool read = !lua_isnil(L, -1);
	lua_pop(L, 2);
	return read;
}

bool LuaOverrideWatch::is_read_key(lua_State *L, int p_key) {
	if (lua_type(L, p_key) != LUA_TSTRING)
		return true;
	const char *name = lua_tostring(L, p_key);
	if (name[0] == '_' && name[1] == '_')
		return true;
	KeyAnswer &answer = key_answer_for(name);
	const void *registry = lua_topointer(L, LUA_REGISTRYINDEX);
	if (answer.bytes == name && answer.registry == registry && answer.names_read == names_read)
		return answer.read;
	bool read = is_read_name(L, p_key);
	answer = { registry, name, names_read, read };
	return read;
}

bool LuaOverrideWatch::is_watched(lua_State *L, int p_index) {
	if (!lua_getmetatable(L, p_index))
		return false;
	lua_pushliteral(L, "__newindex");
	lua_rawget(L, -2);
	bool watched = lua_tocfunction(L, -1) == watched_newindex;
	lua_pop(L, 2);
	return watched;
}

void LuaOverrideWatch::replace_function(lua_State *L, int p_table, const char *p_name, lua_CFunction p_function, bool p_keep_original) {
	if (p_keep_original) {
		lua_getfield(L, p_table, p_name);
		lua_pushcclosure(L, p_function, 1);
	} else
		lua_pushcfunction(L, p_function);
	lua_setfield(L, p_table, p_name);
}

// Marks a table and reads and writes one of its keys both ways a script or
// the engine can: the mark must survive the read and go with each write.
bool LuaOverrideWatch::check_table_marks(lua_State *L) {
	LuaManager::retop guard(L);
	lua_createtable(L, 0, 1);
	unsigned char *table = static_cast<unsigned char *>(const_cast<void *>(lua_topointer(L, -1)));
	if (table[TABLE_TYPE_OFFSET] != LUA_TTABLE)
		return false;
	auto is_marked = [table]() { return (table[TABLE_FLAGS_OFFSET] & WRITE_MARK) != 0; };
	lua_pushboolean(L, 1);
	lua_setfield(L, -2, "key");
	table[TABLE_FLAGS_OFFSET] |= WRITE_MARK;
	lua_getfield(L, -1, "key");
	lua_pop(L, 1);
	bool kept_by_reading = is_marked();
	lua_pushboolean(L, 0);
	lua_setfield(L, -2, "key");
	bool cleared_by_assignment = !is_marked();
	table[TABLE_FLAGS_OFFSET] |= WRITE_MARK;
	lua_pushliteral(L, "key");
	lua_pushboolean(L, 1);
	lua_rawset(L, -3);
	return kept_by_reading && cleared_by_assignment && !is_marked();
}

// Reads a table's metatable in place before and after it is given one and
// another: each read must be what lua_getmetatable pushes.
bool LuaOverrideWatch::check_metatable_reads(lua_State *L) {
	LuaManager::retop guard(L);
	lua_createtable(L, 0, 1);
	const void *table = lua_topointer(L, -1);
	if (static_cast<const unsigned char *>(table)[TABLE_TYPE_OFFSET] != LUA_TTABLE || metatable_of(table))
		return false;
	for (int i = 0; i < 2; i++) {
		lua_createtable(L, 0, 1);
		const void *metatable = lua_topointer(L, -1);
		lua_setmetatable(L, -2);
		if (metatable_of(table) != metatable)
			return false;
	}
	lua_pushnil(L);
	lua_setmetatable(L, -2);
	return !metatable_of(table);
}

// Where the marks of a state live: keyed weakly by their tables, so a mark
// goes with its table, and stays while a slot holds the table. The registry
// key is this variable's address: every new remembered method asks.
static const char TABLE_MARKS_KEY = 0;

LuaOverrideWatch::TableMark *LuaOverrideWatch::table_mark(lua_State *L, int p_index) {
	if (!marks_work)
		return nullptr;
	LuaManager::retop guard(L);
	p_index = lua_absolute_index(L, p_index);
	lua_push_registry_table(L, &TABLE_MARKS_KEY, "k");
	lua_pushvalue(L, p_index);
	lua_rawget(L, -2);
	TableMark *mark = static_cast<TableMark *>(lua_touserdata(L, -1));
	if (mark)
		return mark;
	mark = static_cast<TableMark *>(lua_newuserdata(L, sizeof(TableMark)));
	mark->table = static_cast<unsigned char *>(const_cast<void *>(lua_topointer(L, p_index)));
	mark->epoch = 0;
	lua_pushvalue(L, p_index);
	lua_pushvalue(L, -2);
	lua_rawset(L, -5);
	return mark;
}

void LuaOverrideWatch::open(lua_State *L) {
	LuaManager::retop guard(L);
	marks_work = check_table_marks(L) && check_metatable_reads(L);
	replace_function(L, LUA_GLOBALSINDEX, "rawset", watched_rawset, false);
	replace_function(L, LUA_GLOBALSINDEX, "setmetatable", watched_setmetatable, false);
	lua_getglobal(L, "tolua");
	if (lua_istable(L, -1))
		replace_function(L, lua_gettop(L), "setpeer", watched_setpeer, true);
	lua_getglobal(L, "class");
	if (!lua_istable(L, -1)) {
		lua_newtable(L);
		lua_pushvalue(L, -1);
		lua_setglobal(L, "class");
	}
	lua_pushcfunction(L, watched_newindex);
	lua_setfield(L, -2, "watched_newindex");
}

namespace {

// Deeper __index chains than this are left to lua_gettable, which reports
// the loop.
const int INDEX_CHAIN_LIMIT = 100;

// With a table on top: reads the key through the table's __index as Lua
// does, where an __index function or an endless chain decides. As
// find_in_chain leaves its outcome; never remembered.
bool read_through_index(lua_State *L, int p_key, bool &r_rememberable) {
	r_rememberable = false;
	lua_pushvalue(L, p_key);
	lua_gettable(L, -2);
	if (!lua_isnil(L, -1))
		return true;
	lua_pop(L, 2);
	return false;
}

} // namespace

bool LuaOverrideWatch::find_in_chain(lua_State *L, int p_key, bool &r_rememberable) {
	for (int depth = 0;; depth++) {
		if (depth == INDEX_CHAIN_LIMIT) // lua_gettable reports the loop
			return read_through_index(L, p_key, r_rememberable);
		if (!is_watched(L, -1))
			r_rememberable = false;
		lua_pushvalue(L, p_key);
		lua_rawget(L, -2);
		if (!lua_isnil(L, -1))
			return true;
		lua_pop(L, 1);
		if (!lua_getmetatable(L, -1))
			break;
		lua_pushliteral(L, "__index");
		lua_rawget(L, -2);
		if (lua_istable(L, -1)) {
			lua_replace(L, -3);
			lua_pop(L, 1);
			continue;
		}
		bool no_index = lua_isnil(L, -1);
		lua_pop(L, 2);
		if (no_index)
			break;
		return read_through_index(L, p_key, r_rememberable);
	}
	lua_pop(L, 1);
	return false;
}

void LuaOverrideWatch::keep_table(lua_State *L, int p_index, Slot &r_slot, TableMark *p_mark) {
	p_index = lua_absolute_index(L, p_index);
	r_slot.mark = p_mark ? p_mark : table_mark(L, p_index);
	read_again(r_slot);
	lua_pushvalue(L, p_index);
	r_slot.table_ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

void LuaOverrideWatch::forget(lua_State *L, Slot &r_slot) {
	if (r_slot.table_ref >= 0) // most slots keep no table of their own: no call for them
		luaL_unref(L, LUA_REGISTRYINDEX, r_slot.table_ref);
	r_slot = Slot();
}
