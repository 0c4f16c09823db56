#include "lua/tolua_base.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <typeinfo>

#include "lua/lua_fast_metatable.h"
#include "lua/lua_finalization_memo.h"
#include "lua/lua_lent_push.h"
#include "lua/lua_manager.h"
#include "lua/lua_method_dispatch.h"
#include "lua/lua_object_boxes.h"
#include "lua/lua_override_memo.h"

// The records of instances released (their objects destroyed or given
// another instance), kept with their registry references for the next
// objects bound in the state: most script objects live briefly, and a
// record taken back spares a table, a reference and their collection.
// registry[&record_pool_key] holds the pool, a userdata.
// Invariant: each kept reference names a record that has the metatable
// every record shares (weak values, referenced by metatable_ref) and is no
// instance's.
struct ToluaRecordPool {
	static const int CAPACITY = 64;
	int metatable_ref;
	int count;
	int refs[CAPACITY];
};

namespace {

// The type text of engine object checks; its address keys the metatable
// the check remembers.
const char *const ENGINE_OBJECT_TYPE = "IObj";
// The class of the signal handler a wrapper brings, found once per state.
const LuaClassKey HANDLER_CLASS = { "LuaSignalHandler" };

int call_finalize(lua_State *L) {
	LuaManager::finalize(L, 1);
	return 0;
}

// The class library's finalizers of the value at p_index. They run inside a
// destructor, which no error may leave, so they run protected: an error is
// printed by "print_traceback" and reported, and destruction goes on.
void finalize_protected(lua_State *L, int p_index) {
	lua_pushcfunction(L, call_finalize);
	lua_pushvalue(L, p_index);
	int status = lua_dbcall(L, 1, 0);
	ERR_FAIL_COND(status != 0);
}

// Sets TOLUA_PEERS[p_object] to the value on top of the stack (popped),
// creating the table on first use.
void set_kept_peer_of(lua_State *L, void *p_object) {
	lua_push_kept_peers(L);
	lua_pushlightuserdata(L, p_object);
	lua_pushvalue(L, -3);
	lua_rawset(L, -3);
	lua_pop(L, 2);
}

// The same, keyed by the address the userdata at p_index holds.
void set_kept_peer(lua_State *L, int p_index) {
	set_kept_peer_of(L, *(void **)lua_touserdata(L, p_index));
}

// Deeper class chains are finalized by the class library.
const int MAX_CLASS_LEVELS = 32;

// With a table at p_table: pushes its field p_literal as lua_getfield would,
// metamethods included, without hashing the name (every script object's
// destruction reads these).
void get_literal_field(lua_State *L, int p_table, const char *p_literal) {
	p_table = lua_absolute_index(L, p_table);
	lua_push_literal_string(L, p_literal);
	lua_gettable(L, p_table);
}

// With a table at p_table: pushes its field p_literal, raw.
void rawget_literal(lua_State *L, int p_table, const char *p_literal) {
	p_table = lua_absolute_index(L, p_table);
	lua_push_literal_string(L, p_literal);
	lua_rawget(L, p_table);
}

// With a table at p_table: pushes its field named by the string at p_key,
// raw. A walk reading one name on every level pushes the name once.
void rawget_key(lua_State *L, int p_table, int p_key) {
	p_table = lua_absolute_index(L, p_table);
	lua_pushvalue(L, p_key);
	lua_rawget(L, p_table);
}

// With a peer table at p_peer and the class library at p_library: whether
// the library's finalize would run no finalizer on it but the stock one
// (class.stock_finalize), reading each level's __finalize__ as it does, raw,
// from the peer's metatable up.
bool only_stock_finalizer(lua_State *L, int p_peer, int p_library) {
	LuaManager::retop guard(L);
	get_literal_field(L, p_library, "stock_finalize");
	int stock = lua_gettop(L);
	if (!lua_isfunction(L, stock))
		return false;
	lua_push_literal_string(L, "__finalize__");
	lua_push_literal_string(L, "__metatable"); // Lua's getmetatable would answer that
	lua_pushvalue(L, p_peer);
	for (int depth = 0; lua_getmetatable(L, -1); depth++) {
		lua_replace(L, -2);
		rawget_key(L, -1, stock + 1);
		rawget_key(L, -2, stock + 2);
		bool plain = depth < MAX_CLASS_LEVELS && lua_isnil(L, -1) && (lua_isnil(L, -2) || lua_rawequal(L, -2, stock));
		lua_pop(L, 2);
		if (!plain)
			return false;
	}
	return true;
}

// With a handler class metatable at p_metatable: whether its
// clear_connections is the one the stock finalizer means to call.
bool has_stock_clear_connections(lua_State *L, int p_metatable, int p_library) {
	rawget_literal(L, p_metatable, "clear_connections");
	int method = lua_gettop(L);
	if (lua_isnil(L, method))
		return false;
	get_literal_field(L, p_library, "stock_clear_connections");
	return lua_rawequal(L, -1, method);
}

// With a peer table at p_peer that holds no "_signal_handler" itself:
// whether reading that name through it finds nothing in the tables past it
// either (Lua's indexing walks each metatable's __index table), so that the
// object's own member answers.
bool no_handler_past(lua_State *L, int p_peer) {
	LuaManager::retop guard(L);
	lua_push_literal_string(L, "__index");
	int index_key = lua_gettop(L);
	lua_push_literal_string(L, "_signal_handler");
	lua_pushvalue(L, p_peer);
	for (int depth = 0; depth < MAX_CLASS_LEVELS; depth++) {
		if (!lua_getmetatable(L, -1))
			return true;
		rawget_key(L, -1, index_key);
		if (!lua_istable(L, -1)) // a function could answer anything
			return lua_isnil(L, -1);
		rawget_key(L, -1, index_key + 1);
		if (!lua_isnil(L, -1))
			return false;
		lua_pop(L, 1);
		lua_replace(L, -3);
		lua_pop(L, 1);
	}
	return false;
}

// With a peer table at p_peer and the class library at p_library: the
// handler the stock finalizer finds there (null when its object was
// deleted, which that finalizer skips). An object whose script tables hold
// none answers with the handler its wrapper made, p_own (null while no
// script read it, so no connection went through it). False where it
// would find anything else, or call another clear_connections than the
// handler class's own: a value past the peer, a handler with a peer of its
// own.
bool stock_handler(lua_State *L, int p_peer, int p_library, LuaSignalHandler *p_own, LuaSignalHandler *&r_handler) {
	rawget_literal(L, p_peer, "_signal_handler");
	int handler = lua_gettop(L);
	if (lua_isnil(L, handler) && no_handler_past(L, p_peer)) {
		lua_push_class_metatable(L, HANDLER_CLASS);
		r_handler = p_own;
		return lua_istable(L, -1) && has_stock_clear_connections(L, lua_gettop(L), p_library);
	}
	tolua_Error error;
	if (lua_type(L, handler) != LUA_TUSERDATA || !tolua_isusertype(L, handler, "LuaSignalHandler", 0, &error))
		return false;
	lua_getfenv(L, handler);
	bool own_peer = !lua_rawequal(L, -1, TOLUA_NOPEER);
	if (own_peer || !lua_getmetatable(L, handler) || !has_stock_clear_connections(L, lua_gettop(L), p_library))
		return false;
	r_handler = static_cast<LuaSignalHandler *>(tolua_tousertype(L, handler, nullptr));
	return true;
}

// With a peer table at p_peer and the class library at p_library: whether
// the library would run only the stock finalizer on it, and the handler
// that finalizer ends (see stock_handler), p_own where the object's own
// member answers. A class found so for a peer that holds no handler answers
// from its memo for the next such peer.
bool finalizes_stock(lua_State *L, int p_peer, int p_library, LuaSignalHandler *p_own, LuaSignalHandler *&r_handler) {
	rawget_literal(L, p_peer, "_signal_handler");
	bool peer_holds_handler = !lua_isnil(L, -1);
	lua_pop(L, 1);
	int handler_class = 0;
	if (!peer_holds_handler) {
		lua_push_class_metatable(L, HANDLER_CLASS);
		handler_class = lua_gettop(L);
		if (LuaFinalizationMemo::holds(L, p_peer, p_library, handler_class)) {
			r_handler = p_own;
			return true;
		}
	}
	if (!only_stock_finalizer(L, p_peer, p_library) || !stock_handler(L, p_peer, p_library, p_own, r_handler))
		return false;
	if (!peer_holds_handler)
		LuaFinalizationMemo::remember(L, p_peer, p_library, handler_class);
	return true;
}

// finalizes_stock with the library read now, as the global "class".
// r_handler holds the wrapper's own handler on entry.
bool finalizes_stock_now(lua_State *L, int p_peer, LuaSignalHandler *&r_handler) {
	get_literal_field(L, LUA_GLOBALSINDEX, "class");
	int library = lua_gettop(L);
	return lua_istable(L, library) && finalizes_stock(L, p_peer, library, r_handler, r_handler);
}

char record_pool_key;

// Pushes nothing; answers the state's record pool, made on first use.
ToluaRecordPool &record_pool_of(lua_State *L) {
	lua_pushlightuserdata(L, &record_pool_key);
	lua_rawget(L, LUA_REGISTRYINDEX);
	ToluaRecordPool *pool = static_cast<ToluaRecordPool *>(lua_touserdata(L, -1));
	lua_pop(L, 1);
	if (pool)
		return *pool;
	lua_pushlightuserdata(L, &record_pool_key);
	pool = new (lua_newuserdata(L, sizeof(ToluaRecordPool))) ToluaRecordPool(); // trivially destructible: no __gc
	lua_rawset(L, LUA_REGISTRYINDEX);
	lua_createtable(L, 0, 1);
	lua_pushliteral(L, "v");
	lua_setfield(L, -2, "__mode");
	pool->metatable_ref = luaL_ref(L, LUA_REGISTRYINDEX);
	return *pool;
}

// Where the engine found a member of an object.
enum MemberPlace {
	MEMBER_NOWHERE,
	MEMBER_IN_SCRIPT_TABLE, // the peer or a table it indexes
	MEMBER_IN_CLASS_TABLE, // a bound class's table
};

// With the key on top (at p_key): pushes the table the member of the
// object's own userdata at p_object was found in and the member (nil and
// nil when none), found as tolua's index event finds a method in one walk:
// the peer (where a script class keeps its methods, read through its
// metatables), then the class tables from the object's own down to its
// bases, read raw.
MemberPlace find_member(lua_State *L, int p_object, int p_key, bool &r_rememberable) {
	lua_getfenv(L, p_object);
	if (lua_rawequal(L, -1, TOLUA_NOPEER)) {
		// tolua makes a peer with the next field, through nothing watched.
		r_rememberable = false;
		lua_pop(L, 1);
	} else if (LuaOverrideWatch::find_in_chain(L, p_key, r_rememberable))
		return MEMBER_IN_SCRIPT_TABLE;
	lua_pushvalue(L, p_object);
	while (lua_getmetatable(L, -1)) {
		lua_replace(L, -2);
		lua_pushvalue(L, p_key);
		lua_rawget(L, -2);
		if (!lua_isnil(L, -1))
			return MEMBER_IN_CLASS_TABLE;
		lua_pop(L, 1);
	}
	lua_pop(L, 1);
	lua_pushnil(L);
	lua_pushnil(L);
	return MEMBER_NOWHERE;
}

// Whether the value at p_index is a Lua method: a native function found
// there (the class's own binding) is none.
bool is_script_method(lua_State *L, int p_index) {
	return !lua_isnil(L, p_index) && !lua_iscfunction(L, p_index);
}

// Pushes what an instance record keeps for the member at p_index: the member
// when it is a Lua method, else nil, so that a remembered call tells the two
// apart by one type read.
void push_record_member(lua_State *L, int p_index) {
	if (is_script_method(L, p_index))
		lua_pushvalue(L, p_index);
	else
		lua_pushnil(L);
}

} // namespace

namespace {

// The wrapper part of an engine object, null for an object of no wrapper
// class. The cross cast costs more than the rest of attaching an object to
// its userdata; one dynamic type has one layout, so the offset found for the
// last type cast (per thread, as every Lua state is used by one) serves
// every later object of that type.
ToluaBase *wrapper_of(IObj *p_object) {
	static thread_local const std::type_info *last_type = nullptr;
	static thread_local ptrdiff_t last_offset = 0;
	const std::type_info &type = typeid(*p_object);
	if (last_type && type == *last_type)
		return reinterpret_cast<ToluaBase *>(reinterpret_cast<char *>(p_object) + last_offset);
	ToluaBase *base = dynamic_cast<ToluaBase *>(p_object);
	if (base) {
		last_type = &type;
		last_offset = reinterpret_cast<char *>(base) - reinterpret_cast<char *>(p_object);
	}
	return base;
}

} // namespace

bool ToluaBase::is_own_userdata(lua_State *L, int p_index) {
	if (lua_type(L, p_index) != LUA_TUSERDATA)
		return false;
	// An engine object has one live userdata in its class tree, holding the
	// object's IObj address: which object it is tells without a push.
	tolua_Error error;
	if (lua_is_usertype_argument(L, p_index, ENGINE_OBJECT_TYPE, 0, &error)) {
		IObj *object = static_cast<IObj *>(lua_usertype_object(L, p_index));
		return object && wrapper_of(object) == this;
	}
	push_object(L, this, false);
	bool own = lua_rawequal(L, -1, p_index);
	lua_pop(L, 1);
	return own;
}

ToluaBase *ToluaBase::of_engine_object(IObj *p_object) {
	return wrapper_of(p_object);
}

// Pushes a record for the instance, one released before where the pool
// keeps one, and takes its reference. p_pool: the state's pool, where the
// caller knows it.
void ToluaBase::take_record(lua_State *L, ToluaRecordPool *p_pool) {
	record_pool = p_pool ? p_pool : &record_pool_of(L);
	if (record_pool->count > 0) {
		instance_ref = record_pool->refs[--record_pool->count];
		lua_rawgeti(L, LUA_REGISTRYINDEX, instance_ref);
		return;
	}
	lua_createtable(L, RECORD_FIRST_PLACE - 1, 0);
	lua_rawgeti(L, LUA_REGISTRYINDEX, record_pool->metatable_ref);
	lua_setmetatable(L, -2);
	lua_pushvalue(L, -1);
	instance_ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

// Lets the record go: into the pool where it has room, else its reference
// is freed. Nothing in it needs clearing: its values are weak, the next
// object sets its userdata and peer, and a slot reads a member only after
// writing it. Its metatable goes back to the shared one, which lets go of
// a class memo.
void ToluaBase::give_back_record() {
	lua_State *L = lua_state;
	if (record_pool->count == ToluaRecordPool::CAPACITY) {
		luaL_unref(L, LUA_REGISTRYINDEX, instance_ref);
		return;
	}
	if (class_memo) {
		lua_rawgeti(L, LUA_REGISTRYINDEX, instance_ref);
		lua_rawgeti(L, LUA_REGISTRYINDEX, record_pool->metatable_ref);
		lua_setmetatable(L, -2);
		lua_pop(L, 1);
	}
	record_pool->refs[record_pool->count++] = instance_ref;
}

// With the object's own userdata at p_index: takes a record for a PEER
// instance and fills it. Leaves the userdata's peer and the record on top.
void ToluaBase::bind_own_userdata(lua_State *L, int p_index) {
	lua_push_peer_made(L, p_index); // the fields a script sets later go to it
	bind_with_peer(L, p_index, lua_gettop(L), nullptr);
}

// The same with the userdata's peer at p_peer (an absolute index), and the
// state's record pool where the caller knows it; leaves the record on top.
void ToluaBase::bind_with_peer(lua_State *L, int p_index, int p_peer, ToluaRecordPool *p_pool) {
	peer_key = *(void **)lua_touserdata(L, p_index);
	lua_pushvalue(L, p_peer);
	set_kept_peer_of(L, peer_key);
	// The record: the userdata (weak, for as long as Lua has it) and the
	// peer (held by TOLUA_PEERS).
	take_record(L, p_pool);
	lua_pushvalue(L, p_peer);
	lua_rawseti(L, -2, RECORD_PEER);
	lua_pushvalue(L, p_index);
	lua_rawseti(L, -2, RECORD_USERDATA);
	instance_kind = INSTANCE_PEER;
}

// Takes the state and thread the overrides run on.
void ToluaBase::finish_binding(lua_State *L) {
	// Overrides are called later from engine code: on the main thread, not
	// on a coroutine that may be suspended or dead by then. A thread that is
	// its state's main one is the one the registry names (bindings_open
	// names the thread that opens the state), told without the registry's
	// string lookup.
	bool on_main_thread = lua_pushthread(L);
	lua_pop(L, 1);
	lua_state = on_main_thread ? L : LuaManager::get_main_state(L);
	lua_thread = std::this_thread::get_id();
}

void ToluaBase::tolua__set_instance(lua_State *L, int p_index) {
	p_index = lua_absolute_index(L, p_index);
	release_reference();
	if (lua_isnoneornil(L, p_index))
		return;
	if (!is_own_userdata(L, p_index)) {
		lua_pushvalue(L, p_index);
		instance_ref = luaL_ref(L, LUA_REGISTRYINDEX);
		instance_kind = INSTANCE_VALUE;
		finish_binding(L);
		return;
	}
	bind_own_userdata(L, p_index);
	int record = lua_gettop(L);
	finish_binding(L);
	answer_as_new_object(L, p_index, record - 1, record, nullptr);
	lua_settop(L, record - 2);
}

void ToluaBase::set_own_userdata_instance(lua_State *L, int p_index, int p_peer, KeptBinding &r_kept) {
	release_reference();
	bind_with_peer(L, p_index, p_peer, r_kept.record_pool);
	r_kept.record_pool = record_pool;
	int record = lua_gettop(L);
	finish_binding(L);
	answer_as_new_object(L, p_index, p_peer, record, &r_kept);
	lua_remove(L, record);
}

void ToluaBase::push_instance() const {
	lua_State *L = lua_state;
	lua_rawgeti(L, LUA_REGISTRYINDEX, instance_ref);
	if (instance_kind == INSTANCE_VALUE)
		return;
	int record = lua_gettop(L);
	lua_rawgeti(L, record, RECORD_USERDATA);
	void **slot = (void **)lua_touserdata(L, -1);
	if (!slot || !*slot || instance_kind == INSTANCE_PEER_FINALIZING) {
		// Lua let the userdata go (or the object is going): a new one gets
		// the kept peer back as it is pushed.
		lua_pop(L, 1);
		push_object(L, const_cast<ToluaBase *>(this), instance_kind == INSTANCE_PEER);
		if (instance_kind == INSTANCE_PEER) {
			lua_pushvalue(L, -1);
			lua_rawseti(L, record, RECORD_USERDATA);
		}
	} else {
		lua_getfenv(L, -1);
		lua_rawgeti(L, record, RECORD_PEER);
		if (!lua_rawequal(L, -1, -2) && !lua_rawequal(L, -2, LUA_REGISTRYINDEX)) {
			// The script gave the userdata another peer: that one is kept.
			lua_pop(L, 1);
			lua_pushvalue(L, -1);
			lua_rawseti(L, record, RECORD_PEER);
			set_kept_peer(L, -2);
		} else
			lua_pop(L, 2);
	}
	lua_remove(L, record);
}

void ToluaBase::release_reference() {
	if (!lua_state)
		return;
	if (instance_kind == INSTANCE_PEER) {
		push_object(lua_state, this, false);
		lua_pushnil(lua_state);
		set_kept_peer(lua_state, -2);
		lua_pop(lua_state, 1);
	}
	if (instance_kind == INSTANCE_VALUE)
		luaL_unref(lua_state, LUA_REGISTRYINDEX, instance_ref);
	else
		give_back_record();
	forget_methods();
	instance_ref = LUA_NOREF;
	lua_state = nullptr;
	instance_kind = INSTANCE_VALUE;
}

// The class memo goes with the record that holds it. Most slots keep no
// table of their own: they are only reset.
void ToluaBase::forget_methods() {
	plain_generation.store(0, std::memory_order_relaxed);
	for (int i = 0; i < override_slot_count; i++) {
		LuaOverrideWatch::Slot &slot = override_slots[i];
		if (slot.table_ref >= 0)
			LuaOverrideWatch::forget(lua_state, slot);
		else
			slot = LuaOverrideWatch::Slot();
	}
	class_memo = nullptr;
	class_generation = 0;
}

int ToluaBase::record_place(const LuaOverrideWatch::Slot &p_slot) const {
	return RECORD_FIRST_PLACE + 2 * int(&p_slot - override_slots);
}

// With the table a member was found in and the member on top: keeps in
// p_slot that the answer holds for p_generation and, when p_keep_table, the
// table (marked: p_mark when the caller has the table's) and in the record
// the member and its name.
void ToluaBase::remember_place(int p_key, LuaOverrideWatch::Slot &p_slot, uint64_t p_generation, bool p_keep_table, LuaOverrideWatch::TableMark *p_mark) const {
	lua_State *L = lua_state;
	LuaOverrideWatch::forget(L, p_slot);
	if (p_keep_table) {
		int place = record_place(p_slot);
		LuaOverrideWatch::keep_table(L, -2, p_slot, p_mark);
		lua_rawgeti(L, LUA_REGISTRYINDEX, instance_ref);
		push_record_member(L, -2);
		lua_rawseti(L, -2, place);
		lua_pushvalue(L, p_key);
		lua_rawseti(L, -2, place + 1);
		lua_pop(L, 1);
	}
	p_slot.generation = p_generation;
}

void ToluaBase::finalize_instance() {
	lua_State *L = lua_state;
	LuaManager::retop guard(L);
	if (instance_kind == INSTANCE_PEER) {
		instance_kind = INSTANCE_PEER_FINALIZING;
		int top = lua_gettop(L);
		if (finalize_without_script())
			return;
		lua_settop(L, top);
	}
	push_instance();
	int instance = lua_gettop(L);
	finalize_protected(L, instance);
	if (instance_kind == INSTANCE_PEER_FINALIZING) {
		lua_pushnil(L);
		set_kept_peer(L, instance);
		// A userdata naming the object must not outlive it.
		lua_detach_usertype(L, instance);
	}
}

// What finalize_instance does where the class library would run only the
// stock finalizer: that finalizer's work done here, with no Lua call and no
// userdata made to hand to it. False, with nothing done, anywhere else.
bool ToluaBase::finalize_without_script() {
	lua_State *L = lua_state;
	// A destructor may run deep in a call: the checks below push a score of
	// values at most.
	if (!lua_checkstack(L, 32))
		return false;
	lua_rawgeti(L, LUA_REGISTRYINDEX, instance_ref);
	int record = lua_gettop(L);
	lua_rawgeti(L, record, RECORD_USERDATA);
	int userdata = lua_gettop(L);
	void **box = (void **)lua_touserdata(L, userdata);
	bool live = box && *box;
	if (live)
		lua_getfenv(L, userdata);
	else // a userdata pushed now would get the kept peer
		lua_rawgeti(L, record, RECORD_PEER);
	int peer = lua_gettop(L);
	if (!lua_istable(L, peer) || lua_rawequal(L, peer, TOLUA_NOPEER))
		return false;
	// Most destructions are of a class destroyed before, whose memo answers
	// without reading the global library or the handler class.
	LuaSignalHandler *handler = _signal_handler.made();
	if (!LuaFinalizationMemo::vouches_for(L, peer) && !finalizes_stock_now(L, peer, handler))
		return false;
	if (handler)
		handler->clear_connections();
	lua_pushnil(L);
	set_kept_peer_of(L, peer_key);
	if (live) // a userdata naming the object must not outlive it
		lua_detach_usertype(L, userdata);
	return true;
}

void ToluaBase::release_instance() {
	if (lua_state) {
		finalize_instance();
		release_reference();
	}
	_signal_handler.destroy();
}

ToluaBase::ToluaBase(PushObject p_push_object, LuaOverrideWatch::Slot *p_slots, const char *const *p_names, int p_slot_count) :
		push_object(p_push_object), override_slots(p_slots), override_names(p_names), override_slot_count(p_slot_count) {
}

ToluaBase::~ToluaBase() {
	release_instance();
}

void lua_override_call_protected(lua_State *L, int p_nargs, int p_nresults) {
	int function = lua_gettop(L) - p_nargs;
	int status;
	{
		DestructorScopeSuspension script_runs_as_usual;
		status = lua_dbcall(L, p_nargs, p_nresults);
	}
	if (status == 0)
		return;
	lua_settop(L, function - 1);
	for (int i = 0; i < p_nresults; i++)
		lua_pushnil(L);
	ERR_FAIL_COND(status != 0);
}

// The cache of each wrapped method: an answer holds while the watch's
// generation has not moved since it was found (no key a lookup reads added
// to a watched table or rawset, no metatable or peer changed, see
// LuaOverrideWatch).
// "No Lua method" is then answered without entering Lua. A method is read
// again, raw, from the table it was found in, so one redefined there or set
// to nil there is honoured at once: a key that already holds a value is
// changed without any event. Instances other than the object's own userdata
// (a table adopting it), and instances reached through tables not watched,
// are looked up afresh on every call.
bool ToluaBase::push_method(const char *p_name, LuaOverrideWatch::Slot &p_slot) const {
	if (!lua_state || !on_lua_thread())
		return false;
	Remembered remembered = push_answer(p_slot, LuaOverrideWatch::current());
	if (remembered != REMEMBERED_STALE)
		return remembered == REMEMBERED_METHOD;
	return look_up_method(p_name, p_slot);
}

// What p_slot remembers in p_generation, its own answer first, else the
// class memo's.
ToluaBase::Remembered ToluaBase::push_answer(LuaOverrideWatch::Slot &p_slot, uint64_t p_generation) const {
	if (p_slot.generation == p_generation) {
		if (p_slot.table_ref == LUA_NOREF)
			return REMEMBERED_NONE;
		return push_remembered_method(p_slot);
	}
	if (class_generation == p_generation)
		return push_class_method(p_slot);
	return REMEMBERED_STALE;
}

// The instance is read without push_instance's work: an answer holds only
// while the object's own userdata is alive and its peer is the one kept (a
// new peer moves the generation). The member comes from the record while
// its table's write mark holds, else from the table itself.
inline ToluaBase::Remembered ToluaBase::push_remembered_method(LuaOverrideWatch::Slot &p_slot) const {
	lua_State *L = lua_state;
	if (instance_kind != INSTANCE_PEER)
		return REMEMBERED_STALE;
	lua_rawgeti(L, LUA_REGISTRYINDEX, instance_ref);
	lua_rawgeti(L, -1, RECORD_USERDATA); // the record, the userdata
	void **userdata = (void **)lua_touserdata(L, -1);
	if (!userdata || !*userdata || (!LuaOverrideWatch::holds(p_slot) && !read_remembered_table(p_slot))) {
		lua_pop(L, 2);
		return REMEMBERED_STALE;
	}
	lua_rawgeti(L, -2, record_place(p_slot)); // the record, the userdata, the method or nil
	if (lua_isnil(L, -1)) {
		lua_pop(L, 3);
		return REMEMBERED_NONE;
	}
	lua_replace(L, -3); // the method, the userdata
	return REMEMBERED_METHOD;
}

// The class memo's answer for a slot with none of its own, read as a
// slot's is: while the mark of the table the method is in holds, the
// member from the memo's holder, the record's metatable; once that table
// was written, the slot takes the table from the memo and reads it again.
ToluaBase::Remembered ToluaBase::push_class_method(LuaOverrideWatch::Slot &p_slot) const {
	lua_State *L = lua_state;
	int slot = int(&p_slot - override_slots);
	int place = class_memo->place(slot);
	if (place == LuaOverrideMemo::NOT_FOUND)
		return REMEMBERED_NONE;
	if (instance_kind != INSTANCE_PEER)
		return REMEMBERED_STALE;
	LuaOverrideWatch::TableMark *mark = class_memo->mark(place);
	if (!LuaOverrideWatch::mark_holds(mark, class_memo->epoch(place))) {
		p_slot.table_ref = LuaOverrideWatch::KEPT_BY_CLASS;
		p_slot.mark = mark;
		p_slot.mark_epoch = class_memo->epoch(place);
		p_slot.generation = class_generation;
		return push_remembered_method(p_slot);
	}
	lua_rawgeti(L, LUA_REGISTRYINDEX, instance_ref);
	lua_rawgeti(L, -1, RECORD_USERDATA); // the record, the userdata
	void **userdata = (void **)lua_touserdata(L, -1);
	if (!userdata || !*userdata) {
		lua_pop(L, 2);
		return REMEMBERED_STALE;
	}
	lua_getmetatable(L, -2);
	LuaOverrideMemo::push_held_member(L, lua_gettop(L), slot); // the record, the userdata, the holder, the method or nil
	if (lua_isnil(L, -1)) {
		lua_pop(L, 4);
		return REMEMBERED_NONE;
	}
	lua_replace(L, -4);
	lua_pop(L, 1); // the method, the userdata
	return REMEMBERED_METHOD;
}

// With the record and the userdata on top: reads the member again from the
// table it was found in, written since, into the record, and marks the
// table again. False when it is gone from there.
bool ToluaBase::read_remembered_table(LuaOverrideWatch::Slot &p_slot) const {
	lua_State *L = lua_state;
	int place = record_place(p_slot);
	if (p_slot.table_ref == LuaOverrideWatch::KEPT_BY_CLASS)
		push_class_place(lua_gettop(L) - 1, int(&p_slot - override_slots));
	else {
		lua_rawgeti(L, LUA_REGISTRYINDEX, p_slot.table_ref);
		lua_rawgeti(L, -3, place + 1);
	}
	lua_rawget(L, -2); // the record, the userdata, the table, the member
	bool found = !lua_isnil(L, -1);
	if (found) {
		LuaOverrideWatch::read_again(p_slot);
		push_record_member(L, -1);
		lua_rawseti(L, -5, place);
	}
	lua_pop(L, 2);
	return found;
}

// With the record at p_record: pushes the table of the class memo that
// method p_slot was found in, and the method's name.
void ToluaBase::push_class_place(int p_record, int p_slot) const {
	lua_State *L = lua_state;
	lua_getmetatable(L, p_record);
	int holder = lua_gettop(L);
	LuaOverrideMemo::push_held_memo(L, holder);
	LuaOverrideMemo::push_contents(L, holder + 1);
	int contents = lua_gettop(L);
	class_memo->push_table(L, contents, class_memo->place(p_slot));
	LuaOverrideMemo::push_name(L, contents, p_slot);
	lua_replace(L, holder + 1);
	lua_replace(L, holder);
	lua_pop(L, 1); // the table, the name
}

// overrides_any past its one-field test.
bool ToluaBase::finds_any_override() const {
	for (int i = 0; i < override_slot_count; i++) {
		if (!push_instance_method(*this, override_names[i], override_slots[i]))
			continue;
		lua_pop(lua_state, 2); // the method and the instance
		return true;
	}
	if (lua_state && on_lua_thread())
		remember_if_plain();
	return false;
}

// Only answers found in one generation and held by no table count: a
// method found in a table is read there again on every call, as a key
// replaced in place moves no generation.
void ToluaBase::remember_if_plain() const {
	uint64_t generation = LuaOverrideWatch::current();
	for (int i = 0; i < override_slot_count; i++) {
		const LuaOverrideWatch::Slot &slot = override_slots[i];
		bool none = slot.generation == generation ? slot.table_ref == LUA_NOREF
												  : class_generation == generation && class_memo->place(i) == LuaOverrideMemo::NOT_FOUND;
		if (!none)
			return;
	}
	plain_generation.store(generation, std::memory_order_relaxed);
}

// Answers from the memo of the instance's class: every slot, where the
// peer names no wrapped method; else every slot that has no answer in this
// generation, and p_asked, each from what the peer itself holds first,
// then from what the memo says. False when the class has no memo to give.
bool ToluaBase::remember_from_class(int p_instance, const LuaOverrideWatch::Slot &p_asked, uint64_t p_generation) const {
	lua_State *L = lua_state;
	lua_getfenv(L, p_instance);
	int peer = lua_gettop(L);
	const LuaOverrideMemo *memo = push_class_memo(p_instance, peer);
	if (!memo) {
		lua_settop(L, peer - 1);
		return false;
	}
	int contents = lua_gettop(L);
	// A new object's peer holds its fields and seldom a method: read once
	// for all, it spares a lookup per method.
	if (LuaOverrideMemo::has_no_method_key(L, contents, peer, override_slot_count)) {
		lua_rawgeti(L, LUA_REGISTRYINDEX, instance_ref);
		memo->push_holder(L, contents);
		answer_from_class(*memo, contents + 2, contents + 1, p_generation);
	} else {
		MemoReading reading = { *memo, contents, peer };
		for (int i = 0; i < override_slot_count; i++) {
			if (override_slots[i].generation != p_generation || &override_slots[i] == &p_asked)
				remember_from_memo(reading, i, p_generation);
		}
	}
	lua_settop(L, peer - 1);
	return true;
}

// With the instance's userdata at p_instance and its peer at p_peer:
// pushes the memo of the peer's class and the memo's contents, and answers
// the memo; null, with nothing pushed, where the class has none to give.
const LuaOverrideMemo *ToluaBase::push_class_memo(int p_instance, int p_peer) const {
	lua_State *L = lua_state;
	if (lua_rawequal(L, p_peer, TOLUA_NOPEER))
		return nullptr;
	const LuaOverrideMemo *memo = LuaOverrideMemo::push(L, p_peer, p_instance, override_names, override_slot_count);
	if (memo)
		LuaOverrideMemo::push_contents(L, lua_gettop(L));
	return memo;
}

// An object given its own userdata as instance (as it is made, before its
// class's __init__ runs) answers from its class memo at once, as its first
// call would: that call then reads no memo and no peer. Whatever could
// change an answer before it (a method stored in the peer, a peer or
// metatable replaced, a class table written) moves the generation or breaks
// a mark, and the call looks up as before. Only on the state's main thread:
// the answers are taken on lua_state's stack, where p_object, its peer at
// p_peer and its record at p_record must be. A new peer, which holds no key
// named as a method, is not read: its construction gives r_kept (see
// KeptBinding), whose memo is tried before one is looked up, and which
// takes the memo the object answers from. A peer that is not new comes
// with none. Pushes the holder of the memo the object answers from, nil for
// none.
void ToluaBase::answer_as_new_object(lua_State *L, int p_object, int p_peer, int p_record, KeptBinding *r_kept) const {
	const LuaOverrideMemo *memo = nullptr;
	if (L != lua_state)
		lua_pushnil(L);
	else if (r_kept && r_kept->memo && r_kept->memo->serves(L, p_peer, p_object, override_names)) {
		memo = r_kept->memo;
		lua_pushvalue(L, r_kept->holder);
	} else
		memo = push_memo_holder(L, p_object, p_peer, r_kept != nullptr);
	if (r_kept)
		r_kept->memo = memo;
	if (!memo)
		return;
	answer_from_class(*memo, lua_gettop(L), p_record, LuaOverrideWatch::current());
	remember_if_plain();
}

// Pushes the holder of the memo of the class of the peer at p_peer and
// answers the memo, where the object at p_object may answer from it: its
// peer is new (p_new_peer) or holds no key named as a wrapped method. Else
// pushes nil and answers null.
const LuaOverrideMemo *ToluaBase::push_memo_holder(lua_State *L, int p_object, int p_peer, bool p_new_peer) const {
	int top = lua_gettop(L);
	const LuaOverrideMemo *memo = LuaOverrideMemo::push(L, p_peer, p_object, override_names, override_slot_count);
	if (memo) {
		LuaOverrideMemo::push_contents(L, top + 1);
		if (p_new_peer || LuaOverrideMemo::has_no_method_key(L, top + 2, p_peer, override_slot_count)) {
			memo->push_holder(L, top + 2);
			lua_replace(L, top + 1);
			lua_settop(L, top + 1);
			return memo;
		}
	}
	lua_settop(L, top);
	lua_pushnil(L);
	return nullptr;
}

// Has every slot answer from the memo from now on, in p_generation: the
// peer names no wrapped method. The record, at p_record, takes the memo's
// holder, at p_holder, as its metatable, which lets go of any memo it held
// before.
void ToluaBase::answer_from_class(const LuaOverrideMemo &p_memo, int p_holder, int p_record, uint64_t p_generation) const {
	lua_State *L = lua_state;
	LuaOverrideWatch::Slot *slots = override_slots; // read once: forget is a call
	for (int i = 0, count = override_slot_count; i < count; i++) {
		LuaOverrideWatch::Slot &slot = slots[i];
		if (slot.generation != 0)
			LuaOverrideWatch::forget(L, slot);
		// "No Lua method" goes into the slot itself, where the generated
		// override tests it inline: most objects are asked each method once.
		if (p_memo.place(i) == LuaOverrideMemo::NOT_FOUND)
			slot.generation = p_generation;
	}
	if (class_memo != &p_memo) {
		lua_pushvalue(L, p_holder);
		lua_setmetatable(L, p_record);
		class_memo = &p_memo;
	}
	class_generation = p_generation;
}

void ToluaBase::remember_from_memo(const MemoReading &p_reading, int p_slot, uint64_t p_generation) const {
	lua_State *L = lua_state;
	LuaOverrideWatch::Slot &slot = override_slots[p_slot];
	int place = p_reading.memo.place(p_slot);
	LuaOverrideMemo::push_name(L, p_reading.contents, p_slot);
	int name = lua_gettop(L);
	lua_pushvalue(L, p_reading.peer); // the peer's own member first
	lua_pushvalue(L, name);
	lua_rawget(L, -2);
	LuaOverrideWatch::TableMark *mark = nullptr;
	if (lua_isnil(L, -1) && place != LuaOverrideMemo::NOT_FOUND) {
		lua_settop(L, name);
		p_reading.memo.push_table(L, p_reading.contents, place);
		lua_pushvalue(L, name);
		lua_rawget(L, -2);
		mark = p_reading.memo.mark(place);
	}
	remember_place(name, slot, p_generation, !lua_isnil(L, -1), mark);
	lua_settop(L, name - 1);
}

bool ToluaBase::look_up_method(const char *p_name, LuaOverrideWatch::Slot &p_slot) const {
	lua_State *L = lua_state;
	uint64_t generation = LuaOverrideWatch::current();
	push_instance();
	int instance = lua_gettop(L);
	if (lua_isnil(L, instance)) { // an object being destroyed is not handed out
		lua_pop(L, 1);
		return false;
	}
	if (instance_kind == INSTANCE_PEER && remember_from_class(instance, p_slot, generation)) {
		Remembered remembered = push_answer(p_slot, generation);
		if (remembered == REMEMBERED_METHOD)
			lua_remove(L, instance);
		else if (remembered == REMEMBERED_NONE) {
			lua_pop(L, 1);
			// Every slot has just been answered: an object of a class that
			// overrides nothing takes the inline path from its next call.
			remember_if_plain();
		}
		if (remembered != REMEMBERED_STALE)
			return remembered == REMEMBERED_METHOD;
	}
	lua_push_literal_string(L, p_name);
	if (is_instance_own_userdata()) {
		bool rememberable = instance_kind == INSTANCE_PEER;
		MemberPlace place = find_member(L, instance, instance + 1, rememberable);
		// A bound class's own function answers "none" for as long as the
		// generation holds; anything else is read again where it was found.
		if (rememberable) {
			LuaOverrideWatch::reads_name(L, instance + 1);
			remember_place(instance + 1, p_slot, generation, place == MEMBER_IN_SCRIPT_TABLE || (place == MEMBER_IN_CLASS_TABLE && !lua_iscfunction(L, -1)));
		}
		lua_replace(L, instance + 1);
		lua_pop(L, 1);
	} else // any other instance (a table adopting the object) is indexed as it is
		lua_gettable(L, instance);
	if (!is_script_method(L, -1)) {
		lua_settop(L, instance - 1);
		return false;
	}
	lua_insert(L, instance);
	return true;
}

// Raising is safe only inside a running call: reached from engine code with
// no script below, an error would have no handler and end the process.
static bool runs_a_call(lua_State *L) {
	lua_Debug frame;
	return lua_getstack(L, 0, &frame) != 0;
}

void tolua_pure_virtual(const ToluaBase &p_base, const char *p_method) {
	lua_State *L = nullptr;
	if (p_base.on_lua_thread())
		L = p_base.lua_state && runs_a_call(p_base.lua_state) ? p_base.lua_state : lua_state_in_call();
	if (L) {
		String message = String("pure-virtual method ") + p_method + " not implemented.";
		if (!DestructorScope::active())
			tolua_error(L, message.ascii().get_data(), nullptr);
		ERR_PRINT(message.ascii().get_data()); // no error may leave a destructor
		return;
	}
	String text = String("pure-virtual method ") + p_method + " called with no lua_state. Aborting";
	ERR_PRINT(text.ascii().get_data());
}

// A result of another type is the script's mistake: it reads as null, with
// a report, and every engine use of such a result tolerates null.
void *tolua_override_usertype(lua_State *L, int p_index, const char *p_type) {
	tolua_Error error;
	if (lua_isnil(L, p_index))
		return nullptr;
	bool wrong_result_type = !tolua_isusertype(L, p_index, p_type, 0, &error);
	ERR_FAIL_COND_V(wrong_result_type, nullptr);
	return tolua_tousertype(L, p_index, nullptr);
}

LuaLentObject::LuaLentObject(lua_State *p_state, void *p_object, const char *p_type) :
		L(p_state) {
	int place = script_innermost_loan ? script_innermost_loan->depth + 1 : 1;
	if (!lua_push_lent_object(L, p_object, p_type, place))
		return;
	object = p_object;
	end = end_loan;
	outer = script_innermost_loan;
	depth = place;
	script_innermost_loan = this;
}

void LuaLentObject::end_loan(ScriptLoan *p_loan) {
	LuaLentObject *lent = static_cast<LuaLentObject *>(p_loan);
	lent->object = nullptr;
	lua_end_lent_object(lent->L, lent->depth);
}

LuaLentObject::~LuaLentObject() {
	if (!depth)
		return;
	script_innermost_loan = outer;
	if (object)
		end_loan(this);
}
