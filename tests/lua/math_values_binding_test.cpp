/*
 * Runs short Lua snippets against the bound math, image and array types and compares the text they
 * produce with exact strings. SetUp loads global Lua helpers that turn values into text, so they
 * must exist before a test evaluates its first expression. The table-driven tests hand independent
 * expressions to expect_cases, while the remaining ones build Lua globals with run(), read them
 * back with eval(), and end by checking that the engine reported nothing unexpected. In those
 * tests order matters: objects are made, references dropped, garbage collected, and only then are
 * the surviving values read.
 */
#include "lua/lua_test_support.h"

#include <vector>

// The math values, colours, images and number arrays as scripts use them:
// results, the reports the engine makes on the way, and the exact errors.

namespace {

// Holds the printing helpers that the expected strings depend on. Changing a format here changes
// expectations throughout: n and v3 print 17 significant digits, so a float 0.1 shows as
// 0.10000000149011612, while q4 rounds to four places and keeps the sign of a negative zero.
class MathValuesBinding : public LuaTest {
protected:
	// run() gives back the error text, so comparing with "" means the chunk loaded and ran. The
	// helpers are globals because each later chunk has to see them. In all(), select('#', ...)
	// counts the results, so a nil among them does not shorten the list and no results gives an
	// empty string. Numbers and booleans print their value, anything else its type name. A false
	// is printed correctly because tostring turns it into a string, which counts as true in the
	// and/or chain.
	void SetUp() override {
		// Stays ahead of the helper script, which is run through the base fixture.
		LuaTest::SetUp();
		// Helpers that print values exactly.
		ASSERT_EQ(run("function n(x) return string.format('%.17g', x + 0) end " // -0 prints as 0
					  "function v3(v) return n(v.x) .. ',' .. n(v.y) .. ',' .. n(v.z) end "
					  "function q4(q) return string.format('%.4f,%.4f,%.4f,%.4f', q.x, q.y, q.z, q.w) end "
					  "function col(c) return c.r .. ',' .. c.g .. ',' .. c.b .. ',' .. c.a end "
					  "function all(...) local t = {} for i = 1, select('#', ...) do "
					  "  local v = select(i, ...) t[i] = type(v) == 'number' and n(v) or type(v) == 'boolean' and tostring(v) or tolua.type(v) end "
					  "  return table.concat(t, '|') end"),
				"");
	}
};

// Adds nothing to the fixture. It gives the table-driven tests a suite name of their own, so they
// can be filtered apart from the tests that keep state between chunks.
class MathValuesCases : public MathValuesBinding {};

// Channels are bytes, and numbers outside 0 to 255 keep their low eight bits: 256 becomes 0, -1
// becomes 255 and 300 becomes 44. Fractions are cut, so 3.9 becomes 3, and NaN becomes 0. The
// packed form has alpha in the top byte, then red, green and blue: Color(1, 2, 3, 4) is 4 *
// 16777216 + 1 * 65536 + 2 * 256 + 3 = 67174915.
TEST_F(MathValuesCases, Color) {
	// An entry is an expression, the text it must give and, where the engine complains on the way,
	// the reports expected from it. A Lua error shows up as text that starts with "error: ".
	expect_cases({
			{ "col(Color())", "0,0,0,255" },
			{ "Color(1, 2, 3, 4):to_32()", "67174915" },
			{ "Color(255, 255, 255, 255):to_32()", "4294967295" },
			{ "(function() local c = Color() c:from_32(4278190335) return col(c) end)()", "0,0,255,255" },
			{ "(function() local c = Color() c.r = 256 return c.r end)()", "0" },
			{ "(function() local c = Color() c.r = -1 return c.r end)()", "255" },
			{ "(function() local c = Color() c.r = 3.9 return c.r end)()", "3" },
			{ "(function() local c = Color() c.r = 'x' end)()",
					"error: invalid type in variable assignment.\n     value is 'string'; 'number' expected.\n" },
			{ "col(Color(300, -1, 1e300, 0/0))", "44,255,255,0" }, // out-of-range numbers are defined values
			{ "Color.delete", "nil" },
	});
}

// Two overloads of set are told apart by their argument count: with two numbers the first is an
// axis index, cut to an integer, so 1.9 writes y. That form returns nothing, which is why all()
// leaves an empty string before the space, while the three-number form returns the same object for
// chaining. A bad axis is reported and leaves the vector as it was.
TEST_F(MathValuesCases, Vector3) {
	// The comparison cases pin a componentwise order: (0,0,0) < (1,1,0) is false because z is
	// equal, where a lexicographic order would already say true at x. Calling '.mul' by name shows
	// that it also hands back its number operand as a second result, which the * operator hides.
	// '.sub' with one operand negates.
	expect_cases({
			{ "v3(Vector3())", "0,0,0" },
			// The call form reaches the constructors through a metamethod: no position.
			{ "Vector3(1, 2)", "error: error in function 'new'.\n     argument #2 is 'number'; '[no object]' expected.\n" },
			{ "(function() local v = Vector3(1, 2, 3) v:set(1, 5) return v3(v) end)()", "1,5,3" },
			{ "(function() local v = Vector3(1, 2, 3) v:set(1.9, 5) return v3(v) end)()", "1,5,3" },
			{ "(function() local v = Vector3(1, 2, 3) return all(v:set(3, 5)) .. ' ' .. v3(v) end)()", " 1,2,3",
					{ "Index p_axis out of size (3)." } },
			{ "(function() local v = Vector3(1, 2, 3) v:set(-1, 5) return v3(v) end)()", "1,2,3",
					{ "Index p_axis out of size (3)." } },
			{ "(function() local v = Vector3() return rawequal(v:set(1, 2, 3), v) end)()", "true" },
			{ "n(Vector3():set_x(0.1))", "0.10000000149011612" },
			{ "all(Vector3['.mul'](Vector3(1, 2, 3), 2))", "Vector3|2" },
			{ "select('#', Vector3['.mul'](Vector3(1, 2, 3), 2))", "2" },
			{ "v3(Vector3(1, 2, 3) * 2)", "2,4,6" },
			{ "v3(Vector3(1, 2, 3) - Vector3(1, 1, 1))", "0,1,2" },
			{ "v3(Vector3['.sub'](Vector3(1, 2, 3)))", "-1,-2,-3" },
			{ "Vector3(0, 0, 0) < Vector3(1, 1, 0)", "false" },
			{ "Vector3(0, 0, 0) < Vector3(1, 1, 1)", "true" },
			{ "v3(Vector3:cross(Vector3(1, 0, 0), Vector3(0, 1, 0)))", "0,0,1" },
			{ "v3(Vector3:lerp(Vector3(0, 0, 0), Vector3(2, 4, 6), 0.5))", "1,2,3" },
			{ "(function() local v = Vector3() return rawequal(v:normalize(), v) and v3(v) end)()", "0,0,0" },
			{ "Vector3.delete ~= nil", "true" },
			{ "2 * Vector3()", "error: test:1: Attempt to perform operation on an invalid operand" },
	});
}

// Covers index order, the const IDENTITY object and the methods that answer through extra results.
// IDENTITY can be read and multiplied, but load_zero and + ask for a non-const matrix and are
// refused. A bad index is reported and then reads as 0 or writes nothing. With both indices bad,
// as in get(4, 4), only the column is reported, since it is tested first.
TEST_F(MathValuesCases, Matrix4) {
	// Elements numbered 1 to 16 make a position visible in its value. get(1, 0) gives 5, so the
	// first index selects a group of four and the second an element in it: 1 * 4 + 0 is the fifth
	// number. The translation is the last group, 13,14,15.
	const char *counting = "Matrix4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)";
	// The c_str() pointers in this table belong to temporary strings that live until the end of
	// the whole call expression. Moving the table into a variable of such pointers would leave
	// them dangling. For get_euler_rotation, the 5s passed in are placeholders: the success flag
	// comes back first and the three angles follow as further results.
	expect_cases({
			{ "Matrix4():is_identity() and Matrix4.IDENTITY:is_identity()", "true" },
			{ (std::string(counting) + ":get(1, 0)").c_str(), "5" },
			{ ("v3(" + std::string(counting) + ":get_translation())").c_str(), "13,14,15" },
			{ ("v3(" + std::string(counting) + ":get_x())").c_str(), "1,2,3" },
			{ "Matrix4.IDENTITY:load_zero()",
					"error: test:1: error in function 'load_zero'.\n     argument #1 is 'const Matrix4'; 'Matrix4' expected.\n" },
			{ "Matrix4.IDENTITY + Matrix4()",
					"error: error in function '.add'.\n     argument #1 is 'const Matrix4'; 'Matrix4' expected.\n" },
			{ "(Matrix4.IDENTITY * Matrix4():load_translate(1, 2, 3)) == Matrix4():load_translate(1, 2, 3)", "true" },
			{ "Matrix4():load_zero():set_as_inverse()", "false" },
			{ "(function() local m = Matrix4():load_translate(1, 2, 3) return all(m:set_as_inverse()) .. ' ' .. v3(m:get_translation()) end)()",
					"true -1,-2,-3" },
			{ "Matrix4():get(4, 4)", "0", { "Index p_col out of size (4).", } },
			{ "Matrix4():get(0, -1)", "0", { "Index p_row out of size (4)." } },
			{ "Matrix4():get(1e300, 0/0)", "0", { "Index p_col out of size (4)." } },
			{ "(function() local m = Matrix4() m:set(4, 4, 9) return m:is_identity() end)()", "true",
					{ "Index p_col out of size (4)." } },
			{ "(function() local m = Matrix4() m:set_col(4, 1, 2, 3, 4) return m:is_identity() end)()", "true",
					{ "Index col out of size (4)." } },
			{ "(function() local m = Matrix4() m:set_col(2, 1, 2, 3, 4) return m:get(2, 0) end)()", "1" },
			{ "all(Matrix4():get_euler_rotation(5, 5, 5))", "true|0|0|0" },
			{ "(function() local m = Matrix4() return select('#', m:set(Matrix4())) .. ' ' .. tostring(rawequal(m:set(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), m)) end)()",
					"0 true" },
			{ "(function() local v = Vector3() local r = Matrix4():load_translate(1, 2, 3):transform(v) return rawequal(r, v) and v3(v) end)()",
					"1,2,3" },
			{ "Matrix4.delete ~= nil", "true" },
	});
}

// Argument numbers in the errors count self as the first, so Quat():set(1, 2, 3) lacks its fourth
// number at argument #5. An axis too short to normalise, such as 1e-7, gives the identity
// rotation.
TEST_F(MathValuesCases, Quat) {
	// '.sub' with one operand returns a new quaternion and leaves its operand alone: (0,0,0,2)
	// gives w = 1 while the original still prints 2. The -0.0000 parts are expected because q4
	// does not add 0 as n does. Adding or multiplying by a number acts on the four components
	// alike, and slerp with weight 1 arrives at its target.
	expect_cases({
			{ "q4(Quat())", "0.0000,0.0000,0.0000,1.0000" },
			{ "Quat(0, 0, 0, 0):is_zero()", "true" },
			{ "q4(Quat(Vector3(0, 0, 1e-7), 2))", "0.0000,0.0000,0.0000,1.0000" },
			{ "(function() local q = Quat(0, 0, 0, 2) local r = Quat['.sub'](q) return q4(r) .. ' ' .. q4(q) end)()",
					"-0.0000,-0.0000,-0.0000,1.0000 0.0000,0.0000,0.0000,2.0000" },
			{ "q4(Quat(1, 2, 3, 4) + 2)", "3.0000,4.0000,5.0000,6.0000" },
			{ "q4(Quat(1, 2, 3, 4) * 2)", "2.0000,4.0000,6.0000,8.0000" },
			{ "q4(Quat(1, 2, 3, 4) - Quat(1, 1, 1, 1))", "0.0000,1.0000,2.0000,3.0000" },
			{ "Quat():set(1, 2, 3)",
					"error: test:1: error in function 'set'.\n     argument #5 is '[no object]'; 'number' expected.\n" },
			{ "Quat():get_euler_angles(1, 2)",
					"error: test:1: error in function 'get_euler_angles'.\n     argument #4 is '[no object]'; 'number' expected.\n" },
			{ "Quat():transform(nil)",
					"error: test:1: error in function 'transform'.\n     argument #2 is 'nil'; 'value' expected.\n" },
			{ "(function() local q = Quat(Vector3(0, 0, 1), 1) return q4(Quat(q):slerp(Quat(), 1)) end)()",
					"0.0000,0.0000,0.0000,1.0000" },
	});
}

// A plane holds the points whose dot product with the normal equals its distance: for Plane(0, 1,
// 0, 5) the point y = 7 lies 7 - 5 = 2 away. Building from a point and a normal computes that
// distance, here 2 * 1 = 2. has_point allows a small default tolerance that takes in 0.000005, and
// passing 0 removes it.
TEST_F(MathValuesCases, PlaneAndRect3) {
	// The intersection type depends on who asks: 2 when the other box lies inside this one, 3 when
	// this one lies inside the other, 0 when they are apart. The 9s given to project_range are
	// replaced by the results 0 and 3. For sizes 1, 3, 3 the tie for longest axis goes to the
	// lower index, 1. Edge indices run from 0 to 11, so 12 is reported and the output vectors keep
	// their old values.
	expect_cases({
			{ "Plane(0, 1, 0, 5):distance_to_point(Vector3(0, 7, 0))", "2" },
			{ "v3(Plane(0, 1, 0, 5):get_any_point())", "0,5,0" },
			{ "Plane(Vector3(0, 2, 0), Vector3(0, 1, 0)):is_almost_like(Plane(Vector3(0, 1, 0), 2))", "true" },
			{ "Plane(0, 1, 0, 0):has_point(Vector3(0, 0.000005, 0))", "true" },
			{ "Plane(0, 1, 0, 0):has_point(Vector3(0, 0.000005, 0), 0)", "false" },
			{ "Plane() - Plane()",
					"error: error in function '.sub'.\n     argument #2 is 'Plane'; '[no object]' expected.\n" },
			{ "Plane(0, 1, 0, 5):get_intersection_with_ray(Vector3(), Vector3(0, 1, 0), nil)",
					"error: test:1: error in function 'get_intersection_with_ray'.\n     argument #4 is 'nil'; 'Vector3' expected.\n" },
			{ "Plane(0, 1, 0, 5):get_intersection_with_planes(Plane(1, 0, 0, 0), Plane(0, 0, 1, 0), nil)",
					"error: test:1: error in function 'get_intersection_with_planes'.\n     argument #4 is 'nil'; 'Vector3' expected.\n" },
			{ "(function() local out = Vector3() local kind = Plane(0, 1, 0, 5):get_intersection_with_segment(Vector3(), Vector3(0, 10, 0), out) return kind .. ' ' .. v3(out) end)()",
					"2 0,5,0" },
			{ "Rect3():is_empty_area() and Rect3():get_area()", "0" },
			{ "Rect3(Vector3(), Vector3(2, 2, 2)):get_intersection_type(Rect3(Vector3(0.5, 0.5, 0.5), Vector3(1, 1, 1)))", "2" },
			{ "Rect3(Vector3(0.5, 0.5, 0.5), Vector3(1, 1, 1)):get_intersection_type(Rect3(Vector3(), Vector3(2, 2, 2)))", "3" },
			{ "Rect3(Vector3(), Vector3(1, 1, 1)):get_intersection_type(Rect3(Vector3(5, 5, 5), Vector3(1, 1, 1)))", "0" },
			{ "Rect3(Vector3(), Vector3(2, 2, 2)):contains(Rect3(Vector3(0.5, 0.5, 0.5), Vector3(1, 1, 1)))", "true" },
			{ "Rect3(Vector3(0.5, 0.5, 0.5), Vector3(1, 1, 1)):contains(Rect3(Vector3(), Vector3(2, 2, 2)))", "false" },
			{ "all(Rect3(Vector3(), Vector3(1, 2, 3)):project_range(Vector3(0, 0, 1), 9, 9))", "0|3" },
			{ "Rect3(Vector3(), Vector3(1, 3, 3)):get_longest_axis_index()", "1" },
			{ "(function() local a, b = Vector3(7, 7, 7), Vector3(8, 8, 8) Rect3():get_edge(12, a, b) return v3(a) .. ' ' .. v3(b) end)()",
					"7,7,7 8,8,8", { "Index p_edge out of size (12)." } },
			{ "Plane.delete ~= nil and Rect3.delete ~= nil", "true" },
	});
}

// The random number check takes its expectation from the engine itself instead of a fixed
// constant. The rest pins rounding of halves away from zero, the difference between float absf and
// double absd, and the spline's limits: a weight outside 0 to 1 is reported and gives a zero
// vector, and a single point is returned as it is.
TEST_F(MathValuesCases, MathAndSpline) {
	Uint32 seed = 1234567;
	// The call advances seed in place, so from here on seed holds the next state. Lua gets that
	// state as the second result, which the select(2, ...) case compares with it. Building the
	// table before this call would compare against the starting seed.
	Uint32 first = Math::rand_from_seed(&seed);
	// The first spline runs from the origin to (3, 4, 0), so its length is 5 and its middle is
	// 1.5,2,0. Math.sin(1) fails because the dot call puts the number where the Math object
	// belongs.
	expect_cases({
			{ "Math:rand_from_seed(1234567)", std::to_string(first).c_str() },
			{ "select(2, Math:rand_from_seed(1234567))", std::to_string(seed).c_str() },
			{ "Math:round(2.5) .. ' ' .. Math:round(-2.5)", "3 -3" },
			{ "n(Math:absf(0.1)) .. ' ' .. Math:absd(-0.1)", "0.10000000149011612 0.1" },
			{ "Math.sin(1)", "error: test:1: error in function 'sin'.\n     argument #1 is 'number'; 'Math' expected.\n" },
			{ "Math.RANDOM_MAX", "2147483647" },
			{ "(function() local s = Spline() s:add_point(Vector3()) s:add_point(Vector3(3, 4, 0)) return s:get_length() .. ' ' .. v3(s:interpolate(0.5)) end)()",
					"5 1.5,2,0" },
			{ "(function() local s = Spline() s:set_point_count(3) return s:get_point_count() .. ' ' .. v3(s:get_point(2)) end)()",
					"3 0,0,0" },
			{ "v3(Spline():interpolate(2))", "0,0,0", { "Condition ' p_t < 0 || p_t > 1 ' failed. returned: Vector3()" } },
			{ "(function() local s = Spline() s:add_point(Vector3(1, 1, 1)) return v3(s:interpolate(0.5)) end)()", "1,1,1" },
	});
}

// Values are converted to the element type on the way in: an int array stores 1.5 as 1, and a byte
// array stores 256 as 0 and -1 as 255. A copy made by the constructor is independent, so setting
// element 0 of b to 9 leaves a's at 1.
TEST_F(MathValuesCases, DVector) {
	// push_back returns false on success, and Lua evaluates arguments from left to right, so
	// all(d:push_back(1.5), d:get(0)) reads the element just added. resize(-1) returns 25, the
	// error code named in the report, and the size stays 1. A table is accepted as a Variant, a
	// function is not, and a lone number is no constructor argument.
	expect_cases({
			{ "DVector_int_():size()", "0" },
			{ "(function() local d = DVector_int_() return all(d:push_back(1.5), d:get(0)) end)()", "false|1" },
			{ "(function() local d = DVector_Uint8_() d:push_back(256) d:push_back(-1) return all(d:get(0), d:get(1)) end)()", "0|255" },
			{ "(function() local d = DVector_real_t_() d:push_back(0.1) return n(d:get(0)) end)()", "0.10000000149011612" },
			{ "(function() local d = DVector_int_() d:push_back(4) return all(d:resize(-1), d:size()) end)()", "25|1",
					{ "Condition ' p_size<0 ' failed. returned: ERR_INVALID_PARAMETER" } },
			// New elements are zero, never what the heap held before.
			{ "(function() local d = DVector_real_t_() d:resize(64) local s = 0 for i = 0, 63 do s = s + math.abs(d:get(i)) end return s end)()", "0" },
			{ "(function() local d = DVector_int_() d:resize(2) return d[1] end)()", "0" },
			{ "(function() local d = DVector_int_() return all(d:get(0)) end)()", "0", { "Index p_index out of size (size())." } },
			{ "(function() local a = DVector_int_() a:push_back(1) local b = DVector_int_(a) b:set(0, 9) return all(a:get(0), b:get(0)) end)()",
					"1|9" },
			{ "(function() local d = DVector_Variant_() d:push_back({ 1, 2 }) return tolua.type(d:get(0)) end)()", "Variant" },
			{ "DVector_Variant_():push_back(print)",
					"error: test:1: error in function 'push_back'.\n     argument #2 is 'function'; 'Variant' expected.\n" },
			{ "DVector_int_(1)",
					"error: error in function 'new'.\n     argument #2 is 'number'; 'const DVector<int>' expected.\n" },
	});
}

// The sums over get_data() test whole buffers at once: bytes cannot be negative, so a sum of 0
// means that each one is 0. Grayscale keeps no alpha, so a pixel written with alpha 0 reads back
// as 255, and the colour (30, 60, 90) is stored as its mean, 180 / 3 = 60.
TEST_F(MathValuesCases, Image) {
	// A 2x2 RGBA image needs 2 * 2 * 4 = 16 bytes. A 2x2 RGB image needs 12, so an array of 3 is
	// refused and the image stays empty with width and height 0. The normal map case also changes
	// the format, from one byte per pixel to three, hence 12 bytes.
	expect_cases({
			{ "(function() local i = Image(2, 2, Image.FORMAT_RGBA) return all(i:get_data():size(), i:empty()) end)()", "16|false" },
			{ "(function() local i = Image(2, 2, Image.FORMAT_INDEXED) return i:get_data():size() end)()", "772" },
			{ "Image():empty()", "true" },
			{ "col(Image(2, 2, Image.FORMAT_RGB):get_pixel(-1, 0))", "0,0,0,255", { "Index p_x out of size (width)." } },
			{ "(function() local i = Image(1, 1, Image.FORMAT_GRAYSCALE) i:put_pixel(0, 0, Color(255, 255, 255, 0)) return col(i:get_pixel(0, 0)) end)()",
					"255,255,255,255" },
			{ "(function() local i = Image(1, 1, Image.FORMAT_GRAYSCALE) i:put_pixel(0, 0, Color(30, 60, 90, 255)) return i:get_data():get(0) end)()",
					"60" },
			// A new image is blank: every byte of its pixels is 0.
			{ "(function() local d = Image(8, 8, Image.FORMAT_RGBA):get_data() local s = 0 for i = 0, d:size() - 1 do s = s + d:get(i) end return s end)()",
					"0" },
			{ "(function() local i = Image(2, 2, Image.FORMAT_GRAYSCALE) i:resize(3, 3, 7) local d = i:get_data() local s = 0 for k = 0, d:size() - 1 do s = s + d:get(k) end return i:get_width() .. ' ' .. s end)()",
					"3 0" },
			{ "(function() local i = Image(2, 2, Image.FORMAT_GRAYSCALE) i:make_normal_map() local d = i:get_data() local s = 0 for k = 0, d:size() - 1 do s = s + d:get(k) end return i:get_format() .. ' ' .. d:size() .. ' ' .. s end)()",
					"2 12 0" },
			{ "(function() local d = DVector_Uint8_() d:resize(3) local i = Image(2, 2, Image.FORMAT_RGB, d) return all(i:empty(), i:get_width(), i:get_height()) end)()",
					"true|0|0", { "Condition ' short_data ' failed." } },
			// 1e300 reaches an int as -1 (its low bits), NaN as 0: both are refused.
			{ "Image(1e300, 0/0, 0):empty()", "true", { "Condition ' p_width<0 || p_height<0 ' failed. returned: -1" } },
			{ "Image(1, 2, 3, 4, 5)", "error: error in function 'new'.\n     argument #2 is 'number'; '[no object]' expected.\n" },
			{ "Image():make_mipmap(nil)", "error: test:1: error in function 'make_mipmap'.\n     argument #2 is 'nil'; 'value' expected.\n" },
	});
}

// Crop keeps the top-left or the middle and pads with opaque black; a
// mipmap pixel is the mean of a 2x2 block.
TEST_F(MathValuesBinding, ImageCropAndMipmap) {
	// The grey of a pixel is y * 4 + x, so each number in a result tells where its pixel came
	// from. img and grays are globals because the expressions below share them; the crops work on
	// new images built from img's data and leave img whole for the mipmap.
	ASSERT_EQ(run("img = Image(4, 4, Image.FORMAT_GRAYSCALE) "
				  "for y = 0, 3 do for x = 0, 3 do local g = y * 4 + x img:put_pixel(x, y, Color(g, g, g)) end end "
				  "function grays(i) local t = {} for y = 0, i:get_height() - 1 do for x = 0, i:get_width() - 1 do "
				  "  t[#t + 1] = i:get_pixel(x, y).r end end return table.concat(t, ' ') end"),
			"");
	// Fills the image through create() where the next cases use the constructor. Centred, the crop
	// starts at (4 - 2) / 2 = 1 in both directions, so the first pixel is 1 * 4 + 1 = 5.
	EXPECT_EQ(eval("(function() local i = Image(4, 4, 0) i:create(4, 4, 0, img:get_data()) i:crop(2, 2, true) return grays(i) end)()"),
			"5 6 9 10");
	EXPECT_EQ(eval("(function() local i = Image(4, 4, 0, img:get_data()) i:crop(2, 2) return grays(i) end)()"), "0 1 4 5");
	// Growing from 4 to 6 around the middle adds a border (6 - 4) / 2 = 1 pixel wide on each side.
	// The pixel 0 at the top left of the old image is thus the eighth number.
	EXPECT_EQ(eval("(function() local i = Image(4, 4, 0, img:get_data()) i:crop(6, 6, true) return grays(i) end)()"),
			"0 0 0 0 0 0 0 0 1 2 3 0 0 4 5 6 7 0 0 8 9 10 11 0 0 12 13 14 15 0 0 0 0 0 0 0");
	// The means are cut to integers: the first block 0, 1, 4, 5 adds up to 10 and 10 / 4 = 2.5
	// gives 2. The others are 4.5, 10.5 and 12.5.
	EXPECT_EQ(eval("(function() local m = Image() img:make_mipmap(m) return m:get_width() .. ': ' .. grays(m) end)()"),
			"2: 2 4 10 12");
	expect_no_reports();
}

// Members that hand the engine room for several elements: everything the
// engine writes arrives, and nothing reads or writes past what was given.
TEST_F(MathValuesBinding, BufferParameters) {
	// The plane x = 0.5 cuts the triangle into a smaller triangle around the corner (2, 0, 0) and
	// a four-sided rest, which takes two triangles. That makes three faces.
	ASSERT_EQ(run("face = Face3(Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0, 2, 0)) "
				  "cut = Plane(1, 0, 0, 0.5)"),
			"");
	// The results come back as Lua tables counted from 1, while vertex counts from 0. The res
	// object passed in receives the first face as well.
	EXPECT_EQ(eval("(function() local res = Face3() local count, over, faces, flags = face:split_by_plane(cut, res, false) "
				   "return all(count, #faces, #flags, res.vertex[0] == faces[1].vertex[0]) end)()"),
			"3|3|3|true");
	// The output object may be nil; the table is returned all the same.
	EXPECT_EQ(eval("(function() local count, over, faces = face:split_by_plane(cut, nil, false) return count .. ' ' .. #faces end)()"), "3 3");
	EXPECT_EQ(eval("all(Face3():split_by_plane(cut, nil, true))"), "0|true|table|table");
	// Empties the list of reports, otherwise the check at the end of the test would fail on this
	// expected one.
	take_reports(); // a face without area is reported
	// The triangle lies flat in z = 0, so its three corners are equally far along (0, 0, -1) and
	// are all support points. The vector passed as first receives the same value as the first
	// table element.
	EXPECT_EQ(eval("(function() local first = Vector3(9, 9, 9) local count, vertices = face:get_support(Vector3(0, 0, -1), Matrix4(), first, 0, 3) "
				   "return all(count, #vertices, first == vertices[1]) end)()"),
			"3|3|true");
	// Room for 99 still yields the three corners, with no empty entries behind them. The next case
	// gives a negative room, which must produce an empty table and not a huge size.
	EXPECT_EQ(eval("(function() local count, vertices = face:get_support(Vector3(0, 0, -1), Matrix4(), nil, 0, 99) return count .. ' ' .. #vertices end)()"),
			"3 3");
	EXPECT_EQ(eval("(function() local count, vertices = face:get_support(Vector3(0, 0, -1), Matrix4(), nil, 5, -4) return #vertices end)()"), "0");

	// Makes a box-shaped view volume: x and y from -1 to 1, and z from -1 to -10, as the view
	// looks down the negative z axis. Points at z = -5 are therefore inside in depth, and x
	// decides: 0 is in, 50 is out.
	ASSERT_EQ(run("group = ConvexGroup() group:create_from_projection(Matrix4():set_orthogonal(-1, 1, -1, 1, 1, 10))"), "");
	EXPECT_EQ(eval("(function() local inside = {} for i = 1, 8 do inside[i] = Vector3(0, 0, -5) end return group:intersects(inside, 8) end)()"), "true");
	EXPECT_EQ(eval("(function() local outside = {} for i = 1, 8 do outside[i] = Vector3(50, 0, -5) end return group:intersects(outside, 8) end)()"), "false");
	// One vector is given with a count of 10. The answer has to come from that single point,
	// without reading nine more behind it.
	EXPECT_EQ(eval("group:intersects(Vector3(50, 0, -5), 10)"), "false");
	EXPECT_EQ(eval("group:intersects(nil, 3)"), "false"); // no point: none is inside
	// A list is tested element by element, so one wrong entry refuses the call and the error names
	// the whole table as argument #2.
	EXPECT_EQ(eval("group:intersects({ Vector3(), 5 }, 2)"),
			"error: test:1: error in function 'intersects'.\n     argument #2 is 'table'; 'const Vector3' expected.\n");
	// The box spans y from 0 to 1. It lies wholly on the positive side of the plane y = -5, which
	// puts it outside. The count of 5 must not reach past the one plane given.
	EXPECT_EQ(eval("Rect3(Vector3(), Vector3(1, 1, 1)):intersects_convex_poly(Plane(0, 1, 0, -5), 5)"), "false");
	EXPECT_EQ(eval("Rect3(Vector3(), Vector3(1, 1, 1)):intersects_convex_poly({ Plane(0, 1, 0, 5), Plane(0, 1, 0, -5) }, 5)"), "false");
	// The count limits how much of the list is used. The first plane, y = 5, has the box on its
	// inner side, so with a count of 1 the answer is true; with both planes, as above, the second
	// one rules the box out.
	EXPECT_EQ(eval("Rect3(Vector3(), Vector3(1, 1, 1)):intersects_convex_poly({ Plane(0, 1, 0, 5), Plane(0, 1, 0, -5) }, 1)"), "true");
	expect_no_reports();
}

// A field or array element read from an object is a view into it: it keeps
// its owner alive and dies with the owner's delete.
TEST_F(MathValuesBinding, ViewsKeepTheirOwnerAndDieWithIt) {
	// The owners are locals set to nil, so after this chunk the global views are the remaining
	// references to them.
	ASSERT_EQ(run("local plane = Plane(0, 1, 0, 5) normal = plane.normal plane = nil "
				  "local face = Face3(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3()) vertex = face.vertex[1] vertices = face.vertex face = nil "
				  "local box = Rect3(Vector3(1, 1, 1), Vector3(2, 2, 2)) size = box.size box = nil"),
			"");
	// An owner that its view fails to hold is freed here.
	collect();
	// Fills memory with objects of the same types holding 9s. If an owner had been freed, its
	// storage would likely be reused and the view would show 9 in place of the old values.
	ASSERT_EQ(run("for i = 1, 200 do local junk = Plane(9, 9, 9, 9) local f = Face3(Vector3(9, 9, 9), Vector3(), Vector3()) local r = Rect3(Vector3(9, 9, 9), Vector3(9, 9, 9)) end"), "");
	collect();
	EXPECT_EQ(eval("v3(normal) .. ' ' .. v3(vertex) .. ' ' .. v3(vertices[0]) .. ' ' .. v3(size)"), "0,1,0 4,5,6 1,2,3 2,2,2");
	// An array accessor taken and never indexed keeps its owner too, a copy
	// and an object made by new alike.
	ASSERT_EQ(run("local face = Face3(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3()) untouched = face.vertex "
				  "local made = Face3:new(Vector3(7, 8, 9), Vector3(), Vector3()) tolua.takeownership(made) untouched_made = made.vertex "
				  "face, made = nil, nil"),
			"");
	// The object made by new was handed to Lua's collector with tolua.takeownership, so this
	// collection would free it as well if its accessor did not hold it.
	collect();
	ASSERT_EQ(run("for i = 1, 200 do local f = Face3(Vector3(9, 9, 9), Vector3(), Vector3()) end"), "");
	collect();
	EXPECT_EQ(eval("v3(untouched[1]) .. ' ' .. v3(untouched_made[0])"), "4,5,6 7,8,9");
	// Writing through the accessor must still reach a live owner. After that the accessors are
	// dropped, and the collection that follows can release both faces.
	ASSERT_EQ(run("untouched[2] = Vector3(1, 1, 1) untouched, untouched_made = nil, nil"), "");
	collect();
	// An explicit delete ends the owner even though views to it remain. Those views must then
	// refuse access with an error instead of reading freed memory.
	ASSERT_EQ(run("plane = Plane:new(0, 1, 0, 5) normal = plane.normal "
				  "face = Face3:new(Vector3(1, 2, 3), Vector3(), Vector3()) vertex = face.vertex[0] vertices = face.vertex "
				  "plane:delete() face:delete()"),
			"");
	EXPECT_EQ(eval("normal.y"), "error: invalid 'self' in accessing variable 'y'");
	EXPECT_EQ(eval("vertex.x"), "error: invalid 'self' in accessing variable 'x'");
	// The accessor has no object of its own to lose, so the error names the array field of the
	// deleted face, 'vertex', where the two before name the component that was read.
	EXPECT_EQ(eval("vertices[1]"), "error: test:1: invalid 'self' in accessing variable 'vertex'");
	// Changing a view changes its owner.
	EXPECT_EQ(eval("(function() local p = Plane() p.normal.x = 3 local f = Face3() f.vertex[2].y = 4 return p.normal.x .. ' ' .. f.vertex[2].y end)()"),
			"3 4");
	expect_no_reports();
}

// The member records of an input event are views too.
TEST_F(MathValuesBinding, InputEventRecordsKeepTheirEvent) {
	// Drops the event and keeps the record, which alone has to hold the event alive.
	ASSERT_EQ(run("local e = InputEvent() e.joy_button.button_index = 7 kept = e.joy_button e = nil"), "");
	collect();
	// These events write 1 into the same field, so a record whose event had been freed and reused
	// would likely read 1 where 7 is expected.
	ASSERT_EQ(run("for i = 1, 200 do local e = InputEvent() e.joy_button.button_index = 1 end"), "");
	collect();
	EXPECT_EQ(eval("kept.button_index"), "7");
	// After the explicit delete the record is still a Lua value, but reading through it must give
	// an error.
	ASSERT_EQ(run("event = InputEvent:new() record = event.joy_button event:delete()"), "");
	EXPECT_EQ(eval("record.button_index"), "error: invalid 'self' in accessing variable 'button_index'");
	expect_no_reports();
}

// Assigning to an array element tests both the value and the index before anything is written,
// since the element is storage inside the face and a wrong write would damage it.
TEST_F(MathValuesBinding, ArrayElementAssignmentsAreTested) {
	ASSERT_EQ(run("face = Face3()"), "");
	EXPECT_EQ(run("face.vertex[0] = nil"), "test:1: invalid type in variable assignment.\n     value is 'nil'; 'Vector3' expected.\n");
	EXPECT_EQ(run("face.vertex[0] = Color()"), "test:1: invalid type in variable assignment.\n     value is 'Color'; 'Vector3' expected.\n");
	// A face has three vertices, indexed 0 to 2, so 3 is the first index past the end and 2, in
	// the next step, must still work.
	EXPECT_EQ(run("face.vertex[3] = Vector3()"), "test:1: array indexing out of range.");
	EXPECT_EQ(run("face.vertex[2] = Vector3(1, 2, 3)"), "");
	EXPECT_EQ(eval("v3(face.vertex[2])"), "1,2,3");
	// A deleted vector keeps its Lua type name but has no object behind it. The type test alone
	// would let it pass, so the error says that a 'value' is expected although the value is a
	// 'Vector3'.
	EXPECT_EQ(eval("(function() local v = Vector3:new() v:delete() face.vertex[1] = v end)()"),
			"error: test:1: invalid type in variable assignment.\n     value is 'Vector3'; 'value' expected.\n");
	// The refusals above are Lua errors raised by the binding and must not reach the engine's own
	// reports.
	expect_no_reports();
}

} // namespace
