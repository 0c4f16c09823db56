// Element handles kept in their container's box table.
#include "lua/lua_element_handles.h"

#include <cstddef>
#include <vector>

#include "lua/lua_fast_metatable.h"
#include "lua/lua_object_boxes.h"
#include "lua/lua_userdata_header.h"
#include "lua/lua_value_box.h"

namespace {

// A handle's userdata. The handle follows the header, where a box's
// collector (lua_end_box) finds it. A walk keeps one per element for
// as long as its container lives and reads all of it on every step, so it
// holds only what a step needs: 32 bytes, 72 with Lua's own header (the C
// allocator's 80-byte blocks; a first walk over a long list is bound by the
// fresh memory it touches, a later one by the memory it reads). Its handle
// table is not kept: the one its environment leads to is its own when that
// table holds it at its place. Its type is an index in handle_types.
struct ElementBox {
	LuaBoxHeader header; // object: the element, null once the handle ended
	ScriptHandle handle;
	int place; // its handle table holds this box at place while its element lives
	Uint16 type;
	// Its box table holds no script field and this handle has a place in
	// its handle table: while its environment is still that box table, its
	// class's __index passes over it.
	bool peerless;
};

static_assert(offsetof(ElementBox, handle) == sizeof(LuaBoxHeader), "a box's collector finds the handle right behind the header");
static_assert(sizeof(ElementBox) <= 32, "a handle stays four words");

// The type texts handles were made with, each once, in the order first
// used: texts live as long as the process and are few (one per bound
// iterator class), so an index of two bytes names one.
std::vector<const char *> handle_types;

// The index of p_type in handle_types, entered on first use.
Uint16 type_index(const char *p_type) {
	for (size_t i = 0; i < handle_types.size(); i++) {
		if (handle_types[i] == p_type)
			return Uint16(i);
	}
	handle_types.push_back(p_type);
	return Uint16(handle_types.size() - 1);
}

// A box table (every handle's environment, so also the handles' script
// fields) holds the container's userdata; its metatable is the handle
// table. The handle table holds the handles at 1..count, its box table,
// the box table's events and, under a type text (a light userdata), the
// metatable its new handles of that type get while the box table holds no
// script field (a walk looks its class up once, not once per element). It
// is kept apart so that a script's fields can never take a handle's place,
// and a walk reaches it from a handle in two steps (environment,
// metatable) that no lookup on a handle takes.
char container_key;
char state_key;
// peer[&box_table_key]: the box table of a container's userdata, and
// handles[&box_table_key] that of a handle table.
char box_table_key;
// registry[&state_metatable_key]: the metatable whose finalizer ends a
// handle table's handles.
char state_metatable_key;

// What a handle table keeps beside its handles, in the userdata whose
// finalizer (environment: the handle table) ends them.
struct HandleTableState {
	int count; // places used
	int clean_at; // count at which the ended handles leave
	Uint64 ended_at_clean_up; // ended_handles at its last clean-up
	bool has_fields; // a script stored a field in the box table: no handle of it is peerless
	bool looks_up_in_class; // its __index was set, to its first handle's class metatable
	// While has_fields is false, the handle table keeps under new_type the
	// metatable new handles of that type get, whose lua_topointer is
	// new_metatable. A class's metatables live as long as the state, so no
	// other table takes that address: a value a script stored in its place
	// never passes for it.
	const char *new_type;
	const void *new_metatable;
};

const int FIRST_CLEAN_UP = 64;

// Handles ended so far, in every state: a handle table that reaches its
// clean-up size with none ended since its last clean-up has nothing to
// drop, so a first walk of a long list does not scan its table at every
// doubling. (A handle finalized by hand is not counted: it leaves at the
// next clean-up that runs.)
Uint64 ended_handles = 0;

ElementBox *box_of(ScriptHandle *p_handle) {
	return reinterpret_cast<ElementBox *>(reinterpret_cast<char *>(p_handle) - offsetof(ElementBox, handle));
}

// The full userdata at p_index, whose block is p_block, when it is a
// handle's. Its length comes from Lua's header where that is read: a walk
// asks this once a step.
ElementBox *handle_of_block(lua_State *L, int p_index, void *p_block) {
	size_t length = LuaUserdataHeader::in_use() ? LuaUserdataHeader::length(p_block) : lua_objlen(L, p_index);
	ElementBox *box = static_cast<ElementBox *>(p_block);
	return length == sizeof(ElementBox) && box->header.is_box() && box->header.kind == LUA_BOX_ELEMENT_HANDLE ? box : nullptr;
}

// The value at p_index when it is a handle's userdata.
ElementBox *handle_at(lua_State *L, int p_index) {
	return lua_type(L, p_index) == LUA_TUSERDATA ? handle_of_block(L, p_index, lua_touserdata(L, p_index)) : nullptr;
}

// The value at p_index, read from a handle table at p_place, when it is a
// handle whose place that is (a script reaching the table through the
// debug library may have stored anything there).
ElementBox *handle_in(lua_State *L, int p_index, int p_place) {
	ElementBox *box = handle_at(L, p_index);
	return box && box->place == p_place ? box : nullptr;
}

// Whether the handle table at p_handles holds p_box at its place: then it
// is p_box's own.
bool holds(lua_State *L, int p_handles, const ElementBox *p_box) {
	lua_rawgeti(L, p_handles, p_box->place);
	bool held = lua_touserdata(L, -1) == p_box;
	lua_pop(L, 1);
	return held;
}

// ScriptHandle::end_function of element handles: the handle reads as
// deleted (a list ending its element's handles).
void end_detached_handle(ScriptHandle *p_handle) {
	box_of(p_handle)->header.object = nullptr;
	ended_handles++;
}

// The handle reads as deleted and leaves its element's chain.
void end_handle(ElementBox *p_box) {
	p_box->handle.detach();
	end_detached_handle(&p_box->handle);
	p_box->peerless = false;
}

// Finalizer of a handle table's state: its container may outlive it.
int end_handles(lua_State *L) {
	bool is_state = lua_type(L, 1) == LUA_TUSERDATA && lua_objlen(L, 1) == sizeof(HandleTableState);
	HandleTableState *state = static_cast<HandleTableState *>(lua_touserdata(L, 1));
	lua_settop(L, 1);
	lua_getfenv(L, 1);
	if (!is_state || !lua_istable(L, 2))
		return 0;
	for (int i = 1; i <= state->count; i++) {
		lua_rawgeti(L, 2, i);
		if (ElementBox *box = handle_in(L, 3, i))
			end_handle(box);
		lua_pop(L, 1);
	}
	state->count = 0;
	return 0;
}

// Pushes a new handle table with its state.
void push_new_handle_table(lua_State *L) {
	lua_newtable(L);
	HandleTableState *state = static_cast<HandleTableState *>(lua_newuserdata(L, sizeof(HandleTableState)));
	state->count = 0;
	state->clean_at = FIRST_CLEAN_UP;
	state->ended_at_clean_up = ended_handles;
	state->has_fields = false;
	state->looks_up_in_class = false;
	state->new_type = nullptr;
	state->new_metatable = nullptr;
	lua_push_registry_table(L, &state_metatable_key, nullptr);
	lua_getfield(L, -1, "__gc");
	bool made = lua_isfunction(L, -1);
	lua_pop(L, 1);
	if (!made) {
		lua_pushcfunction(L, end_handles);
		lua_setfield(L, -2, "__gc");
	}
	lua_setmetatable(L, -2);
	lua_pushvalue(L, -2);
	lua_setfenv(L, -2);
	lua_pushlightuserdata(L, &state_key);
	lua_insert(L, -2);
	lua_rawset(L, -3);
}

// The state of the handle table at p_handles; null when a script reaching
// the table through the debug library replaced it.
HandleTableState *state_of(lua_State *L, int p_handles) {
	lua_pushlightuserdata(L, &state_key);
	lua_rawget(L, p_handles);
	bool is_state = lua_type(L, -1) == LUA_TUSERDATA && lua_objlen(L, -1) == sizeof(HandleTableState);
	HandleTableState *state = static_cast<HandleTableState *>(lua_touserdata(L, -1));
	lua_pop(L, 1);
	return is_state ? state : nullptr;
}

// With a box table on top: pushes its handle table (nil, or whatever a
// script put in its place, for another table).
void push_handle_table(lua_State *L) {
	if (!lua_getmetatable(L, -1))
		lua_pushnil(L);
}

// __newindex of a box table (box table, key, value): a script's first field
// in it makes every handle of it search it as a peer from now on, through
// the class metatable.
int store_script_field(lua_State *L) {
	luaL_checktype(L, 1, LUA_TTABLE);
	lua_settop(L, 3);
	lua_pushvalue(L, 1);
	push_handle_table(L);
	HandleTableState *state = lua_istable(L, 5) ? state_of(L, 5) : nullptr;
	if (state && !state->has_fields) {
		state->has_fields = true;
		for (int i = 1; i <= state->count; i++) {
			lua_rawgeti(L, 5, i);
			if (ElementBox *box = handle_in(L, -1, i)) {
				box->peerless = false;
				lua_use_full_metatable(L, -1);
			}
			lua_pop(L, 1);
		}
	}
	lua_settop(L, 3);
	lua_rawset(L, 1);
	return 0;
}

// Pushes a new box table keeping the value at p_container alive, then its
// handle table.
void push_new_box_table(lua_State *L, int p_container) {
	lua_createtable(L, 0, 1);
	lua_pushlightuserdata(L, &container_key);
	lua_pushvalue(L, p_container);
	lua_rawset(L, -3);
	push_new_handle_table(L);
	lua_pushlightuserdata(L, &box_table_key);
	lua_pushvalue(L, -3);
	lua_rawset(L, -3);
	lua_pushcfunction(L, store_script_field);
	lua_setfield(L, -2, "__newindex");
	lua_pushvalue(L, -1);
	lua_setmetatable(L, -3);
}

// With a box table and what push_handle_table gave on top: whether that is
// a handle table.
bool is_handle_table(lua_State *L) {
	return lua_istable(L, -1) && state_of(L, lua_gettop(L));
}

// Pushes the box table of the container's userdata at p_container, made on
// first use, then its handle table. A container that is no userdata (a
// script class instance) gets a box table of its own for this walk.
void push_container_tables(lua_State *L, int p_container) {
	if (lua_type(L, p_container) != LUA_TUSERDATA) {
		push_new_box_table(L, p_container);
		return;
	}
	lua_push_peer_made(L, p_container);
	lua_pushlightuserdata(L, &box_table_key);
	lua_rawget(L, -2);
	if (lua_istable(L, -1)) {
		push_handle_table(L);
		if (is_handle_table(L)) {
			lua_remove(L, -3);
			return;
		}
		lua_pop(L, 1);
	}
	lua_pop(L, 1);
	push_new_box_table(L, p_container);
	lua_pushlightuserdata(L, &box_table_key);
	lua_pushvalue(L, -3);
	lua_rawset(L, -5);
	lua_remove(L, -3);
}

// Pushes the box table of the userdata at p_sibling, whose block is
// p_block, then its handle table, and returns the handle p_block is when
// they are its environment and that table's metatable: its own tables
// unless a script replaced its environment (tolua.setpeer), which
// push_own_tables tells before a handle is made there. Any other userdata
// of the handle's type (a record cast to it), or an environment without a
// metatable, makes a box table of its own, keeping that userdata alive.
ElementBox *push_sibling_tables(lua_State *L, int p_sibling, void *p_block) {
	ElementBox *from = handle_of_block(L, p_sibling, p_block);
	lua_getfenv(L, p_sibling);
	if (from && lua_getmetatable(L, -1))
		return from;
	lua_pop(L, 1);
	push_new_box_table(L, p_sibling);
	return nullptr;
}

// With the tables push_sibling_tables gave for p_from on top (from top + 1
// on): makes them p_from's own tables, a box table of its own when the
// handle table there does not hold p_from, so that a handle made now keeps
// p_from's container alive. A handle found in a table that holds it is the
// element's own, whatever table led to it: finding one needs no check.
void push_own_tables(lua_State *L, int p_sibling, int p_top, ElementBox *p_from) {
	if (holds(L, p_top + 2, p_from))
		return;
	lua_settop(L, p_top);
	push_new_box_table(L, p_sibling);
}

// Drops the ended handles from the handle table at p_handles.
void clean_up(lua_State *L, int p_handles, HandleTableState *r_state) {
	int kept = 0;
	for (int i = 1; i <= r_state->count; i++) {
		lua_rawgeti(L, p_handles, i);
		ElementBox *box = handle_in(L, -1, i);
		if (box && box->header.object) {
			box->place = ++kept;
			if (kept < i)
				lua_rawseti(L, p_handles, kept);
			else
				lua_pop(L, 1);
			continue;
		}
		if (box) {
			end_handle(box);
			lua_use_full_metatable(L, -1); // a field stored later is its peer's
		}
		lua_pop(L, 1);
	}
	for (int i = kept + 1; i <= r_state->count; i++) {
		lua_pushnil(L);
		lua_rawseti(L, p_handles, i);
	}
	r_state->count = kept;
}

// The place for a new handle in the handle table at p_handles, whose state
// is p_state.
int new_place(lua_State *L, int p_handles, HandleTableState *p_state) {
	if (p_state->count >= p_state->clean_at) {
		if (p_state->ended_at_clean_up != ended_handles)
			clean_up(L, p_handles, p_state);
		p_state->ended_at_clean_up = ended_handles;
		const int kept = p_state->count;
		p_state->clean_at = kept < FIRST_CLEAN_UP / 2 ? FIRST_CLEAN_UP : 2 * kept;
	}
	return ++p_state->count;
}

// Pushes the handle in p_chain whose type is p_type (its index in
// handle_types) that has a place in the handle table at p_handles, when
// there is one.
bool push_kept_handle(lua_State *L, int p_handles, ScriptHandle *p_chain, Uint16 p_type) {
	for (ScriptHandle *handle = p_chain; handle; handle = handle->following()) {
		ElementBox *box = box_of(handle);
		if (box->type != p_type)
			continue;
		lua_rawgeti(L, p_handles, box->place);
		if (lua_touserdata(L, -1) == box)
			return true;
		lua_pop(L, 1);
	}
	return false;
}

// Makes the box table whose handle table (its metatable) is at p_handles,
// with the state r_state, look up in the class metatable at p_class what
// the box table itself lacks, unless it does in one already. A handle's class __index passes
// over its box table while that holds no script field
// (lua/lua_class_events.h); once it holds one, a method call on a handle
// looks in that peer first, which then finds a method of the class in one
// lookup inside Lua instead of a walk of the class levels; a const handle
// finds nothing in its class's own table and goes on as any object does.
// Being a lookup and not a copy, it follows a script that replaces a method
// of the class.
void look_up_in_class(lua_State *L, int p_handles, int p_class, HandleTableState *r_state) {
	if (r_state->looks_up_in_class)
		return;
	r_state->looks_up_in_class = true;
	lua_pushvalue(L, p_class);
	lua_setfield(L, p_handles, "__index");
}

// Pushes the metatable the handle table at p_handles, whose state is
// p_state, keeps for a new handle of p_type, when it keeps one.
bool push_kept_metatable(lua_State *L, int p_handles, const HandleTableState *p_state, const char *p_type) {
	if (p_state->has_fields || p_type != p_state->new_type)
		return false;
	lua_pushlightuserdata(L, const_cast<char *>(p_type));
	lua_rawget(L, p_handles);
	if (lua_topointer(L, -1) == p_state->new_metatable)
		return true;
	lua_pop(L, 1);
	return false;
}

// Gives the new handle on top, which carries its class metatable, the
// class's fast one where it has one, and keeps what it then carries in the
// handle table at p_handles, whose state is r_state, for the next new
// handle of p_type.
void keep_new_handle_metatable(lua_State *L, int p_handles, HandleTableState *r_state, const char *p_type) {
	lua_give_fast_metatable_to_handle(L, -1);
	lua_pushlightuserdata(L, const_cast<char *>(p_type));
	lua_getmetatable(L, -2);
	r_state->new_type = p_type;
	r_state->new_metatable = lua_topointer(L, -1);
	lua_rawset(L, p_handles);
}

// Pushes a new handle of p_element in the tables at p_boxes and p_handles;
// nil, reported, for a type tolua does not know. The handle joins the
// element's chain last, once nothing can fail before Lua collects it
// through its class's finalizer.
void push_new_handle(lua_State *L, int p_boxes, int p_handles, void *p_element, ScriptHandle **r_chain, const char *p_type) {
	HandleTableState *state = state_of(L, p_handles);
	const bool kept = state && push_kept_metatable(L, p_handles, state, p_type);
	if (!kept) {
		lua_push_class_metatable(L, p_type);
		bool known_type = lua_istable(L, -1);
		if (!known_type || !state) {
			lua_pop(L, 1);
			lua_pushnil(L);
		}
		ERR_FAIL_COND(!known_type);
		ERR_FAIL_COND(!state);
		look_up_in_class(L, p_handles, lua_gettop(L), state);
	}
	const int metatable = lua_gettop(L);
	ElementBox *box = static_cast<ElementBox *>(lua_newuserdata(L, sizeof(ElementBox)));
	box->header.start(p_element, LUA_BOX_ELEMENT_HANDLE);
	box->handle.next = 0;
	box->peerless = !state->has_fields;
	box->type = type_index(p_type);
	box->place = new_place(L, p_handles, state);
	lua_pushvalue(L, metatable);
	lua_setmetatable(L, -2);
	lua_pushvalue(L, p_boxes);
	lua_setfenv(L, -2);
	if (!kept && !state->has_fields)
		keep_new_handle_metatable(L, p_handles, state, p_type);
	lua_pushvalue(L, -1);
	lua_rawseti(L, p_handles, box->place);
	ScriptHandle::end_function = end_detached_handle; // how the list ends it
	box->handle.attach(r_chain);
	lua_replace(L, metatable);
}

// Whether the environment of p_box's userdata at p_index, whose
// lua_topointer is p_environment, is still its box table: a script may have
// given it a peer of its own (tolua.setpeer).
bool is_in_own_box_table(lua_State *L, int p_index, const void *p_environment, const ElementBox *p_box) {
	const int top = lua_gettop(L);
	lua_getfenv(L, p_index);
	bool is = lua_getmetatable(L, -1) && holds(L, top + 2, p_box);
	if (is) {
		lua_pushlightuserdata(L, &box_table_key);
		lua_rawget(L, top + 2);
		is = lua_topointer(L, -1) == p_environment;
	}
	lua_settop(L, top);
	return is;
}

} // namespace

const size_t LUA_ELEMENT_HANDLE_LENGTH = sizeof(ElementBox);

bool lua_is_peerless_element_handle(lua_State *L, int p_index, const void *p_block, const void *p_environment) {
	if (lua_objlen(L, p_index) != sizeof(ElementBox))
		return false;
	const ElementBox *box = static_cast<const ElementBox *>(p_block);
	return box->header.kind == LUA_BOX_ELEMENT_HANDLE && box->peerless && is_in_own_box_table(L, p_index, p_environment, box);
}

void lua_push_element_handle(lua_State *L, int p_from, void *p_sibling_block, void *p_element, ScriptHandle **r_handles,
		const char *p_type) {
	p_from = lua_absolute_index(L, p_from);
	const int top = lua_gettop(L), boxes = top + 1, handles = top + 2;
	ElementBox *from = nullptr;
	if (p_sibling_block)
		from = push_sibling_tables(L, p_from, p_sibling_block);
	else
		push_container_tables(L, p_from);
	if (!push_kept_handle(L, handles, *r_handles, type_index(p_type))) {
		if (from)
			push_own_tables(L, p_from, top, from);
		push_new_handle(L, boxes, handles, p_element, r_handles, p_type);
	}
	lua_replace(L, boxes);
	lua_settop(L, boxes);
}
