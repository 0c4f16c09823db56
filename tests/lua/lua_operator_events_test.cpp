#include <gtest/gtest.h>

#include "lua/lua_test_classes.h"
#include "lua/lua_test_support.h"

// The engine's operator events answer exactly as tolua's events they front:
// same results, same errors (with or without the script's line), for every
// bound class with operators, whatever stands on either side.

namespace {

// evaluate(code) runs the chunk `return <code>` and gives "ok " and its
// first result as text, or "error " and the message. `with_stock` runs it
// again with every engine event of the classes in `classes` swapped for
// the tolua event it fronts, and restores them.
const char *const OPERATOR_HELPERS =
		"local events = { '__add', '__sub', '__mul', '__div', '__eq', '__lt', '__le' } "
		"function show(v) "
		"  local t = tolua.type(v) "
		"  if t == 'Vector3' then return t .. '(' .. v.x .. ',' .. v.y .. ',' .. v.z .. ')' end "
		"  if t == 'Quat' then return t .. '(' .. v.x .. ',' .. v.y .. ',' .. v.z .. ',' .. v.w .. ')' end "
		"  if t == 'Matrix4' then return t .. '(' .. v:get(0, 0) .. ',' .. v:get(3, 0) .. ',' .. v:get(3, 3) .. ')' end "
		"  if t == 'GUI::Point' then return t .. '(' .. v.x .. ',' .. v.y .. ')' end "
		"  if t == 'LuaTestValue' then return t .. '(' .. v:get_a() .. ',' .. v:sum() .. ')' end "
		"  return tostring(v) "
		"end "
		"function evaluate(code) "
		"  local ok, result = pcall(assert(loadstring('return ' .. code, '=test'))) "
		"  return (ok and 'ok ' .. show(result)) or 'error ' .. tostring(result) "
		"end "
		"function with_stock(classes, code) "
		"  local saved = {} "
		"  for _, class in ipairs(classes) do "
		"    for _, event in ipairs(events) do "
		"      local engine_event = rawget(class, event) "
		"      local stock = stock_event_of(engine_event) "
		"      if type(stock) == 'function' then "
		"        table.insert(saved, { class, event, engine_event }) "
		"        rawset(class, event, stock) "
		"      end "
		"    end "
		"  end "
		"  local result = evaluate(code) "
		"  for _, entry in ipairs(saved) do rawset(entry[1], entry[2], entry[3]) end "
		"  return result, #saved "
		"end ";

// stock_event_of(event): the tolua event that an engine event (a C
// closure, whose upvalues Lua's debug library does not show) keeps as its
// fourth upvalue and calls for the operands it leaves; nil for any other
// value.
int stock_event_of(lua_State *L) {
	if (!lua_iscfunction(L, 1) || !lua_getupvalue(L, 1, 4) || !lua_iscfunction(L, -1))
		lua_pushnil(L);
	return 1;
}

class LuaOperatorEvents : public LuaTest {
protected:
	void SetUp() override {
		LuaTest::SetUp();
		lua_register(L, "stock_event_of", stock_event_of);
		ASSERT_EQ(run(OPERATOR_HELPERS), "");
	}

	std::string evaluate(const std::string &p_code) { return eval("evaluate([==[" + p_code + "]==])"); }
	std::string evaluate_with_stock(const std::string &p_classes, const std::string &p_code) {
		return eval("(with_stock({" + p_classes + "}, [==[" + p_code + "]==]))");
	}
};

struct OperatorCase {
	const char *code;
	const char *expected;
};

const char *const ALL_CLASSES =
		"Vector3, Quat, Matrix4, Plane, Rect3, GUI.Point, LuaTestValue, InputModifierStatus, NetworkPeer";

TEST_F(LuaOperatorEvents, EveryOperatorAnswersAsToluasEventDoes) {
	const OperatorCase cases[] = {
		// Two values of the class.
		{ "Vector3(1, 2, 3) + Vector3(4, 5, 6)", "ok Vector3(5,7,9)" },
		{ "Vector3(4, 6, 8) - Vector3(1, 2, 3)", "ok Vector3(3,4,5)" },
		{ "Vector3(1, 2, 3) * Vector3(2, 3, 4)", "ok Vector3(2,6,12)" },
		{ "Vector3(2, 6, 12) / Vector3(2, 3, 4)", "ok Vector3(1,2,3)" },
		{ "Vector3(1, 2, 3) == Vector3(1, 2, 3)", "ok true" },
		{ "Vector3(1, 2, 3) == Vector3(1, 2, 4)", "ok false" },
		{ "Vector3(1, 2, 3) < Vector3(2, 3, 4)", "ok true" },
		{ "Vector3(1, 2, 3) < Vector3(1, 2, 4)", "ok false" },
		{ "Quat(1, 2, 3, 4) + Quat(1, 1, 1, 1)", "ok Quat(2,3,4,5)" },
		{ "Quat(1, 2, 3, 4) - Quat(1, 1, 1, 1)", "ok Quat(0,1,2,3)" },
		{ "Quat(1, 2, 3, 4) == Quat(1, 2, 3, 4)", "ok true" },
		{ "Matrix4():translate(1, 2, 3) * Matrix4():translate(1, 0, 0)", "ok Matrix4(1,2,1)" },
		{ "Matrix4() + Matrix4()", "ok Matrix4(2,0,2)" },
		{ "Matrix4() - Matrix4()", "ok Matrix4(0,0,0)" },
		{ "Matrix4() == Matrix4()", "ok true" },
		{ "Rect3(Vector3(0, 0, 0), Vector3(1, 1, 1)) == Rect3(Vector3(0, 0, 0), Vector3(1, 1, 1))", "ok true" },
		{ "Rect3(Vector3(0, 0, 0), Vector3(1, 1, 1)) == Rect3(Vector3(0, 0, 0), Vector3(1, 1, 2))", "ok false" },
		{ "GUI.Point(1, 2) + GUI.Point(3, 4)", "ok GUI::Point(4,6)" },
		{ "GUI.Point(1, 2) - GUI.Point(3, 4)", "ok GUI::Point(-2,-2)" },
		{ "GUI.Point(1, 2) == GUI.Point(1, 2)", "ok true" },
		{ "InputModifierStatus() == InputModifierStatus()", "ok true" },
		{ "(function() local p = NetworkPeer() p.port = 7 return p == NetworkPeer() end)()", "ok false" },
		{ "(function() local p, q = NetworkPeer(), NetworkPeer() p.port = 7 q.port = 7 return p == q end)()", "ok true" },
		{ "LuaTestValue(1, 2) + LuaTestValue(3, 4)", "ok LuaTestValue(4,10)" },
		// A number on the right, taken by value or by reference (one result).
		{ "Vector3(1, 2, 3) * 2", "ok Vector3(2,4,6)" },
		{ "Vector3(2, 4, 6) / 2", "ok Vector3(1,2,3)" },
		{ "Quat(1, 2, 3, 4) + 1", "ok Quat(2,3,4,5)" },
		{ "Quat(1, 2, 3, 4) - 1", "ok Quat(0,1,2,3)" },
		{ "Quat(1, 2, 3, 4) * 2", "ok Quat(2,4,6,8)" },
		// A number on the left: never bound.
		{ "2 * Vector3(1, 2, 3)", "error test:1: Attempt to perform operation on an invalid operand" },
		{ "1 + Quat()", "error test:1: Attempt to perform operation on an invalid operand" },
		// Subclass operands, on either side.
		{ "LuaTestValue(1, 2) + LuaTestValueChild(3, 4)", "ok LuaTestValue(4,10)" },
		{ "LuaTestValueChild(1, 2) + LuaTestValue(3, 4)", "ok LuaTestValue(4,10)" },
		{ "LuaTestValueChild(1, 2) + LuaTestValueChild(3, 4)", "ok LuaTestValue(4,10)" },
		// Const values: refused as the self of a non-const operator, taken
		// elsewhere; == across the const and plain classes finds no common
		// event.
		{ "Matrix4.IDENTITY * Matrix4():translate(1, 2, 3)", "ok Matrix4(1,1,1)" },
		{ "Matrix4():translate(1, 2, 3) * Matrix4.IDENTITY", "ok Matrix4(1,1,1)" },
		{ "Matrix4.IDENTITY + Matrix4()",
				"error error in function '.add'.\n     argument #1 is 'const Matrix4'; 'Matrix4' expected.\n" },
		{ "Matrix4.IDENTITY == Matrix4.IDENTITY", "ok true" },
		{ "Matrix4.IDENTITY == Matrix4()", "ok false" },
		// Wrong operands.
		{ "Vector3() + 5", "error error in function '.add'.\n     argument #2 is 'number'; 'const Vector3' expected.\n" },
		{ "Vector3() + Quat()", "error error in function '.add'.\n     argument #2 is 'Quat'; 'const Vector3' expected.\n" },
		{ "Vector3() + LuaTestValue()",
				"error error in function '.add'.\n     argument #2 is 'LuaTestValue'; 'const Vector3' expected.\n" },
		{ "LuaTestValue() + Vector3()",
				"error error in function '.add'.\n     argument #2 is 'Vector3'; 'const LuaTestValue' expected.\n" },
		{ "Vector3() <= Vector3()", "error test:1: Attempt to perform operation on an invalid operand" },
		{ "Vector3() < Quat()", "error test:1: attempt to compare two userdata values" },
		{ "-Vector3(1, 2, 3)", "error test:1: attempt to perform arithmetic on a userdata value" },
		{ "Plane() - Plane()", "error error in function '.sub'.\n     argument #2 is 'Plane'; '[no object]' expected.\n" },
		{ "(function() local d = Vector3:new() d:delete() return Vector3() + d end)()",
				"error error in function '.add'.\n     argument #2 is 'Vector3'; 'value' expected.\n" },
		{ "(function() local d = Vector3:new() d:delete() return d + Vector3() end)()",
				"error invalid 'self' in function 'operator+'" },
		// Events called by hand.
		{ "getmetatable(Vector3()).__add(Vector3(1, 1, 1), Vector3(1, 2, 3), 'extra')", "ok Vector3(2,3,4)" },
		{ "getmetatable(Vector3()).__add({}, Vector3())", "error test:1: Attempt to perform operation on an invalid operand" },
		{ "getmetatable(Vector3()).__add(Quat(), Quat(1, 2, 3, 4))", "ok Quat(1,2,3,5)" },
		{ "getmetatable(Vector3()).__eq(Vector3(), nil)", "error error in function '.eq'.\n     argument #2 is 'nil'; 'value' expected.\n" },
		{ "getmetatable(Vector3()).__eq(Vector3())",
				"error error in function '.eq'.\n     argument #2 is 'class Vector3'; 'const Vector3' expected.\n" },
	};
	for (const OperatorCase &c : cases) {
		SCOPED_TRACE(c.code);
		EXPECT_EQ(evaluate(c.code), c.expected);
		EXPECT_EQ(evaluate_with_stock(ALL_CLASSES, c.code), c.expected);
	}
}

// The engine's event is in front of tolua's in every class that registers
// the operator, and only there.
TEST_F(LuaOperatorEvents, EventsStandInTheClassesThatRegisterTheOperator) {
	EXPECT_EQ(eval("select(2, with_stock({ " + std::string(ALL_CLASSES) + " }, '0'))"), "22");
	EXPECT_EQ(eval("select(2, with_stock({ LuaTestValueChild, Color, Image }, '0'))"), "0");
	// Lua compares two objects only through one event both metatables
	// hold: tolua's are closures of their own per class, so two classes
	// never meet in ==, whichever event stands in front.
	EXPECT_EQ(eval("rawequal(rawget(Color, '__eq'), rawget(Image, '__eq'))"), "false");
}

// An operator the script puts in a class table at run time is the one the
// operator reaches, as with tolua's lookup by name.
TEST_F(LuaOperatorEvents, AnOperatorReplacedAtRunTimeIsTheOneCalled) {
	ASSERT_EQ(run("original = rawget(LuaTestValue, '.add') "
				  "rawset(LuaTestValue, '.add', function(a, b) return 'replaced ' .. a:get_a() .. ' ' .. b:get_a() end)"),
			"");
	EXPECT_EQ(evaluate("LuaTestValue(1, 2) + LuaTestValue(3, 4)"), "ok replaced 1 3");
	ASSERT_EQ(run("rawset(LuaTestValue, '.add', original)"), "");
	EXPECT_EQ(evaluate("LuaTestValue(1, 2) + LuaTestValue(3, 4)"), "ok LuaTestValue(4,10)");
}

// Two live objects of a class go straight to the overload taking them, with
// its checks made by the event. That overload still checks everything when
// it is reached any other way (called by the script, its errors name the
// script's line), also right after such a call, and an operator the script
// replaced is still the one called.
TEST_F(LuaOperatorEvents, TheOverloadTheEventCallsCheckedStillChecksOtherCalls) {
	const OperatorCase cases[] = {
		{ "(function() local c = Vector3(1, 2, 3) + Vector3(1, 1, 1) return rawget(Vector3, '.add')(c, 5) end)()",
				"error test:1: error in function '.add'.\n     argument #2 is 'number'; 'const Vector3' expected.\n" },
		{ "(function() local c = Vector3(1, 2, 3) * Vector3(1, 1, 1) return rawget(Vector3, '.mul')(c, Quat()) end)()",
				"error test:1: error in function '.mul'.\n     argument #2 is 'Quat'; 'const Vector3' expected.\n" },
		{ "(function() local m = Matrix4() * Matrix4() return rawget(Matrix4, '.mul')(m, nil) end)()",
				"error test:1: error in function '.mul'.\n     argument #2 is 'nil'; 'value' expected.\n" },
		{ "(function() local e = Vector3() == Vector3() return rawget(Vector3, '.eq')(Vector3(), Vector3(), 1) end)()",
				"error test:1: error in function '.eq'.\n     argument #3 is 'number'; '[no object]' expected.\n" },
		{ "(function() local a = Vector3(1, 2, 3) local c = a + a return rawequal(getmetatable(c), getmetatable(a)) end)()",
				"ok true" },
	};
	for (const OperatorCase &c : cases) {
		SCOPED_TRACE(c.code);
		EXPECT_EQ(evaluate(c.code), c.expected);
	}
	// The one-operand form of an operator whose two-operand form the event
	// has just called.
	const std::string one_operand = evaluate("rawget(Quat, '.sub')(Quat(0, 1, 2, 3))");
	EXPECT_EQ(one_operand.substr(0, 8), "ok Quat(");
	EXPECT_EQ(evaluate("(function() local q = Quat(1, 2, 3, 4) - Quat(1, 1, 1, 1) return rawget(Quat, '.sub')(q) end)()"),
			one_operand);
	ASSERT_EQ(run("original = rawget(Vector3, '.add') "
				  "rawset(Vector3, '.add', function(a, b) return 'replaced ' .. a.x .. ' ' .. b.x end)"),
			"");
	EXPECT_EQ(evaluate("Vector3(1, 2, 3) + Vector3(4, 5, 6)"), "ok replaced 1 4");
	ASSERT_EQ(run("rawset(Vector3, '.add', original)"), "");
	EXPECT_EQ(evaluate("Vector3(1, 2, 3) + Vector3(4, 5, 6)"), "ok Vector3(5,7,9)");
}

// Methods returning a value of their own class make it with the class's
// metatable, whichever object they are called on.
TEST_F(LuaOperatorEvents, MethodsReturningTheirOwnClassMakeObjectsOfIt) {
	const OperatorCase cases[] = {
		{ "Vector3:cross(Vector3(1, 0, 0), Vector3(0, 1, 0))", "ok Vector3(0,0,1)" },
		{ "Vector3(3, 0, 0):get_normalized()", "ok Vector3(1,0,0)" },
		{ "Matrix4.IDENTITY:inverse()", "ok Matrix4(1,0,1)" },
		{ "tolua.type(Matrix4.IDENTITY:inverse())", "ok Matrix4" },
		{ "LuaTestValueChild(1, 2) + LuaTestValueChild(3, 4)", "ok LuaTestValue(4,10)" },
		{ "GUI.Point(1, 2) + GUI.Point(3, 4)", "ok GUI::Point(4,6)" },
	};
	for (const OperatorCase &c : cases) {
		SCOPED_TRACE(c.code);
		EXPECT_EQ(evaluate(c.code), c.expected);
	}
}

// Values made by operators keep their contents and identity through heavy
// collection, and one that needs its destructor gets it once.
TEST_F(LuaOperatorEvents, ValuesFromOperatorsSurviveCollection) {
	int before = LuaTestValue::alive;
	ASSERT_EQ(run("kept = {} "
				  "for i = 1, 300 do "
				  "  local junk = Vector3(i, i, i) * 2 + Vector3(1, 1, 1) "
				  "  junk = LuaTestValue(i, i) + LuaTestValue(1, 1) "
				  "  if i % 3 == 0 then kept[#kept + 1] = { Vector3(i, 0, 0) + Vector3(0, i, 0), Matrix4():translate(i, 0, 0) * Matrix4(), "
				  "    LuaTestValue(i, 0) + LuaTestValue(0, i) } end "
				  "  if i % 50 == 0 then collectgarbage() end "
				  "end"),
			"");
	collect();
	EXPECT_EQ(LuaTestValue::alive, before + 100);
	EXPECT_EQ(eval("(function() for n, k in ipairs(kept) do local i = 3 * n "
				   "  if k[1].x ~= i or k[1].y ~= i or k[2]:get(3, 0) ~= i or k[3]:sum() ~= 2 * i then return n end "
				   "  if not rawequal(tolua.cast(k[1], 'Vector3'), k[1]) or not rawequal(k[2]:translate(0, 0, 0), k[2]) then return -n end "
				   "end return 'all' end)()"),
			"all");
	ASSERT_EQ(run("kept = nil"), "");
	collect();
	EXPECT_EQ(LuaTestValue::alive, before);
}

} // namespace
