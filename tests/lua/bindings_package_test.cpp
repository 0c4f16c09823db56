/*
 * Checks what a script sees once the bindings package is open: constants, module and class tables,
 * type names, and the free functions for bits and text. Where a test evaluates Lua it uses the
 * fixture's state L and compares the result as text, so values and raised errors are matched
 * alike. Two tests walk the registration manifest, and the stack test opens the package in a state
 * of its own.
 */
#include "lua/lua_test_support.h"
#include "lua/registration_manifest.h"

#include <string>
#include <vector>

#include "os/keyboard.h"
#include "types/error_list.h"

namespace {

class BindingsPackage : public LuaTest {
protected:
	void expect_values(const std::vector<std::pair<std::string, std::string> > &p_cases) {
		for (const auto &c : p_cases)
			EXPECT_EQ(eval(c.first), c.second) << c.first;
	}
};

TEST_F(BindingsPackage, ErrorCodes) {
	const std::vector<std::pair<const char *, int> > codes = {
		{ "OK", OK }, { "FAILED", FAILED }, { "ERR_UNAVAILABLE", ERR_UNAVAILABLE },
		{ "ERR_FILE_NOT_FOUND", ERR_FILE_NOT_FOUND }, { "ERR_FILE_EOF", ERR_FILE_EOF },
		{ "ERR_CANT_OPEN", 18 }, { "ERROR_QUERY_FAILED", 19 }, { "ERR_ALREADY_IN_USE", 20 },
		{ "ERR_INVALID_PARAMETER", ERR_INVALID_PARAMETER }, { "ERR_BUG", 32 },
		{ "ERR_OMFG_THIS_IS_VERY_VERY_BAD", 33 }, { "ERR_WTF", 33 },
	};
	for (const auto &c : codes)
		EXPECT_EQ(eval(c.first), std::to_string(c.second)) << c.first;
}

TEST_F(BindingsPackage, GlobalConstants) {
	// The low ten bits hold the key code (KEY_CODE_MASK is 1023) and the modifiers take single
	// bits from 1024 to 8192, so the two combine without overlap: KEY_a with shift is 46 + 1024 =
	// 1070.
	expect_values({
			{ "KEY_UNKNOWN", "0" }, { "KEY_BACKSPACE", "2" }, { "KEY_0", "23" }, { "KEY_a", "46" },
			{ "KEY_DELETE", "72" }, { "KEY_WORLD_95", "168" }, { "KEY_KP0", "169" }, { "KEY_F1", "195" },
			{ "KEY_UNDO", "232" }, { "KEY_MAX", "233" }, { "KEY_CODE_MASK", "1023" },
			{ "KEY_MASK_SHIFT", "1024" }, { "KEY_MASK_ALT", "2048" }, { "KEY_MASK_META", "4096" },
			{ "KEY_MASK_CTRL", "8192" },
			{ "CLOCKWISE", "0" }, { "COUNTERCLOCKWISE", "1" }, { "JOY_AXIS_MAX", "1024" },
			{ "OBJ_INVALID_ID", "-1" }, { "RESOLVER_INVALID_ID", "-1" }, { "AUDIO_FX_INVALID_ID", "-1" },
			{ "ZENV_BINARY_VERSION", "1" },
	});
}

TEST_F(BindingsPackage, ModulesAndNestedClasses) {
	expect_values({
			{ "type(GUI)", "table" }, { "type(Zennavold)", "table" },
			// GUI.Window and GUI.ThemeLoader stand in the first and the last GUI section.
			{ "type(GUI.Window) == 'table' and type(GUI.ThemeLoader) == 'table'", "true" },
			{ "GUI.Color ~= Color", "true" },
			{ "List_int_.Iterator ~= List_String_.Iterator", "true" },
			{ "type(IAPI.MethodInfo.ParamInfo)", "table" },
			{ "type(Zennavold.Map.Edit)", "table" },
			{ "type(IRef_IObj_.delete)", "function" },
			{ "GUI.SB_MAX", "80" }, { "GUI.COLOR_MAX", "43" }, { "GUI.C_MAX", "57" }, { "GUI.FONT_MAX", "17" },
			{ "GUI.BITMAP_MAX", "27" }, { "GUI.INVALID_TIMER_ID", "-1" }, { "GUI.MOUSEBUTTON_MAX", "6" },
			{ "GUI.CELL_MODE_CUSTOM", "4" }, { "Zennavold.CELL_ORIENTATION_MAX", "6" },
			{ "Zennavold.FLOOR_TYPE_MAX", "4" },
			{ "Variant.INT", "2" }, { "Variant.AABB", "43" }, { "Variant.IOBJ_OD", "101" },
	});
}

// Every constant of the manifest is a number in its table.
TEST_F(BindingsPackage, EveryListedConstantIsRegistered) {
	// Entries between a module and its end are looked up in that module's table, others in _G.
	// With a table always named, a missing constant reads as "nil" instead of "number".
	std::string table = "_G";
	int count = 0;
	for (const ManifestEntry &e : read_registration_manifest()) {
		if (e.kind == "module")
			table = e.name;
		else if (e.kind == "end")
			table = "_G";
		else if (e.kind == "constant") {
			EXPECT_EQ(eval("type(" + table + "." + e.name + ")"), "number") << table << "." << e.name;
			count++;
		}
	}
	// Without the total, a manifest that reads as empty would pass with nothing checked. The
	// number must follow each constant added or removed.
	EXPECT_EQ(count, 553);
}

// Every type name is known to tolua, also in its "const" form.
TEST_F(BindingsPackage, EveryTypeNameIsRegistered) {
	for (const ManifestEntry &e : read_registration_manifest()) {
		if (e.kind != "class" && e.kind != "usertype")
			continue;
		for (const std::string &name : { e.name, "const " + e.name }) {
			// An unknown name pushes nil, which fails the table check. One value is pushed either
			// way, so the pop keeps the stack level across the loop.
			luaL_getmetatable(L, name.c_str());
			EXPECT_TRUE(lua_istable(L, -1)) << name;
			lua_pop(L, 1);
		}
	}
}

TEST_F(BindingsPackage, ReferenceBoxTableIsWeakKeyedAndEmpty) {
	expect_values({
			{ "type(debug.getregistry().tolua_irefbox)", "table" },
			{ "getmetatable(debug.getregistry().tolua_irefbox).__mode", "k" },
			{ "next(debug.getregistry().tolua_irefbox)", "nil" },
	});
}

TEST_F(BindingsPackage, LeavesTheStackAsItFoundIt) {
	lua_State *state = luaL_newstate();
	luaL_openlibs(state);
	// Two values lie on the stack beforehand, so popping too much shows as well as leaving
	// something behind.
	lua_pushnumber(state, 1);
	lua_pushstring(state, "x");
	EXPECT_EQ(luaopen_bindings(state), 1);
	EXPECT_EQ(lua_gettop(state), 2);
	lua_close(state);
}

TEST_F(BindingsPackage, BitwiseFunctions) {
	// Without arguments each function gives its neutral value: all bits set (-1) for and, 0 for
	// or. Numbers are cut to 32 signed bits, so 2^31 becomes -2147483648 and 2^32 + 5 becomes 5;
	// '3' and 4.9 count as 3 and 4, giving 7.
	expect_values({
			{ "bw_and(0xFF, 0x0F)", "15" }, { "bw_or(1, 2, 4)", "7" }, { "bw_and()", "-1" }, { "bw_or()", "0" },
			{ "bw_or(2^31)", "-2147483648" }, { "bw_and(-1, 2^32 + 5)", "5" }, { "bw_or('3', 4.9)", "7" },
			{ "bw_and(1, 'x')", "error: test:1: bad argument #2 to 'bw_and' (number expected, got string)" },
			{ "bw_or(nil)", "error: test:1: bad argument #1 to 'bw_or' (number expected, got nil)" },
	});
}

TEST_F(BindingsPackage, VariantTostring) {
	// The stub replaces the fallback held in the global old_tostring, so the prefix "old" marks
	// the values that variant_tostring passes on.
	ASSERT_EQ(run("old_tostring = function(v) return 'old ' .. type(v) end"), "");
	expect_values({
			{ "variant_tostring(3)", "3" },
			{ "variant_tostring(true)", "true" },
			{ "variant_tostring('text')", "text" },
			{ "variant_tostring(Variant(false))", "false" },
			{ "variant_tostring({})", "old table" },
			{ "variant_tostring(nil)", "old nil" },
			{ "variant_tostring()", "old nil" },
			{ "variant_tostring(print)", "old function" },
	});
}

// Opening the package again keeps Lua's own tostring as the fallback, so
// values the engine does not print still print.
TEST_F(BindingsPackage, OpenedAgainTostringStillFallsBackOnLuas) {
	// Had the second opening stored the already replaced tostring as old_tostring, the fallback
	// would lead back to the replacement. Tables and functions print an address, so only the
	// prefix is compared.
	ASSERT_EQ(run("first = old_tostring"), "");
	bindings_open(L);
	expect_values({
			{ "rawequal(old_tostring, first)", "true" },
			{ "tostring({}):sub(1, 6)", "table:" },
			{ "tostring(print):sub(1, 9)", "function:" },
			{ "tostring(Vector3(1, 2, 3))", "1, 2, 3" },
	});
}

// The first members of the Variant class: type queries and the constructors
// from scalars and text.
TEST_F(BindingsPackage, VariantClass) {
	// The literal has static storage, so the pointer in chars stays valid for the whole test. Its
	// UTF-16 text must come back as UTF-8, each accented letter as the bytes C3 A9.
	tolua_pushusertype(L, (void *)u"\u00e9t\u00e9", "String::CharType");
	lua_setglobal(L, "chars");
	expect_values({
			{ "(function() local v = Variant:new(true) local t = v:get_type() v:delete() return t end)()", "1" },
			{ "Variant(false):get_type()", "1" },
			{ "Variant:new_local(true):size()", "0" },
			{ "Variant(5):get_type()", "3" }, // a single value is read as a Lua value: a number is REAL
			{ "variant_tostring(Variant(chars))", "\xC3\xA9t\xC3\xA9" },
			{ "Variant:new(print)",
					"error: test:1: error in function 'new'.\n     argument #2 is 'function'; 'boolean' expected.\n" },
			{ "Variant:new(true, 1)",
					"error: test:1: error in function 'new'.\n     argument #3 is 'number'; '[no object]' expected.\n" },
			{ "Variant.get_type(nil)", "error: test:1: invalid 'self' in function 'get_type'" },
			{ "Variant.get_type(5)",
					"error: test:1: error in function 'get_type'.\n     argument #1 is 'number'; 'const Variant' expected.\n" },
	});
	expect_no_reports();
}

} // namespace
