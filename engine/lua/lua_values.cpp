// Values between the engine and Lua: text, Variants, protected calls.
#include "lua/lua_values.h"

#include <cstdlib>
#include <cstring>

#include "lua/lua_object_boxes.h"
#include "lua/lua_override_watch.h"
#include "lua/lua_registry_keys.h"

namespace {

// Tables nested deeper than this read as void instead of running the C
// stack out.
const int MAX_TABLE_NESTING = 255;
// Elements and tables one conversion reads at most, all tables together:
// tables that share subtables (t = {u, u}, u = {v, v}, ...) would otherwise
// cost work exponential in their nesting, and every table read is an array
// of the dynamic pool, whose handles are few.
const int MAX_CONVERTED_ELEMENTS = 1 << 20;
const int MAX_CONVERTED_TABLES = 4096;

// One conversion's progress: path[1..depth] are the tables being read, from
// the outermost (a table met again on its own path is a cycle), and
// elements_left and tables_left what the budget still allows. A cycle or an
// exhausted budget ends the whole conversion: `failed` is set and the result
// is void.
struct TableReading {
	const void *path[MAX_TABLE_NESTING + 1];
	int elements_left = MAX_CONVERTED_ELEMENTS;
	int tables_left = MAX_CONVERTED_TABLES;
	bool failed = false;

	bool is_on_path(const void *p_table, int p_depth) const {
		for (int i = 1; i < p_depth; i++)
			if (path[i] == p_table)
				return true;
		return false;
	}
};

// A deleted object's userdata reads as null, and as void here.
template <class T>
Variant read_value(lua_State *L, int p_index) {
	const T *value = (const T *)tolua_tousertype(L, p_index, nullptr);
	return value ? Variant(*value) : Variant();
}

typedef Variant (*ValueReader)(lua_State *L, int p_index);

// The usertypes a Variant holds by value, compared by hash first.
struct ValueType {
	const char *name;
	ValueReader read;
	Uint32 hash;
};

ValueType value_types[] = {
	{ "Variant", read_value<Variant>, 0 },
	{ "Vector3", read_value<Vector3>, 0 },
	{ "Matrix4", read_value<Matrix4>, 0 },
	{ "Plane", read_value<Plane>, 0 },
	{ "Rect3", read_value<Rect3>, 0 },
	{ "Quat", read_value<Quat>, 0 },
	{ "Color", read_value<Color>, 0 },
	{ "Image", read_value<Image>, 0 },
	{ "IObjOnDemand", read_value<IObjOnDemand>, 0 },
};

const ValueType *find_value_type(const char *p_name) {
	static bool hashed = false;
	if (!hashed) {
		for (ValueType &t : value_types)
			t.hash = String::hash(t.name);
		hashed = true;
	}
	Uint32 hash = String::hash(p_name);
	for (const ValueType &t : value_types)
		if (t.hash == hash && strcmp(t.name, p_name) == 0)
			return &t;
	return nullptr;
}

Variant read_table(lua_State *L, int p_index, int p_depth, TableReading &r_reading);

Variant read_value_at(lua_State *L, int p_index, int p_depth, TableReading &r_reading) {
	switch (lua_type(L, p_index)) {
		case LUA_TBOOLEAN:
			return Variant(lua_toboolean(L, p_index) != 0);
		case LUA_TNUMBER:
			return Variant((double)lua_tonumber(L, p_index));
		case LUA_TSTRING:
			return Variant(lua_to_string(L, p_index));
		case LUA_TTABLE:
			return read_table(L, p_index, p_depth + 1, r_reading);
		case LUA_TUSERDATA: {
			const ValueType *type = find_value_type(tolua_typename(L, p_index));
			lua_pop(L, 1); // the name tolua_typename pushed
			if (type)
				return type->read(L, p_index);
			tolua_Error error;
			if (lua_is_iref(L, p_index, 0, &error))
				return Variant(lua_to_iref(L, p_index, nullptr));
			return Variant();
		}
		default:
			return Variant();
	}
}

// Elements 1 to the table's length, each read by the same rules.
Variant read_table(lua_State *L, int p_index, int p_depth, TableReading &r_reading) {
	ERR_FAIL_COND_V(p_depth > MAX_TABLE_NESTING || !lua_checkstack(L, 2), Variant());
	const void *table = lua_topointer(L, p_index);
	bool table_holds_itself = r_reading.is_on_path(table, p_depth);
	int length = (int)lua_objlen(L, p_index);
	bool over_element_budget = length > r_reading.elements_left || r_reading.tables_left == 0;
	r_reading.failed = r_reading.failed || table_holds_itself || over_element_budget;
	ERR_FAIL_COND_V(table_holds_itself, Variant());
	ERR_FAIL_COND_V(over_element_budget, Variant());
	r_reading.elements_left -= length;
	r_reading.tables_left--;
	r_reading.path[p_depth] = table;
	Variant array(Variant::VARIANT_ARRAY, length);
	if (array.get_type() != Variant::VARIANT_ARRAY)
		return array;
	int top = lua_gettop(L);
	int count = array.size();
	for (int i = 1; i <= count && !r_reading.failed; i++) {
		lua_rawgeti(L, p_index, i);
		array.array_set(i - 1, read_value_at(L, top + 1, p_depth, r_reading));
		lua_settop(L, top);
	}
	return array;
}

const char *const DEFAULT_HANDLER = "print_traceback";

// The default handler, as the globals table of a state last held it, is
// kept where a call reaches it without reading that table: the value at
// KEPT_HANDLER_KEY, with the table itself at KEPT_GLOBALS_KEY. The value
// itself is Lua's handler, so tracebacks show the frames they show with
// the global as a direct handler.

// Whose kept handler holds, per thread (a state runs on one thread): that
// of `state` while its globals table is still `globals` and the table's
// write mark still holds `epoch`, that is while no string key of the table
// was written (the handler assigned or removed, by the VM, rawset or the C
// API). Another globals table (setfenv(0), lua_replace) or another state
// reads the global again. Only a handler the table holds itself is kept: a
// nil global is read through the table's metatable on every call, as
// lua_gettable reads it.
struct KeptHandler {
	lua_State *state = nullptr; // null: nothing kept (or being kept)
	const void *globals = nullptr;
	LuaOverrideWatch::TableMark *mark = nullptr;
	uint32_t epoch = 0;
	const void *sentinel = nullptr; // the userdata at STATE_SENTINEL_KEY
};

thread_local KeptHandler kept_handler;

int forget_kept_handler(lua_State *L) {
	if (kept_handler.sentinel == lua_touserdata(L, 1))
		kept_handler = KeptHandler();
	return 0;
}

// The sentinel of L's state, made on first use.
const void *state_sentinel(lua_State *L) {
	lua_rawgeti(L, LUA_REGISTRYINDEX, STATE_SENTINEL_KEY);
	const void *sentinel = lua_touserdata(L, -1);
	lua_pop(L, 1);
	if (sentinel)
		return sentinel;
	sentinel = lua_newuserdata(L, 1);
	lua_createtable(L, 0, 1);
	lua_pushcfunction(L, forget_kept_handler);
	lua_setfield(L, -2, "__gc");
	lua_setmetatable(L, -2);
	lua_rawseti(L, LUA_REGISTRYINDEX, STATE_SENTINEL_KEY);
	return sentinel;
}

// Makes L's globals table, at p_globals, the one whose handler is kept.
// False where tables cannot be marked.
bool watch_globals(lua_State *L, const void *p_globals) {
	LuaOverrideWatch::TableMark *mark = LuaOverrideWatch::table_mark(L, LUA_GLOBALSINDEX);
	if (!mark)
		return false;
	const void *sentinel = state_sentinel(L);
	lua_pushvalue(L, LUA_GLOBALSINDEX);
	lua_rawseti(L, LUA_REGISTRYINDEX, KEPT_GLOBALS_KEY);
	kept_handler = { nullptr, p_globals, mark, 0, sentinel };
	return true;
}

// Pushes L's default handler global as lua_gettable reads it. The kept
// value is named only once it is stored: a finalizer run by the stores may
// call back in between.
void push_default_handler(lua_State *L) {
	const void *globals = lua_topointer(L, LUA_GLOBALSINDEX);
	KeptHandler &kept = kept_handler;
	bool same_table = kept.state == L && kept.globals == globals;
	if (same_table && LuaOverrideWatch::mark_holds(kept.mark, kept.epoch))
		return lua_rawgeti(L, LUA_REGISTRYINDEX, KEPT_HANDLER_KEY);
	kept.state = nullptr;
	if (!same_table && !watch_globals(L, globals))
		return lua_getglobal(L, DEFAULT_HANDLER);
	uint32_t epoch = LuaOverrideWatch::renew_mark(kept.mark); // before the read: any later write shows
	if (!lua_push_default_handler_now(L))
		return; // what __index answers is not kept
	lua_pushvalue(L, -1);
	lua_rawseti(L, LUA_REGISTRYINDEX, KEPT_HANDLER_KEY);
	kept = { L, globals, kept.mark, epoch, kept.sentinel };
}

// Pushes the handler global p_handler.
void push_handler(lua_State *L, const char *p_handler) {
	if (p_handler == DEFAULT_HANDLER || strcmp(p_handler, DEFAULT_HANDLER) == 0)
		return push_default_handler(L);
	lua_getglobal(L, p_handler);
}

} // namespace

void lua_push_string(lua_State *L, const String &p_text) {
	// Short ASCII text (names, keys, most messages) is pushed from the
	// stack: every call into Lua pushes some, and the UTF-8 copy would cost
	// an allocation each time.
	enum {
		SHORT_TEXT = 128
	};
	int length = p_text.length();
	if (length <= SHORT_TEXT) {
		char ascii[SHORT_TEXT];
		const String::CharType *chars = p_text.c_str();
		int i = 0;
		for (; i < length && chars[i] < 0x80; i++)
			ascii[i] = char(chars[i]);
		if (i == length) {
			lua_pushlstring(L, ascii, size_t(length));
			return;
		}
	}
	CharString utf8 = p_text.utf8();
	lua_pushlstring(L, utf8.get_data(), utf8.length());
}

void lua_push_string_argument(lua_State *L, int p_index, const String &p_text) {
	size_t length = 0;
	const char *bytes = lua_type(L, p_index) == LUA_TSTRING ? lua_tolstring(L, p_index, &length) : nullptr;
	if (!bytes)
		return lua_push_string(L, p_text);
	for (size_t i = 0; i < length; i++) {
		unsigned char byte = bytes[i];
		if (byte == 0 || byte >= 0x80) // a zero byte ends the text read; UTF-8 may not read back the same
			return lua_push_string(L, p_text);
	}
	lua_pushvalue(L, p_index);
}

String lua_to_string(lua_State *L, int p_index) {
	const char *text = lua_tostring(L, p_index);
	return text ? String::from_utf8(text) : String();
}

void lua_push_variant(lua_State *L, const Variant &p_value) {
	switch (p_value.get_type()) {
		case Variant::NIL: lua_pushnil(L); return;
		case Variant::BOOL: lua_pushboolean(L, p_value.get_bool()); return;
		case Variant::INT: lua_pushnumber(L, p_value.get_int()); return;
		case Variant::REAL: lua_pushnumber(L, p_value.get_real()); return;
		case Variant::STRING: lua_push_string(L, p_value.get_string()); return;
		case Variant::VECTOR3: lua_push_copy(L, p_value.get_vector3(), "Vector3"); return;
		case Variant::MATRIX4: lua_push_copy(L, p_value.get_matrix4(), "Matrix4"); return;
		case Variant::PLANE: lua_push_copy(L, p_value.get_plane(), "Plane"); return;
		case Variant::RECT3: lua_push_copy(L, p_value.get_rect3(), "Rect3"); return;
		case Variant::QUAT: lua_push_copy(L, p_value.get_quat(), "Quat"); return;
		case Variant::COLOR: lua_push_copy(L, p_value.get_color(), "Color"); return;
		case Variant::IMAGE: lua_push_copy(L, p_value.get_image(), "Image"); return;
		case Variant::IOBJ: lua_push_iref(L, p_value.get_IOBJ(), ""); return;
		case Variant::IOBJ_OD: lua_push_copy(L, p_value.get_IOBJ_OD(), "IObjOnDemand"); return;
		default: lua_push_copy(L, p_value, "Variant"); return;
	}
}

int lua_is_variant(lua_State *L, int p_index, tolua_Error *p_error) {
	p_index = lua_absolute_index(L, p_index);
	switch (lua_type(L, p_index)) {
		case LUA_TNIL:
		case LUA_TBOOLEAN:
		case LUA_TNUMBER:
		case LUA_TSTRING:
		case LUA_TTABLE:
			return 1;
		case LUA_TUSERDATA: {
			if (tolua_isusertype(L, p_index, "Variant", 0, p_error) || lua_is_iref(L, p_index, 0, p_error))
				return 1;
			// A value type a Variant holds (as lua_to_variant reads it), or a
			// type into which the Variant class converts (".Vector3", ...).
			int top = lua_gettop(L);
			const char *name = tolua_typename(L, p_index);
			bool converts = find_value_type(name) != nullptr;
			lua_getfield(L, LUA_REGISTRYINDEX, "Variant");
			if (!converts && lua_istable(L, -1)) {
				lua_pushfstring(L, ".%s", name);
				lua_rawget(L, -2);
				converts = !lua_isnil(L, -1);
			}
			lua_settop(L, top);
			if (converts)
				return 1;
			break;
		}
		default:
			break;
	}
	p_error->index = p_index;
	p_error->array = 0;
	p_error->type = "Variant";
	return 0;
}

Variant lua_to_variant(lua_State *L, int p_index) {
	TableReading reading;
	Variant value = read_value_at(L, lua_absolute_index(L, p_index), 0, reading);
	if (reading.failed)
		value.clear();
	return value; // the one object returned is built in place, not copied
}

void lua_push_literal_string(lua_State *L, const char *p_literal) {
	lua_pushlightuserdata(L, const_cast<char *>(p_literal));
	lua_rawget(L, LUA_REGISTRYINDEX);
	if (lua_type(L, -1) == LUA_TSTRING)
		return;
	lua_pop(L, 1);
	lua_pushstring(L, p_literal);
	lua_pushlightuserdata(L, const_cast<char *>(p_literal));
	lua_pushvalue(L, -2);
	lua_rawset(L, LUA_REGISTRYINDEX);
}

// Three calls into Lua when the table holds the handler. Before the name
// is kept the raw read is of a nil key, which finds nil, and the slow path
// keeps the name.
bool lua_push_default_handler_now(lua_State *L) {
	lua_rawgeti(L, LUA_REGISTRYINDEX, DEFAULT_HANDLER_NAME_KEY);
	lua_rawget(L, LUA_GLOBALSINDEX);
	if (!lua_isnil(L, -1))
		return true;
	lua_pop(L, 1);
	lua_pushstring(L, DEFAULT_HANDLER);
	lua_rawseti(L, LUA_REGISTRYINDEX, DEFAULT_HANDLER_NAME_KEY);
	lua_getglobal(L, DEFAULT_HANDLER); // the table's __index may answer
	return false;
}

int lua_dbcall(lua_State *L, int p_nargs, int p_nresults, const char *p_handler) {
	int function = lua_gettop(L) - p_nargs;
	push_handler(L, p_handler);
	lua_insert(L, function);
	int handler = lua_isnil(L, function) ? 0 : function;
	int status = lua_pcall(L, p_nargs, p_nresults, handler);
	if (status == 0)
		lua_remove(L, function);
	return status;
}
