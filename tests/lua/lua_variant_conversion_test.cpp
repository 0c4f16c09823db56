#include "lua/lua_test_classes.h"
#include "lua/lua_test_support.h"

#include <functional>
#include <string>
#include <vector>

namespace {

const char *const UTF8_TEXT = "\xC3\xA9t\xC3\xA9 \xF0\x9D\x84\x9E"; // été, and a character past 16 bits

class LuaVariantConversion : public LuaTest {
protected:
	// The Variant read from the value of a Lua expression.
	Variant read(const std::string &p_expression) {
		int top = lua_gettop(L);
		EXPECT_EQ(run("return " + p_expression), "") << p_expression;
		Variant value = lua_to_variant(L, -1);
		EXPECT_EQ(lua_gettop(L), top + 1) << p_expression;
		lua_settop(L, top);
		return value;
	}

	// The Lua type and Lua's own text of what p_value pushes.
	std::string push(const Variant &p_value) {
		int top = lua_gettop(L);
		lua_push_variant(L, p_value);
		EXPECT_EQ(lua_gettop(L), top + 1);
		std::string text = luaL_typename(L, -1);
		if (lua_isuserdata(L, -1))
			text += std::string(" ") + tolua_typename(L, -1), lua_pop(L, 1);
		else if (lua_isboolean(L, -1))
			text += lua_toboolean(L, -1) ? " true" : " false";
		else if (!lua_isnil(L, -1))
			text += std::string(" ") + lua_tostring(L, -1);
		lua_settop(L, top);
		return text;
	}

	static std::string text(const String &p_text) { return p_text.utf8().get_data(); }
};

TEST_F(LuaVariantConversion, PushMapping) {
	IRef<LuaTestObject> object(memnew(LuaTestObject));
	const std::vector<std::pair<Variant, std::string> > cases = {
		{ Variant(), "nil" },
		{ Variant(true), "boolean true" },
		{ Variant(7), "number 7" },
		{ Variant(-2.5), "number -2.5" },
		{ Variant(String::from_utf8(UTF8_TEXT)), std::string("string ") + UTF8_TEXT },
		{ Variant(String()), "string " },
		{ Variant(Vector3(1, 2, 3)), "userdata Vector3" },
		{ Variant(Matrix4()), "userdata Matrix4" },
		{ Variant(Plane()), "userdata Plane" },
		{ Variant(Rect3()), "userdata Rect3" },
		{ Variant(Quat()), "userdata Quat" },
		{ Variant(Color()), "userdata Color" },
		{ Variant(Image()), "userdata Image" },
		{ Variant(IObjOnDemand(4)), "userdata IObjOnDemand" },
		{ Variant(Variant::INT_ARRAY, 3), "userdata Variant" }, // arrays stay Variants
		{ Variant(Variant::VARIANT_ARRAY, 2), "userdata Variant" },
		{ Variant(IObjRef(object)), "userdata LuaTestObject" },
	};
	for (const auto &c : cases)
		EXPECT_EQ(push(c.first), c.second) << Variant::get_type_string(c.first.get_type()).utf8().get_data();
	collect();
	EXPECT_EQ(refcount(object), 2); // the test's reference and the case's Variant
	expect_no_reports();
}

TEST_F(LuaVariantConversion, ReadMapping) {
	ASSERT_EQ(run("function f() end co = coroutine.create(f) v = LuaTestValue() o = LuaTestObject:new()"), "");
	struct Case {
		const char *expression;
		Variant::Type type;
		std::function<void(const Variant &)> check;
	};
	const std::vector<Case> cases = {
		{ "nil", Variant::NIL, nullptr },
		{ "f", Variant::NIL, nullptr },
		{ "co", Variant::NIL, nullptr },
		{ "v", Variant::NIL, nullptr }, // a userdata a Variant cannot hold
		{ "true", Variant::BOOL, [](const Variant &r) { EXPECT_TRUE(r.get_bool()); } },
		{ "3", Variant::REAL, [](const Variant &r) { EXPECT_EQ(r.get_real(), 3.0); } },
		{ "'12'", Variant::STRING, [](const Variant &r) { EXPECT_EQ(text(r.get_string()), "12"); } },
		{ "'\\255\\254'", Variant::STRING, [](const Variant &r) { EXPECT_TRUE(r.get_string().empty()); } },
		{ "{1, 'a', {true}, x = 5}", Variant::VARIANT_ARRAY,
				[](const Variant &r) {
					ASSERT_EQ(r.size(), 3);
					EXPECT_EQ(r.array_get(0).get_type(), Variant::REAL);
					EXPECT_EQ(text(r.array_get(1).get_string()), "a");
					Variant inner = r.array_get(2);
					ASSERT_EQ(inner.get_type(), Variant::VARIANT_ARRAY);
					EXPECT_TRUE(inner.array_get(0).get_bool());
				} },
		{ "Variant(true)", Variant::BOOL, nullptr },
		{ "o", Variant::IOBJ, [](const Variant &r) { EXPECT_EQ(r.get_IOBJ()->get_type(), String("LuaTestObject")); } },
	};
	for (const Case &c : cases) {
		Variant value = read(c.expression);
		EXPECT_EQ(value.get_type(), c.type) << c.expression;
		if (c.check && value.get_type() == c.type)
			c.check(value);
	}
	EXPECT_EQ(text(read(std::string("'") + UTF8_TEXT + "'").get_string()), UTF8_TEXT);
	lua_settop(L, 0);
	EXPECT_EQ(lua_to_variant(L, 1).get_type(), Variant::NIL); // absent
	expect_no_reports();
}

TEST_F(LuaVariantConversion, ValueTypesReadAsCopies) {
	Vector3 vector(1, 2, 3);
	lua_push_variant(L, Variant(vector));
	EXPECT_EQ(lua_to_variant(L, -1).get_vector3(), vector);
	// Only the exact names count: a "const Vector3" reads as void.
	tolua_pushusertype(L, &vector, "const Vector3");
	EXPECT_EQ(lua_to_variant(L, -1).get_type(), Variant::NIL);
	lua_push_variant(L, Variant(Color(1, 0, 0, 1)));
	EXPECT_EQ(lua_to_variant(L, -1).get_type(), Variant::COLOR);
	lua_settop(L, 0);
	expect_no_reports();
}

// A table without an array part is no array: void, with Variant's report.
TEST_F(LuaVariantConversion, TablesWithoutElementsReadAsVoid) {
	for (const char *table : { "{}", "{x = 1}" }) {
		EXPECT_EQ(read(table).get_type(), Variant::NIL) << table;
		expect_single_report("types/variant.cpp", "Condition ' p_len <= 0 ' failed.");
	}
}

// Tables nested deeper than the bound read as void there instead of running
// the C stack out.
TEST_F(LuaVariantConversion, NestingIsBounded) {
	Variant value = read("(function() local top = {} local t = top for i = 1, 300 do t[1] = {} t = t[1] end return top end)()");
	int depth = 0;
	while (value.get_type() == Variant::VARIANT_ARRAY) {
		value = value.array_get(0);
		depth++;
	}
	EXPECT_EQ(depth, 255);
	expect_single_report("lua/lua_values.cpp",
			"Condition ' p_depth > MAX_TABLE_NESTING || !lua_checkstack(L, 2) ' failed. returned: Variant()");
}

// A table met again on its own path is a cycle, and one conversion reads a
// bounded number of elements in all: either ends the whole conversion as
// void with a report, whatever the shape (shared subtables that would take
// 2^255 steps included). A table shared off the path is no cycle.
TEST_F(LuaVariantConversion, CyclesAndTheElementBudgetEndTheConversion) {
	struct {
		const char *table;
		const char *report;
	} refused[] = {
		{ "(function() local t = {} t[1] = t t[2] = t return t end)()", "Condition ' table_holds_itself ' failed. returned: Variant()" },
		{ "(function() local t = {1, {2, {}}} t[2][2][1] = t return t end)()", "Condition ' table_holds_itself ' failed. returned: Variant()" },
		{ "(function() local t = {1} for i = 1, 40 do t = {t, t} end return t end)()", "Condition ' over_element_budget ' failed. returned: Variant()" },
	};
	for (auto &c : refused) {
		SCOPED_TRACE(c.table);
		EXPECT_EQ(read(c.table).get_type(), Variant::NIL);
		expect_single_report("lua/lua_values.cpp", c.report);
	}
	Variant shared = read("(function() local u = {7} return {u, u} end)()");
	ASSERT_EQ(shared.get_type(), Variant::VARIANT_ARRAY);
	EXPECT_EQ(shared.array_get(1).array_get(0).get_int(), 7);
	expect_no_reports();
}

TEST_F(LuaVariantConversion, WhatAVariantArgumentAccepts) {
	ASSERT_EQ(run("f = print v = LuaTestValue() o = LuaTestObject()"), "");
	lua_push_variant(L, Variant(Vector3()));
	lua_setglobal(L, "vector");
	const std::vector<std::pair<const char *, bool> > cases = {
		{ "nil", true }, { "true", true }, { "1", true }, { "'s'", true }, { "{}", true },
		{ "Variant(true)", true }, { "o", true }, { "vector", true }, { "Color(1, 2, 3, 4)", true }, // value types convert into a Variant
		{ "f", false }, { "v", false },
	};
	tolua_Error error;
	for (const auto &c : cases) {
		ASSERT_EQ(run(std::string("return ") + c.first), "");
		EXPECT_EQ(lua_is_variant(L, -1, &error) != 0, c.second) << c.first;
		if (!c.second) {
			EXPECT_EQ(error.index, lua_gettop(L));
			EXPECT_EQ(std::string(error.type), "Variant");
		}
		lua_pop(L, 1);
	}
	EXPECT_FALSE(lua_is_variant(L, 1, &error)); // absent

	// A userdata whose type the Variant class converts into is accepted.
	ASSERT_EQ(run("rawset(Variant, '.LuaTestValue', print)"), "");
	lua_getglobal(L, "v");
	EXPECT_TRUE(lua_is_variant(L, -1, &error));
	EXPECT_EQ(lua_gettop(L), 1);
	lua_settop(L, 0);
	expect_no_reports();
}

TEST_F(LuaVariantConversion, RoundTripsKeepTheValue) {
	Variant array(Variant::VARIANT_ARRAY, 2);
	array.array_set(0, Variant(String::from_utf8(UTF8_TEXT)));
	array.array_set(1, Variant(4));
	const Variant values[] = { Variant(String::from_utf8(UTF8_TEXT)), Variant(0.25), array };
	for (const Variant &v : values) {
		lua_push_variant(L, v);
		Variant back = lua_to_variant(L, -1);
		lua_pop(L, 1);
		EXPECT_EQ(back.get_type(), v.get_type());
		EXPECT_EQ(text(back.get_string()), text(v.get_string()));
	}
	expect_no_reports();
}

} // namespace
