// Fuzz target of the conversion of Lua values to Variants: the bytes are a
// small program that builds Lua values (numbers, strings, booleans, tables
// holding each other) on a fresh state whose first slot holds a table, and
// that table is converted under a protected call.
//
// Each byte is one step: the low 3 bits the operation, the other 5 its
// operand.
//   0 push nil          1 push a number      2 push a string of n bytes
//   3 push a new table  4 t[k] = v           5 push a copy of a slot
//   6 push a boolean    7 pop

#include "fuzz/fuzz_target.h"

#include "lua/lua_values.h"

#include <algorithm>
#include <cmath>

namespace {

const int MAX_SLOTS = 200;

void push_number(lua_State *L, int p_operand) {
	switch (p_operand) {
		case 31: lua_pushnumber(L, NAN); break;
		case 30: lua_pushnumber(L, HUGE_VAL); break;
		case 29: lua_pushnumber(L, 1e10); break;
		case 28: lua_pushnumber(L, 0.5); break;
		default: lua_pushnumber(L, p_operand - 8); // array indices, 0 and negatives
	}
}

// t[k] = v for the top three slots t, k, v when t is a table and k can be a
// key; the key and value are used up either way.
void set_field(lua_State *L) {
	bool usable_key = !lua_isnil(L, -2) && !(lua_type(L, -2) == LUA_TNUMBER && std::isnan(lua_tonumber(L, -2)));
	if (lua_gettop(L) >= 3 && lua_istable(L, -3) && usable_key)
		lua_rawset(L, -3);
	else
		lua_pop(L, 2);
}

// Lua guarantees only LUA_MINSTACK free slots: room for every slot the
// program may fill is made first (a stack outgrown by the program itself
// corrupts the state before any conversion runs).
void run_program(lua_State *L, const uint8_t *p_data, size_t p_size) {
	if (!lua_checkstack(L, MAX_SLOTS))
		return;
	for (size_t pc = 0; pc < p_size; pc++) {
		int op = p_data[pc] & 7;
		int operand = p_data[pc] >> 3;
		int top = lua_gettop(L);
		if (top >= MAX_SLOTS && op != 4 && op != 7)
			continue;
		switch (op) {
			case 0: lua_pushnil(L); break;
			case 1: push_number(L, operand); break;
			case 2: {
				size_t len = std::min(size_t(operand), p_size - pc - 1);
				lua_pushlstring(L, (const char *)p_data + pc + 1, len);
				pc += len;
			} break;
			case 3: lua_newtable(L); break;
			case 4:
				if (top >= 2)
					set_field(L);
				break;
			case 5:
				if (top > 0)
					lua_pushvalue(L, 1 + operand % top);
				break;
			case 6: lua_pushboolean(L, operand & 1); break;
			case 7:
				if (top > 1)
					lua_pop(L, 1);
				break;
		}
	}
}

int convert(lua_State *L) {
	Variant *out = static_cast<Variant *>(lua_touserdata(L, 2));
	*out = lua_to_variant(L, 1);
	return 0;
}

} // namespace

int fuzz_lua_to_variant(const uint8_t *p_data, size_t p_size) {
	lua_State *L = luaL_newstate();
	if (!L)
		return 0;
	lua_newtable(L);
	run_program(L, p_data, p_size);
	lua_settop(L, 1);
	lua_pushcfunction(L, convert);
	lua_insert(L, 1);
	Variant value;
	lua_pushlightuserdata(L, &value);
	lua_pcall(L, 2, 0, 0);
	value.get_string(); // touch what was built
	lua_close(L);
	return 0;
}

FUZZ_MAIN(fuzz_lua_to_variant)
