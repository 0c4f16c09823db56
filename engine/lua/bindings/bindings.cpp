#include "lua/bindings/bindings.h"

#include <cstdio>

#include "lua/bindings/audio.h"
#include "lua/bindings/checked_runtime.h"
#include "lua/bindings/core.h"
#include "lua/bindings/gui_frames.h"
#include "lua/bindings/gui_widgets.h"
#include "lua/bindings/signal_functions.h"
#include "lua/embedded_lua.h"
#include "lua/lua_class_construction.h"
#include "lua/lua_override_watch.h"
#include "lua/lua_manager.h"
#include "lua/lua_signal_handler_tessary.h"
#include "lua/lua_slot_batch.h"
#include "lua/lua_object_boxes.h"
#include "lua/tolua_base.h"
#include "scene/nodes/node.h"

// The generated packages: each registers its entries in the current table
// and lists the type names it uses, null-ended.
#define BINDINGS_PACKAGE(m_name)                          \
	void tolua_##m_name##_register(lua_State *tolua_S); \
	extern const char *const tolua_##m_name##_type_names[];
#include "lua/bindings_sequence.inc"
#undef BINDINGS_PACKAGE

namespace {

// Only a script class's wrapper can answer get_name otherwise than Node.
bool script_may_name(const Node *p_node) {
	return dynamic_cast<const ToluaBase *>(p_node) != nullptr;
}

const char *const *const package_type_names[] = {
#define BINDINGS_PACKAGE(m_name) tolua_##m_name##_type_names,
#include "lua/bindings_sequence.inc"
#undef BINDINGS_PACKAGE
};

// Makes every type name the packages use known to tolua (a metatable under
// the name and one under "const " and the name), before any class is
// registered.
void register_usertypes(lua_State *L) {
	for (const char *const *names : package_type_names)
		for (; *names; names++)
			tolua_usertype(L, *names); // a name two packages use stays as first made
}

// Runs an embedded library as tolua runs embedded code: a failure to load or
// to run it is not reported, and the stack top is restored.
void run_embedded(lua_State *L, const EmbeddedLua &p_source) {
	int top = lua_gettop(L);
	String name = String("tolua embedded: ") + p_source.name;
	if (luaL_loadbuffer(L, p_source.text, p_source.length, name.ascii().get_data()) == 0)
		lua_pcall(L, 0, 0, 0);
	lua_settop(L, top);
}

// Gives every signal type connect and disconnect, when the globals library
// defined add_connect.
void add_signal_connections(lua_State *L) {
	lua_getfield(L, LUA_GLOBALSINDEX, "add_connect");
	if (lua_isnil(L, -1)) {
		fputs("add_connect not found\n", stdout);
		lua_pop(L, 1);
		return;
	}
	lua_pushvalue(L, LUA_REGISTRYINDEX);
	lua_call(L, 1, 0);
}

// The registry table of reference boxes, weak-keyed by the engine objects'
// userdata.
void create_reference_boxes(lua_State *L) {
	lua_pushstring(L, "tolua_irefbox");
	lua_newtable(L);
	lua_newtable(L);
	lua_pushstring(L, "__mode");
	lua_pushstring(L, "k");
	lua_rawset(L, -3);
	lua_setmetatable(L, -2);
	lua_settable(L, LUA_REGISTRYINDEX);
}

} // namespace

int bindings_open(lua_State *L) {
	LuaManager::remember_main_state(L);
	tolua_open(L);
	// Before anything is pushed: the embedded libraries push objects too.
	lua_track_objects(L);
	register_usertypes(L);
	tolua_module(L, nullptr, 0);
	tolua_beginmodule(L, nullptr);
#define BINDINGS_PACKAGE(m_name) tolua_##m_name##_register(L);
#include "lua/bindings_sequence.inc"
#undef BINDINGS_PACKAGE
	core_register_collectors(L);
	audio_register_collectors(L);
	gui_frames_finish_registration(L);
	gui_widgets_finish_registration(L);
	tolua_constant(L, "ZENV_BINARY_VERSION", 1);
	// Before any embedded code runs: the libraries create handlers.
	LuaSignalHandler::create_func = create_lua_signal_handler;
	NodePhaseScripts::installed = LuaSlotBatch::get();
	Node::script_may_name = script_may_name;
	tolua_function(L, "variant_tostring", variant_tostring);
	lua_pushcfunction(L, global_disconnect_signal);
	lua_setfield(L, LUA_GLOBALSINDEX, "global_disconnect_signal");
	LuaOverrideWatch::open(L);
	lua_open_class_construction(L);
	run_embedded(L, embedded_class_lua);
	run_embedded(L, embedded_globals_lua);
	add_signal_connections(L);
	create_reference_boxes(L);
	// Last, so that neither embedded library can call them while it loads.
	tolua_function(L, "get_registry", get_registry);
	tolua_function(L, "take_ref", take_ref);
	tolua_function(L, "use_ref", use_ref);
	tolua_endmodule(L);
	install_checked_runtime(L);
	return 1;
}

int luaopen_bindings(lua_State *L) {
	return bindings_open(L);
}
