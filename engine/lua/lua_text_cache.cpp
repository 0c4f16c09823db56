// Text arguments of bound calls, cached per Lua state.
#include "lua/lua_text_cache.h"

#include <cstdint>
#include <new>

#include "lua/lua_object_boxes.h"
#include "lua/lua_values.h"

namespace {

// A power of two: a slot is picked by bits of the address.
const int SLOTS = 64;
// Names and paths are shorter; longer text (a message, a file's contents)
// is rarely passed twice, and is freed with the call that read it.
const size_t MAX_CACHED_BYTES = 32;

// The userdata of a state's cache: slot i answers for the string whose
// bytes are at bytes[i], which the userdata's environment holds at i + 1.
// A string is kept only once met twice: met_once[i] is where the last
// string the slot did not answer for had its bytes, held by nothing (a
// string at that address since is taken for the same one, which costs a
// keeping at worst), so text passed only once (a path made per call) costs
// no keeping. The other way, pushed[i] holds a String whose Lua string
// stands at slot i + 1 of the stack of the thread kept (the environment
// holds it at SLOTS + 1; its stack is only ever SLOTS high between calls):
// the cache holds the String's characters, which copy on write, so no other
// text ever has them, and a String with the same characters has the same
// text. pushed_once[i] is met_once for the pushes. Once the state closes
// (its finalizer ran), it answers for nothing and remembers nothing: a
// finalizer that runs later still reads and pushes text, by the slow way.
struct TextCache {
	const char *bytes[SLOTS] = {};
	const char *met_once[SLOTS] = {};
	String texts[SLOTS];
	String pushed[SLOTS];
	const void *pushed_once[SLOTS] = {};
	lua_State *kept = nullptr;
	bool closed = false;
};

char cache_key; // its address keys the cache in the registry

// The last state's cache, by the address of its registry (one per open
// state, as long as it is open): most calls come from one state. Lua runs
// on the main thread only, so this is that thread's.
const void *last_registry = nullptr;
TextCache *last_cache = nullptr;

int close_cache(lua_State *L) {
	TextCache *cache = static_cast<TextCache *>(lua_touserdata(L, 1));
	for (int i = 0; i < SLOTS; i++) {
		cache->bytes[i] = nullptr;
		cache->texts[i] = String();
		cache->pushed[i] = String();
	}
	cache->kept = nullptr;
	cache->closed = true;
	if (last_cache == cache) {
		last_registry = nullptr;
		last_cache = nullptr;
	}
	return 0;
}

// Pushes the state's cache userdata, made on first use.
void push_cache(lua_State *L) {
	lua_pushlightuserdata(L, &cache_key);
	lua_rawget(L, LUA_REGISTRYINDEX);
	if (lua_isuserdata(L, -1))
		return;
	lua_pop(L, 1);
	TextCache *cache = new (lua_newuserdata(L, sizeof(TextCache))) TextCache;
	lua_createtable(L, 0, 1);
	lua_pushcfunction(L, close_cache);
	lua_setfield(L, -2, "__gc");
	lua_setmetatable(L, -2);
	lua_createtable(L, SLOTS + 1, 0);
	cache->kept = lua_newthread(L);
	lua_checkstack(cache->kept, SLOTS + 1); // room for the slots and the one value a push moves through
	lua_settop(cache->kept, SLOTS);
	lua_rawseti(L, -2, SLOTS + 1);
	lua_setfenv(L, -2);
	lua_pushlightuserdata(L, &cache_key);
	lua_pushvalue(L, -2);
	lua_rawset(L, LUA_REGISTRYINDEX);
}

TextCache *cache_of(lua_State *L) {
	const void *registry = lua_topointer(L, LUA_REGISTRYINDEX);
	if (registry == last_registry)
		return last_cache;
	push_cache(L);
	TextCache *cache = static_cast<TextCache *>(lua_touserdata(L, -1));
	lua_pop(L, 1);
	if (!cache->closed) {
		last_registry = registry;
		last_cache = cache;
	}
	return cache;
}

int slot_of(const void *p_bytes) {
	return int((reinterpret_cast<uintptr_t>(p_bytes) >> 4) & (SLOTS - 1));
}

// Makes slot p_slot answer for the string at p_index: the environment keeps
// the string first, so a Lua error leaves the slot as it was.
void remember(lua_State *L, TextCache *p_cache, int p_slot, int p_index, const char *p_bytes, const String &p_text) {
	if (p_cache->closed || !lua_checkstack(L, 2))
		return;
	push_cache(L);
	lua_getfenv(L, -1);
	lua_pushvalue(L, p_index);
	lua_rawseti(L, -2, p_slot + 1);
	lua_pop(L, 2);
	p_cache->bytes[p_slot] = p_bytes;
	p_cache->texts[p_slot] = p_text;
}

// Makes slot p_slot answer for p_text, whose Lua string is at the top of
// the stack: the kept thread takes the string first, so a Lua error
// leaves the slot as it was.
void remember_push(lua_State *L, TextCache *p_cache, int p_slot, const String &p_text) {
	if (p_cache->closed || !lua_checkstack(L, 1))
		return;
	lua_pushvalue(L, -1);
	lua_xmove(L, p_cache->kept, 1);
	lua_replace(p_cache->kept, p_slot + 1);
	p_cache->pushed[p_slot] = p_text;
}

} // namespace

String lua_to_text(lua_State *L, int p_index) {
	if (lua_type(L, p_index) != LUA_TSTRING)
		return lua_to_string(L, p_index);
	size_t length = 0;
	const char *bytes = lua_tolstring(L, p_index, &length);
	if (length > MAX_CACHED_BYTES)
		return lua_to_string(L, p_index);
	TextCache *cache = cache_of(L);
	int slot = slot_of(bytes);
	if (cache->bytes[slot] == bytes)
		return cache->texts[slot];
	String text = lua_to_string(L, p_index);
	if (cache->met_once[slot] == bytes)
		remember(L, cache, slot, lua_absolute_index(L, p_index), bytes, text);
	else
		cache->met_once[slot] = bytes;
	return text;
}

void lua_push_text(lua_State *L, const String &p_text) {
	if (p_text.empty() || size_t(p_text.length()) > MAX_CACHED_BYTES)
		return lua_push_string(L, p_text);
	TextCache *cache = cache_of(L);
	const void *chars = p_text.c_str();
	int slot = slot_of(chars);
	if (cache->pushed[slot].c_str() == chars) {
		lua_pushvalue(cache->kept, slot + 1);
		lua_xmove(cache->kept, L, 1);
		return;
	}
	lua_push_string(L, p_text);
	if (cache->pushed_once[slot] == chars)
		remember_push(L, cache, slot, p_text);
	else
		cache->pushed_once[slot] = chars;
}
