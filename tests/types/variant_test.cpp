/*
 * Checks the Variant value type: what each constructor, getter, setter and conversion gives, which
 * reports a refused access raises, and how payloads are shared, copied and freed. Cases are mostly
 * tables of a name, an action and the expected type, text or message, run in a loop that checks
 * and empties the reports before the next case. Text from get_string serves as a common way to
 * compare values of different types. The fixture owns a small object table and counts live test
 * objects, so a reference that is never released fails the test at tear-down. Tests about memory
 * compare pool counters or dynamic memory usage around a single operation.
 */
#include "engine_test.h"
#include "types/counting_static_pool.h"

#include "types/dvector_lock.h"
#include "types/variant.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// A report carries the path of the source that raised it. Type errors come from the variant, while
// a bad index into a typed array is reported by the array template.
const char *const FILE_VARIANT = "types/variant.cpp";
const char *const FILE_DVECTOR = "types/dvector.h";

std::string T(const String &p_text) {
	// The std::string is built before the temporary made by utf8() goes away, so callers never
	// hold a pointer into it.
	return p_text.utf8().get_data();
}

// Hands out records from a small table, as the persistence manager does from
// its large one.
class TestOwner : public IObjOwner {
	// A record is free while its iobj is null. There are eight, so no more than eight objects can
	// be registered at a time.
	IObjShared records[8];

public:
	void lock() override {}
	void unlock() override {}
	IObjShared *register_iobj(IObj *p_obj) override {
		for (IObjShared &r : records)
			if (!r.iobj) {
				r.iobj = p_obj;
				// Counting starts at zero here; the reference that takes hold of the object raises
				// it to 1, as the reference count test expects.
				r.refcount = 0;
				r.counter++;
				r.lock = false;
				return &r;
			}
		// With all eight records in use there is nothing to hand out and the caller gets null.
		return nullptr;
	}
	void unregister_iobj(IObjShared *p_shared) override {
		p_shared->iobj = nullptr;
		// The counter moves on both registration and removal, so a number noted for one object no
		// longer matches once its record is freed or given to another.
		p_shared->counter++;
	}
};

class TestObj : public IObj {
public:
	// Raised by the constructor and lowered by the destructor, so it returns to zero only when
	// each object made has been destroyed.
	static int alive;
	String get_type() const override { return "TestObj"; }
	ObjID get_ID() const override { return 7; }
	TestObj() { alive++; }
	~TestObj() { alive--; }
};
int TestObj::alive = 0;

DVector<int> int_array(std::initializer_list<int> p_values) {
	DVector<int> a;
	for (int v : p_values)
		a.push_back(v);
	return a;
}

Matrix4 counting_matrix() {
	Matrix4 m;
	// Each element holds its own index, which makes the storage order visible: the text begins 0,
	// 4, 8, 12, so a row takes every fourth element.
	for (int i = 0; i < 16; i++)
		m.m[i] = i;
	return m;
}

class VariantTest : public EngineTest {
protected:
	// Being a member of the fixture, the table exists before the test body starts and is destroyed
	// after TearDown, so it outlasts the values made in the test.
	TestOwner owner;

	void TearDown() override {
		// Locals of the test body are gone by now, so an object still alive means that some value
		// kept or lost a reference.
		EXPECT_EQ(TestObj::alive, 0);
		EngineTest::TearDown();
	}
};

struct Made {
	const char *name;
	// A function and not a ready value: the constructor must run inside the loop, or its reports
	// would all be raised while the table is being built and could not be matched to a case.
	std::function<Variant()> make;
	Variant::Type type;
	const char *text; // get_string()
	std::vector<std::string> reports;
};

// Every constructor: the type it gives, its text, and its reports.
TEST_F(VariantTest, ConstructorsGiveTypeAndText) {
	// Wide integers keep their low 32 bits, and the 64-bit forms report when the number does not
	// fit. So 2^32 + 3 gives 3, and -2147483649 has the low bits 0x7FFFFFFF, which read as
	// 2147483647. The Uint32 form keeps its bits without a report: 4294967295 becomes -1.
	const Made cases[] = {
		{ "default", [] { return Variant(); }, Variant::NIL, "<nil>", {} },
		{ "bool true", [] { return Variant(true); }, Variant::BOOL, "true", {} },
		{ "bool false", [] { return Variant(false); }, Variant::BOOL, "false", {} },
		{ "Sint8", [] { return Variant(Sint8(-5)); }, Variant::INT, "-5", {} },
		{ "Uint8", [] { return Variant(Uint8(200)); }, Variant::INT, "200", {} },
		{ "Sint16", [] { return Variant(Sint16(-300)); }, Variant::INT, "-300", {} },
		{ "Uint16", [] { return Variant(Uint16(65535)); }, Variant::INT, "65535", {} },
		{ "Sint32", [] { return Variant(Sint32(5)); }, Variant::INT, "5", {} },
		{ "Uint32 max keeps its bits", [] { return Variant(Uint32(4294967295u)); }, Variant::INT, "-1", {} },
		{ "Sint64 in range", [] { return Variant(Sint64(5)); }, Variant::INT, "5", {} },
		{ "Sint64 min int", [] { return Variant(Sint64(INT32_MIN)); }, Variant::INT, "-2147483648", {} },
		{ "Sint64 2^32", [] { return Variant(Sint64(4294967296)); }, Variant::INT, "0", { "Value too large!" } },
		{ "Sint64 below int", [] { return Variant(Sint64(-2147483649LL)); }, Variant::INT, "2147483647", { "Value too large!" } },
		{ "Uint64 2^31", [] { return Variant(Uint64(2147483648u)); }, Variant::INT, "-2147483648", { "Value too large!" } },
		{ "Uint64 int max", [] { return Variant(Uint64(2147483647)); }, Variant::INT, "2147483647", {} },
		{ "long long", [] { return Variant(5LL); }, Variant::INT, "5", {} },
		{ "long long 2^32+3", [] { return Variant(4294967299LL); }, Variant::INT, "3", { "Value too large!" } },
		{ "unsigned long long", [] { return Variant(4294967295ULL); }, Variant::INT, "-1", { "Value too large!" } },
		{ "float", [] { return Variant(0.5f); }, Variant::REAL, "0.5", {} },
		{ "double", [] { return Variant(-2.75); }, Variant::REAL, "-2.75", {} },
		{ "whole double", [] { return Variant(3.0); }, Variant::REAL, "3", {} },
		{ "const char*", [] { return Variant("abc"); }, Variant::STRING, "abc", {} },
		{ "empty const char*", [] { return Variant(""); }, Variant::STRING, "", {} },
		{ "CharType*", [] { return Variant(u"x\u00e9y"); }, Variant::STRING, "x\xc3\xa9y", {} },
		{ "String", [] { return Variant(String("hello")); }, Variant::STRING, "hello", {} },
		{ "Vector3", [] { return Variant(Vector3(1, 2.5, 0)); }, Variant::VECTOR3, "1, 2.5, 0", {} },
		{ "Matrix4 row by row", [] { return Variant(counting_matrix()); }, Variant::MATRIX4,
				"0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15", {} },
		{ "Plane", [] { return Variant(Plane(Vector3(0, 1, 0), -2)); }, Variant::PLANE, "0, 1, 0, -2", {} },
		{ "Rect3", [] { return Variant(Rect3(Vector3(1, 2, 3), Vector3(4, 5, 6.5))); }, Variant::RECT3, "1, 2, 3, 4, 5, 6.5", {} },
		{ "Quat", [] { return Variant(Quat(0.5, 0, 0, 1)); }, Variant::QUAT, "0.5, 0, 0, 1", {} },
		{ "Color", [] { return Variant(Color(255, 0, 0, 255)); }, Variant::COLOR, "255, 0, 0, 255", {} },
		{ "empty Image", [] { return Variant(Image()); }, Variant::IMAGE, "Image: 0x0x0", {} },
		{ "RGB Image", [] { return Variant(Image(2, 3, Image::FORMAT_RGB)); }, Variant::IMAGE, "Image: 2x3x2", {} },
		{ "null IObjRef", [] { return Variant(IObjRef()); }, Variant::IOBJ, "<null IObj>", {} },
		{ "IObjRef", [] { return Variant(IObjRef(memnew(TestObj))); }, Variant::IOBJ, "TestObj:7", {} },
		{ "IObjOnDemand", [] { return Variant(IObjOnDemand(12)); }, Variant::IOBJ_OD, "IObjOD: 12", {} },
		{ "type and length", [] { return Variant(Variant::INT_ARRAY, 2); }, Variant::INT_ARRAY, "(0, 0)", {} },
	};
	for (const Made &c : cases) {
		Variant v = c.make();
		EXPECT_EQ(v.get_type(), c.type) << c.name;
		EXPECT_EQ(v.is_nil(), c.type == Variant::NIL) << c.name;
		EXPECT_EQ(T(v.get_string()), c.text) << c.name;
		// The conversion operator must give the same text as get_string, for object and array
		// payloads as well.
		String converted = v;
		EXPECT_EQ(T(converted), c.text) << c.name;
		// The messages are compared first and then taken, which leaves the list empty for the next
		// case.
		EXPECT_EQ(report_messages(), c.reports) << c.name;
		for (const CapturedReport &r : take_reports())
			EXPECT_EQ(r.file, FILE_VARIANT) << c.name;
	}
}

TEST_F(VariantTest, EveryArrayTypeHasItsText) {
	Variant ints(Variant::INT_ARRAY, 2);
	ints.array_set_int(0, 1);
	ints.array_set_int(1, 2);
	Variant reals(Variant::REAL_ARRAY, 2);
	reals.array_set_real(0, 0.5);
	reals.array_set_real(1, -3);
	Variant strings(Variant::STRING_ARRAY, 2);
	strings.array_set_string(0, "a b");
	strings.array_set_string(1, "c");
	Variant bytes(Variant::BYTE_ARRAY, 3);
	// Elements that are not written keep the default of their type, hence the two zeros before 255
	// and the <nil> in the middle of the nested array.
	bytes.array_set_byte(2, 255);
	Variant inner(Variant::VARIANT_ARRAY, 1);
	inner.array_set(0, Variant("x"));
	Variant nested(Variant::VARIANT_ARRAY, 3);
	nested.array_set(0, Variant(1));
	nested.array_set(2, inner);

	// String arrays are written in braces and the other arrays in parentheses; a nested array is
	// written by the same rules inside its parent.
	const std::pair<const Variant *, const char *> cases[] = {
		{ &ints, "(1, 2)" },
		{ &reals, "(0.5, -3)" },
		{ &strings, "{a b, c}" },
		{ &bytes, "(0, 0, 255)" },
		{ &nested, "(1, <nil>, (x))" },
	};
	for (const auto &c : cases)
		EXPECT_EQ(T(c.first->get_string()), c.second);
	expect_no_reports();
}

TEST_F(VariantTest, TypeStrings) {
	// Types are given as plain numbers to fix their values as well as their names. The numbering
	// has gaps, and 5, -1 and 102 name no type, so they give an empty text.
	const std::pair<int, const char *> cases[] = {
		{ 0, "void" }, { 1, "bool" }, { 2, "int" }, { 3, "real_t" }, { 4, "String" },
		{ 20, "int[]" }, { 21, "real_t[]" }, { 22, "String[]" }, { 23, "byte[]" }, { 24, "Variant[]" },
		{ 40, "Vector3" }, { 41, "Matrix4" }, { 42, "Plane" }, { 43, "Rect3" }, { 44, "Quat" },
		{ 50, "Color" }, { 70, "Image" }, { 100, "IObj" }, { 101, "IObjOnDemand" },
		{ 5, "" }, { -1, "" }, { 102, "" },
	};
	for (const auto &c : cases)
		EXPECT_EQ(T(Variant::get_type_string(Variant::Type(c.first))), c.second) << c.first;
	EXPECT_EQ(Variant::AABB, Variant::RECT3);
}

// get_bool, get_int and get_real of each kind of source, and which of them
// report "Incompatible Types".
TEST_F(VariantTest, ScalarGetters) {
	struct Case {
		const char *name;
		Variant value;
		bool b;
		int i;
		double r;
		bool b_reports, i_reports, r_reports;
	};
	// NIL is uneven: get_int gives 0 quietly while get_bool and get_real report. NaN counts as
	// true but converts to 0. For 3e9 the kept bits give 3000000000 - 4294967296 = -1294967296.
	// The results for 1e30 and -1e30 are the low halves of the largest and smallest 64-bit
	// integers, all ones and all zeros.
	const Case cases[] = {
		{ "NIL", Variant(), false, 0, 0.0, true, false, true },
		{ "BOOL true", Variant(true), true, 1, 1.0, false, false, false },
		{ "BOOL false", Variant(false), false, 0, 0.0, false, false, false },
		{ "INT 0", Variant(0), false, 0, 0.0, false, false, false },
		{ "INT -7", Variant(-7), true, -7, -7.0, false, false, false },
		{ "REAL 0", Variant(0.0), false, 0, 0.0, false, false, false },
		{ "REAL -2.7", Variant(-2.7), true, -2, -2.7, false, false, false },
		{ "REAL 2.7", Variant(2.7), true, 2, 2.7, false, false, false },
		{ "REAL NaN", Variant(std::nan("")), true, 0, std::nan(""), false, false, false },
		// Beyond 32 bits: truncated into 64 bits, the low 32 bits kept.
		{ "REAL 3e9", Variant(3e9), true, -1294967296, 3e9, false, false, false },
		{ "REAL 1e30", Variant(1e30), true, -1, 1e30, false, false, false },
		{ "REAL -1e30", Variant(-1e30), true, 0, -1e30, false, false, false },
		{ "STRING", Variant("5"), false, 0, 0.0, true, true, true },
		{ "VECTOR3", Variant(Vector3()), false, 0, 0.0, true, true, true },
		{ "INT_ARRAY", Variant(Variant::INT_ARRAY, 1), false, 0, 0.0, true, true, true },
		{ "IOBJ", Variant(IObjRef()), false, 0, 0.0, true, true, true },
	};
	auto check_report = [this](bool p_expected, const char *p_name, const char *p_getter) {
		SCOPED_TRACE(std::string(p_name) + " " + p_getter);
		if (p_expected)
			expect_single_report(FILE_VARIANT, "Incompatible Types");
		else
			expect_no_reports();
		// Whatever is left after a failed expectation is dropped, so one mismatch does not make
		// the following getters fail too.
		take_reports();
	};
	for (const Case &c : cases) {
		take_reports();
		EXPECT_EQ(c.value.get_bool(), c.b) << c.name;
		check_report(c.b_reports, c.name, "get_bool");
		EXPECT_EQ(c.value.get_int(), c.i) << c.name;
		check_report(c.i_reports, c.name, "get_int");
		double r = c.value.get_real();
		// NaN is unequal even to itself, so that case needs its own test in place of EXPECT_EQ.
		if (std::isnan(c.r))
			EXPECT_TRUE(std::isnan(r)) << c.name;
		else
			EXPECT_EQ(r, c.r) << c.name;
		check_report(c.r_reports, c.name, "get_real");
	}
}

// Every integer width goes through get_int and keeps its own low bits.
TEST_F(VariantTest, ConversionOperators) {
	// The stored -1 is a 32-bit int. Narrow types keep its low bits, giving 255 and 65535, and the
	// 64-bit unsigned types extend the sign first, giving their maximum.
	Variant minus_one(-1);
	EXPECT_EQ(Uint8(minus_one), 255);
	EXPECT_EQ(Sint8(minus_one), -1);
	EXPECT_EQ(Uint16(minus_one), 65535);
	EXPECT_EQ(Sint16(minus_one), -1);
	EXPECT_EQ(Uint32(minus_one), 4294967295u);
	EXPECT_EQ(Sint32(minus_one), -1);
	EXPECT_EQ(Uint64(minus_one), std::numeric_limits<Uint64>::max());
	EXPECT_EQ(Sint64(minus_one), -1);
	EXPECT_EQ((long long)minus_one, -1);
	EXPECT_EQ((unsigned long long)minus_one, std::numeric_limits<unsigned long long>::max());
	// Integer conversions drop the fraction first, so 300.7 becomes 300, and the byte then keeps
	// 300 - 256 = 44. The floating conversions do not pass through the integer.
	Variant three_hundred(300.7);
	EXPECT_EQ(Uint8(three_hundred), 44);
	EXPECT_EQ(Sint32(three_hundred), 300);
	EXPECT_EQ(float(three_hundred), 300.7f);
	EXPECT_EQ(double(three_hundred), 300.7);
	EXPECT_EQ(double(Variant(4)), 4.0);

	// Each source below is a temporary that dies with its statement, so the converted value must
	// be a copy and not a view of the payload.
	Vector3 v = Variant(Vector3(1, 2, 3));
	EXPECT_EQ(v, Vector3(1, 2, 3));
	Matrix4 m = Variant(counting_matrix());
	EXPECT_TRUE(m.cmp(counting_matrix()));
	Plane p = Variant(Plane(Vector3(1, 0, 0), 4));
	EXPECT_EQ(p.normal, Vector3(1, 0, 0));
	EXPECT_EQ(p.d, 4);
	Rect3 r = Variant(Rect3(Vector3(1, 1, 1), Vector3(2, 2, 2)));
	EXPECT_EQ(r, Rect3(Vector3(1, 1, 1), Vector3(2, 2, 2)));
	Quat q = Variant(Quat(1, 2, 3, 4));
	EXPECT_EQ(q.w, 4);
	Color c = Variant(Color(1, 2, 3, 4));
	EXPECT_EQ(c.to_32(), Color(1, 2, 3, 4).to_32());
	Image img = Variant(Image(4, 2, Image::FORMAT_RGBA));
	EXPECT_EQ(img.get_width(), 4);
	EXPECT_EQ(img.get_height(), 2);
	IObjOnDemand od = Variant(IObjOnDemand(9));
	EXPECT_EQ(od.get_ID(), 9);
	// When the temporaries are gone, ref holds the only reference; it ends with the test body,
	// which lets the live count reach zero by TearDown.
	IObjRef ref = Variant(IObjRef(memnew(TestObj)));
	EXPECT_EQ(ref->get_ID(), 7);
	expect_no_reports();
}

// The typed getters refuse every other type with their own report and give
// the default their report names.
TEST_F(VariantTest, TypedGettersRefuseOtherTypes) {
	struct Case {
		// The report quotes the failed condition and the returned expression as written in the
		// source, so spacing matters in these texts.
		const char *message;
		std::function<bool(const Variant &)> gives_default;
	};
	// The defaults are not all zero: the matrix is the identity, the quaternion has w = 1 and the
	// colour has full alpha, 0xFF000000. A refused get_IOBJ_OD gives ID 0, whereas a created
	// IOBJ_OD shows -1 in its text.
	const Case cases[] = {
		{ "Condition ' _type!=BYTE_ARRAY ' failed. returned: DVector<Uint8>()", [](const Variant &v) { return v.get_byte_array().size() == 0; } },
		{ "Condition ' _type!=STRING_ARRAY ' failed. returned: DVector<String>()", [](const Variant &v) { return v.get_string_array().size() == 0; } },
		{ "Condition ' _type!=INT_ARRAY ' failed. returned: DVector<int>()", [](const Variant &v) { return v.get_int_array().size() == 0; } },
		{ "Condition ' _type!=REAL_ARRAY ' failed. returned: DVector<double>()", [](const Variant &v) { return v.get_real_array().size() == 0; } },
		{ "Condition ' _type!=VARIANT_ARRAY ' failed. returned: DVector<Variant>()", [](const Variant &v) { return v.get_variant_array().size() == 0; } },
		{ "Condition ' _type!=VECTOR3 ' failed. returned: Vector3()", [](const Variant &v) { return v.get_vector3() == Vector3(); } },
		{ "Condition ' _type!=MATRIX4 ' failed. returned: Matrix4()", [](const Variant &v) { return v.get_matrix4().is_identity(); } },
		{ "Condition ' _type!=PLANE ' failed. returned: Plane()", [](const Variant &v) { Plane p = v.get_plane(); return p.normal == Vector3() && p.d == 0; } },
		{ "Condition ' _type!=RECT3 ' failed. returned: Rect3()", [](const Variant &v) { return v.get_rect3() == Rect3(); } },
		{ "Condition ' _type!=QUAT ' failed. returned: Quat()", [](const Variant &v) { Quat q = v.get_quat(); return q.x == 0 && q.y == 0 && q.z == 0 && q.w == 1; } },
		{ "Condition ' _type!=COLOR ' failed. returned: Color()", [](const Variant &v) { return v.get_color().to_32() == 0xFF000000u; } },
		{ "Condition ' _type!=IMAGE ' failed. returned: Image()", [](const Variant &v) { Image i = v.get_image(); return i.get_width() == 0 && i.get_height() == 0 && i.get_format() == 0; } },
		{ "Condition ' _type!=IOBJ ' failed. returned: IObjRef()", [](const Variant &v) { return v.get_IOBJ().is_null(); } },
		{ "Condition ' _type!=IOBJ_OD ' failed. returned: ObjID()", [](const Variant &v) { IObjOnDemand od = v.get_IOBJ_OD(); return od.get_ID() == 0; } },
	};
	// An INT and a STRING suit all the cases, since no getter in the table accepts either of them.
	for (const Case &c : cases)
		for (const Variant &v : { Variant(3), Variant("text") }) {
			EXPECT_TRUE(c.gives_default(v)) << c.message;
			expect_single_report(FILE_VARIANT, c.message);
		}
	// NIL is refused too, except by get_IOBJ, which gives the null reference.
	for (const Case &c : cases) {
		EXPECT_TRUE(c.gives_default(Variant())) << c.message;
		// The trailing space in the search text keeps the IOBJ_OD message, which begins the same
		// way, from matching.
		if (std::string(c.message).find("_type!=IOBJ ") != std::string::npos)
			expect_no_reports();
		else
			expect_single_report(FILE_VARIANT, c.message);
	}
}

// create: the default of every type, and the refused array lengths.
TEST_F(VariantTest, CreateGivesTheDefaultOfEachType) {
	struct Case {
		Variant::Type type;
		int len;
		Variant::Type result;
		int size;
		const char *text;
		const char *report; // nullptr for none
	};
	const char *refused = "Condition ' p_len <= 0 ' failed.";
	// The length matters only for arrays: INT with length 7 is still a plain 0 of size 0. An array
	// length of zero or less, or a number that names no type, is reported and leaves NIL instead
	// of the old value.
	const Case cases[] = {
		{ Variant::NIL, 0, Variant::NIL, 0, "<nil>", nullptr },
		{ Variant::BOOL, 0, Variant::BOOL, 0, "false", nullptr },
		{ Variant::INT, 7, Variant::INT, 0, "0", nullptr },
		{ Variant::REAL, 0, Variant::REAL, 0, "0", nullptr },
		{ Variant::STRING, 0, Variant::STRING, 0, "", nullptr },
		{ Variant::INT_ARRAY, 3, Variant::INT_ARRAY, 3, "(0, 0, 0)", nullptr },
		{ Variant::REAL_ARRAY, 2, Variant::REAL_ARRAY, 2, "(0, 0)", nullptr },
		{ Variant::STRING_ARRAY, 2, Variant::STRING_ARRAY, 2, "{, }", nullptr },
		{ Variant::BYTE_ARRAY, 1, Variant::BYTE_ARRAY, 1, "(0)", nullptr },
		{ Variant::VARIANT_ARRAY, 3, Variant::VARIANT_ARRAY, 3, "(<nil>, <nil>, <nil>)", nullptr },
		{ Variant::INT_ARRAY, 0, Variant::NIL, 0, "<nil>", refused },
		{ Variant::REAL_ARRAY, -1, Variant::NIL, 0, "<nil>", refused },
		{ Variant::STRING_ARRAY, 0, Variant::NIL, 0, "<nil>", refused },
		{ Variant::BYTE_ARRAY, 0, Variant::NIL, 0, "<nil>", refused },
		{ Variant::VARIANT_ARRAY, 0, Variant::NIL, 0, "<nil>", refused },
		{ Variant::VECTOR3, 0, Variant::VECTOR3, 0, "0, 0, 0", nullptr },
		{ Variant::MATRIX4, 0, Variant::MATRIX4, 0, "1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1", nullptr },
		{ Variant::PLANE, 0, Variant::PLANE, 0, "0, 0, 0, 0", nullptr },
		{ Variant::RECT3, 0, Variant::RECT3, 0, "0, 0, 0, 0, 0, 0", nullptr },
		{ Variant::QUAT, 0, Variant::QUAT, 0, "0, 0, 0, 1", nullptr },
		{ Variant::COLOR, 0, Variant::COLOR, 0, "0, 0, 0, 255", nullptr },
		{ Variant::IMAGE, 0, Variant::IMAGE, 0, "Image: 0x0x0", nullptr },
		{ Variant::IOBJ, 0, Variant::IOBJ, 0, "<null IObj>", nullptr },
		{ Variant::IOBJ_OD, 0, Variant::IOBJ_OD, 0, "IObjOD: -1", nullptr },
		{ Variant::Type(5), 0, Variant::NIL, 0, "<nil>", "Forgot something?" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(Variant::get_type_string(c.type).utf8().get_data());
		// Each starts from a value with a payload, which create replaces.
		Variant v(Vector3(1, 1, 1));
		v.create(c.len, c.type);
		EXPECT_EQ(v.get_type(), c.result);
		EXPECT_EQ(v.size(), c.size);
		EXPECT_EQ(T(v.get_string()), c.text);
		if (c.report)
			expect_single_report(FILE_VARIANT, c.report);
		else
			expect_no_reports();
		// The script binding's argument order does the same.
		Variant w(String("old"));
		// Only the resulting type is compared here, so the reports of refused cases are taken and
		// dropped.
		w.create(c.type, c.len);
		EXPECT_EQ(w.get_type(), c.result);
		take_reports();
	}
	EXPECT_EQ(Variant(Variant::IOBJ_OD, 0).get_IOBJ_OD().is_valid(), false);
}

// The setters share the given storage; writing through either side later
// leaves the other unchanged. An empty array is refused.
TEST_F(VariantTest, ArraySetters) {
	DVector<int> ints = int_array({ 1, 2, 3 });
	Variant v;
	// Sharing must end at the first write: changing ints afterwards, or the array handed out by
	// the getter, gives the writer its own block while the value still reads (1, 2, 3).
	v.set_int_array(ints);
	ints.set(0, 9);
	EXPECT_EQ(T(v.get_string()), "(1, 2, 3)");
	DVector<int> out = v.get_int_array();
	out.set(1, 8);
	EXPECT_EQ(T(v.get_string()), "(1, 2, 3)");
	expect_no_reports();

	struct Case {
		const char *name;
		std::function<void(Variant &)> set_empty;
	};
	const Case cases[] = {
		{ "byte", [](Variant &p_v) { p_v.set_byte_array(DVector<Uint8>()); } },
		{ "string", [](Variant &p_v) { p_v.set_string_array(DVector<String>()); } },
		{ "int", [](Variant &p_v) { p_v.set_int_array(DVector<int>()); } },
		{ "real", [](Variant &p_v) { p_v.set_real_array(DVector<double>()); } },
		{ "variant", [](Variant &p_v) { p_v.set_variant_array(DVector<Variant>()); } },
	};
	for (const Case &c : cases) {
		// The target starts with a valid array, to show that the refused setter does not keep the
		// old contents but leaves NIL, with the same report as create.
		Variant target(Variant::INT_ARRAY, 2);
		c.set_empty(target);
		EXPECT_TRUE(target.is_nil()) << c.name;
		expect_single_report(FILE_VARIANT, "Condition ' p_len <= 0 ' failed.");
	}

	DVector<Uint8> bytes;
	bytes.push_back(7);
	DVector<String> strings;
	strings.push_back("s");
	DVector<double> reals;
	reals.push_back(1.5);
	DVector<Variant> variants;
	variants.push_back(Variant(true));
	// Each value is filled by one setter and read back by the matching getter, so the type tag and
	// the element type are checked together.
	Variant b, s, r, a;
	b.set_byte_array(bytes);
	s.set_string_array(strings);
	r.set_real_array(reals);
	a.set_variant_array(variants);
	EXPECT_EQ(b.get_type(), Variant::BYTE_ARRAY);
	EXPECT_EQ(b.get_byte_array().get(0), 7);
	EXPECT_EQ(T(s.get_string_array().get(0)), "s");
	EXPECT_EQ(r.get_real_array().get(0), 1.5);
	EXPECT_EQ(a.get_variant_array().get(0).get_type(), Variant::BOOL);
	expect_no_reports();
}

// A setter given an array it may take hands the block over: the value holds
// what the array held (still shared with any other copy, which a change
// through the value leaves alone), nothing is allocated, and the array is
// left an empty one that works as any other.
template <class E>
void expect_setter_takes_the_block(Variant::Type p_type, void (Variant::*p_set)(DVector<E> &&), const E &p_element) {
	// A block with a single owner and one that is also held by a second array must both be handed
	// over; only in the second case does a later write need a new block.
	for (bool shared : { false, true }) {
		SCOPED_TRACE(T(Variant::get_type_string(p_type)) + (shared ? ", shared" : ", unshared"));
		DVector<E> array;
		// The array holds the given element and then a default one. The default at index 1 is what
		// the write through the value replaces further down.
		array.push_back(p_element);
		array.push_back(E());
		DVector<E> other;
		if (shared)
			other = array;
		Variant value(Variant::INT_ARRAY, 3); // released by the setter
		// Measured after all the set-up, so the difference covers the setter call alone.
		int usage = Memory::get_dynamic_mem_usage();

		(value.*p_set)(std::move(array));
		// The only change is the release of the old array: its three ints and the 8 bytes beyond
		// them in the block, 20 bytes with a 4-byte int. An allocation for the new contents would
		// make the drop smaller.
		EXPECT_EQ(Memory::get_dynamic_mem_usage(), usage - (8 + 3 * int(sizeof(int))));
		EXPECT_EQ(value.get_type(), p_type);
		EXPECT_EQ(value.size(), 2);
		EXPECT_EQ(T(value.array_get(0).get_string()), T(Variant(p_element).get_string()));
		// The array is read after being moved from on purpose: being left empty is part of what
		// the setter promises.
		EXPECT_EQ(array.size(), 0);

		// With a shared block this write must separate the value from other, whose element 1 still
		// has to be the default afterwards.
		value.array_set(1, Variant(p_element));
		if (shared) {
			EXPECT_EQ(T(Variant(other.get(1)).get_string()), T(Variant(E()).get_string()));
		}
		// The emptied array takes elements again, in storage of its own: the value's size stays 2.
		EXPECT_FALSE(array.push_back(p_element));
		EXPECT_EQ(array.size(), 1);
		EXPECT_EQ(value.size(), 2);
	}
}

TEST_F(VariantTest, ArraySettersTakeTheBlockOfAnArrayGivenUp) {
	// Each setter has a copying and a taking form. The parameter type of the helper selects the
	// taking one, and the last argument fixes the element type: -4 gives int and 2.5 gives double.
	expect_setter_takes_the_block(Variant::BYTE_ARRAY, &Variant::set_byte_array, Uint8(7));
	expect_setter_takes_the_block(Variant::INT_ARRAY, &Variant::set_int_array, -4);
	expect_setter_takes_the_block(Variant::REAL_ARRAY, &Variant::set_real_array, 2.5);
	expect_setter_takes_the_block(Variant::STRING_ARRAY, &Variant::set_string_array, String("s"));
	expect_setter_takes_the_block(Variant::VARIANT_ARRAY, &Variant::set_variant_array, Variant(Vector3(1, 2, 3)));
	expect_no_reports();
}

// A byte array read in place is the value's own block, seen through no
// counted copy; every other type shows an empty array, without a report.
TEST_F(VariantTest, ByteArrayInPlaceIsTheValuesOwnBlock) {
	const Uint8 bytes[] = { 1, 2, 3 };
	Variant value;
	value.set_byte_array(DVector<Uint8>(bytes, 3));
	// This is a reference into the value and holds no count of its own, so it must not be used
	// once the value is gone.
	const DVector<Uint8> &in_place = value.byte_array_in_place();
	DVector<Uint8> copy = value.get_byte_array();
	DVectorReadView<Uint8> seen(in_place);
	DVectorReadView<Uint8> copied(copy);
	ASSERT_EQ(seen.size(), 3);
	// Equal addresses prove that neither the reference nor the counted copy duplicated the bytes.
	EXPECT_EQ(seen.ptr(), copied.ptr());
	EXPECT_EQ(seen.ptr()[2], 3);
	const Variant others[] = { Variant(), Variant(5), Variant("text"), Variant(Vector3(1, 2, 3)) };
	for (const Variant &other : others)
		EXPECT_EQ(other.byte_array_in_place().size(), 0) << Variant::get_type_string(other.get_type()).utf8().get_data();
	expect_no_reports();
}

// The typed element accessors on their own type, and the report of each on
// a value of another type.
TEST_F(VariantTest, TypedElementAccess) {
	Variant ints(Variant::INT_ARRAY, 2);
	ints.array_set_int(1, -4);
	EXPECT_EQ(ints.array_get_int(1), -4);
	Variant reals(Variant::REAL_ARRAY, 2);
	reals.array_set_real(0, 2.5);
	EXPECT_EQ(reals.array_get_real(0), 2.5);
	Variant strings(Variant::STRING_ARRAY, 2);
	strings.array_set_string(1, "z");
	EXPECT_EQ(T(strings.array_get_string(1)), "z");
	Variant bytes(Variant::BYTE_ARRAY, 2);
	bytes.array_set_byte(0, 200);
	EXPECT_EQ(bytes.array_get_byte(0), 200);
	expect_no_reports();

	// The generic accessors accept five array types, so their report quotes this whole condition.
	// The text must match it exactly.
	const char *any_array = "_type != VARIANT_ARRAY && _type != INT_ARRAY && _type != BYTE_ARRAY && _type != REAL_ARRAY && _type != STRING_ARRAY";
	struct Case {
		std::function<void(Variant &)> call;
		std::string message;
	};
	const Case cases[] = {
		{ [](Variant &p_v) { p_v.array_set_int(0, 1); }, "Condition ' _type != INT_ARRAY ' failed." },
		{ [](Variant &p_v) { EXPECT_EQ(p_v.array_get_int(0), 0); }, "Condition ' _type != INT_ARRAY ' failed. returned: 0" },
		{ [](Variant &p_v) { p_v.array_set_real(0, 1); }, "Condition ' _type != REAL_ARRAY ' failed." },
		{ [](Variant &p_v) { EXPECT_EQ(p_v.array_get_real(0), 0.0); }, "Condition ' _type != REAL_ARRAY ' failed. returned: 0" },
		{ [](Variant &p_v) { p_v.array_set_string(0, "a"); }, "Condition ' _type != STRING_ARRAY ' failed." },
		{ [](Variant &p_v) { EXPECT_TRUE(p_v.array_get_string(0).empty()); }, "Condition ' _type != STRING_ARRAY ' failed. returned: \"\"" },
		{ [](Variant &p_v) { p_v.array_set_byte(0, 1); }, "Condition ' _type != BYTE_ARRAY ' failed." },
		{ [](Variant &p_v) { EXPECT_EQ(p_v.array_get_byte(0), 0); }, "Condition ' _type != BYTE_ARRAY ' failed. returned: 0" },
		{ [](Variant &p_v) { p_v.array_set(0, Variant(1)); }, std::string("Condition ' ") + any_array + " ' failed." },
		{ [](Variant &p_v) { EXPECT_TRUE(p_v.array_get(0).is_nil()); }, std::string("Condition ' ") + any_array + " ' failed. returned: Variant()" },
	};
	for (const Case &c : cases) {
		// An array of another element type is refused by the typed
		// accessors; a non-array by all of them.
		Variant v(Variant::VARIANT_ARRAY, 1);
		// Only the generic messages contain VARIANT_ARRAY followed by &&. The generic accessors
		// would accept the VARIANT_ARRAY used for the typed ones, so those cases get a Color,
		// which is no array at all.
		bool generic = c.message.find("VARIANT_ARRAY &&") != std::string::npos;
		if (generic)
			v = Variant(Color());
		c.call(v);
		expect_single_report(FILE_VARIANT, c.message);
		// The unchanged text shows that a refused setter did not touch the value.
		EXPECT_EQ(T(v.get_string()), generic ? "0, 0, 0, 255" : "(<nil>)");
	}
}

// array_set converts the value to the element type; array_get wraps the
// element as a simple value.
TEST_F(VariantTest, GenericElementAccessConverts) {
	struct Case {
		Variant::Type type;
		Variant value;
		Variant::Type read_type;
		const char *read_text;
	};
	// Conversion follows the plain getters: 7.9 is cut to 7, and a byte keeps the low eight bits,
	// so 300 gives 44 and -1 gives 255. NIL stored in a string array becomes the text <nil>. Bytes
	// are read back as INT, while a VARIANT_ARRAY keeps the stored type.
	const Case cases[] = {
		{ Variant::INT_ARRAY, Variant(7.9), Variant::INT, "7" },
		{ Variant::INT_ARRAY, Variant(true), Variant::INT, "1" },
		{ Variant::BYTE_ARRAY, Variant(300), Variant::INT, "44" },
		{ Variant::BYTE_ARRAY, Variant(-1), Variant::INT, "255" },
		{ Variant::REAL_ARRAY, Variant(5), Variant::REAL, "5" },
		{ Variant::STRING_ARRAY, Variant(12.5), Variant::STRING, "12.5" },
		{ Variant::STRING_ARRAY, Variant(), Variant::STRING, "<nil>" },
		{ Variant::VARIANT_ARRAY, Variant(Vector3(1, 2, 3)), Variant::VECTOR3, "1, 2, 3" },
	};
	for (const Case &c : cases) {
		Variant v(c.type, 3);
		v.array_set(1, c.value);
		Variant read = v.array_get(1);
		EXPECT_EQ(read.get_type(), c.read_type) << T(c.value.get_string());
		EXPECT_EQ(T(read.get_string()), c.read_text);
		// The writable index operator works only on a VARIANT_ARRAY. For the other types it gives
		// the shared scratch value, which has to be NIL for this expectation to hold; the report
		// this raises is dropped below.
		EXPECT_EQ(T(v[1].get_string()), c.type == Variant::VARIANT_ARRAY ? c.read_text : "<nil>");
		take_reports();
	}

	// Indexes are tested by the array itself.
	Variant reals(Variant::REAL_ARRAY, 3);
	// A bad index gets past the type test and is refused by the array: the read gives the default
	// 0 and the write at -1 changes nothing.
	EXPECT_TRUE(reals.array_get(7).get_real() == 0.0);
	expect_single_report(FILE_DVECTOR, "Index p_index out of size (size()).");
	reals.array_set(-1, Variant(1.0));
	expect_single_report(FILE_DVECTOR, "Index p_index out of size (size()).");
	EXPECT_EQ(T(reals.get_string()), "(0, 0, 0)");
}

// Copies of every array type are independent once either side writes.
TEST_F(VariantTest, ArrayCopiesAreIndependent) {
	const Variant::Type types[] = { Variant::INT_ARRAY, Variant::REAL_ARRAY, Variant::STRING_ARRAY, Variant::BYTE_ARRAY, Variant::VARIANT_ARRAY };
	for (Variant::Type type : types) {
		SCOPED_TRACE(T(Variant::get_type_string(type)));
		Variant first(type, 2);
		first.array_set(0, Variant(1));
		// The contents are remembered as text, since another Variant copy would itself share the
		// block under test.
		String before = first.get_string();
		Variant copy(first);
		Variant assigned;
		assigned = first;
		// The copy and the assigned value write different elements, 0 and 1. Finding 1 still at
		// index 0 of the assigned value shows that the copy's write did not reach it either.
		copy.array_set(0, Variant(2));
		assigned.array_set(1, Variant(3));
		EXPECT_TRUE(first.get_string() == before);
		EXPECT_EQ(T(copy.array_get(0).get_string()), "2");
		EXPECT_EQ(T(assigned.array_get(0).get_string()), "1");
		EXPECT_EQ(T(assigned.array_get(1).get_string()), "3");
		expect_no_reports();
	}
	// Through the writable element of a VARIANT_ARRAY too.
	Variant first(Variant::VARIANT_ARRAY, 1);
	Variant copy = first;
	// The operator hands out a reference that may be written, so the value must have a block of
	// its own before the assignment takes place.
	copy[0] = Variant("changed");
	EXPECT_TRUE(first[0].is_nil());
	EXPECT_EQ(T(copy[0].get_string()), "changed");
	expect_no_reports();
}

TEST_F(VariantTest, PayloadCopiesAreIndependent) {
	Image black(1, 1, Image::FORMAT_GRAYSCALE);
	black.put_pixel(0, 0, Color(0, 0, 0));
	Variant first(black);
	Variant copy = first;
	// The image taken out is changed and stored back into the copy. Pixel value 0 in the first
	// value and 9 in the copy show that no step wrote to shared pixels.
	Image img = copy.get_image();
	img.put_pixel(0, 0, Color(9, 9, 9));
	copy = img;
	EXPECT_EQ(first.get_image().get_pixel(0, 0).r, 0);
	EXPECT_EQ(copy.get_image().get_pixel(0, 0).r, 9);

	Variant od(IObjOnDemand(3));
	Variant od_copy = od;
	od = IObjOnDemand(4);
	EXPECT_EQ(od_copy.get_IOBJ_OD().get_ID(), 3);
	expect_no_reports();
}

// Indexing designates the element of a VARIANT_ARRAY, and one shared scratch
// value for any failed access.
TEST_F(VariantTest, IndexOperator) {
	Variant arr(Variant::VARIANT_ARRAY, 2);
	// The reference designates the element itself, so an assignment may change its type too, here
	// from NIL to REAL.
	arr[1] = Variant(5.0);
	EXPECT_EQ(arr.array_get(1).get_type(), Variant::REAL);
	const Variant &read_only = arr;
	EXPECT_EQ(read_only[1].get_real(), 5.0);
	expect_no_reports();

	Variant ints(Variant::INT_ARRAY, 2);
	// An INT_ARRAY holds plain ints and has no Variant element to refer to, so the assignment is
	// reported and the array keeps its 0.
	ints[0] = Variant(5);
	expect_single_report(FILE_VARIANT, "Condition ' _type != VARIANT_ARRAY ' failed. returned: _static_variant");
	EXPECT_EQ(ints.array_get_int(0), 0);
	// The assignment went to the scratch value, where the next failure finds it.
	EXPECT_EQ(arr[2].get_int(), 5);
	expect_single_report(FILE_VARIANT, "Index p_idx out of size ((int)memarr_len( varr )).");
	// This failed access puts NIL back into the scratch value, so the 5 does not leak into later
	// checks that read it, such as the one on generic element access.
	arr[-1] = Variant();
	take_reports();
	// The const form reads through array_get.
	EXPECT_TRUE(static_cast<const Variant &>(ints)[1].get_int() == 0);
	expect_no_reports();
}

TEST_F(VariantTest, AssignmentFromPlainValues) {
	// The value starts as an array and changes type repeatedly, so the assignments also cover
	// dropping a payload of a different kind.
	Variant v(Variant::VARIANT_ARRAY, 2);
	v = "text"; // text, not a bool made from the pointer
	EXPECT_EQ(v.get_type(), Variant::STRING);
	v = 5u;
	EXPECT_EQ(v.get_type(), Variant::INT);
	// The low 32 bits of 2^40 are all zero, so the stored int is 0, and the loss is reported.
	v = Sint64(1) << 40;
	EXPECT_EQ(v.get_int(), 0);
	expect_single_report(FILE_VARIANT, "Value too large!");
	v = 2.5f;
	EXPECT_EQ(v.get_type(), Variant::REAL);
	v = true;
	EXPECT_EQ(v.get_type(), Variant::BOOL);
	v = Vector3(1, 2, 3);
	EXPECT_EQ(T(v.get_string()), "1, 2, 3");
	v = String("s");
	EXPECT_EQ(T(v.get_string()), "s");
	v = 4;
	EXPECT_EQ(v.get_int(), 4);
	Variant w;
	w = v;
	// Self-assignment must keep the 4; clearing the target first would leave NIL.
	w = w;
	EXPECT_EQ(w.get_int(), 4);
	v.clear();
	EXPECT_TRUE(v.is_nil());
	// For NIL, textualize gives an empty text, whereas get_string gives <nil>.
	EXPECT_EQ(T(v.textualize()), "");
	w.parse("99");
	EXPECT_EQ(w.get_int(), 4);
	expect_no_reports();
}

// A math value assigned over a value of its own type is written into the
// payload object that value has: nothing is allocated or freed, and a copy
// made before keeps its own. Over another type the payload is replaced.
TEST_F(VariantTest, MathValueOverItsOwnTypeIsWrittenInPlace) {
	struct Case {
		const char *name;
		Variant held;
		std::function<void(Variant &)> assign;
		Variant expected;
		int allocations;
	};
	// The assignments pass the bare math value and not a Variant, since a temporary Variant would
	// take a block of its own and spoil the count. A change of type costs one allocation for the
	// new payload and one free for the old.
	const Case cases[] = {
		{ "Vector3", Variant(Vector3(1, 2, 3)), [](Variant &v) { v = Vector3(4, 5, 6); }, Variant(Vector3(4, 5, 6)), 0 },
		{ "Matrix4", Variant(Matrix4()), [](Variant &v) { v = counting_matrix(); }, Variant(counting_matrix()), 0 },
		{ "Plane", Variant(Plane()), [](Variant &v) { v = Plane(Vector3(0, 1, 0), -2); }, Variant(Plane(Vector3(0, 1, 0), -2)), 0 },
		{ "Rect3", Variant(Rect3()), [](Variant &v) { v = Rect3(Vector3(1, 2, 3), Vector3(4, 5, 6)); }, Variant(Rect3(Vector3(1, 2, 3), Vector3(4, 5, 6))), 0 },
		{ "Quat", Variant(Quat()), [](Variant &v) { v = Quat(0.5, 0, 0, 1); }, Variant(Quat(0.5, 0, 0, 1)), 0 },
		{ "Color", Variant(Color()), [](Variant &v) { v = Color(1, 2, 3, 4); }, Variant(Color(1, 2, 3, 4)), 0 },
		{ "Color over Vector3", Variant(Vector3(1, 2, 3)), [](Variant &v) { v = Color(1, 2, 3, 4); }, Variant(Color(1, 2, 3, 4)), 1 },
		{ "Vector3 over Quat", Variant(Quat()), [](Variant &v) { v = Vector3(4, 5, 6); }, Variant(Vector3(4, 5, 6)), 1 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Variant value = c.held;
		Variant copy = value;
		// The pool starts counting after the value and its copy exist, so only the assignment is
		// measured.
		CountingStaticPool pool;
		c.assign(value);
		EXPECT_EQ(pool.allocations(), c.allocations);
		EXPECT_EQ(pool.frees, c.allocations);
		EXPECT_EQ(value.get_type(), c.expected.get_type());
		EXPECT_EQ(T(value.get_string()), T(c.expected.get_string()));
		// Writing in place is correct only because each value has its own payload object; if the
		// copy shared it, the copy would change here.
		EXPECT_EQ(T(copy.get_string()), T(c.held.get_string()));
	}
	expect_no_reports();
}

// A value assigned from one of its own elements, or stored into itself, is
// copied before the old value goes: no freed element is read and no array
// ends up holding itself.
TEST_F(VariantTest, SelfContainingAssignments) {
	Variant outer(Variant::VARIANT_ARRAY, 1);
	outer.array_set(0, Variant(Variant::INT_ARRAY, 2));
	// The right side is a reference into the array that the assignment is about to release, so its
	// contents must be secured first.
	outer = outer[0];
	EXPECT_EQ(T(outer.get_string()), "(0, 0)");

	Variant arr(Variant::VARIANT_ARRAY, 2);
	arr.array_set(0, Variant(1));
	// The element receives the array as it was before the call, (1, <nil>), which gives the nested
	// text below. Storing the live array instead would make it contain itself.
	arr.array_set(1, arr);
	EXPECT_EQ(T(arr.get_string()), "(1, (1, <nil>))");
	expect_no_reports();
}

TEST_F(VariantTest, ObjectReferencesAreCounted) {
	TestObj *obj = memnew(TestObj);
	{
		Variant v = IObjRef(obj);
		// A plain pointer adds no count, and the temporary reference from get_IOBJ is gone after
		// this statement. The record belongs to the fixture's table, so it stays readable whatever
		// happens to the object.
		IObjShared *record = v.get_IOBJ().get_shared();
		ASSERT_TRUE(record);
		EXPECT_EQ(record->refcount, 1);
		Variant copy = v;
		EXPECT_EQ(record->refcount, 2);
		Variant array(Variant::VARIANT_ARRAY, 1);
		array.array_set(0, copy);
		EXPECT_EQ(record->refcount, 3);
		// Three holders exist at this point: v, copy and the array element. Clearing one and
		// overwriting another with an int must each release one reference, leaving only the
		// array's.
		copy.clear();
		v = 1;
		EXPECT_EQ(record->refcount, 1);
		EXPECT_EQ(TestObj::alive, 1);
	}
	EXPECT_EQ(TestObj::alive, 0);
	expect_no_reports();
}

// A payload the static pool cannot supply leaves the value NIL.
TEST_F(VariantTest, RefusedPayloadLeavesNil) {
	// Functions delay the construction until the pool with no budget is in place. Even a null
	// IObjRef is on the list, because it too needs a payload object.
	const std::function<Variant()> makers[] = {
		[] { return Variant(Vector3()); },
		[] { return Variant(Matrix4()); },
		[] { return Variant(Plane()); },
		[] { return Variant(Rect3()); },
		[] { return Variant(Quat()); },
		[] { return Variant(Color()); },
		[] { return Variant(Image()); },
		[] { return Variant(IObjRef()); },
		[] { return Variant(IObjOnDemand()); },
	};
	for (const auto &make : makers) {
		CountingStaticPool pool;
		pool.budget = 0;
		Variant v = make();
		EXPECT_TRUE(v.is_nil());
		// The test stops here if nothing was reported, as back() on an empty list is undefined.
		// Only the last report is compared, leaving room for one from the pool before it.
		ASSERT_FALSE(reports().empty());
		EXPECT_EQ(reports().back().file, FILE_VARIANT);
		EXPECT_EQ(reports().back().message, "Condition ' !_t.tother ' failed.");
		take_reports();
	}
}

// A typed array lives in the value itself: it takes no block of the static
// pool, only its elements' block.
TEST_F(VariantTest, ArraysTakeNoStaticBlock) {
	CountingStaticPool pool;
	// Not a single static block may be taken, so creating the array succeeds only if neither the
	// value nor the empty element asks for one.
	pool.budget = 0;
	Variant v(Variant::VARIANT_ARRAY, 1);
	EXPECT_EQ(v.get_type(), Variant::VARIANT_ARRAY);
	EXPECT_EQ(v.size(), 1);
	expect_no_reports();
}

// Every payload goes back to the pool when the value changes or dies.
TEST_F(VariantTest, PayloadsAreFreed) {
	CountingStaticPool pool;
	{
		// The steps cover three ways of losing a payload: v drops its matrix for an array, create
		// replaces the copy's matrix with an image, and v then drops its array for a copy of that
		// image. The closing brace releases the two images.
		Variant v(Variant::MATRIX4, 0);
		Variant copy = v;
		v = Variant(Variant::STRING_ARRAY, 2);
		copy.create(0, Variant::IMAGE);
		v = copy;
	}
	// Checked after the inner block, so the destructors have run while the pool was still
	// counting.
	EXPECT_EQ(pool.live_blocks(), 0);
	expect_no_reports();
}

} // namespace
