#include "lua/lua_test_classes.h"
#include "lua/lua_test_support.h"

#include <string>

#include "types/script_borrowing.h"

namespace {

// An engine object whose own type has no script class.
class UnboundObject : public LuaTestObject {
public:
	String get_type() const override { return "UnboundObject"; }
};

// Every case runs with the objects' headers and the stack's slots read
// (where the linked Lua allows it) and through the API alone.
class LuaEngineObjects : public HeaderReadingTest<> {
protected:
	int alive_before = 0;

	void SetUp() override {
		HeaderReadingTest::SetUp();
		alive_before = LuaTestObject::alive;
		LuaTestObject::predeletes = 0;
	}

	// Closing the state releases whatever Lua still held.
	void TearDown() override {
		HeaderReadingTest::TearDown();
		EXPECT_EQ(LuaTestObject::alive, alive_before);
	}

	std::string type_on_top() {
		std::string name = tolua_typename(L, -1);
		lua_pop(L, 1);
		return name;
	}
};

TEST_P(LuaEngineObjects, OneUserdataAndOneReferencePerObject) {
	IRef<LuaTestObject> held(memnew(LuaTestObject));
	lua_push_iobj(L, held.operator->(), "LuaTestObject");
	lua_push_iref(L, held, "IAPI");
	EXPECT_TRUE(lua_rawequal(L, -1, -2));
	EXPECT_EQ(refcount(held), 2);
	EXPECT_EQ(tolua_typename(L, -1), std::string("LuaTestObject"));
	lua_pop(L, 1);

	lua_settop(L, 0);
	collect();
	EXPECT_EQ(refcount(held), 1);
	EXPECT_EQ(LuaTestObject::predeletes, 0);
	expect_no_reports();
}

TEST_P(LuaEngineObjects, AnObjectOnlyLuaHeldDiesWithItsUserdata) {
	lua_push_iobj(L, memnew(LuaTestObject), "LuaTestObject");
	EXPECT_EQ(LuaTestObject::alive, alive_before + 1);
	lua_settop(L, 0);
	collect();
	EXPECT_EQ(LuaTestObject::predeletes, 1);
	EXPECT_EQ(LuaTestObject::alive, alive_before);

	ASSERT_EQ(run("local o = LuaTestObject:new() o = LuaTestObject() o = LuaTestObject:new_local()"), "");
	collect();
	EXPECT_EQ(LuaTestObject::predeletes, 4);
	EXPECT_EQ(LuaTestObject::alive, alive_before);
	expect_no_reports();
}

// new_local gives the object one owner, its box: the engine may keep it.
TEST_P(LuaEngineObjects, LocalConstructorsLeaveTheObjectToItsReferences) {
	ASSERT_EQ(run("return LuaTestObject()"), "");
	IRef<IObj> kept = lua_to_iref(L, -1, nullptr);
	EXPECT_EQ(refcount(kept), 2);
	lua_settop(L, 0);
	collect();
	EXPECT_EQ(refcount(kept), 1);
	EXPECT_EQ(LuaTestObject::predeletes, 0);
	kept.unref();
	EXPECT_EQ(LuaTestObject::alive, alive_before);
}

TEST_P(LuaEngineObjects, DeleteReleasesTheBoxReference) {
	ASSERT_EQ(run("o = LuaTestObject:new() o:set_value(5) o:delete()"), "");
	EXPECT_EQ(LuaTestObject::predeletes, 1);
	EXPECT_EQ(LuaTestObject::alive, alive_before);
	EXPECT_EQ(run("return o:get_value()"), "test:1: invalid 'self' in function 'get_value'");
	EXPECT_EQ(run("o:delete()"), "test:1: invalid 'self' in function 'delete'");
	ASSERT_EQ(run("o = nil"), "");
	collect();

	// With the engine holding it, the object lives on; pushing it again
	// makes a new userdata and box.
	IRef<LuaTestObject> held(memnew(LuaTestObject));
	lua_push_iref(L, held, "LuaTestObject");
	lua_setglobal(L, "o");
	ASSERT_EQ(run("o:delete()"), "");
	EXPECT_EQ(refcount(held), 1);
	EXPECT_EQ(run("return o:get_value()"), "test:1: invalid 'self' in function 'get_value'");
	lua_getglobal(L, "o");
	lua_push_iref(L, held, "LuaTestObject");
	EXPECT_FALSE(lua_rawequal(L, -1, -2));
	EXPECT_EQ(refcount(held), 2);
	lua_settop(L, 0);
	collect();
	EXPECT_EQ(refcount(held), 1);
	expect_no_reports();
}

TEST_P(LuaEngineObjects, ReferenceArgumentsAndResults) {
	ASSERT_EQ(run("o = LuaTestObject:new() v = LuaTestValue()"), "");
	EXPECT_EQ(eval("rawequal(v:keep(o), o)"), "true");
	EXPECT_EQ(eval("v:keep(nil)"), "nil");
	EXPECT_EQ(eval("v:keep(o):get_value()"), "0");
	// An object of a derived class passes; one of another class reads as a
	// null reference, with the reference's report.
	lua_push_iobj(L, memnew(UnboundObject), "");
	lua_setglobal(L, "unbound");
	EXPECT_EQ(eval("rawequal(v:keep(unbound), unbound)"), "true");
	LifeLog log;
	lua_push_iobj(L, memnew(CountingObject(&log)), "");
	lua_setglobal(L, "other");
	expect_no_reports();
	EXPECT_EQ(eval("v:keep(other)"), "nil");
	expect_single_report("types/iapi/iref.h", "Invalid Type Assignment (safe cast failed)");
	ASSERT_EQ(run("other = nil"), "");
	collect();
	EXPECT_EQ(log.count("destroy"), 1);
}

TEST_P(LuaEngineObjects, PushedClassNames) {
	LifeLog log;
	struct Push {
		IObj *object;
		const char *declared;
		const char *pushed_as;
	};
	const Push pushes[] = {
		{ memnew(LuaTestObject), "", "LuaTestObject" }, // its own type
		{ memnew(LuaTestObject), "IAPI", "LuaTestObject" },
		{ memnew(UnboundObject), "LuaTestObject", "LuaTestObject" }, // the declared class
		{ memnew(UnboundObject), "", "IObj" }, // neither, nor its persisted type
		{ memnew(CountingObject(&log)), "Lua__IAPI", "Lua__IAPI" }, // a wrapper name as given
	};
	for (const Push &p : pushes) {
		lua_push_iobj(L, p.object, p.declared);
		EXPECT_EQ(type_on_top(), p.pushed_as) << p.declared;
	}
	lua_push_iobj(L, nullptr, "LuaTestObject");
	lua_push_iref(L, IRef<IObj>(), "LuaTestObject");
	EXPECT_TRUE(lua_isnil(L, -1) && lua_isnil(L, -2));
	lua_settop(L, 0);
	collect();
	EXPECT_EQ(log.count("destroy"), 1);
	expect_no_reports();
}

// A constructor's push enters the new userdata in the cache of the class it
// names, and delete takes it out of that cache: the engine objects' shared
// one, or a class's own where tolua gave it one (a class registered with no
// base). A later push of the object finds it there.
TEST_P(LuaEngineObjects, NewUserdataLiveInTheirOwnClassCache) {
	static const char APART[] = "Lua__Apart";
	tolua_module(L, nullptr, 0);
	tolua_beginmodule(L, nullptr);
	tolua_usertype(L, APART);
	tolua_cclass(L, APART, APART, "", nullptr);
	tolua_endmodule(L);
	luaL_getmetatable(L, APART);
	lua_getfield(L, -1, "tolua_ubox");
	luaL_getmetatable(L, "IObj");
	lua_getfield(L, -1, "tolua_ubox");
	ASSERT_TRUE(lua_istable(L, -1) && lua_istable(L, -3) && !lua_rawequal(L, -1, -3));
	lua_settop(L, 0);
	struct Case {
		const char *class_name;
		bool shares_engine_cache;
	};
	const Case cases[] = { { "Lua__IAPI", true }, { APART, false } };
	for (const Case &c : cases) {
		for (int round = 0; round < 2; round++) { // the second finds the class known
			SCOPED_TRACE(std::string(c.class_name) + (round ? ", again" : ""));
			LuaTestObject *object = memnew(LuaTestObject);
			lua_push_new_iobj(L, object, c.class_name);
			IRef<IObj> held(object);
			EXPECT_EQ(tolua_typename(L, -1), std::string(c.class_name));
			lua_pop(L, 1);
			int userdata = lua_gettop(L);
			auto cached = [&](const char *p_cache_class) {
				luaL_getmetatable(L, p_cache_class);
				lua_getfield(L, -1, "tolua_ubox");
				lua_pushlightuserdata(L, object);
				lua_rawget(L, -2);
				bool same = lua_rawequal(L, -1, userdata);
				lua_pop(L, 3);
				return same;
			};
			EXPECT_TRUE(cached(c.class_name));
			EXPECT_EQ(cached("IObj"), c.shares_engine_cache);
			lua_push_iobj(L, object, c.class_name);
			EXPECT_TRUE(lua_rawequal(L, -1, userdata));
			lua_pop(L, 1);
			EXPECT_EQ(refcount(held), 2);
			lua_release_iobj(L, userdata);
			EXPECT_EQ(refcount(held), 1);
			EXPECT_FALSE(cached(c.class_name));
			lua_push_iobj(L, object, c.class_name);
			EXPECT_FALSE(lua_rawequal(L, -1, userdata));
			lua_release_iobj(L, -1); // the class made here has no collector of ours
			lua_settop(L, userdata - 1);
		}
	}
	collect();
	expect_no_reports();
}

// A userdata tolua made itself has no room for a reference: the registry's
// box of its object is an "IRef<IObj>" that reads as the object again.
TEST_P(LuaEngineObjects, BoxesReadAsTheirObjects) {
	IRef<LuaTestObject> held(memnew(LuaTestObject));
	tolua_pushusertype(L, held.ptr(), "LuaTestObject");
	lua_push_iref(L, held, "LuaTestObject");
	ASSERT_TRUE(lua_rawequal(L, 1, 2));
	lua_pop(L, 1);
	lua_getfield(L, LUA_REGISTRYINDEX, "tolua_irefbox");
	lua_pushvalue(L, 1);
	lua_rawget(L, -2);
	EXPECT_EQ(tolua_typename(L, -1), std::string("IRef<IObj>"));
	lua_pop(L, 1);
	tolua_Error error;
	EXPECT_TRUE(lua_is_iref(L, -1, 0, &error));
	IRef<IObj> read = lua_to_iref(L, -1, nullptr);
	EXPECT_EQ(read.get_shared(), held.get_shared());
	EXPECT_EQ(refcount(held), 3);
	lua_settop(L, 0);
}

// However Lua came to hold an object (a constructor, a push of an object the
// engine holds, a userdata tolua made), it holds one reference, later
// pushes hand out that same userdata, and `delete` or collection lets go
// of the reference.
TEST_P(LuaEngineObjects, EveryWayInHoldsOneReferenceUntilDeleteOrCollection) {
	ASSERT_EQ(run("class('Scripted', Lua__IAPI)"), "");
	struct Way {
		const char *name;
		const char *constructor; // null: the engine makes the object
		bool tolua_made;
	};
	const Way ways[] = {
		{ "new", "LuaTestObject:new()", false },
		{ "new_local", "LuaTestObject()", false },
		{ "a script class's new", "Scripted:new()", false },
		{ "a push", nullptr, false },
		{ "a userdata tolua made", nullptr, true },
	};
	for (const Way &w : ways) {
		for (bool by_delete : { true, false }) {
			SCOPED_TRACE(std::string(w.name) + (by_delete ? ", deleted" : ", collected"));
			IRef<IObj> held;
			if (w.constructor) {
				ASSERT_EQ(run(std::string("o = ") + w.constructor), "");
				lua_getglobal(L, "o");
				held = lua_to_iref(L, -1, nullptr);
				lua_pop(L, 1);
			} else {
				held = IRef<IObj>(memnew(LuaTestObject));
				if (w.tolua_made)
					tolua_pushusertype(L, held.ptr(), "LuaTestObject");
				lua_push_iref(L, held, "LuaTestObject");
				lua_setglobal(L, "o");
				lua_settop(L, 0);
			}
			EXPECT_EQ(refcount(held), 2);
			lua_getglobal(L, "o");
			lua_push_iref(L, held, "IAPI");
			EXPECT_TRUE(lua_rawequal(L, -1, -2));
			lua_settop(L, 0);
			EXPECT_EQ(refcount(held), 2);
			ASSERT_EQ(run(by_delete ? "o:delete()" : "o = nil"), "");
			collect();
			EXPECT_EQ(refcount(held), 1);
			if (by_delete) {
				EXPECT_EQ(run("o:get_type()"), "test:1: invalid 'self' in function 'get_type'");
			}
			ASSERT_EQ(run("o = nil"), "");
		}
	}
	expect_no_reports();
}

// While the engine borrows an object (types/script_borrowing.h) its
// userdata stays, with the script's fields, whoever made it; when the engine
// lets go, collection ends it.
TEST_P(LuaEngineObjects, BorrowedObjectsKeepTheirUserdata) {
	ASSERT_EQ(run("class('Scripted', Lua__IAPI) function Scripted:__init__() self.tag = 'kept' end"), "");
	const char *const constructors[] = { "LuaTestObject:new()", "LuaTestObject()", "Scripted:new()" };
	for (const char *constructor : constructors) {
		SCOPED_TRACE(constructor);
		ASSERT_EQ(run(std::string("o = ") + constructor + " o.tag = 'kept' name = tostring(o)"), "");
		lua_getglobal(L, "o");
		IObj *object = static_cast<IObj *>(tolua_tousertype(L, -1, nullptr));
		lua_pop(L, 1);
		WeakRef<IObj> watched(object);
		ScriptBorrowed<IObj> borrowed;
		borrowed.set(object);
		ASSERT_EQ(run("o = nil"), "");
		collect();
		ASSERT_FALSE(watched.is_null());
		lua_push_iobj(L, object, "IAPI");
		lua_setglobal(L, "o");
		EXPECT_EQ(eval("tostring(o) == name and o.tag"), "kept");
		ASSERT_EQ(run("o = nil"), "");
		borrowed.set(nullptr);
		collect();
		EXPECT_TRUE(watched.is_null());
	}
	expect_no_reports();
}

TEST_P(LuaEngineObjects, ReferenceChecksAndReads) {
	lua_pushnumber(L, 3);
	tolua_Error error;
	EXPECT_FALSE(lua_is_iref(L, 1, 0, &error));
	EXPECT_EQ(error.index, 1);
	EXPECT_EQ(error.array, 0);
	EXPECT_EQ(std::string(error.type), "IRef<IObj>");
	EXPECT_TRUE(lua_to_iref(L, 1, nullptr).is_null());
	EXPECT_FALSE(lua_is_iref(L, 2, 0, &error)); // absent
	EXPECT_TRUE(lua_is_iref(L, 2, 1, &error)); // absent with a default
	lua_pushnil(L);
	EXPECT_TRUE(lua_is_iref(L, 2, 0, &error));
	EXPECT_EQ(lua_gettop(L), 2);

	IRef<LuaTestObject> fallback(memnew(LuaTestObject));
	EXPECT_EQ(lua_to_iref(L, 3, fallback.operator->()).get_shared(), fallback.get_shared());
	EXPECT_TRUE(lua_to_iref(L, 2, fallback.operator->()).is_null());
	expect_no_reports();
}

// The registry tables that pushes, releases and detaches read through keys
// kept once found are the ones their names give, including one made only
// after the first read found none (the kept peers, made by the first
// script object).
TEST_P(LuaEngineObjects, KeptRegistryTablesAreTheNamedOnes) {
	ASSERT_EQ(run("reg = debug.getregistry() "
				  "function is_box(o) return tolua.type(reg.tolua_irefbox[o]) == 'IRef<IObj>' end "
				  "function entries(t) local n = 0 for _ in pairs(t or {}) do n = n + 1 end return n end "
				  "class('Kept', Lua__IAPI) function Kept:__init__() self.tag = 'kept' end"),
			"");
	ASSERT_EQ(eval("reg.tolua_peers"), "nil");
	struct Step {
		const char *run;
		const char *check;
		const char *answer;
	};
	// The userdata a constructor makes holds its reference itself: no box.
	const Step steps[] = {
		{ "plain = LuaTestObject:new()", "is_box(plain)", "false" },
		{ "plain:delete()", "is_box(plain)", "false" },
		{ "local_one = LuaTestObject() gc_before = entries(reg.tolua_gc)", "is_box(local_one)", "false" },
		{ "local_one:delete()", "entries(reg.tolua_gc) == gc_before - 1", "true" },
		{ "kept = Kept:new()", "entries(reg.tolua_peers) .. ' ' .. select(2, next(reg.tolua_peers)).tag", "1 kept" },
		{ "kept:delete()", "entries(reg.tolua_peers)", "0" },
	};
	for (const Step &s : steps) {
		SCOPED_TRACE(s.run);
		ASSERT_EQ(run(s.run), "");
		EXPECT_EQ(eval(s.check), s.answer);
	}
	collect();
	expect_no_reports();
}

INSTANTIATE_TEST_SUITE_P(HeadersReadOrNot, LuaEngineObjects, testing::Bool());

} // namespace
