/*
 * Checks the script side of Variant with rows that pair a Lua expression with the text it must
 * give and, in some rows, the reports it must raise. VariantBinding defines the Lua helpers the
 * rows call, and VariantSerialization adds a C++ writer that scripts reach as a global. The
 * round-trip test serializes a value into that writer, takes the bytes out, and feeds them back
 * through with_reader, first whole and then cut short. Each reader lives only for one with_reader
 * call, while the writer is shared by the whole test and has to be cleared between values.
 */
#include "lua/lua_test_support.h"

#include "fileio/deserializer_buffer.h"
#include "fileio/serializer_array.h"

#include <vector>

// Variant objects as scripts use them: constructors in their trial order,
// getters and conversions, arrays and indexing, serialization through the
// engine's serializers, with the reports and exact errors on the way.

namespace {

class VariantBinding : public LuaTest {
protected:
	void SetUp() override {
		LuaTest::SetUp();
		// The conversions are stored under keys such as '.Uint8', which colon syntax cannot name,
		// so conv looks the function up and passes v as self by hand. count tells how many values
		// a call returned: new_local(5) gives two and Variant(5) one, hence the "21" expected
		// below.
		ASSERT_EQ(run("function conv(v, op) return v['.' .. op](v) end "
					  "function count(...) return select('#', ...) end"),
				"");
	}
};

// A bare Lua number becomes type 3, while Variant(Variant.INT, 7) stays type 2. A type followed by
// a number makes an array of that length, and a length of 0 or an empty table is reported and
// leaves type 0.
TEST_F(VariantBinding, ConstructorsFollowTheTrialOrder) {
	// Many rows join results without a separator: "a24" is the element 'a' followed by type 24,
	// and "414243" is the three types 41, 42 and 43.
	expect_cases({
			{ "Variant():is_nil() and Variant():get_type()", "0" },
			// A single value is read as a Lua value and given back as well.
			{ "Variant:new_local(5):get_type() .. ' ' .. Variant:new_local(5):get_int()", "3 5" },
			{ "(function() local v, x = Variant:new(5) v:delete() return x end)()", "5" },
			{ "count(Variant:new_local(5)) .. count(Variant(5))", "21" },
			{ "Variant(Variant.INT, 7):get_type() .. ' ' .. Variant(Variant.INT, 7):get_int()", "2 0" },
			{ "Variant(Variant.INT_ARRAY, 3):size() .. ' ' .. Variant(Variant.INT_ARRAY, 3):array_get_int(2)", "3 0" },
			{ "Variant(Variant.INT_ARRAY, 0):get_type()", "0", { "Condition ' p_len <= 0 ' failed." } },
			{ "Variant('\\195\\169'):get_string()", "\xC3\xA9" },
			{ "Variant('\\195\\169'):size()", "0" },
			{ "Variant({ 1, 'a' }):array_get(1) .. Variant({ 1, 'a' }):get_type()", "a24" },
			{ "Variant({}):get_type()", "0", { "Condition ' p_len <= 0 ' failed." } },
			{ "Variant(Vector3(1, 2, 3)):get_type()", "40" },
			{ "Variant(Matrix4()):get_type() .. Variant(Plane()):get_type() .. Variant(Rect3()):get_type()", "414243" },
			{ "Variant(Quat()):get_type() .. Variant(Color()):get_type() .. Variant(Image()):get_type()", "445070" },
			{ "Variant(IObjOnDemand(4)):get_type() .. ' ' .. Variant(IObjOnDemand(4)):get_IOBJ_OD():get_ID()", "101 4" },
			{ "Variant(Variant():get_IOBJ()):get_type()", "100" },
			{ "Variant(print)", "error: error in function 'new'.\n     argument #2 is 'function'; 'boolean' expected.\n" },
			{ "Variant:new(true, 1)", "error: test:1: error in function 'new'.\n     argument #3 is 'number'; '[no object]' expected.\n" },
	});
}

// A getter of the wrong type reports and returns a default value instead of raising a Lua error;
// only a bad self or argument raises one. get_string on an empty Variant is the quiet exception,
// giving "<nil>" without a report.
TEST_F(VariantBinding, GettersAndConversionsGiveTheEngineValues) {
	// Narrowing keeps the low bits: 300 - 256 = 44, 70000 - 65536 = 4464, and 40000 - 65536 =
	// -25536. As Uint64, -1 is 2^64 - 1, which a Lua double rounds to 2^64, so the comparison
	// holds. 0.1 loses digits on its way through float and no longer equals the double. "2.52true"
	// is 2.5, then 2.9 truncated to 2, then true.
	expect_cases({
			{ "conv(Variant(300), 'Uint8')", "44" },
			{ "conv(Variant(-1), 'Uint8') .. ' ' .. conv(Variant(-1), 'Uint32') .. ' ' .. conv(Variant(-1), 'Sint32')",
					"255 4294967295 -1" },
			{ "conv(Variant(-1), 'Sint8') .. ' ' .. conv(Variant(70000), 'Uint16') .. ' ' .. conv(Variant(40000), 'Sint16')",
					"-1 4464 -25536" },
			{ "conv(Variant(-1), 'Uint64') == 2^64", "true" },
			{ "conv(Variant(0.1), 'float') == 0.1", "false" },
			{ "conv(Variant(2.5), 'double') .. conv(Variant(2.9), 'Sint64') .. tostring(conv(Variant(1), 'bool'))", "2.52true" },
			{ "conv(Variant('x'), 'String')", "x" },
			{ "tolua.type(conv(Variant(Vector3()), 'Vector3'))", "Vector3" },
			{ "Variant():get_string()", "<nil>" },
			{ "Variant():get_real()", "0", { "Incompatible Types" } },
			{ "Variant('x'):get_vector3():get_x()", "0", { "Condition ' _type!=VECTOR3 ' failed. returned: Vector3()" } },
			{ "Variant('x'):get_color().a", "255", { "Condition ' _type!=COLOR ' failed. returned: Color()" } },
			{ "tolua.type(Variant(Variant.REAL_ARRAY, 1):get_real_array()) .. ' ' .. tolua.type(Variant(Variant.STRING_ARRAY, 1):get_string_array())",
					"DVector<double> DVector<String>" },
			{ "tolua.type(Variant({ 1 }):get_real_array())", "DVector<double>",
					{ "Condition ' _type!=REAL_ARRAY ' failed. returned: DVector<double>()" } },
			{ "tolua.type(Variant():get_IOBJ())", "IObjRef" },
			{ "Variant.get_int(nil)", "error: test:1: invalid 'self' in function 'get_int'" },
			{ "Variant['.Uint8'](nil)", "error: test:1: invalid 'self' in function 'operatorUint8'" },
			{ "Variant.get_int(Vector3())", "error: test:1: error in function 'get_int'.\n     argument #1 is 'Vector3'; 'const Variant' expected.\n" },
	});
}

TEST_F(VariantBinding, ArraysAndIndexing) {
	// These globals are shared by the rows below, so a row that changes one affects those after
	// it. Storing 7.9 in an int array keeps 7, and indexes start at 0 on every access path, so the
	// first row reads the same element three times.
	ASSERT_EQ(run("ints = Variant(Variant.INT_ARRAY, 3) ints:array_set_int(1, 7.9) "
				  "strings = Variant(Variant.STRING_ARRAY, 1) "
				  "values = Variant(Variant.VARIANT_ARRAY, 2)"),
			"");
	// Assigning by index works only on a VARIANT_ARRAY: ints[0] = 5 is reported and the element
	// stays 0. The row expecting "13" shows that a Variant keeps its own elements: after d:set(0,
	// 9) it still reads 1, followed by its size 3.
	expect_cases({
			{ "ints:array_get_int(1) .. ints:array_get(1) .. ints[1]", "777" },
			{ "strings:array_set(0, 12.5) .. ' ' .. strings:array_get_string(0)", "12.5 12.5" },
			{ "(function() ints[0] = 5 return ints[0] end)()", "0",
					{ "Condition ' _type != VARIANT_ARRAY ' failed. returned: _static_variant" } },
			{ "(function() values[0] = 5 return values[0] .. Variant(values:array_get(0)):get_type() end)()", "53" },
			{ "(function() values[2] = 5 return values:size() end)()", "2",
					{ "Index p_idx out of size ((int)memarr_len( varr ))." } },
			{ "ints:array_get_int(3)", "0", { "Index p_index out of size (size())." } },
			{ "Variant(Variant.REAL_ARRAY, 1):array_get_int(0)", "0", { "Condition ' _type != INT_ARRAY ' failed. returned: 0" } },
			{ "(function() local b = Variant(Variant.BYTE_ARRAY, 1) b:array_set_byte(0, 300) return b:array_get_byte(0) end)()", "44" },
			{ "(function() local v = Variant('x') v:create(Variant.VECTOR3) return v:get_vector3():length() .. v:get_type() end)()", "040" },
			{ "(function() local v = Variant() v:create(Variant.STRING_ARRAY, 2) return v:size() .. v:array_get_string(1) end)()", "2" },
			{ "(function() local v = Variant(1) v:set_int_array(DVector_int_()) return v:get_type() end)()", "0",
					{ "Condition ' p_len <= 0 ' failed." } },
			{ "(function() local d = DVector_int_() d:push_back(1) d:push_back(2) d:push_back(3) "
			  "local v = Variant() v:set_int_array(d) d:set(0, 9) return v:array_get_int(0) .. v:size() end)()",
					"13" },
			{ "(function() local r = Variant(Variant.REAL_ARRAY, 1) r:array_set_real(0, 2.5) "
			  "local v = Variant(1) v:set_real_array(r:get_real_array()) return v:array_get_real(0) end)()",
					"2.5" },
			{ "Variant(4):textualize()", "" },
			{ "(function() local v = Variant(4) v:parse('7') return v:get_int() end)()", "4" },
			{ "Variant:get_type_string(5)", "" },
			{ "Variant:get_type_string(Variant.VARIANT_ARRAY) .. Variant:get_type_string(1000)", "Variant[]" },
			{ "Variant.array_set_string(ints, 0, {})",
					"error: test:1: error in function 'array_set_string'.\n     argument #3 is 'table'; 'string' expected.\n" },
			{ "Variant.set_int_array(ints, nil)", "error: test:1: error in function 'set_int_array'.\n     argument #2 is 'nil'; 'value' expected.\n" },
	});
}

// The same bytes, one reader each time: as written, then cut at every
// length.
class VariantSerialization : public VariantBinding {
protected:
	SerializerArray writer;

	void SetUp() override {
		VariantBinding::SetUp();
		// Scripts write into the fixture's own serializer, so the test can read back with get_data
		// what a script wrote.
		lua_push_object(L, &writer, "Serializer");
		lua_setglobal(L, "writer");
	}

	// Runs p_code with a reader of p_len bytes of p_data as the global "reader".
	std::string with_reader(const DVector<Uint8> &p_data, int p_len, const std::string &p_code) {
		std::vector<Uint8> bytes; // exactly p_len bytes, so a reader past them is caught
		for (int i = 0; i < p_len; i++)
			bytes.push_back(p_data[i]);
		// Declared after bytes, so it is destroyed before the buffer it was given.
		DeserializerBuffer reader(bytes.data(), p_len);
		lua_push_object(L, &reader, "Deserializer");
		lua_setglobal(L, "reader");
		std::string result = eval(p_code);
		run("reader = nil collectgarbage()"); // the reader is gone after this scope
		return result;
	}
};

TEST_F(VariantSerialization, EveryKindRoundTripsAndEveryCutFails) {
	// select(i, ...) returns every value from i on, so the extra parentheses cut it down to one;
	// without them array_set would receive the rest of the list as further arguments. The array
	// length is the argument count: filled(Variant.INT_ARRAY, 1, -2) has two elements.
	ASSERT_EQ(run("function filled(t, ...) local v = Variant(t, select('#', ...)) "
				  "for i = 1, select('#', ...) do v:array_set(i - 1, (select(i, ...))) end return v end"),
			"");
	const char *values[] = { "Variant(true)", "Variant(Variant.INT, 0)", "Variant(2.5)", "Variant('t\\195\\169xt')",
		"filled(Variant.INT_ARRAY, 1, -2)", "filled(Variant.REAL_ARRAY, 0.5)", "filled(Variant.STRING_ARRAY, 'a', 'b')",
		"filled(Variant.BYTE_ARRAY, 0, 200)", "filled(Variant.VARIANT_ARRAY, 1, 'x')", "Variant(Vector3(1, 2, 3))" };
	for (const char *value : values) {
		// The writer appends, so without this the bytes would still hold the previous value's.
		writer.clear();
		ASSERT_EQ(run(std::string("original = ") + value + " original:serialize(writer)"), "") << value;
		DVector<Uint8> bytes = writer.get_data();
		ASSERT_GT(bytes.size(), 0) << value;
		// Subtraction binds tighter than .. in Lua, so the result is the error code, a space, and
		// the difference of the two types; "0 0" means success with the same type. The copy
		// serializes into the same writer, behind the original's bytes.
		EXPECT_EQ(with_reader(bytes, bytes.size(),
						  "(function() local copy = Variant() local err = copy:deserialize(reader) "
						  "copy:serialize(writer) return err .. ' ' .. copy:get_type() - original:get_type() end)()"),
				"0 0")
				<< value;
		DVector<Uint8> again = writer.get_data();
		ASSERT_EQ(again.size(), 2 * bytes.size()) << value; // the copy wrote the same bytes again
		for (int i = 0; i < bytes.size(); i++)
			EXPECT_EQ(again[bytes.size() + i], bytes[i]) << value << " byte " << i;
		expect_no_reports();
		// Stops one byte short of the full length, since the full length is the case that
		// succeeds.
		for (int len = 1; len < bytes.size(); len++)
			EXPECT_NE(with_reader(bytes, len, "Variant():deserialize(reader)"), "0") << value << " cut at " << len;
		// Drops whatever the failed reads reported, so that expect_no_reports judges the next
		// value on its own.
		take_reports();
	}
}

// Argument numbers count self as #1, so the serializer is #2. A missing argument is named '[no
// object]', an explicit nil 'nil'.
TEST_F(VariantSerialization, NilSerializersRaiseTheArgumentError) {
	expect_cases({
			{ "Variant(1):serialize(nil)", "error: test:1: error in function 'serialize'.\n     argument #2 is 'nil'; 'Serializer' expected.\n" },
			{ "Variant(1):deserialize()", "error: test:1: error in function 'deserialize'.\n     argument #2 is '[no object]'; 'Deserializer' expected.\n" },
			{ "Variant(1):serialize(Vector3())", "error: test:1: error in function 'serialize'.\n     argument #2 is 'Vector3'; 'Serializer' expected.\n" },
	});
}

} // namespace
