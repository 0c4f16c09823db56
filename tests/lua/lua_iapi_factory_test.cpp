/*
 * Exercises object types whose create function is written in Lua. A script registers a function
 * under a type name with the LuaIAPIFactory singleton, IAPI_Persist is then asked for that name,
 * and the function's result comes back as an engine reference. The functions leave their traces in
 * the Lua globals `calls` and `seen`, which the tests read back with eval. Refusals are checked
 * through the captured reports, which a test takes before it goes on, so that a closing
 * expect_no_reports covers only what is left.
 */
#include "fileio/iapi_db_file.h"
#include "lua/lua_iapi_factory.h"
#include "lua/script_host_test_support.h"

namespace {

// A report is matched by the source file it came from and by the text of its condition, so
// rewording a checked condition in either file means changing the expectation here.
const char *const FACTORY_FILE = "lua/lua_iapi_factory.cpp";
const char *const PERSIST_FILE = "types/iapi/iapi_persist.cpp";

// A stored object of a type that scripts define.
class ScriptDefinedObject : public StoredObject {
public:
	// This is the name the loading test registers a Lua function for, so an object of this class
	// is saved natively and made again by the script.
	String get_type() const override { return "LuaThing"; }
};

class LuaIAPIFactoryTest : public ScriptHostTest {
protected:
	// Registers p_type with a function that records its call and then runs
	// p_body with the arguments name and params.
	std::string register_type(const std::string &p_type, const std::string &p_body) {
		// Both arguments are pasted into Lua source, so p_type must hold no single quote. `calls`
		// stays nil until a wrapped function first runs, and it is raised before p_body, so a body
		// that raises an error is counted too. The result is the script's error message, empty on
		// success.
		return run("LuaIAPIFactory:get_singleton():register_type('" + p_type + "', function(name, params)\n"
				   "  calls = (calls or 0) + 1\n"
				   "  seen = name .. ' ' .. tolua.type(params) .. ' ' .. (coroutine.running() and 'coroutine' or 'main')\n" +
				   p_body + "\nend)");
	}

	Table<String, Variant> size_params(int p_size) {
		Table<String, Variant> params;
		params.set("size", p_size);
		return params;
	}
};

// The parameters are lent for the call: a function that keeps them finds
// them detached afterwards, while parameters the script holds itself stay
// usable.
TEST_F(LuaIAPIFactoryTest, KeptParametersAreDetachedAfterTheCall) {
	ASSERT_EQ(register_type("LuaThing", "kept = params return make_stored(params)"), "");
	collect(); // no userdata left over from the set-up's own temporaries
	ASSERT_FALSE(persist->instance_type("LuaThing", size_params(3)).is_null());
	// Looking up kept.has still works on the detached userdata; only the call fails. pcall gives
	// false and the message, and select(2, ...) picks the message.
	EXPECT_EQ(str(eval("select(2, pcall(kept.has, kept, 'size'))").get_string()), "invalid 'self' in function 'has'");

	// This time the userdata exists before the call, made by the test and held in a global, so the
	// end of the call must not detach it.
	Table<String, Variant> params = size_params(4);
	tolua_pushusertype(L, &params, "Table<String,Variant>");
	lua_setglobal(L, "params");
	ASSERT_EQ(run("made = LuaIAPIFactory:instance_func('LuaThing', params)"), "");
	EXPECT_TRUE(eval("params:has('size') and kept == params").get_bool());
	// The globals point at the C++ local `params`, so they are dropped before it goes out of
	// scope.
	run("made = nil params = nil kept = nil");
	expect_no_reports();
}

// A function gets what it declares: the parameters are made (and lent)
// only for one that reads them, and every form makes its object.
TEST_F(LuaIAPIFactoryTest, FunctionsGetTheArgumentsTheyRead) {
	struct {
		const char *function;
		const char *seen;
		int size; // of the object made, 0 for none
	} cases[] = {
		{ "function() seen = 'nothing' return make_stored() end", "nothing", 0 },
		{ "function(name) seen = name return make_stored() end", "Read1", 0 },
		{ "function(name, params) seen = name .. ' ' .. tolua.type(params) return make_stored(params) end", "Read2 Table<String,Variant>", 3 },
		{ "function(name, params, extra) seen = tostring(extra) return make_stored(params) end", "nil", 3 },
		{ "function(...) seen = select('#', ...) .. ' ' .. ... return make_stored((select(2, ...))) end", "2 Read4", 3 },
		{ "function(name, ...) seen = name .. ' ' .. select('#', ...) return make_stored(...) end", "Read5 1", 3 },
	};
	// Each row needs a name of its own, as registering one twice is reported. The expected `seen`
	// texts contain these names: the third row is Read2, so inserting a row above it shifts the
	// later ones.
	int type_number = 0;
	for (auto &c : cases) {
		SCOPED_TRACE(c.function);
		std::string type = "Read" + std::to_string(type_number++);
		ASSERT_EQ(run("LuaIAPIFactory:get_singleton():register_type('" + type + "', " + c.function + ")"), "");
		IAPIRef obj = persist->instance_type(type.c_str(), size_params(3));
		ASSERT_FALSE(obj.is_null());
		// The first two functions call make_stored without parameters and size reads 0; the others
		// pass theirs on, so the 3 from size_params arrives.
		EXPECT_EQ(obj->get("size").get_int(), c.size);
		EXPECT_EQ(str(eval("seen").get_string()), c.seen);
		EXPECT_EQ(lua_gettop(L), 0);
	}
	expect_no_reports();
}

// The test registers nothing itself: the factory and the ScriptLua type must both be there once
// the fixture is set up.
TEST_F(LuaIAPIFactoryTest, IsTheManagersAndTheSingleton) {
	EXPECT_NE(LuaIAPIFactory::get_singleton(), nullptr);
	EXPECT_TRUE(eval("LuaIAPIFactory:get_singleton() ~= nil").get_bool());
	IRef<Script> script = persist->instance_type("ScriptLua");
	ASSERT_FALSE(script.is_null()) << "LuaManager registered the script type";
	EXPECT_EQ(script->get_type(), String("ScriptLua"));
	expect_no_reports();
}

TEST_F(LuaIAPIFactoryTest, RegisteredTypeIsCreatedByName) {
	ASSERT_EQ(register_type("LuaThing", "return make_stored(params)"), "");
	IAPIRef obj = persist->instance_type("LuaThing", size_params(3));
	ASSERT_FALSE(obj.is_null());
	EXPECT_EQ(obj->get("size").get_int(), 3);
	EXPECT_EQ(str(eval("seen").get_string()), "LuaThing Table<String,Variant> main");

	// Scripts call the create function as IAPI_Persist does.
	Table<String, Variant> params = size_params(4);
	// Lua gets a pointer to the local table, and the script below clears the global once the call
	// is done.
	tolua_pushusertype(L, &params, "Table<String,Variant>");
	lua_setglobal(L, "params");
	// instance_func returns two values, the object and the name of the type it was made as.
	ASSERT_EQ(run("made, made_as = LuaIAPIFactory:instance_func('LuaThing', params) params = nil"), "");
	EXPECT_EQ(str(eval("tolua.type(made) .. ' ' .. made_as").get_string()), "IAPI LuaThing");
	// One call came through IAPI_Persist and one from the script, and both ran the same registered
	// function.
	EXPECT_EQ(eval("calls").get_int(), 2);
	run("made = nil");
	expect_no_reports();
}

// The form with creation parameters is tried first; without them the type
// gets an empty description.
TEST_F(LuaIAPIFactoryTest, CreationParametersReachIAPIPersist) {
	IAPI::MethodInfo creation("build");
	creation.parameters.push_back(IAPI::MethodInfo::ParamInfo(Variant::INT, "size"));
	tolua_pushusertype(L, &creation, "IAPI::MethodInfo");
	lua_setglobal(L, "creation");
	ASSERT_EQ(run("local factory = LuaIAPIFactory:get_singleton()\n"
				  "local make = function(name, params) return make_stored(params) end\n"
				  "factory:register_type('Described', make, true, creation)\n"
				  "factory:register_type('Plain', make)\n"
				  "creation = nil"),
			"");
	IAPI::MethodInfo described = persist->get_creation_param_hints("Described");
	EXPECT_EQ(str(described.name), "build");
	ASSERT_EQ(described.parameters.size(), 1);
	EXPECT_EQ(str(described.parameters.begin()->get().name), "size");
	IAPI::MethodInfo plain = persist->get_creation_param_hints("Plain");
	EXPECT_TRUE(plain.name.empty());
	EXPECT_EQ(plain.parameters.size(), 0);
	EXPECT_EQ(plain.return_type, 0);
	expect_no_reports();
}

TEST_F(LuaIAPIFactoryTest, StoredObjectOfTheTypeIsMadeByTheFunctionWhenLoaded) {
	persist->register_type("StoredObject", StoredObject::create, false);
	take_reports(); // the fixture registered it already
	mkdir((tmp / "objects").c_str(), 0700);
	IAPI_DB_File store(path("objects"));
	persist->set_db(&store);
	ASSERT_EQ(register_type("LuaThing", "return make_stored(params)"), "");

	// Made directly in C++, so the script function has not run yet and the count of 1 after
	// loading belongs to the load alone.
	IAPIRef original(memnew(ScriptDefinedObject));
	// The creation-parameter flag sends size to the create function on loading, while `value`
	// below is an ordinary property that is filled in after the object is made.
	static_cast<StoredObject *>(original.get_shared()->iobj)->add("size", 5, IAPI::PropertyInfo::USAGE_CREATION_PARAM | IAPI::PropertyInfo::USAGE_DEFAULT);
	original->set("value", 7);
	ASSERT_EQ(persist->save("/things/one", original), OK);
	ObjID id = original->get_ID();
	// The last reference here is dropped before loading, so that load has to build the object from
	// the store and not hand back the live one.
	original.unref();

	IAPIRef loaded = persist->load(id);
	ASSERT_FALSE(loaded.is_null());
	EXPECT_EQ(eval("calls").get_int(), 1);
	EXPECT_EQ(loaded->get("size").get_int(), 5) << "made from the stored creation parameters";
	EXPECT_EQ(loaded->get("value").get_int(), 7) << "filled from the stored data";
	loaded.unref();
	// The store is a local of this test, so the persistence object must let go of it before it is
	// destroyed.
	persist->set_db(nullptr);
	expect_no_reports();
}

TEST_F(LuaIAPIFactoryTest, FunctionThatGivesNoEngineObjectGivesNull) {
	struct {
		const char *body;
		bool reported; // false: the traceback was printed instead
	} cases[] = {
		{ "return nil", true },
		{ "return 5", true },
		{ "return 'text'", true },
		{ "return {}", true },
		{ "return LuaTestValue:new_local()", true }, // an object outside the engine's tree
		{ "error('cannot make it')", false },
	};
	int type_number = 0;
	for (auto &c : cases) {
		SCOPED_TRACE(c.body);
		std::string type = "Failing" + std::to_string(type_number++);
		ASSERT_EQ(register_type(type, c.body), "");
		EXPECT_TRUE(persist->instance_type(type.c_str()).is_null());
		EXPECT_EQ(lua_gettop(L), 0);
		// Taken in every row, so that output from one case cannot be counted in the next.
		std::vector<std::string> printed = take_printed();
		if (c.reported) {
			expect_single_report(FACTORY_FILE, "Condition ' object.is_null() ' failed. returned: IAPIRef()");
			EXPECT_TRUE(printed.empty());
		} else {
			expect_no_reports();
			ASSERT_EQ(printed.size(), 1u);
			EXPECT_NE(printed[0].find("cannot make it"), std::string::npos) << printed[0];
		}
	}
	// All six functions ran, the one that raised an error included, so each null came from the
	// function's result and not from a refused registration.
	EXPECT_EQ(eval("calls").get_int(), 6);
}

TEST_F(LuaIAPIFactoryTest, NameRegisteredNativelyIsRefused) {
	ASSERT_EQ(register_type("StoredObject", "return make_stored(params)"), "");
	expect_single_report(PERSIST_FILE, "Condition ' type_info_table.has(p_type) ' failed.");
	IAPIRef obj = persist->instance_type("StoredObject", size_params(2));
	ASSERT_FALSE(obj.is_null());
	EXPECT_EQ(obj->get("size").get_int(), 2);
	// The size of 2 would be the same from either create function; `calls` still being nil is what
	// tells them apart.
	EXPECT_EQ(eval("calls").get_type(), Variant::NIL) << "the native create function made it";
	expect_no_reports();
}

TEST_F(LuaIAPIFactoryTest, SecondRegistrationOfANameReplacesTheFunction) {
	ASSERT_EQ(register_type("LuaThing", "return nil"), "");
	ASSERT_EQ(register_type("LuaThing", "return make_stored(params)"), "");
	// IAPI_Persist reports the name as taken, yet the factory has already swapped its function:
	// the first one returned nil, so the object made below can only come from the second.
	expect_single_report(PERSIST_FILE, "Condition ' type_info_table.has(p_type) ' failed.");
	EXPECT_FALSE(persist->instance_type("LuaThing").is_null());
	expect_no_reports();
}

// The coroutine that registers the type is finished and held only by a local, so the collection
// below can free it. The factory must therefore call the function on a state that outlives the
// coroutine.
TEST_F(LuaIAPIFactoryTest, TypeRegisteredInACoroutineIsMadeOnTheMainThread) {
	ASSERT_EQ(run("local co = coroutine.create(function()\n"
				  "  LuaIAPIFactory:get_singleton():register_type('LuaThing', function(name, params)\n"
				  "    seen = coroutine.running() and 'coroutine' or 'main'\n"
				  "    return make_stored(params)\n"
				  "  end)\n"
				  "end)\n"
				  "assert(coroutine.resume(co))\n"
				  "assert(coroutine.status(co) == 'dead')"),
			"");
	collect();
	EXPECT_FALSE(persist->instance_type("LuaThing").is_null());
	EXPECT_EQ(str(eval("seen").get_string()), "main");
	expect_no_reports();
}

// The process entry closes the state before its manager goes: the factory
// then reaches into the state no more.
TEST_F(LuaIAPIFactoryTest, ClosingTheStateEndsItsTypes) {
	ASSERT_EQ(register_type("LuaThing", "return make_stored(params)"), "");
	close_state();
	// The name is still known to IAPI_Persist, so the request reaches the factory, which stops at
	// its null state pointer.
	EXPECT_TRUE(persist->instance_type("LuaThing").is_null());
	expect_single_report(FACTORY_FILE, "Condition ' !ls ' failed. returned: IRef<IAPI>()");
}

TEST_F(LuaIAPIFactoryTest, ScriptMisuse) {
	// Without the function: nothing is registered.
	ASSERT_EQ(run("LuaIAPIFactory:get_singleton():register_type('NoFunction')"), "");
	expect_single_report(FACTORY_FILE, "Condition ' !names_stack_value(L, p_func_index) ' failed.");
	EXPECT_TRUE(persist->instance_type("NoFunction").is_null());
	// This report comes from IAPI_Persist, which shows that the factory gave up before passing the
	// name on.
	expect_single_report(PERSIST_FILE, "Condition ' !type_info_table.has(p_type) ' failed. returned: IAPIRef()");

	// A wrong argument type raises a Lua error, which run returns as text, where the missing
	// function above only left a report.
	std::string message = run("LuaIAPIFactory:get_singleton():register_type('T', print, 'yes')");
	EXPECT_NE(message.find("error in function 'register_type'"), std::string::npos) << message;
	message = run("LuaIAPIFactory:instance_func('T')");
	EXPECT_NE(message.find("error in function 'instance_func'"), std::string::npos) << message;

	// A factory made by a script is not the singleton: its types reach
	// IAPI_Persist, but their objects are looked up in the singleton.
	LuaIAPIFactory *singleton = LuaIAPIFactory::get_singleton();
	// Constructing a second factory is reported, and the singleton pointer keeps naming the first.
	ASSERT_EQ(run("other = LuaIAPIFactory:new()"), "");
	expect_single_report(FACTORY_FILE, "Condition ' instance != 0 ' failed.");
	ASSERT_EQ(run("other:register_type('Elsewhere', function() return make_stored() end)"), "");
	EXPECT_TRUE(persist->instance_type("Elsewhere").is_null());
	expect_single_report(FACTORY_FILE, "Condition ' !instance->type_info_table.has(p_type) ' failed. returned: IRef<IAPI>()");
	// Destroying the second factory is reported as well and must leave the singleton in place,
	// which the pointer comparison below confirms.
	ASSERT_EQ(run("other:delete() other = nil"), "");
	expect_single_report(FACTORY_FILE, "Condition ' instance != this ' failed.");
	EXPECT_EQ(LuaIAPIFactory::get_singleton(), singleton);
}

} // namespace
