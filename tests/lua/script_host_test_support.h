#ifndef SCRIPT_HOST_TEST_SUPPORT_H
#define SCRIPT_HOST_TEST_SUPPORT_H

#include <string>
#include <vector>

#include "fileio/object_db_test_support.h"
#include "lua/lua_manager.h"
#include "lua/lua_test_support.h"
#include "types/iapi/global_vars.h"
#include "types/iapi/script.h"

// Carries a script the way scene nodes and the game map do: instances the
// script with a reference to itself, constructs the instance and forwards
// every IAPI request to it. Made only through an IAPIRef.
class ScriptedOwner : public IAPI {
public:
	IRef<ScriptInstance> script_instance;

	String get_type() const override { return "ScriptedOwner"; }

	// What an object does with the script it is given.
	Error attach(IRef<Script> p_script) {
		script_instance = p_script->instance(WeakRef<IAPI>(this).get_ref());
		return script_instance.is_null() ? FAILED : script_instance->construct();
	}

	void set(String p_path, const Variant &p_value) override {
		if (!script_instance.is_null())
			script_instance->set(p_path, p_value);
	}
	Variant get(String p_path) const override {
		return script_instance.is_null() ? Variant() : script_instance->get(p_path);
	}
	void get_property_list(List<PropertyInfo> *p_list) const override {
		if (!script_instance.is_null())
			script_instance->get_property_list(p_list);
	}
	PropertyHint get_property_hint(String p_path) const override {
		return script_instance.is_null() ? PropertyHint() : script_instance->get_property_hint(p_path);
	}
	Variant call(String p_method, const List<Variant> &p_params) override {
		return script_instance.is_null() ? Variant() : script_instance->call(p_method, p_params);
	}
	void get_method_list(List<MethodInfo> *p_list) const override {
		if (!script_instance.is_null())
			script_instance->get_method_list(p_list);
	}
};

// The script host as set-up makes it: resources ("res://") in a temporary
// directory with the platform files, a persistence manager, and the
// LuaManager with its state, the factory and the type "ScriptLua". The state
// also has the test binding package and these globals:
//   print(...)                   appends its line to the table `printed`
//   make_stored([params])        a new StoredObject with the creation
//                                parameters of a Table<String,Variant>
//   add_property(list, type, path), add_method(list, name)
//                                append to the lists a script method gets
class ScriptHostTest : public ObjectDBTest {
	static int make_stored(lua_State *L) {
		const Table<String, Variant> *params = (const Table<String, Variant> *)tolua_tousertype(L, 1, nullptr);
		lua_push_iref(L, StoredObject::create("StoredObject", params ? *params : Table<String, Variant>()), "");
		return 1;
	}
	static int add_property(lua_State *L) {
		List<IAPI::PropertyInfo> *list = (List<IAPI::PropertyInfo> *)tolua_tousertype(L, 1, nullptr);
		list->push_back(IAPI::PropertyInfo(int(lua_tonumber(L, 2)), lua_to_string(L, 3)));
		return 0;
	}
	static int add_method(lua_State *L) {
		List<IAPI::MethodInfo> *list = (List<IAPI::MethodInfo> *)tolua_tousertype(L, 1, nullptr);
		list->push_back(IAPI::MethodInfo(lua_to_string(L, 2)));
		return 0;
	}

protected:
	GlobalVars *settings = nullptr;
	LuaManager *manager = nullptr;
	lua_State *L = nullptr;

	void SetUp() override {
		ObjectDBTest::SetUp();
		settings = memnew(GlobalVars);
		settings->set("path/resources", path(""));
		manager = memnew(LuaManager);
		L = manager->get_lua_state();
		ASSERT_TRUE(L);
		tolua_lua_test_package_open(L);
		lua_register(L, "make_stored", make_stored);
		lua_register(L, "add_property", add_property);
		lua_register(L, "add_method", add_method);
		ASSERT_EQ(run("printed = {} "
					  "function print(...) "
					  "  local parts = {} "
					  "  for i = 1, select('#', ...) do parts[i] = tostring((select(i, ...))) end "
					  "  printed[#printed + 1] = table.concat(parts, '\\t') "
					  "end"),
				"");
		lua_settop(L, 0);
		take_reports(); // what opening the state reported is not under test
	}

	// Every object must be released by now: closing the state destroys
	// what Lua still holds, and a script instance must not meet a closing
	// state.
	void TearDown() override {
		if (L) {
			lua_settop(L, 0);
			collect();
		}
		memdelete(manager); // the factory releases its functions in the open state
		if (L)
			lua_close(L);
		memdelete(settings);
		ObjectDBTest::TearDown();
	}

	// Closes the manager's state as the process entry does at the end.
	void close_state() {
		collect();
		lua_close(L);
		L = nullptr;
	}

	void write_script(const std::string &p_name, const std::string &p_code) { write_text(tmp / p_name, p_code); }

	// Runs a chunk; "" or the error message.
	std::string run(const std::string &p_code) {
		int top = lua_gettop(L);
		std::string message;
		if (luaL_loadbuffer(L, p_code.data(), p_code.size(), "=test") || lua_pcall(L, 0, 0, 0))
			message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no message)";
		lua_settop(L, top);
		return message;
	}

	// The value of a Lua expression as a Variant.
	Variant eval(const std::string &p_expression) {
		int top = lua_gettop(L);
		std::string code = "return " + p_expression;
		Variant result;
		if (luaL_loadbuffer(L, code.data(), code.size(), "=eval") == 0 && lua_pcall(L, 0, 1, 0) == 0)
			result = lua_to_variant(L, -1);
		lua_settop(L, top);
		return result;
	}

	// The lines print_traceback and scripts printed since the last call.
	std::vector<std::string> take_printed() {
		std::vector<std::string> lines;
		lua_getglobal(L, "printed");
		for (int i = 1; i <= int(lua_objlen(L, -1)); i++) {
			lua_rawgeti(L, -1, i);
			lines.push_back(lua_tostring(L, -1));
			lua_pop(L, 1);
		}
		lua_pop(L, 1);
		run("printed = {}");
		return lines;
	}

	// Userdata of objects nothing else holds are collected, and with them
	// the references their boxes held.
	void collect() {
		for (int i = 0; i < 4; i++)
			lua_gc(L, LUA_GCCOLLECT, 0);
	}

	IRef<Script> load_script(const std::string &p_path) {
		IRef<Script> script = persist->instance_type("ScriptLua");
		EXPECT_FALSE(script.is_null());
		if (!script.is_null()) {
			EXPECT_EQ(script->load(String::from_utf8(p_path.c_str())), OK) << p_path;
		}
		return script;
	}

	IRef<ScriptedOwner> scripted_owner(const IRef<Script> &p_script) {
		IRef<ScriptedOwner> owner = memnew(ScriptedOwner);
		EXPECT_EQ(owner->attach(p_script), OK);
		return owner;
	}
};

#endif
