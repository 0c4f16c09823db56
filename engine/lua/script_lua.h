#ifndef SCRIPT_LUA_H
#define SCRIPT_LUA_H

#include "types/iapi/script.h"

struct lua_State;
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
class ScriptInstanceLua : public ScriptInstance {
	lua_State *lua_state = nullptr;
	String file;
	int instance; // registry reference of the instance table; LUA_NOREF for none
	WeakRef<ScriptLua> script;
	WeakRef<IAPI> owner;

	// Runs the class finalizers on the Lua self, under protection.
	void finalize_self();
	// Calls the script method p_method with the list, a usertype of the
	// name p_list_type, for it to append to.
	void pass_list(const char *p_method, void *p_list, const char *p_list_type) const;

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
