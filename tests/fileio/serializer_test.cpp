/*
 * Pins the exact bytes that the array writer and the file writer produce for scalars, strings,
 * variants and objects. Most tests wrap Serializer calls in a WriteFn, run it through
 * write_array_form, write_file_form or both, and compare the result with bytes spelled out by
 * helpers such as u32, f64 and cat. Others drive SerializerArray directly to check handing over,
 * clearing and growth, and two tests read the stream back. The last group runs on PersistTest and
 * covers objects written by id or inline.
 */
#include "fileio/serializer_test_support.h"
#include "types/iapi/iapi_test_support.h"

#include <functional>

namespace {

// Takes the base class, so one lambda can be replayed on either writer.
typedef std::function<void(Serializer *)> WriteFn;

// One writer call and its bytes, the same from both writers.
struct ScalarCase {
	const char *name;
	WriteFn write;
	Bytes expected;
};

class SerializerTest : public EngineTest {};

TEST_F(SerializerTest, ScalarsAndArraysAreLeastSignificantByteFirst) {
	const Uint16 u16s[] = { 1, 0xABCD };
	const Uint32 u32s[] = { 0x01020304 };
	const Uint64 u64s[] = { 0x1122334455667788ULL };
	const float floats[] = { 1.0f, -2.5f };
	const double doubles[] = { 0.1 };
	const Uint8 raw[] = { 9, 8, 7 };
	// Multi-byte values show their order: 0x1234 gives 34 12, and 1.0f, which is 0x3F800000, gives
	// 00 00 80 3F. Vector3 and Rect3 go out as floats but Plane and Quat as doubles, so they take
	// 12, 24, 32 and 32 bytes.
	const std::vector<ScalarCase> cases = {
		{ "int8", [](Serializer *s) { s->add_int8(-1); }, { 0xFF } },
		{ "uint8", [](Serializer *s) { s->add_uint8(0x7F); }, { 0x7F } },
		{ "int16", [](Serializer *s) { s->add_int16(-2); }, { 0xFE, 0xFF } },
		{ "uint16", [](Serializer *s) { s->add_uint16(0x1234); }, { 0x34, 0x12 } },
		{ "int32", [](Serializer *s) { s->add_int32(-2); }, { 0xFE, 0xFF, 0xFF, 0xFF } },
		{ "uint32", [](Serializer *s) { s->add_uint32(0xA1B2C3D4); }, { 0xD4, 0xC3, 0xB2, 0xA1 } },
		{ "int64", [](Serializer *s) { s->add_int64(-1); }, Bytes(8, 0xFF) },
		{ "uint64", [](Serializer *s) { s->add_uint64(0x0102030405060708ULL); }, { 8, 7, 6, 5, 4, 3, 2, 1 } },
		{ "float", [](Serializer *s) { s->add_float(1.0f); }, { 0x00, 0x00, 0x80, 0x3F } },
		{ "double", [](Serializer *s) { s->add_double(1.0); }, { 0, 0, 0, 0, 0, 0, 0xF0, 0x3F } },
		{ "uint8 array", [&](Serializer *s) { s->add_uint8_array(raw, 3); }, { 9, 8, 7 } },
		{ "uint16 array", [&](Serializer *s) { s->add_uint16_array(u16s, 2); }, { 0x01, 0x00, 0xCD, 0xAB } },
		{ "uint32 array", [&](Serializer *s) { s->add_uint32_array(u32s, 1); }, { 4, 3, 2, 1 } },
		{ "uint64 array", [&](Serializer *s) { s->add_uint64_array(u64s, 1); }, { 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11 } },
		{ "float array", [&](Serializer *s) { s->add_float_array(floats, 2); }, cat({ f32(1.0f), f32(-2.5f) }) },
		{ "double array", [&](Serializer *s) { s->add_double_array(doubles, 1); }, f64(0.1) },
		{ "arrays of no elements", [&](Serializer *s) {
			 s->add_uint8_array(raw, 0);
			 s->add_uint16_array(u16s, 0);
			 // A negative count must write nothing, just like zero.
			 s->add_uint32_array(u32s, -1);
			 s->add_double_array(doubles, 0);
		 },
				{} },
		{ "vector3: three floats", [](Serializer *s) { s->add_vector3(Vector3(1, 2, 3)); }, cat({ f32(1), f32(2), f32(3) }) },
		{ "plane: four doubles", [](Serializer *s) { s->add_plane(Plane(1, 2, 3, 4)); }, cat({ f64(1), f64(2), f64(3), f64(4) }) },
		{ "rect3: two vectors", [](Serializer *s) { s->add_rect3(Rect3(Vector3(1, 2, 3), Vector3(4, 5, 6))); }, cat({ f32(1), f32(2), f32(3), f32(4), f32(5), f32(6) }) },
		{ "quat: four doubles", [](Serializer *s) { s->add_quat(Quat(0.5f, 1, 2, 3)); }, cat({ f64(0.5), f64(1), f64(2), f64(3) }) },
		{ "color: four bytes", [](Serializer *s) { s->add_color(Color(255, 0, 128, 255)); }, { 0xFF, 0x00, 0x80, 0xFF } },
	};
	for (const ScalarCase &c : cases) {
		EXPECT_EQ(write_array_form(c.write), c.expected) << c.name;
		EXPECT_EQ(write_file_form(c.write), c.expected) << c.name;
	}
	expect_no_reports();
}

TEST_F(SerializerTest, Matrix4IsItsSixteenElementsInStorageOrderAsDoubles) {
	Matrix4 m;
	// Halves this small are exact in float and in double alike, so widening an element to double
	// gives the very bytes of f64(i + 0.5).
	for (int i = 0; i < 16; i++)
		m.m[i] = float(i) + 0.5f;
	Bytes expected;
	for (int i = 0; i < 16; i++)
		expected = cat({ expected, f64(i + 0.5) });
	WriteFn write = [&](Serializer *s) { s->add_matrix4(m); };
	EXPECT_EQ(write_array_form(write), expected);
	EXPECT_EQ(write_file_form(write), expected);
	EXPECT_EQ(expected.size(), 128u);
}

// The one place the two writers differ: the array form counts and writes a
// terminating zero byte, the file form does not.
TEST_F(SerializerTest, StringFormsOfTheTwoWriters) {
	// Lengths count UTF-8 bytes, not characters: U+00E9 has length 2 in the file form and 3 in the
	// array form, whose count takes in the zero byte.
	const std::vector<std::string> texts = {
		"",
		"abc",
		"\xC3\xA9", // U+00E9: two bytes, one character
		"\xE2\x82\xAC", // U+20AC: three bytes
		"\xF0\x9F\x98\x80", // past 16 bits: four bytes
	};
	for (const std::string &text : texts) {
		String value = String::from_utf8(text.c_str());
		WriteFn write = [&](Serializer *s) { s->add_string(value); };
		EXPECT_EQ(write_file_form(write), file_string(text)) << text;
		EXPECT_EQ(write_array_form(write), array_string(text)) << text;
	}
	// Literal bytes check both forms without file_string and array_string, so a mistake shared by
	// helper and writer would still show.
	EXPECT_EQ(write_file_form([](Serializer *s) { s->add_string(""); }), Bytes({ 0, 0, 0, 0 }));
	EXPECT_EQ(write_array_form([](Serializer *s) { s->add_string(""); }), Bytes({ 1, 0, 0, 0, 0 }));
	EXPECT_EQ(write_array_form([](Serializer *s) { s->add_string("abc"); }), Bytes({ 4, 0, 0, 0, 0x61, 0x62, 0x63, 0 }));
}

// A String may hold zero characters; the stored text ends at the first one,
// whether the text before it is ASCII (narrowed in place) or not (encoded).
TEST_F(SerializerTest, ArrayWriterKeepsTextUpToTheFirstZeroCharacter) {
	struct TextCase {
		std::vector<CharType> chars;
		std::string kept_utf8;
	};
	// The cases put the zero at the start, in the middle, and on either side of a character beyond
	// ASCII. 0x7F and 0x80 straddle the limit: the first stays one byte, the second becomes C2 80.
	// One expected literal is split before its b because a hex escape would otherwise take that
	// letter as another digit.
	const std::vector<TextCase> cases = {
		{ { 'a', 'b', 0, 'c' }, "ab" },
		{ { 0, 'a' }, "" },
		{ { 'a', 0, 0xE9 }, "a" },
		{ { 0xE9, 0, 'a' }, "\xC3\xA9" },
		{ { 'a', 0xE9, 'b' }, "a\xC3\xA9" "b" },
		{ { 0x7F, 0x80 }, "\x7F\xC2\x80" },
		{ { 'x', 0x20AC }, "x\xE2\x82\xAC" },
	};
	for (const TextCase &c : cases) {
		String text;
		// Characters are appended one by one, since a C string would end at the first zero; the
		// length check below confirms that the zeros really went in.
		for (CharType ch : c.chars)
			text += ch;
		ASSERT_EQ(text.length(), int(c.chars.size()));
		EXPECT_EQ(write_array_form([&](Serializer *s) { s->add_string(text); }), array_string(c.kept_utf8)) << c.kept_utf8;
	}
}

TEST_F(SerializerTest, FileWriterSwapsIntegersButNeverFloats) {
	WriteFn write = [](Serializer *s) {
		s->add_uint16(0x0102);
		s->add_uint32(0x01020304);
		s->add_uint64(0x0102030405060708ULL);
		s->add_float(1.0f);
		s->add_double(1.0);
		s->add_string("a");
	};
	// With swapping on, 0x0102 is written as 01 02, and the string's length is swapped as well: 00
	// 00 00 01 before the a. The floats keep their least significant byte first.
	Bytes expected = cat({ { 1, 2 }, { 1, 2, 3, 4 }, { 1, 2, 3, 4, 5, 6, 7, 8 }, f32(1.0f), f64(1.0), { 0, 0, 0, 1, 'a' } });
	EXPECT_EQ(write_file_form(write, true), expected);
}

// One value, its bytes from the array writer and, where a string makes them
// differ, from the file writer.
struct VariantCase {
	const char *name;
	Variant value;
	Bytes array_form;
	Bytes file_form; // empty: as the array form
};

TEST_F(SerializerTest, VariantTagsAndPayloads) {
	// 2 by 1 pixels of 3 bytes each, for the RGB image below.
	DVector<Uint8> pixels = array_of({ 1, 2, 3, 4, 5, 6 });
	Variant ints(Variant::INT_ARRAY, 2);
	ints.array_set_int(0, 1);
	ints.array_set_int(1, -1);
	Variant reals(Variant::REAL_ARRAY, 1);
	reals.array_set_real(0, 2.5);
	// Element 1 stays unset and is expected as an empty string; the second element of the byte
	// array likewise comes out as 0.
	Variant strings(Variant::STRING_ARRAY, 2);
	strings.array_set_string(0, "a");
	Variant bytes(Variant::BYTE_ARRAY, 2);
	bytes.array_set_byte(0, 0xFE);
	Variant nested(Variant::VARIANT_ARRAY, 2);
	nested[0] = 1;
	nested[1] = "a";

	// Each stream opens with a one-byte type tag. Typed arrays follow it with an element count and
	// bare values, whereas a VARIANT_ARRAY has a tag before each element: 1 and "a" become 18,
	// count 2, 02 and the number, 04 and the text. An image writes its format name, then width,
	// height, byte count and pixels; an empty one stops after the name. An on-demand object
	// without an id writes FFFFFFFF in the id's place.
	const std::vector<VariantCase> cases = {
		{ "NIL", Variant(), { 0x00 }, {} },
		{ "BOOL true", Variant(true), { 0x01, 0x01 }, {} },
		{ "BOOL false", Variant(false), { 0x01, 0x00 }, {} },
		{ "INT 1", Variant(1), { 0x02, 0x01, 0x00, 0x00, 0x00 }, {} },
		{ "INT -2", Variant(-2), { 0x02, 0xFE, 0xFF, 0xFF, 0xFF }, {} },
		{ "REAL", Variant(0.1), cat({ { 0x03 }, f64(0.1) }), {} },
		{ "STRING", Variant("abc"), cat({ { 0x04 }, array_string("abc") }), cat({ { 0x04 }, file_string("abc") }) },
		{ "INT_ARRAY", ints, cat({ { 0x14 }, u32(2), u32(1), u32(0xFFFFFFFF) }), {} },
		{ "REAL_ARRAY", reals, cat({ { 0x15 }, u32(1), f64(2.5) }), {} },
		{ "STRING_ARRAY", strings, cat({ { 0x16 }, u32(2), array_string("a"), array_string("") }), cat({ { 0x16 }, u32(2), file_string("a"), file_string("") }) },
		{ "BYTE_ARRAY", bytes, cat({ { 0x17 }, u32(2), { 0xFE, 0x00 } }), {} },
		{ "VARIANT_ARRAY", nested, cat({ { 0x18 }, u32(2), { 0x02 }, u32(1), { 0x04 }, array_string("a") }), cat({ { 0x18 }, u32(2), { 0x02 }, u32(1), { 0x04 }, file_string("a") }) },
		{ "VECTOR3", Variant(Vector3(1, 2, 3)), cat({ { 0x28 }, f32(1), f32(2), f32(3) }), {} },
		{ "PLANE", Variant(Plane(1, 0, 0, 2)), cat({ { 0x2A }, f64(1), f64(0), f64(0), f64(2) }), {} },
		{ "RECT3", Variant(Rect3(Vector3(1, 2, 3), Vector3(4, 5, 6))), cat({ { 0x2B }, f32(1), f32(2), f32(3), f32(4), f32(5), f32(6) }), {} },
		{ "QUAT", Variant(Quat()), cat({ { 0x2C }, f64(0), f64(0), f64(0), f64(1) }), {} },
		{ "COLOR", Variant(Color(255, 0, 128, 255)), { 0x32, 0xFF, 0x00, 0x80, 0xFF }, {} },
		{ "empty IMAGE", Variant(Image()), cat({ { 0x46 }, array_string("empty") }), cat({ { 0x46 }, file_string("empty") }) },
		{ "RGB IMAGE 2x1", Variant(Image(2, 1, Image::FORMAT_RGB, pixels)), cat({ { 0x46 }, array_string("rgb"), u32(2), u32(1), u32(6), { 1, 2, 3, 4, 5, 6 } }), cat({ { 0x46 }, file_string("rgb"), u32(2), u32(1), u32(6), { 1, 2, 3, 4, 5, 6 } }) },
		{ "null IOBJ", Variant(IObjRef()), { 0x64, 0x00 }, {} },
		{ "IOBJ_OD", Variant(IObjOnDemand(9)), cat({ { 0x65, 0x01 }, u32(9) }), {} },
		{ "IOBJ_OD without id", Variant(IObjOnDemand()), cat({ { 0x65, 0x01 }, u32(0xFFFFFFFF) }), {} },
	};
	for (const VariantCase &c : cases) {
		WriteFn write = [&](Serializer *s) { s->add_variant(c.value); };
		EXPECT_EQ(write_array_form(write), c.array_form) << c.name;
		// Even NIL writes its tag, so no case expects an empty stream and an empty file_form is
		// free to mean "same as the array form".
		EXPECT_EQ(write_file_form(write), c.file_form.empty() ? c.array_form : c.file_form) << c.name;
	}
	expect_no_reports();
}

TEST_F(SerializerTest, Matrix4VariantCosts129Bytes) {
	// One tag byte plus 16 doubles of 8 bytes.
	EXPECT_EQ(write_array_form([](Serializer *s) { s->add_variant(Variant(Matrix4())); }).size(), 129u);
}

TEST_F(SerializerTest, ArrayWriterHandsOverExactlyWhatWasWritten) {
	SerializerArray writer;
	EXPECT_EQ(writer.get_data().size(), 0);
	writer.add_uint32(7);
	DVector<Uint8> first = writer.get_data();
	EXPECT_EQ(to_bytes(first), u32(7));

	// Writing on leaves the handed-over bytes alone.
	writer.add_uint8(1);
	EXPECT_EQ(to_bytes(first), u32(7));
	EXPECT_EQ(to_bytes(writer.get_data()), cat({ u32(7), { 1 } }));

	writer.clear();
	EXPECT_EQ(writer.get_size(), 0);
	writer.add_uint16(0x0201);
	// This hand-over has to outlive the next clear; it is compared again at the end, after the
	// writer has moved on to other bytes.
	DVector<Uint8> second = writer.get_data();
	EXPECT_EQ(to_bytes(second), Bytes({ 1, 2 }));

	// Cleared in the middle of writing, and after a hand-over.
	writer.add_uint32(5);
	writer.clear();
	writer.add_uint8(9);
	EXPECT_EQ(to_bytes(writer.get_data()), Bytes({ 9 }));
	EXPECT_EQ(to_bytes(second), Bytes({ 1, 2 }));
	expect_no_reports();
}

// The writer starts in a small block of its own and moves to a growing
// array: a hand-over, writing on and clearing must give the same bytes
// whichever side of that move each step falls on.
TEST_F(SerializerTest, ArrayWriterHandsOverTheSameBytesAtEverySize) {
	// The counts crowd around 512: 511 and 1 end exactly there, 512 and 1 go one past, 500 and 100
	// cross it during the second run. Zero counts cover a hand-over of nothing, and a hand-over or
	// clear with nothing written after it.
	struct Case {
		int first, more, after_clear;
	} cases[] = {
		{ 0, 1, 1 }, { 1, 0, 0 }, { 100, 100, 100 }, { 511, 1, 1 }, { 512, 1, 513 },
		{ 500, 100, 2000 }, { 513, 0, 5 }, { 3000, 3000, 10 }, { 10, 5000, 600 },
	};
	// The seed shifts the pattern, so the runs start 1, 8, 15, then 2, 9, 16, then 3, 10, 17, and
	// bytes left over from an earlier run cannot pass for new ones.
	auto write_run = [](SerializerArray &p_writer, int p_count, int p_seed) {
		Bytes written;
		for (int i = 0; i < p_count; i++) {
			written.push_back(Uint8(i * 7 + p_seed));
			p_writer.add_uint8(written.back());
		}
		return written;
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.first << " then " << c.more << ", " << c.after_clear << " after clearing");
		SerializerArray writer;
		Bytes first = write_run(writer, c.first, 1);
		DVector<Uint8> handed = writer.get_data();
		Bytes more = write_run(writer, c.more, 2);
		EXPECT_EQ(writer.get_size(), c.first + c.more);
		EXPECT_EQ(to_bytes(writer.get_data()), cat({ first, more }));
		// The first hand-over must keep its own bytes while the writer goes on, and once more
		// after the clear below.
		EXPECT_EQ(to_bytes(handed), first);

		writer.clear();
		Bytes fresh = write_run(writer, c.after_clear, 3);
		EXPECT_EQ(to_bytes(writer.get_data()), fresh);
		EXPECT_EQ(to_bytes(handed), first);
	}
	expect_no_reports();
}

TEST_F(SerializerTest, ArrayWriterKeepsEveryByteAcrossGrowth) {
	const int COUNT = 300000;
	SerializerArray writer;
	// Each turn writes 5 bytes, 1,500,000 in all, so the 32-bit values start at every alignment
	// instead of lining up with round block sizes. The unsigned product wraps, and the reading
	// loop computes the same wrapped value.
	for (int i = 0; i < COUNT; i++) {
		writer.add_uint32(Uint32(i) * 2654435761u);
		writer.add_uint8(Uint8(i));
	}
	DVector<Uint8> data = writer.get_data();
	ASSERT_EQ(data.size(), COUNT * 5);
	DVectorReadLock<Uint8> bytes(data);
	// The reader works on the locked pointer, so the lock has to stay in scope until the last
	// read.
	DeserializerBuffer reader(bytes.ptr(), data.size());
	// One flag stands for 600,000 comparisons. After a mismatch the && skips further reads, which
	// changes nothing because the flag stays false.
	bool all_match = true;
	for (int i = 0; i < COUNT; i++) {
		all_match = all_match && reader.get_uint32() == Uint32(i) * 2654435761u;
		all_match = all_match && reader.get_uint8() == Uint8(i);
	}
	EXPECT_TRUE(all_match);
	expect_no_reports();
}

// Nothing deeper than a reader accepts is written: past the limit the value
// becomes NIL, once reported, and the stream still reads back whole.
TEST_F(SerializerTest, NestingPastTheLimitIsWrittenAsNil) {
	// Ten levels too many, so the value met at the limit is still an array and not the 7 inside.
	const int DEPTH = Serializer::MAX_NESTING + 10;
	Variant value(7);
	// Wraps from the inside out: the 7 ends up under DEPTH arrays of one element each.
	for (int i = 0; i < DEPTH; i++) {
		Variant outer(Variant::VARIANT_ARRAY, 1);
		outer[0] = value;
		value = outer;
	}
	Bytes stream = write_array_form([&](Serializer *s) { s->add_variant(value); });
	expect_single_report(FILE_SERIALIZER, "Condition ' nesting>=MAX_NESTING ' failed. returned: false");

	// Each accepted level costs 5 bytes, tag 18 and count 1. The single 00 after them stands for
	// all the deeper levels, so the stream is 5 * MAX_NESTING + 1 bytes long.
	Bytes expected;
	for (int i = 0; i < Serializer::MAX_NESTING; i++) {
		Bytes level = cat({ { 0x18 }, u32(1) });
		expected.insert(expected.end(), level.begin(), level.end());
	}
	expected.push_back(0x00);
	EXPECT_EQ(stream, expected);

	BufferSource source(stream);
	Variant read;
	EXPECT_EQ(read.deserialize(source.reader.get()), OK);
	expect_no_reports();
	// The NIL fills the element slot that the innermost count promised, so the reader finds what
	// it expects and uses up the stream.
	EXPECT_EQ(source.reader->get_bytes_left(), 0);
}

// The persistence manager holds IAPI objects only; an owner that takes any
// object shows what becomes of one that is neither stored nor an IAPI.
class AnyObjectOwner : public IObjOwner {
	// A single record describes whichever object was registered last, so this owner suits one live
	// object at a time.
	IObjShared record;

public:
	void lock() override {}
	void unlock() override {}
	// Reuses the record with its reference count back at zero; counter goes up with each
	// registration and is not reset.
	IObjShared *register_iobj(IObj *p_obj) override {
		record.iobj = p_obj;
		record.refcount = 0;
		record.counter++;
		return &record;
	}
	void unregister_iobj(IObjShared *p_shared) override { p_shared->iobj = nullptr; }
};

// Derives straight from IObj, so the cast to IAPI fails, and it has no id to be written by.
class PlainObject : public IObj {
public:
	ObjID get_ID() const override { return OBJ_INVALID_ID; }
};

TEST_F(SerializerTest, ObjectThatIsNotAnIapiIsWrittenAsNull) {
	// Declared before value so that it is destroyed after it: the record handed out by
	// register_iobj lives inside the owner.
	AnyObjectOwner owner;
	Variant value = IObjRef(memnew(PlainObject));
	EXPECT_EQ(write_array_form([&](Serializer *s) { s->add_variant(value); }), Bytes({ 0x64, 0x00 }));
	// The failed cast is reported first, then the variant serializer's own complaint. The stream
	// still gets the same two bytes as a null object.
	EXPECT_EQ(report_messages(), std::vector<std::string>({ "Invalid Type Assignment (safe cast failed)", "INVALID IOBJ" }));
	EXPECT_EQ(reports()[1].file, FILE_VARIANT_SERIALIZE);
	take_reports();
}

// Based on PersistTest because the objects below are IAPI ones, which the persistence manager
// holds.
class SerializerObjectTest : public PersistTest {};

TEST_F(SerializerObjectTest, StoredObjectIsWrittenByItsId) {
	PropertyObject *object = memnew(PropertyObject);
	// Having an id selects the short form: tag 64, then 01, then the id in four bytes, with none
	// of the object's properties.
	object->id = 7;
	Variant value = IObjRef(IAPIRef(object));
	EXPECT_EQ(write_array_form([&](Serializer *s) { s->add_variant(value); }), Bytes({ 0x64, 0x01, 0x07, 0x00, 0x00, 0x00 }));
	expect_no_reports();
}

// Type, creation parameters, then the state written with the serialize
// usage mask: the editing-only property is left out of the state.
TEST_F(SerializerObjectTest, UnsavedObjectIsWrittenInline) {
	// One property per usage, so the expected bytes show where each goes: size among the creation
	// parameters, name in the state, hint nowhere.
	class ShapeObject : public PropertyObject {
	public:
		void get_property_list(List<PropertyInfo> *p_list) const override {
			p_list->push_back(PropertyInfo(Variant::INT, "size", PropertyInfo::USAGE_CREATION_PARAM));
			p_list->push_back(PropertyInfo(Variant::STRING, "name", PropertyInfo::USAGE_DEFAULT));
			p_list->push_back(PropertyInfo(Variant::INT, "hint", PropertyInfo::USAGE_EDITING));
		}
	};
	ShapeObject *object = memnew(ShapeObject);
	object->set("size", 3);
	object->set("name", "box");
	object->set("hint", 9);
	std::string type = str(object->persist_as());
	Variant value = IObjRef(IAPIRef(object));

	// An object without an id is marked 02. Both lists of names and values end with an empty name,
	// and the type name appears before the parameters and again before the state.
	Bytes expected = cat({ { 0x64, 0x02 }, array_string(type),
			array_string("size"), { 0x02 }, u32(3), array_string(""),
			array_string(type), array_string("name"), { 0x04 }, array_string("box"), array_string("") });
	EXPECT_EQ(write_array_form([&](Serializer *s) { s->add_variant(value); }), expected);
	expect_no_reports();
}

// The array writer writes plain elements in place under the array's lock;
// an object's own code, run while its element is written, must still read
// the array that holds it, before and after plain elements alike.
TEST_F(SerializerObjectTest, ObjectInAnArrayReadsThatArrayWhileWritten) {
	class PeekingObject : public PropertyObject {
	public:
		// Borrowed pointer to the array that holds this object; it has to be set before the object
		// is written, because get follows it unchecked.
		const Variant *holder = nullptr;
		// Answers any path with element 0 of the holder, so peek comes out as 5 only if the array
		// can be read at that moment.
		Variant get(String p_path) const override { return holder->array_get(0); }
		void get_property_list(List<PropertyInfo> *p_list) const override {
			p_list->push_back(PropertyInfo(Variant::INT, "peek", PropertyInfo::USAGE_DEFAULT));
		}
	};
	PeekingObject *object = memnew(PeekingObject);
	std::string type = str(object->persist_as());
	// Plain elements stand on both sides of the object, so the writer has to let go of the array
	// for the object and take up plain elements again afterwards.
	Variant array(Variant::VARIANT_ARRAY, 3);
	array[0] = 5;
	array[1] = IObjRef(IAPIRef(object));
	array[2] = "after";
	object->holder = &array;

	Bytes inline_object = cat({ { 0x64, 0x02 }, array_string(type), array_string(""),
			array_string(type), array_string("peek"), { 0x02 }, u32(5), array_string("") });
	Bytes expected = cat({ { 0x18 }, u32(3), { 0x02 }, u32(5), inline_object, { 0x04 }, array_string("after") });
	EXPECT_EQ(write_array_form([&](Serializer *s) { s->add_variant(array); }), expected);
	// The object brings five strings (its type twice, peek and two empty names) and the array one
	// more; each is one byte shorter in the file form.
	EXPECT_EQ(write_file_form([&](Serializer *s) { s->add_variant(array); }).size(), expected.size() - 6); // no string terminators
	expect_no_reports();
	// The array owns the object and is about to go out of scope, so the pointer back to it is
	// dropped first.
	object->holder = nullptr;
}

} // namespace
