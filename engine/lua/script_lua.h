#ifndef SCRIPT_LUA_H
#define SCRIPT_LUA_H

#include "lua/lua_override_watch.h"
#include "types/iapi/script.h"

class ScriptInstanceLua;

// A Lua script: a file whose chunk, run once through the Lua require in a
// fresh environment, returns a class table of the class library. The script
// keeps that class in the registry and makes instances of it that bind one
// Lua object to one owner object. It persists through its properties
// "storage_mode", "code" and "file".
class ScriptLua : public Script {
	lua_State *lua_state = nullptr; // the engine's state, taken at construction
	int script_instance; // registry reference of the class table; LUA_NOREF for none
	String file;
	mutable String code; // the file's text, read once by get_code
	StorageMode storage_mode = STORAGE_FILE;

	void release_class();

public:
	IOBJ_TYPE(ScriptLua, Script)

	void set(String p_path, const Variant &p_value) override;
	Variant get(String p_path) const override;
	void get_property_list(List<PropertyInfo> *p_list) const override;
	PropertyHint get_property_hint(String p_path) const override;

	// Built-in code is not compiled: always FAILED, nothing is stored.
	Error parse(String p_code) override;
	// Requires the file with a fresh environment and keeps the class the
	// chunk returns. The previous class is released first, also when the
	// new load fails.
	Error load(String p_path) override;
	// A new instance of the class for p_owner (which may be null); its
	// constructor has not run yet (ScriptInstance::construct runs it).
	IRef<ScriptInstance> instance(IAPIRef p_owner) override;
	String get_file() const override;
	void set_storage_mode(StorageMode p_mode) override;
	StorageMode get_storage_mode() const override;
	// Has no effect: the file is the "file" property.
	void set_storage_file(String p_file) override;

	// The bytes of the file, one character each, read on the first call and
	// cached; empty when the file cannot be read.
	String get_code() const;
	// Runs the class constructor on the instance's Lua self.
	Error construct_instance(IRef<ScriptInstanceLua> p_instance);

	ScriptLua();
	~ScriptLua() override;
};

// One Lua instance of a script class, bound to an owner object. Every IAPI
// request reaches the class's method of the same name with a leading
// underscore (_set, _get, _get_property_list, _get_property_hint, _call,
// _get_method_list), called with the instance's Lua self: the owner's
// userdata with the instance table as its peer while the owner lives, the
// instance table afterwards. A method the class does not define leaves the
// request at its default. Releasing the last reference runs the class
// finalizers. The owner and the script are held weakly.
//
// Each request remembers where it found its method, for as long as
// LuaOverrideWatch says the tables it walked are unchanged: a method
// defined, redefined or removed on the instance, its class or a base class,
// and an instance table given another class, are found again on the next
// request. What LuaOverrideWatch does not watch (a table's __index replaced
// in place, the debug library's setmetatable) is seen only once something
// it does watch changes; lookups through an __index function or a table
// without the watched __newindex are made afresh on every request.
class ScriptInstanceLua : public ScriptInstance {
	// The script methods the requests call, in the order of METHOD_NAMES.
	enum ScriptMethod {
		METHOD_SET,
		METHOD_GET,
		METHOD_GET_PROPERTY_LIST,
		METHOD_GET_PROPERTY_HINT,
		METHOD_CALL,
		METHOD_GET_METHOD_LIST,
		METHOD_COUNT
	};
	static const char *const METHOD_NAMES[METHOD_COUNT];

	lua_State *lua_state = nullptr;
	String file;
	int instance; // registry reference of the instance table; LUA_NOREF for none
	WeakRef<ScriptLua> script;
	WeakRef<IAPI> owner;
	// Registry reference of a table with weak values that keeps the owner's
	// userdata, so the self is found without asking for it each time.
	int owner_box = LUA_NOREF;
	// The instance table's address (null when the reference holds no
	// table): a userdata whose peer has it needs no new peer.
	const void *instance_table = nullptr;
	// The text of the last request and a registry reference of its Lua
	// string, which the next request with the same text pushes again.
	mutable String last_text;
	mutable int last_text_ref = LUA_NOREF;
	// Where each method was last found in the script's tables, and the
	// value found there (a registry reference; LUA_NOREF when the tables
	// had none).
	mutable LuaOverrideWatch::Slot method_slots[METHOD_COUNT];
	mutable int method_refs[METHOD_COUNT];

	// Runs the class finalizers on the Lua self, under protection.
	void finalize_self();
	// Pushes the userdata of the live owner p_owner.
	void push_owner(IObj *p_owner) const;
	// Whether the userdata on top has the instance table as its peer.
	bool has_instance_peer() const;
	// Pushes p_text, the path or method name a request passes to the script.
	void push_request_text(const String &p_text) const;
	// With the Lua self on top: pushes the method p_method and the self
	// again. False for none, and for a native function such as a bound
	// engine method of the same name, which would lead back into the engine.
	bool push_script_method(ScriptMethod p_method) const;
	// Pushes what the script's tables hold for p_method (nil for nothing)
	// when the slot still knows it; false, with nothing pushed, otherwise.
	bool push_remembered_method(ScriptMethod p_method) const;
	// Reads p_method again from the table it was found in, written since.
	bool read_remembered_table(ScriptMethod p_method) const;
	// Pushes what the script's tables hold for p_method, found afresh,
	// and remembers it where LuaOverrideWatch lets it.
	void look_up_method(ScriptMethod p_method) const;
	// With the table p_method was found in and the value on top (left
	// there), or nothing when it was found nowhere: remembers the answer
	// for p_generation.
	void remember_method(ScriptMethod p_method, uint64_t p_generation, bool p_found) const;
	void forget_method(ScriptMethod p_method) const;
	// Calls the script method p_method with the list, a usertype of the
	// name p_list_type, for it to append to.
	void pass_list(ScriptMethod p_method, void *p_list, const char *p_list_type) const;

public:
	IOBJ_TYPE(ScriptInstanceLua, ScriptInstance)

	// Binds the instance to its Lua state, owner and instance table, whose
	// registry reference it takes over.
	void set_instance(lua_State *p_state, WeakRef<IAPI> p_owner, int p_instance, String p_file);
	// Pushes the Lua self: OK with one value pushed, or FAILED (what was
	// pushed is the caller's to pop).
	Error push_instance() const;
	// Runs the finalizers and releases the instance table; the instance
	// answers nothing afterwards.
	void clear();

	Error construct() override;

	void set(String p_path, const Variant &p_value) override;
	Variant get(String p_path) const override;
	void get_property_list(List<PropertyInfo> *p_list) const override;
	PropertyHint get_property_hint(String p_path) const override;
	Variant call(String p_method, const List<Variant> &p_params) override;
	void get_method_list(List<MethodInfo> *p_list) const override;

	explicit ScriptInstanceLua(WeakRef<ScriptLua> p_script);
	~ScriptInstanceLua() override;
};

#endif
