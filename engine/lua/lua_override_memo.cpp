#include "lua/lua_override_memo.h"

#include <new>

#include "lua/lua_manager.h"
#include "lua/lua_object_boxes.h"

namespace {

// Registry key of the memos of a state: class -> memo, weak keys and values.
const char MEMOS_KEY = 0;

} // namespace

// Visits the tables a lookup in the peer at p_peer and then in the engine
// classes of the object at p_object reads, in its order, each on top of the
// stack as p_visit(kind) sees it; p_visit answers false to stop. False when
// the lookup is not one to remember or p_visit stopped.
template <class Visit>
bool LuaOverrideMemo::walk(lua_State *L, int p_peer, int p_object, Visit p_visit) {
	LuaManager::retop guard(L);
	lua_pushvalue(L, p_peer);
	for (int depth = 0;; depth++) {
		if (depth == MAX_STEPS || !LuaOverrideWatch::is_watched(L, -1))
			return false;
		lua_getmetatable(L, -1); // there: the table is watched
		lua_replace(L, -2);
		if (!p_visit(STEP_METATABLE))
			return false;
		lua_pushliteral(L, "__index");
		lua_rawget(L, -2);
		lua_replace(L, -2);
		if (lua_isnil(L, -1))
			break;
		if (!lua_istable(L, -1) || !p_visit(STEP_SCRIPT_TABLE))
			return false;
	}
	lua_pushvalue(L, p_object);
	while (lua_getmetatable(L, -1)) { // the visitors stop a loop at MAX_STEPS
		lua_replace(L, -2);
		if (!p_visit(STEP_ENGINE_TABLE))
			return false;
	}
	return true;
}

// The marks vouch for every key of every table, each __index and
// __newindex among them, so the tables still lead to each other as they
// did; only a metatable can have been replaced without a write, and each
// is read in place.
bool LuaOverrideMemo::holds(lua_State *L, int p_object) const {
	const void *engine_table = nullptr; // the object's class table, where the engine steps start
	if (lua_getmetatable(L, p_object)) {
		engine_table = lua_topointer(L, -1);
		lua_pop(L, 1);
	}
	for (int i = 0; i < step_count; i++) {
		const Step &step = steps[i];
		if (!LuaOverrideWatch::mark_holds(step.mark, step.epoch))
			return false;
		if (step.kind == STEP_SCRIPT_TABLE) { // a metatable step follows
			if (LuaOverrideWatch::metatable_of(step.table) != steps[i + 1].table)
				return false;
		} else if (step.kind == STEP_ENGINE_TABLE) {
			if (engine_table != step.table)
				return false;
			engine_table = LuaOverrideWatch::metatable_of(engine_table);
		}
	}
	return !engine_table;
}

bool LuaOverrideMemo::record_steps(lua_State *L, int p_peer, int p_object) {
	int memo = lua_gettop(L);
	lua_getfenv(L, memo);
	int tables = lua_gettop(L);
	bool recorded = walk(L, p_peer, p_object, [&](StepKind p_kind) {
		if (step_count == MAX_STEPS)
			return false;
		Step &step = steps[step_count++];
		step.table = lua_topointer(L, -1);
		step.mark = LuaOverrideWatch::table_mark(L, -1);
		step.kind = p_kind;
		lua_pushvalue(L, -1);
		lua_rawseti(L, tables, step_count);
		return step.mark != nullptr;
	});
	lua_settop(L, memo);
	return recorded;
}

// With a method name on top: the first step whose table holds it. Pushes
// the member found there when it is a Lua method, else nil.
int LuaOverrideMemo::find_place(lua_State *L, int p_contents) const {
	int name = lua_gettop(L);
	for (int i = 0; i < step_count; i++) {
		if (steps[i].kind == STEP_METATABLE)
			continue;
		push_table(L, p_contents, i);
		lua_pushvalue(L, name);
		lua_rawget(L, -2);
		lua_remove(L, -2);
		if (lua_isnil(L, -1))
			lua_pop(L, 1);
		else if (lua_iscfunction(L, -1)) {
			lua_pop(L, 1);
			lua_pushnil(L);
			return steps[i].kind == STEP_ENGINE_TABLE ? NOT_FOUND : i;
		} else
			return i;
	}
	lua_pushnil(L);
	return NOT_FOUND;
}

void LuaOverrideMemo::make_holder(lua_State *L, int p_memo, int p_contents) const {
	lua_createtable(L, HELD_MEMBERS - 1 + name_count, 1);
	lua_pushliteral(L, "v");
	lua_setfield(L, -2, "__mode");
	lua_pushvalue(L, p_memo);
	lua_rawseti(L, -2, HELD_MEMO);
	for (int i = 0; i < name_count; i++) {
		push_member(L, p_contents, i);
		lua_rawseti(L, -2, HELD_MEMBERS + i);
	}
	lua_rawseti(L, p_contents, holder_index());
}

void LuaOverrideMemo::find_places(lua_State *L) {
	int memo = lua_gettop(L);
	push_contents(L, memo);
	int contents = lua_gettop(L);
	for (int i = 0; i < name_count; i++) {
		lua_pushstring(L, names[i]);
		LuaOverrideWatch::reads_name(L, -1); // every slot may answer from the memo
		lua_pushvalue(L, -1);
		lua_rawseti(L, contents, NAME_BASE + 1 + i);
		lua_pushvalue(L, -1);
		lua_pushboolean(L, 1);
		lua_rawset(L, contents);
		places()[i] = (signed char)find_place(L, contents);
		lua_rawseti(L, contents, member_index(i));
		lua_pop(L, 1);
	}
	make_holder(L, memo, contents);
	lua_pop(L, 1);
	// Marks are set last: what was read above is what they vouch for.
	for (int i = 0; i < step_count; i++)
		steps[i].epoch = LuaOverrideWatch::renew_mark(steps[i].mark);
}

LuaOverrideMemo *LuaOverrideMemo::make(lua_State *L, int p_peer, int p_object, const char *const *p_names, int p_count) {
	void *block = lua_newuserdata(L, sizeof(LuaOverrideMemo) + size_t(p_count));
	LuaOverrideMemo *memo = new (block) LuaOverrideMemo(); // trivially destructible: no __gc
	memo->names = p_names;
	memo->name_count = p_count;
	lua_createtable(L, NAME_BASE + 2 * p_count + 1, p_count);
	lua_setfenv(L, -2);
	if (!memo->record_steps(L, p_peer, p_object)) {
		lua_pop(L, 1);
		return nullptr;
	}
	memo->find_places(L);
	return memo;
}

const LuaOverrideMemo *LuaOverrideMemo::push(lua_State *L, int p_peer, int p_object, const char *const *p_names, int p_count) {
	if (!LuaOverrideWatch::marks_in_use() || !lua_getmetatable(L, p_peer))
		return nullptr;
	lua_push_registry_table(L, &MEMOS_KEY, "kv"); // the class, the memos
	lua_pushvalue(L, -2);
	lua_rawget(L, -2); // the class, the memos, the memo
	const LuaOverrideMemo *memo = static_cast<const LuaOverrideMemo *>(lua_touserdata(L, -1));
	if (memo && memo->names == p_names && memo->holds(L, p_object)) {
		lua_replace(L, -3);
		lua_pop(L, 1);
		return memo;
	}
	lua_pop(L, 1);
	LuaOverrideMemo *made = make(L, p_peer, p_object, p_names, p_count);
	if (!made) {
		lua_pushvalue(L, -2);
		lua_pushnil(L);
		lua_rawset(L, -3);
		lua_pop(L, 2);
		return nullptr;
	}
	lua_pushvalue(L, -3);
	lua_pushvalue(L, -2);
	lua_rawset(L, -4); // the class, the memos, the memo
	lua_replace(L, -3);
	lua_pop(L, 1);
	return made;
}

bool LuaOverrideMemo::serves(lua_State *L, int p_peer, int p_object, const char *const *p_names) const {
	// The first step is the class, the metatable of its peers: read in
	// place, as marks work wherever a memo was made.
	return names == p_names && LuaOverrideWatch::metatable_of(lua_topointer(L, p_peer)) == steps[0].table && holds(L, p_object);
}

bool LuaOverrideMemo::has_no_method_key(lua_State *L, int p_contents, int p_table, int p_count) {
	int top = lua_gettop(L);
	lua_pushnil(L);
	for (int keys = 0; lua_next(L, p_table); keys++) {
		lua_pop(L, 1); // the value
		bool method = keys == p_count; // more keys than a read of each method would take
		if (!method && lua_type(L, -1) == LUA_TSTRING) {
			lua_pushvalue(L, -1);
			lua_rawget(L, p_contents);
			method = !lua_isnil(L, -1);
			lua_pop(L, 1);
		}
		if (method) {
			lua_settop(L, top);
			return false;
		}
	}
	return true; // lua_next took the last key: the stack is as it was
}
