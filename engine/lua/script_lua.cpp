#include "lua/script_lua.h"

#include "lua/lua_values.h"
#include "lua/tolua_base.h"
#include "lua/lua_manager.h"
#include "os/file_access.h"
#include "types/error_macros.h"
#include "types/mem_owner.h"

namespace {

// Slots that pushing one Variant may take for a moment (an engine object is
// looked up and boxed on the stack).
const int VALUE_PUSH_SLOTS = 8;

// Lets a check on a reference read as a check on a pointer.
template <class T>
bool operator!(const IRef<T> &p_ref) {
	return p_ref.is_null();
}

// The file the Lua require loads for p_path: a path that does not begin
// with "/", a drive ("c:") or "res://" lies below the resources.
String required_file(const String &p_path) {
	if (p_path.left(1) == "/" || p_path.substr(1, 1) == ":" || p_path.left(6) == "res://")
		return p_path;
	return "res://" + p_path;
}

// Every byte of the file as one character of that code; empty when the file
// cannot be opened.
String read_bytes_as_text(const String &p_path) {
	MemOwner<FileAccess> f(FileAccess::create());
	if (!f)
		return String();
	String text;
	if (f->open(required_file(p_path), FileAccess::READ) == OK) {
		int length = f->get_len();
		for (int i = 0; i < length; i++)
			text += CharType(f->get_8());
		f->close();
	}
	return text;
}

// Pushes the instance table a registry reference holds; FAILED (with the
// value pushed) when the reference leads to anything but a table.
Error push_instance_table(lua_State *L, int p_ref) {
	lua_rawgeti(L, LUA_REGISTRYINDEX, p_ref);
	ERR_FAIL_COND_V(!lua_istable(L, -1), FAILED);
	return OK;
}

// Replaces a userdata on top of the stack by its peer table, or by nil when
// it has none (tolua marks that with the registry as environment).
void replace_by_peer(lua_State *L) {
	lua_getfenv(L, -1);
	if (lua_rawequal(L, -1, LUA_REGISTRYINDEX)) {
		lua_pop(L, 1);
		lua_pushnil(L);
	}
	lua_replace(L, -2);
}

// A copy of the PropertyHint object on top of the stack; the default hint
// for anything else.
IAPI::PropertyHint hint_on_top(lua_State *L) {
	tolua_Error error;
	if (!tolua_isusertype(L, -1, "IAPI::PropertyHint", 0, &error))
		return IAPI::PropertyHint();
	const IAPI::PropertyHint *hint = (const IAPI::PropertyHint *)tolua_tousertype(L, -1, nullptr);
	return hint ? *hint : IAPI::PropertyHint();
}

// Runs the class library's finalizer on the value at index 1; called in
// protected mode, so an error in a finalizer cannot unwind through the
// destruction of an instance.
int run_class_finalizers(lua_State *L) {
	LuaManager::finalize(L, 1);
	return 0;
}

} // namespace

//////////////////////////////////////////////////////////////// ScriptLua

void ScriptLua::set(String p_path, const Variant &p_value) {
	if (p_path == "storage_mode") {
		int mode = p_value.get_int();
		ERR_FAIL_COND(mode != STORAGE_FILE && mode != STORAGE_BUILT_IN);
		set_storage_mode(StorageMode(mode));
	} else if (p_path == "code") {
		if (storage_mode == STORAGE_BUILT_IN)
			parse(p_value.get_string());
	} else if (p_path == "file") {
		String path = p_value.get_string();
		if (storage_mode == STORAGE_FILE)
			load(path);
		file = path;
	}
}

Variant ScriptLua::get(String p_path) const {
	if (p_path == "storage_mode")
		return Variant(int(storage_mode));
	if (p_path == "code")
		return Variant(storage_mode == STORAGE_BUILT_IN ? get_code() : String());
	if (p_path == "file")
		return Variant(file);
	return Variant();
}

void ScriptLua::get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::INT, "storage_mode", PropertyInfo::USAGE_DEFAULT));
	p_list->push_back(PropertyInfo(Variant::STRING, "code", PropertyInfo::USAGE_DEFAULT));
	p_list->push_back(PropertyInfo(Variant::STRING, "file", PropertyInfo::USAGE_DEFAULT));
}

IAPI::PropertyHint ScriptLua::get_property_hint(String p_path) const {
	if (p_path == "storage_mode")
		return PropertyHint(PropertyHint::HINT_ENUM, "File, Built in");
	if (p_path == "file")
		return PropertyHint(PropertyHint::HINT_FILE, "*.lua");
	return PropertyHint();
}

Error ScriptLua::parse(String p_code) {
	return FAILED;
}

void ScriptLua::release_class() {
	if (script_instance == LUA_NOREF)
		return;
	luaL_unref(lua_state, LUA_REGISTRYINDEX, script_instance);
	script_instance = LUA_NOREF;
}

Error ScriptLua::load(String p_path) {
	ERR_FAIL_COND_V(!lua_state, ERR_BUG);
	release_class();
	LuaManager::retop guard(lua_state);

	lua_getfield(lua_state, LUA_GLOBALSINDEX, "require");
	ERR_FAIL_COND_V((lua_type(lua_state, (-1)) == 0), ERR_BUG);
	lua_push_string(lua_state, p_path);
	lua_pushboolean(lua_state, true); // a fresh environment for the chunk
	ERR_FAIL_COND_V(lua_dbcall(lua_state, 2, 1) != 0, FAILED);
	ERR_FAIL_COND_V((lua_type(lua_state, (-1)) == 0), ERR_BUG);
	// require answers true for a cached chunk that returned nothing.
	ERR_FAIL_COND_V(!lua_istable(lua_state, -1), ERR_BUG);

	script_instance = luaL_ref(lua_state, LUA_REGISTRYINDEX);
	ERR_FAIL_COND_V(script_instance == (-2), FAILED);
	file = p_path;
	storage_mode = STORAGE_FILE;
	return OK;
}

IRef<ScriptInstance> ScriptLua::instance(IAPIRef p_owner) {
	ERR_FAIL_COND_V(!lua_state, IRef<ScriptInstance>());
	ERR_FAIL_COND_V(script_instance == (-2), IRef<ScriptInstance>());
	LuaManager::retop guard(lua_state);

	lua_getfield(lua_state, LUA_GLOBALSINDEX, "instance_script");
	ERR_FAIL_COND_V((lua_type(lua_state, (-1)) == 0), IRef<ScriptInstance>());
	lua_rawgeti(lua_state, LUA_REGISTRYINDEX, script_instance);
	ERR_FAIL_COND_V((lua_type(lua_state, (-1)) == 0), IRef<ScriptInstance>());
	lua_push_iref(lua_state, p_owner, "");
	ERR_FAIL_COND_V(lua_dbcall(lua_state, 2, 1), IRef<ScriptInstance>());
	ERR_FAIL_COND_V((lua_type(lua_state, (-1)) == 0), IRef<ScriptInstance>());

	// The owner's userdata carries the instance table as its peer.
	if (lua_type(lua_state, -1) == LUA_TUSERDATA)
		replace_by_peer(lua_state);
	ERR_FAIL_COND_V(!lua_istable(lua_state, -1), IRef<ScriptInstance>());
	int table = luaL_ref(lua_state, LUA_REGISTRYINDEX);

	IRef<ScriptInstanceLua> result = memnew(ScriptInstanceLua(WeakRef<ScriptLua>(this)));
	if (!result) {
		luaL_unref(lua_state, LUA_REGISTRYINDEX, table);
		return IRef<ScriptInstance>();
	}
	result->set_instance(lua_state, WeakRef<IAPI>(p_owner), table, file);
	return result;
}

Error ScriptLua::construct_instance(IRef<ScriptInstanceLua> p_instance) {
	ERR_FAIL_COND_V(!p_instance || !lua_state, FAILED);
	ERR_FAIL_COND_V(script_instance == (-2), FAILED);
	LuaManager::retop guard(lua_state);

	lua_getfield(lua_state, LUA_GLOBALSINDEX, "construct_script");
	ERR_FAIL_COND_V((lua_type(lua_state, (-1)) == 0), FAILED);
	lua_rawgeti(lua_state, LUA_REGISTRYINDEX, script_instance);
	ERR_FAIL_COND_V((lua_type(lua_state, (-1)) == 0), FAILED);
	ERR_FAIL_COND_V(p_instance->push_instance() != OK, FAILED);
	ERR_FAIL_COND_V(lua_dbcall(lua_state, 2, 0), FAILED);
	return OK;
}

String ScriptLua::get_file() const {
	return file;
}

void ScriptLua::set_storage_mode(StorageMode p_mode) {
	storage_mode = p_mode;
}

Script::StorageMode ScriptLua::get_storage_mode() const {
	return storage_mode;
}

void ScriptLua::set_storage_file(String p_file) {
}

String ScriptLua::get_code() const {
	if (code.empty() && !file.empty())
		code = read_bytes_as_text(file);
	return code;
}

ScriptLua::ScriptLua() :
		script_instance(LUA_NOREF) {
	LuaManager *manager = LuaManager::get_singleton();
	if (manager)
		lua_state = manager->get_lua_state();
}

ScriptLua::~ScriptLua() {
	if (lua_state)
		release_class();
}

//////////////////////////////////////////////////////////////// ScriptInstanceLua

const char *const ScriptInstanceLua::METHOD_NAMES[METHOD_COUNT] = {
	"_set",
	"_get",
	"_get_property_list",
	"_get_property_hint",
	"_call",
	"_get_method_list",
};

void ScriptInstanceLua::set_instance(lua_State *p_state, WeakRef<IAPI> p_owner, int p_instance, String p_file) {
	if (lua_state)
		clear();
	lua_state = p_state;
	owner = p_owner;
	instance = p_instance;
	file = p_file;
	lua_new_weak_table(p_state, "v");
	owner_box = luaL_ref(p_state, LUA_REGISTRYINDEX);
	lua_rawgeti(p_state, LUA_REGISTRYINDEX, p_instance);
	instance_table = lua_istable(p_state, -1) ? lua_topointer(p_state, -1) : nullptr;
	lua_pop(p_state, 1);
}

// The owner's userdata kept in the box while it still holds p_owner (an
// object deleted from Lua leaves its userdata holding null), else the one
// Lua has or makes for it.
void ScriptInstanceLua::push_owner(IObj *p_owner) const {
	lua_State *L = lua_state;
	lua_rawgeti(L, LUA_REGISTRYINDEX, owner_box);
	lua_rawgeti(L, -1, 1);
	void **userdata = (void **)lua_touserdata(L, -1); // the box holds nothing else
	if (userdata && *userdata == p_owner) {
		lua_replace(L, -2);
		return;
	}
	lua_pop(L, 1);
	lua_push_iobj(L, p_owner, "");
	lua_pushvalue(L, -1);
	lua_rawseti(L, -3, 1);
	lua_remove(L, -2);
}

// The peer is read, not set on every request: the table's address names it
// for as long as the instance holds it.
bool ScriptInstanceLua::has_instance_peer() const {
	lua_getfenv(lua_state, -1);
	bool has = instance_table && lua_topointer(lua_state, -1) == instance_table;
	lua_pop(lua_state, 1);
	return has;
}

void ScriptInstanceLua::push_request_text(const String &p_text) const {
	if (last_text_ref != LUA_NOREF && p_text == last_text) {
		lua_rawgeti(lua_state, LUA_REGISTRYINDEX, last_text_ref);
		return;
	}
	lua_push_string(lua_state, p_text);
	lua_pushvalue(lua_state, -1);
	if (last_text_ref == LUA_NOREF)
		last_text_ref = luaL_ref(lua_state, LUA_REGISTRYINDEX);
	else
		lua_rawseti(lua_state, LUA_REGISTRYINDEX, last_text_ref);
	last_text = p_text;
}

Error ScriptInstanceLua::push_instance() const {
	ERR_FAIL_COND_V(!lua_state, FAILED);
	IAPI *live_owner = owner.ptr();
	if (live_owner) {
		push_owner(live_owner);
		if (instance != LUA_NOREF && !has_instance_peer()) {
			if (push_instance_table(lua_state, instance) != OK)
				return FAILED;
			ERR_FAIL_COND_V(lua_setfenv(lua_state, -2) == 0, FAILED);
		}
	} else {
		ERR_FAIL_COND_V(instance == (-2), FAILED);
		if (push_instance_table(lua_state, instance) != OK)
			return FAILED;
	}
	if (lua_isnil(lua_state, -1)) {
		lua_pop(lua_state, 1);
		return FAILED;
	}
	return OK;
}

void ScriptInstanceLua::finalize_self() {
	LuaManager::retop guard(lua_state);
	lua_pushcfunction(lua_state, run_class_finalizers);
	if (push_instance() != OK)
		return;
	ERR_FAIL_COND(lua_dbcall(lua_state, 1, 0) != 0);
}

void ScriptInstanceLua::clear() {
	if (lua_state && instance != LUA_NOREF) {
		finalize_self();
		luaL_unref(lua_state, LUA_REGISTRYINDEX, instance);
		instance = LUA_NOREF;
		owner = WeakRef<IAPI>();
	}
	if (lua_state) {
		for (int method = 0; method < METHOD_COUNT; method++)
			forget_method(ScriptMethod(method));
		luaL_unref(lua_state, LUA_REGISTRYINDEX, owner_box);
		owner_box = LUA_NOREF;
		luaL_unref(lua_state, LUA_REGISTRYINDEX, last_text_ref);
		last_text_ref = LUA_NOREF;
		last_text = String();
		instance_table = nullptr;
	}
	file = String();
	lua_state = nullptr;
}

// The self's method is read from the instance table and the tables it
// indexes (its class and the bases), where a script keeps its methods, and
// only for what they lack from the owner's userdata, whose engine class
// answers there.
bool ScriptInstanceLua::push_script_method(ScriptMethod p_method) const {
	lua_State *L = lua_state;
	if (!push_remembered_method(p_method))
		look_up_method(p_method);
	int type = lua_type(L, -1);
	if (type == LUA_TNIL && lua_type(L, -2) == LUA_TUSERDATA) {
		lua_pop(L, 1);
		lua_push_literal_string(L, METHOD_NAMES[p_method]);
		lua_gettable(L, -2);
		type = lua_type(L, -1);
	}
	if (type == LUA_TNIL || (type == LUA_TFUNCTION && lua_iscfunction(L, -1)))
		return false;
	lua_pushvalue(L, -2);
	return true;
}

// An answer holds while the generation has not moved (no key a lookup
// reads was added to a table of the walk, no metatable or peer changed)
// and, for a method found, while the table it was found in was not
// written; that table is read again when it was.
bool ScriptInstanceLua::push_remembered_method(ScriptMethod p_method) const {
	const LuaOverrideWatch::Slot &slot = method_slots[p_method];
	if (slot.generation != LuaOverrideWatch::current())
		return false;
	if (slot.table_ref == LUA_NOREF)
		lua_pushnil(lua_state);
	else if (LuaOverrideWatch::holds(slot))
		lua_rawgeti(lua_state, LUA_REGISTRYINDEX, method_refs[p_method]);
	else
		return read_remembered_table(p_method);
	return true;
}

bool ScriptInstanceLua::read_remembered_table(ScriptMethod p_method) const {
	lua_State *L = lua_state;
	LuaOverrideWatch::Slot &slot = method_slots[p_method];
	lua_rawgeti(L, LUA_REGISTRYINDEX, slot.table_ref);
	lua_push_literal_string(L, METHOD_NAMES[p_method]);
	lua_rawget(L, -2);
	if (lua_isnil(L, -1)) {
		lua_pop(L, 2);
		return false;
	}
	LuaOverrideWatch::read_again(slot);
	lua_pushvalue(L, -1);
	lua_rawseti(L, LUA_REGISTRYINDEX, method_refs[p_method]);
	lua_remove(L, -2);
	return true;
}

void ScriptInstanceLua::look_up_method(ScriptMethod p_method) const {
	lua_State *L = lua_state;
	uint64_t generation = LuaOverrideWatch::current();
	lua_rawgeti(L, LUA_REGISTRYINDEX, instance);
	int table = lua_gettop(L);
	lua_push_literal_string(L, METHOD_NAMES[p_method]);
	lua_pushvalue(L, table);
	bool rememberable = true;
	bool found = LuaOverrideWatch::find_in_chain(L, table + 1, rememberable);
	if (!found)
		lua_pushnil(L);
	if (rememberable) {
		LuaOverrideWatch::reads_name(L, table + 1);
		remember_method(p_method, generation, found);
	} else
		forget_method(p_method);
	lua_replace(L, table);
	lua_settop(L, table);
}

void ScriptInstanceLua::remember_method(ScriptMethod p_method, uint64_t p_generation, bool p_found) const {
	lua_State *L = lua_state;
	forget_method(p_method);
	LuaOverrideWatch::Slot &slot = method_slots[p_method];
	if (p_found) {
		LuaOverrideWatch::keep_table(L, -2, slot);
		lua_pushvalue(L, -1);
		method_refs[p_method] = luaL_ref(L, LUA_REGISTRYINDEX);
	}
	slot.generation = p_generation;
}

void ScriptInstanceLua::forget_method(ScriptMethod p_method) const {
	LuaOverrideWatch::forget(lua_state, method_slots[p_method]);
	luaL_unref(lua_state, LUA_REGISTRYINDEX, method_refs[p_method]);
	method_refs[p_method] = LUA_NOREF;
}

Error ScriptInstanceLua::construct() {
	// Pinned while the constructor runs; null unless a reference holds it.
	IRef<ScriptInstanceLua> self = WeakRef<ScriptInstanceLua>(this).get_ref();
	IRef<ScriptLua> class_script = script.get_ref();
	Error err = class_script.is_null() ? FAILED : class_script->construct_instance(self);
	ERR_FAIL_COND_V(err != OK, err);
	return OK;
}

void ScriptInstanceLua::set(String p_path, const Variant &p_value) {
	ERR_FAIL_COND(!lua_state || instance == (-2));
	LuaManager::retop guard(lua_state);
	ERR_FAIL_COND(push_instance() != OK);
	if (!push_script_method(METHOD_SET))
		return;
	push_request_text(p_path);
	lua_push_variant(lua_state, p_value);
	ERR_FAIL_COND(lua_dbcall(lua_state, 3, 0) != 0);
}

Variant ScriptInstanceLua::get(String p_path) const {
	ERR_FAIL_COND_V(!lua_state || instance == (-2), Variant());
	LuaManager::retop guard(lua_state);
	ERR_FAIL_COND_V(push_instance() != OK, Variant());
	if (!push_script_method(METHOD_GET))
		return Variant();
	push_request_text(p_path);
	ERR_FAIL_COND_V(lua_dbcall(lua_state, 2, 1) != 0, Variant());
	return lua_to_variant(lua_state, -1);
}

void ScriptInstanceLua::pass_list(ScriptMethod p_method, void *p_list, const char *p_list_type) const {
	ERR_FAIL_COND(!lua_state || instance == (-2));
	LuaManager::retop guard(lua_state);
	ERR_FAIL_COND(push_instance() != OK);
	if (!push_script_method(p_method))
		return;
	// The list is the caller's and lives for this call only: a script that
	// keeps it gets "invalid 'self'" afterwards, never the freed list.
	LuaLentObject lent(lua_state, p_list, p_list_type);
	ERR_FAIL_COND(lua_dbcall(lua_state, 2, 0) != 0);
}

void ScriptInstanceLua::get_property_list(List<PropertyInfo> *p_list) const {
	pass_list(METHOD_GET_PROPERTY_LIST, p_list, "List<IAPI::PropertyInfo>");
}

void ScriptInstanceLua::get_method_list(List<MethodInfo> *p_list) const {
	pass_list(METHOD_GET_METHOD_LIST, p_list, "List<IAPI::MethodInfo>");
}

IAPI::PropertyHint ScriptInstanceLua::get_property_hint(String p_path) const {
	ERR_FAIL_COND_V(!lua_state || instance == (-2), IAPI::PropertyHint());
	LuaManager::retop guard(lua_state);
	ERR_FAIL_COND_V(push_instance() != OK, IAPI::PropertyHint());
	if (!push_script_method(METHOD_GET_PROPERTY_HINT))
		return IAPI::PropertyHint();
	push_request_text(p_path);
	ERR_FAIL_COND_V(lua_dbcall(lua_state, 2, 1) != 0, IAPI::PropertyHint());
	return hint_on_top(lua_state);
}

Variant ScriptInstanceLua::call(String p_method, const List<Variant> &p_params) {
	ERR_FAIL_COND_V(!lua_state || instance == (-2), Variant());
	ERR_FAIL_COND_V(lua_checkstack(lua_state, 6 + p_params.size()) == 0, Variant());
	LuaManager::retop guard(lua_state);
	ERR_FAIL_COND_V(push_instance() != OK, Variant());
	if (!push_script_method(METHOD_CALL))
		return Variant();
	push_request_text(p_method);
	for (const List<Variant>::Iterator *E = p_params.begin(); E; E = E->next()) {
		ERR_FAIL_COND_V(lua_checkstack(lua_state, VALUE_PUSH_SLOTS) == 0, Variant());
		lua_push_variant(lua_state, E->get());
	}
	ERR_FAIL_COND_V(lua_dbcall(lua_state, 2+p_params.size(), 1) != 0, Variant());
	return lua_to_variant(lua_state, -1);
}

ScriptInstanceLua::ScriptInstanceLua(WeakRef<ScriptLua> p_script) :
		instance(LUA_NOREF), script(p_script) {
	for (int &ref : method_refs)
		ref = LUA_NOREF;
}

ScriptInstanceLua::~ScriptInstanceLua() {
	clear();
}
