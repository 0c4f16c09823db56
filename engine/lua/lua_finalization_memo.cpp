// Per-class memos of the stock finalization (see the header).
#include "lua/lua_finalization_memo.h"

#include <new>

#include "lua/lua_manager.h"
#include "lua/lua_object_boxes.h"
#include "lua/lua_override_watch.h"

namespace {

// Registry key of the memos of a state: class -> memo, weak keys and values.
const char FINALIZATION_MEMOS_KEY = 0;
// As the walks of the checks the memo stands for: deeper classes fail them.
const int MAX_FINALIZED_LEVELS = 32;

struct FinalizationMemo {
	enum Kept {
		KEPT_LIBRARY = 1,
		KEPT_HANDLER_CLASS,
		KEPT_FIRST_TABLE, // the marked tables follow
	};

	// The library and the handler class the memo was made with, compared by
	// address: the kept table holds both, so no other table takes either
	// address while the memo lives.
	const void *library = nullptr;
	const void *handler_class = nullptr;
	int level_count = 0;
	// Each level's metatable, the class's first; null for the last level,
	// which has none.
	const void *metatables[MAX_FINALIZED_LEVELS];
	LuaMarkedTables<MAX_FINALIZED_LEVELS + 2> tables; // the levels, the library, the handler class
};

// With a level on top: whether its __index is itself or nothing, so that
// the walk of __index tables goes where the walk of metatables goes.
bool level_indexes_itself_or_nothing(lua_State *L) {
	lua_pushliteral(L, "__index");
	lua_rawget(L, -2);
	bool plain = lua_isnil(L, -1) || lua_rawequal(L, -1, -2);
	lua_pop(L, 1);
	return plain;
}

// What holds answers, for the peer at p_peer (read before anything is
// pushed, so a relative index will do), leaving values on the stack.
bool memo_holds(lua_State *L, int p_peer, const void *p_library, const void *p_handler_class) {
	if (!lua_getmetatable(L, p_peer))
		return false;
	const void *level = lua_topointer(L, -1);
	lua_push_registry_table(L, &FINALIZATION_MEMOS_KEY, "kv");
	lua_pushvalue(L, -2);
	lua_rawget(L, -2);
	const FinalizationMemo *memo = static_cast<const FinalizationMemo *>(lua_touserdata(L, -1)); // on the stack while read
	if (!memo || !memo->tables.hold() || memo->library != p_library || memo->handler_class != p_handler_class)
		return false;
	// Read in place (a memo is made only where marks work): each level
	// read is the class on the stack or a level the memo keeps alive.
	for (int i = 0; i < memo->level_count; i++) {
		level = LuaOverrideWatch::metatable_of(level);
		if (level != memo->metatables[i])
			return false;
	}
	return true;
}

} // namespace

void LuaFinalizationMemo::remember(lua_State *L, int p_peer, int p_library, int p_handler_class) {
	if (!LuaOverrideWatch::marks_in_use() || !lua_istable(L, p_handler_class))
		return;
	p_peer = lua_absolute_index(L, p_peer);
	p_library = lua_absolute_index(L, p_library);
	p_handler_class = lua_absolute_index(L, p_handler_class);
	LuaManager::retop guard(L);
	if (!lua_getmetatable(L, p_peer))
		return;
	int class_table = lua_gettop(L);
	FinalizationMemo *memo = new (lua_newuserdata(L, sizeof(FinalizationMemo))) FinalizationMemo(); // trivially destructible: no __gc
	int memo_index = lua_gettop(L);
	lua_createtable(L, FinalizationMemo::KEPT_FIRST_TABLE + MAX_FINALIZED_LEVELS + 2, 0);
	int kept = lua_gettop(L);
	lua_pushvalue(L, p_library);
	lua_rawseti(L, kept, FinalizationMemo::KEPT_LIBRARY);
	lua_pushvalue(L, p_handler_class);
	lua_rawseti(L, kept, FinalizationMemo::KEPT_HANDLER_CLASS);
	memo->library = lua_topointer(L, p_library);
	memo->handler_class = lua_topointer(L, p_handler_class);
	if (!memo->tables.keep(L, kept, FinalizationMemo::KEPT_FIRST_TABLE, p_library) || !memo->tables.keep(L, kept, FinalizationMemo::KEPT_FIRST_TABLE, p_handler_class))
		return;
	lua_pushvalue(L, class_table);
	for (bool more = true; more;) { // a level on top
		if (memo->level_count == MAX_FINALIZED_LEVELS || !level_indexes_itself_or_nothing(L) || !memo->tables.keep(L, kept, FinalizationMemo::KEPT_FIRST_TABLE, lua_gettop(L)))
			return;
		more = lua_getmetatable(L, -1);
		memo->metatables[memo->level_count++] = more ? lua_topointer(L, -1) : nullptr;
		if (more)
			lua_replace(L, -2);
	}
	memo->tables.set_marks();
	lua_pushvalue(L, kept);
	lua_setfenv(L, memo_index);
	lua_push_registry_table(L, &FINALIZATION_MEMOS_KEY, "kv");
	lua_pushvalue(L, class_table);
	lua_pushvalue(L, memo_index);
	lua_rawset(L, -3);
}

bool LuaFinalizationMemo::holds(lua_State *L, int p_peer, int p_library, int p_handler_class) {
	int top = lua_gettop(L);
	bool held = memo_holds(L, p_peer, lua_topointer(L, p_library), lua_topointer(L, p_handler_class));
	lua_settop(L, top);
	return held;
}
