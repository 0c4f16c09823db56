#ifndef LUA_USERDATA_HEADER_H
#define LUA_USERDATA_HEADER_H

// Reads of a full userdata's metatable, environment and length from Lua's
// own header in front of its block, where the lookups on every method call
// would otherwise push both tables (lua_getmetatable, lua_getfenv) only to
// compare them with a table they already hold, and every collected copy
// would ask its length (lua_objlen). Lua 5.1 keeps, right before the
// block lua_touserdata answers, the metatable, the environment and the
// length, each a word; a table's lua_topointer is the address those words
// hold. open() checks that layout against the linked library once (a
// userdata given a metatable and an environment, then other ones, must read
// them back); where the check fails, in_use() is false and callers take
// the API path.

#include <cstddef>
#include <lua.hpp>

class LuaUserdataHeader {
	static bool probed;
	static bool layout_matches;

	static constexpr ptrdiff_t METATABLE_OFFSET = -3 * ptrdiff_t(sizeof(void *));
	static constexpr ptrdiff_t ENVIRONMENT_OFFSET = -2 * ptrdiff_t(sizeof(void *));
	static constexpr ptrdiff_t LENGTH_OFFSET = -ptrdiff_t(sizeof(void *));

	static const void *word_before(const void *p_block, ptrdiff_t p_offset) {
		return *reinterpret_cast<const void *const *>(static_cast<const char *>(p_block) + p_offset);
	}
	static bool reads_back(lua_State *L, int p_userdata, int p_metatable, int p_environment);

public:
	// Checks the layout in L, the first time it is called: every state of
	// the process runs one library.
	static void open(lua_State *L);
	static bool in_use() { return layout_matches; }
	// Turns the reads off (or on again where open() found the layout), so
	// that tests walk the API path on this Lua too.
	static void set_in_use(bool p_in_use) { layout_matches = p_in_use; }

	// Of the block of a full userdata, while in_use(): its metatable's and
	// environment's lua_topointer (null for no metatable), and its length
	// (lua_objlen).
	static const void *metatable(const void *p_block) { return word_before(p_block, METATABLE_OFFSET); }
	static const void *environment(const void *p_block) { return word_before(p_block, ENVIRONMENT_OFFSET); }
	static size_t length(const void *p_block) { return reinterpret_cast<size_t>(word_before(p_block, LENGTH_OFFSET)); }

	// The block of the value at p_index when it is a full userdata whose
	// metatable is p_metatable (a table's lua_topointer; null, as a missing
	// upvalue reads, matches nothing), read from the header; null
	// otherwise, and always where the layout did not match.
	static void *block_with_metatable(lua_State *L, int p_index, const void *p_metatable) {
		if (!layout_matches || !p_metatable || lua_type(L, p_index) != LUA_TUSERDATA)
			return nullptr;
		void *block = lua_touserdata(L, p_index);
		return metatable(block) == p_metatable ? block : nullptr;
	}
};

#endif
