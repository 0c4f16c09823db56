// Hand-written entries of the GUI foundation package.
#include "lua/bindings/gui_foundation.h"

#include <climits>
#include <tolua++.h>

#include "lua/bindings/handwritten_checks.h"
#include "lua/lua_object_boxes.h"
#include "lua/lua_number.h"

namespace GUI {

void gui_print_error(const char *p_file, int p_line, const char *p_message) {
	print_error(p_file ? p_file : "", p_line, p_message ? p_message : "");
}

} // namespace GUI

namespace {

// self (a "const GUI::Point") and one number; the error names p_function.
GUI::Point *check_point_and_number(lua_State *L, const char *p_function, const char *p_operator) {
	tolua_Error error;
	bool passed = tolua_isusertype(L, 1, "const GUI::Point", 0, &error) && tolua_isnumber(L, 2, 0, &error) &&
			tolua_isnoobj(L, 3, &error);
	check_arguments(L, passed, p_function, &error);
	// A wrong argument is reported under p_function above, a missing self under p_operator here.
	return check_self<GUI::Point>(L, p_operator);
}

void push_point(lua_State *L, const GUI::Point &p_point) {
	lua_push_copy(L, p_point, "GUI::Point");
}

int wrap_to_int(Sint64 p_value) {
	// Going through unsigned keeps the cut well defined: 2000000000 * 2 is 4000000000, which comes
	// out as -294967296.
	return int(Uint32(Uint64(p_value))); // the low 32 bits, as two's complement
}

} // namespace

int gui_point_mul(lua_State *L) {
	GUI::Point *self = check_point_and_number(L, ".mul", "operator*");
	int factor = lua_number_to_integer<int>(lua_tonumber(L, 2));
	// Widening one operand first makes the product 64-bit, and two 32-bit factors cannot overflow
	// that.
	push_point(L, GUI::Point(wrap_to_int(Sint64(self->x) * factor), wrap_to_int(Sint64(self->y) * factor)));
	return 1;
}

int gui_point_div(lua_State *L) {
	GUI::Point *self = check_point_and_number(L, ".div", "operator/");
	int divisor = lua_number_to_integer<int>(lua_tonumber(L, 2));
	// Tested after the conversion, since the int is what divides. luaL_error does not return, so
	// the division below is not reached.
	if (divisor == 0)
		luaL_error(L, "division of a GUI::Point by zero");
	// The negated INT_MIN is 2147483648, one more than int holds; one such coordinate is enough to
	// refuse the point.
	bool overflows = divisor == -1 && (self->x == INT_MIN || self->y == INT_MIN);
	if (overflows)
		luaL_error(L, "GUI::Point division overflows int");
	// Both coordinates drop the fraction: (-7, 7) divided by 2 gives (-3, 3).
	push_point(L, GUI::Point(self->x / divisor, self->y / divisor));
	return 1;
}
