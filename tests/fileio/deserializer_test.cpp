/*
 * Feeds hand-made byte streams to the buffer reader, the file reader and the Variant reader on top
 * of them, and checks values, bytes consumed, the error flag and the reports. Streams are joined
 * with cat() from raw bytes and helpers such as u32() and array_string(), and BufferSource or
 * FileSource pairs a stream with its reader. The two readers fail differently: a buffer refuses a
 * number it cannot fill and consumes nothing, while a file gives zeros past its end and reports
 * once. Table tests take the reports after each case, so that the next one starts with none.
 */
#include "fileio/deserializer_names.h"
#include "fileio/serializer_test_support.h"
#include "types/iapi/iapi_test_support.h"

#include <functional>

namespace {

class DeserializerTest : public EngineTest {};

// The bytes FE FF FF FF read as -2, and 8 down to 1 as 0x0102030405060708. The floating-point
// values are compared exactly, since their bits have to pass through unchanged. The reads use up
// the whole stream, and using it up is not an error.
TEST_F(DeserializerTest, BufferReadsLeastSignificantByteFirst) {
	BufferSource source(cat({ { 0xFF, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF }, { 8, 7, 6, 5, 4, 3, 2, 1 }, f32(-2.5f), f64(0.1) }));
	DeserializerBuffer *r = source.reader.get();
	EXPECT_EQ(r->get_int8(), -1);
	EXPECT_EQ(r->get_uint16(), 0x1234);
	EXPECT_EQ(r->get_int32(), -2);
	EXPECT_EQ(r->get_uint64(), 0x0102030405060708ULL);
	EXPECT_EQ(r->get_float(), -2.5f);
	EXPECT_EQ(r->get_double(), 0.1);
	EXPECT_EQ(r->get_bytes_left(), 0);
	EXPECT_FALSE(r->get_error());
	expect_no_reports();
}

TEST_F(DeserializerTest, ArrayReadsFillTheCallersElements) {
	BufferSource source(cat({ { 9, 8 }, { 1, 0, 0xCD, 0xAB }, u32(0x01020304), f32(1.5f), f64(-3) }));
	DeserializerBuffer *r = source.reader.get();
	Uint8 bytes[2];
	Uint16 shorts[2];
	Uint32 words[1];
	float floats[1];
	double doubles[1];
	r->get_uint8_array(bytes, 2);
	r->get_uint16_array(shorts, 2);
	r->get_uint32_array(words, 1);
	r->get_float_array(floats, 1);
	r->get_double_array(doubles, 1);
	// A count of zero touches neither the pointer nor the stream, so null is allowed here and
	// nothing is reported.
	r->get_uint64_array(nullptr, 0);
	EXPECT_EQ(bytes[1], 8);
	EXPECT_EQ(shorts[1], 0xABCD);
	EXPECT_EQ(words[0], 0x01020304u);
	EXPECT_EQ(floats[0], 1.5f);
	EXPECT_EQ(doubles[0], -3.0);
	EXPECT_EQ(r->get_bytes_left(), 0);
	expect_no_reports();
}

// The failed read returns 0, not the one byte it could have had, and leaves that byte for the
// get_uint8() that follows.
TEST_F(DeserializerTest, ShortBufferReportsAndConsumesNothing) {
	BufferSource source({ 0x01 });
	EXPECT_EQ(source.reader->get_uint16(), 0);
	expect_single_report(FILE_DESERIALIZER_BUFFER, "Condition ' buffer_len<2 ' failed. returned: 0");
	EXPECT_TRUE(source.reader->get_error());
	EXPECT_EQ(source.reader->get_uint8(), 1);
	EXPECT_EQ(source.reader->get_bytes_left(), 0);
}

// Each case runs on a used-up buffer and must fail at its size check. The huge counts need a
// product wider than 32 bits: there 0x7FFFFFFF times 2 would wrap to -2 and 0x20000000 times 8 to
// 0, and as neither exceeds the 0 bytes left, the check would let them through.
TEST_F(DeserializerTest, EveryBufferReadChecksItsSize) {
	struct Case {
		const char *name;
		std::function<void(Deserializer *)> read;
		std::vector<std::string> messages;
	};
	// Target of the array cases, which must leave it alone. The cases with 64-bit elements rely on
	// being refused, as even one such element is larger than these four bytes.
	Uint8 sentinel[4] = { 0xAA, 0xAA, 0xAA, 0xAA };
	auto untouched = [&]() { return sentinel[0] == 0xAA && sentinel[3] == 0xAA; };
	const std::vector<Case> cases = {
		{ "int8", [](Deserializer *r) { EXPECT_EQ(r->get_int8(), 0); }, { "Condition ' buffer_len<1 ' failed. returned: 0" } },
		{ "uint8", [](Deserializer *r) { EXPECT_EQ(r->get_uint8(), 0); }, { "Condition ' buffer_len<1 ' failed. returned: 0" } },
		{ "int16", [](Deserializer *r) { EXPECT_EQ(r->get_int16(), 0); }, { "Condition ' buffer_len<2 ' failed. returned: 0" } },
		{ "int32", [](Deserializer *r) { EXPECT_EQ(r->get_int32(), 0); }, { "Condition ' buffer_len<4 ' failed. returned: 0" } },
		{ "uint32", [](Deserializer *r) { EXPECT_EQ(r->get_uint32(), 0u); }, { "Condition ' buffer_len<4 ' failed. returned: 0" } },
		{ "float", [](Deserializer *r) { EXPECT_EQ(r->get_float(), 0.0f); }, { "Condition ' buffer_len<4 ' failed. returned: 0" } },
		{ "int64", [](Deserializer *r) { EXPECT_EQ(r->get_int64(), 0); }, { "Condition ' buffer_len<8 ' failed. returned: 0" } },
		{ "uint64", [](Deserializer *r) { EXPECT_EQ(r->get_uint64(), 0u); }, { "Condition ' buffer_len<8 ' failed. returned: 0" } },
		{ "double", [](Deserializer *r) { EXPECT_EQ(r->get_double(), 0.0); }, { "Condition ' buffer_len<8 ' failed. returned: 0" } },
		{ "string", [](Deserializer *r) { EXPECT_TRUE(r->get_string().empty()); }, { "Condition ' buffer_len<4 ' failed. returned: \"\"" } },
		{ "uint8 array", [&](Deserializer *r) { r->get_uint8_array(sentinel, 4); }, { "Condition ' buffer_len<p_count ' failed." } },
		{ "uint16 array", [&](Deserializer *r) { r->get_uint16_array((Uint16 *)sentinel, 2); }, { "Condition ' buffer_len< (p_count*2) ' failed." } },
		{ "uint32 array", [&](Deserializer *r) { r->get_uint32_array((Uint32 *)sentinel, 1); }, { "Condition ' buffer_len<(4*p_count) ' failed." } },
		{ "float array", [&](Deserializer *r) { r->get_float_array((float *)sentinel, 1); }, { "Condition ' buffer_len<(4*p_count) ' failed." } },
		{ "uint64 array", [&](Deserializer *r) { r->get_uint64_array((Uint64 *)sentinel, 1); }, { "Condition ' buffer_len<(8*p_count) ' failed." } },
		{ "double array", [&](Deserializer *r) { r->get_double_array((double *)sentinel, 1); }, { "Condition ' buffer_len<(8*p_count) ' failed." } },
		{ "negative count", [&](Deserializer *r) { r->get_uint8_array(sentinel, -1); }, { "Condition ' p_count<0 ' failed." } },
		// A count whose byte count passes 32 bits must not wrap past the check.
		{ "huge uint16 count", [&](Deserializer *r) { r->get_uint16_array((Uint16 *)sentinel, 0x7FFFFFFF); }, { "Condition ' buffer_len< (p_count*2) ' failed." } },
		{ "huge uint32 count", [&](Deserializer *r) { r->get_uint32_array((Uint32 *)sentinel, 0x40000001); }, { "Condition ' buffer_len<(4*p_count) ' failed." } },
		{ "huge double count", [&](Deserializer *r) { r->get_double_array((double *)sentinel, 0x20000000); }, { "Condition ' buffer_len<(8*p_count) ' failed." } },
	};
	for (const Case &c : cases) {
		// A reader over no bytes at all has already failed and reported when it is built, so this
		// one gets a byte that is taken at once.
		BufferSource source({ 0x01 });
		source.reader->get_uint8(); // nothing left
		c.read(source.reader.get());
		EXPECT_EQ(report_messages(), c.messages) << c.name;
		for (const CapturedReport &r : reports())
			EXPECT_EQ(r.file, FILE_DESERIALIZER_BUFFER) << c.name;
		EXPECT_TRUE(source.reader->get_error()) << c.name;
		EXPECT_TRUE(untouched()) << c.name;
		take_reports();
	}
}

// A constructor cannot return an error, so the flag carries it. The reader stays usable afterwards
// and answers a read like any exhausted buffer, with 0 and a report.
TEST_F(DeserializerTest, EmptyBufferIsRefusedAndAlreadyFailed) {
	DeserializerBuffer reader(nullptr, 0);
	expect_single_report(FILE_DESERIALIZER_BUFFER, "Condition ' p_len<=0 ' failed.");
	EXPECT_TRUE(reader.get_error());
	EXPECT_EQ(reader.get_bytes_left(), 0);
	EXPECT_EQ(reader.get_uint8(), 0);
	expect_single_report(FILE_DESERIALIZER_BUFFER, "Condition ' buffer_len<1 ' failed. returned: 0");
}

TEST_F(DeserializerTest, BufferStrings) {
	struct Case {
		const char *name;
		Bytes stream;
		std::string expected; // UTF-8
		int left;
		std::vector<std::string> messages;
	};
	// A string is a four-byte count followed by that many bytes, and its text ends at the first
	// zero or at the end of the count. All counted bytes are consumed even if the text stops early
	// or is invalid UTF-8. If too few are left, only the count is consumed: with a count of 5 and
	// 2 bytes present, those 2 remain. The count FF FF FF FF is -1 as an int, and a signed
	// comparison would find enough bytes for it.
	const std::vector<Case> cases = {
		{ "terminated", { 4, 0, 0, 0, 0x61, 0x62, 0x63, 0x00 }, "abc", 0, {} },
		{ "no terminator in the counted bytes", { 3, 0, 0, 0, 0x61, 0x62, 0x63, 0x7A }, "abc", 1, {} },
		{ "stops at the first zero", { 5, 0, 0, 0, 0x61, 0x00, 0x63, 0x64, 0x00 }, "a", 0, {} },
		{ "count of zero", { 0, 0, 0, 0, 0x61 }, "", 1, {} },
		{ "two-byte character", { 3, 0, 0, 0, 0xC3, 0xA9, 0x00 }, "\xC3\xA9", 0, {} },
		{ "invalid UTF-8 is consumed", { 3, 0, 0, 0, 0xC3, 0x41, 0x00, 0x62 }, "", 1, {} },
		{ "longer than what is left", { 5, 0, 0, 0, 0x61, 0x62 }, "", 2, { "Condition ' buffer_len<len ' failed. returned: \"\"" } },
		{ "count negative as an int", { 0xFF, 0xFF, 0xFF, 0xFF, 0x61 }, "", 1, { "Condition ' buffer_len<len ' failed. returned: \"\"" } },
		{ "fewer than four bytes", { 1, 0, 0 }, "", 3, { "Condition ' buffer_len<4 ' failed. returned: \"\"" } },
	};
	for (const Case &c : cases) {
		BufferSource source(c.stream);
		EXPECT_EQ(str(source.reader->get_string()), c.expected) << c.name;
		EXPECT_EQ(source.reader->get_bytes_left(), c.left) << c.name;
		EXPECT_EQ(report_messages(), c.messages) << c.name;
		take_reports();
	}
}

// Strings of every length around the decoder's eight-byte groups, ASCII
// and not, terminated as the array writer writes them or not: each reads
// back whole, and a stream cut anywhere inside one fails with the report
// of what was missing and consumes no more than the count.
TEST_F(DeserializerTest, BufferStringsOfEveryLengthAndEveryCut) {
	struct Tail {
		std::string bytes;
		std::string expected;
	} tails[] = {
		{ "", "" },
		{ "\xC3\xA9", "\xC3\xA9" },
		{ "\xE2\x82\xAC" "z", "\xE2\x82\xAC" "z" },
		{ "\xC3", "" }, // invalid: the whole text reads as empty
	};
	// Runs of 0 to 20 characters put the tail at each position within an eight-byte group, and
	// cover lengths below, at and beyond one and two full groups.
	for (int ascii = 0; ascii <= 20; ascii++) {
		std::string run(ascii, 'q');
		for (const Tail &t : tails) {
			std::string text = run + t.bytes;
			// An invalid tail empties the whole text, including the ASCII run before it.
			std::string expected = t.expected.empty() && !t.bytes.empty() ? "" : run + t.expected;
			// The array form counts a terminating zero and the file form has none; the buffer
			// reader has to accept both.
			for (const Bytes &stream : { array_string(text), file_string(text) }) {
				SCOPED_TRACE(::testing::PrintToString(text) + " in " + std::to_string(stream.size()) + " bytes");
				BufferSource whole(stream);
				EXPECT_EQ(str(whole.reader->get_string()), expected);
				EXPECT_EQ(whole.reader->get_bytes_left(), 0);
				EXPECT_FALSE(whole.reader->get_error());
				expect_no_reports();
				// Starts at 1 because a reader over zero bytes would report while being built.
				// With fewer than 4 bytes the count itself cannot be read and nothing is consumed.
				// From 4 on, the count is consumed and the text refused: a file-form "q" cut to 4
				// bytes has a count of 1 and 0 bytes left.
				for (size_t cut = 1; cut < stream.size(); cut++) {
					BufferSource part(Bytes(stream.begin(), stream.begin() + cut));
					EXPECT_EQ(str(part.reader->get_string()), "");
					EXPECT_TRUE(part.reader->get_error());
					EXPECT_EQ(part.consumed(), cut < 4 ? 0 : 4);
					EXPECT_EQ(report_messages(), std::vector<std::string>{ cut < 4 ? "Condition ' buffer_len<4 ' failed. returned: \"\"" : "Condition ' buffer_len<len ' failed. returned: \"\"" });
					take_reports();
				}
			}
		}
	}
}

// Names read through the texts a store keeps read as get_string reads them,
// the first time and when found there again: the same text, the same bytes
// consumed, the same failure and reports. Names of one length differ by
// their bytes; texts that are not short plain ASCII are never kept.
TEST_F(DeserializerTest, KeptNamesReadAsStrings) {
	// "count" and "cause" share their length and first letter, so a match on those alone would mix
	// them up. "count" followed by four more bytes checks that a name found again does not consume
	// what comes after it.
	const std::vector<Bytes> streams = {
		array_string("count"),
		array_string("cause"),
		cat({ array_string("count"), u32(7) }),
		array_string("\xC3\xA9t\xC3\xA9"),
		array_string(std::string(40, 'n')),
		{ 5, 0, 0, 0, 0x61, 0x00, 0x63, 0x64, 0x00 },
		{ 3, 0, 0, 0, 0x61, 0x62, 0x63, 0x7A },
		{ 0, 0, 0, 0, 0x61 },
		{ 5, 0, 0, 0, 0x61, 0x62 },
		{ 1, 0, 0 },
	};
	DeserializerNames names;
	// The first pass meets the names for the first time and the second meets them again, in the
	// same store.
	for (int pass = 1; pass <= 2; pass++) {
		for (const Bytes &stream : streams) {
			SCOPED_TRACE("pass " + std::to_string(pass) + ", " + ::testing::PrintToString(stream));
			// A reader without a store gives the expected text, position, error flag and reports
			// for the same bytes. Its reports are taken before the second reader runs, so the two
			// sets stay apart.
			BufferSource plain(stream);
			std::string expected = str(plain.reader->get_string());
			std::vector<std::string> expected_reports = report_messages();
			take_reports();
			BufferSource named(stream);
			named.reader->set_names(&names);
			EXPECT_EQ(str(named.reader->get_name()), expected);
			EXPECT_EQ(named.reader->get_bytes_left(), plain.reader->get_bytes_left());
			EXPECT_EQ(named.reader->get_error(), plain.reader->get_error());
			EXPECT_EQ(report_messages(), expected_reports);
			take_reports();
		}
	}
}

// The last read ends exactly at the end of the file, which must not count as reading past it: no
// error is set and nothing is reported.
TEST_F(DeserializerTest, FileReads) {
	FileSource source(cat({ { 0xFF, 0x34, 0x12 }, u32(0xA1B2C3D4), { 8, 7, 6, 5, 4, 3, 2, 1 }, f32(1.5f), f64(0.1), { 1, 0, 2, 0 } }));
	Deserializer_File *r = source.reader.get();
	EXPECT_EQ(r->get_int8(), -1);
	EXPECT_EQ(r->get_uint16(), 0x1234);
	EXPECT_EQ(r->get_uint32(), 0xA1B2C3D4u);
	EXPECT_EQ(r->get_uint64(), 0x0102030405060708ULL);
	EXPECT_EQ(r->get_float(), 1.5f);
	EXPECT_EQ(r->get_double(), 0.1);
	Uint16 shorts[2];
	r->get_uint16_array(shorts, 2);
	EXPECT_EQ(shorts[1], 2);
	EXPECT_EQ(r->get_bytes_left(), 0);
	EXPECT_FALSE(r->get_error());
	expect_no_reports();
}

// With true as the second argument, the bytes 1 2 3 4 read as 0x01020304 instead of 0x04030201.
// The floating-point bytes are in the same order as in the other tests and must give their plain
// values.
TEST_F(DeserializerTest, FileReaderSwapsIntegersButNeverFloats) {
	FileSource source(cat({ { 1, 2, 3, 4 }, f32(1.0f), f64(2.0) }), true);
	EXPECT_EQ(source.reader->get_uint32(), 0x01020304u);
	EXPECT_EQ(source.reader->get_float(), 1.0f);
	EXPECT_EQ(source.reader->get_double(), 2.0);
}

TEST_F(DeserializerTest, FileStrings) {
	struct Case {
		const char *name;
		Bytes stream;
		std::string expected;
		int consumed;
		std::vector<std::string> messages;
	};
	// The count covers the text alone, so "abc" takes 4 + 3 = 7 bytes. A zero inside the text ends
	// the string, but the rest of the counted bytes is still consumed. A count larger than what is
	// left stops the read after its own 4 bytes, even when it is only one too many.
	const std::vector<Case> cases = {
		{ "unterminated", { 3, 0, 0, 0, 0x61, 0x62, 0x63 }, "abc", 7, {} },
		{ "count of zero", { 0, 0, 0, 0, 0x61 }, "", 4, {} },
		{ "two-byte character", { 2, 0, 0, 0, 0xC3, 0xA9 }, "\xC3\xA9", 6, {} },
		{ "stops at the first zero", { 3, 0, 0, 0, 0x61, 0x00, 0x62 }, "a", 7, {} },
		// Refused before anything is allocated or read for it.
		{ "longer than the file", { 0xFF, 0xFF, 0xFF, 0xFF, 0x61 }, "", 4, { "Condition ' len>bytes_left ' failed. returned: \"\"" } },
		{ "one byte too long", { 2, 0, 0, 0, 0x61 }, "", 4, { "Condition ' len>bytes_left ' failed. returned: \"\"" } },
	};
	for (const Case &c : cases) {
		FileSource source(c.stream);
		EXPECT_EQ(str(source.reader->get_string()), c.expected) << c.name;
		EXPECT_EQ(source.consumed(), c.consumed) << c.name;
		EXPECT_EQ(report_messages(), c.messages) << c.name;
		// The error flag has to be set exactly in the cases that report.
		EXPECT_EQ(source.reader->get_error(), !c.messages.empty()) << c.name;
		take_reports();
	}
}

// Reads past the end give the file's zeros; the first one reports.
TEST_F(DeserializerTest, FileReaderReportsItsEndOnce) {
	// Four bytes are asked for and two exist, so the value is 01 02 00 00, or 0x0201; a buffer
	// would have returned 0. The second read is past the end as well but adds no report, which is
	// why the single report is checked after both.
	FileSource source({ 0x01, 0x02 });
	EXPECT_EQ(source.reader->get_uint32(), 0x0201u);
	EXPECT_EQ(source.reader->get_uint8(), 0);
	expect_single_report(FILE_DESERIALIZER_FILE, "Condition ' file->eof_reached() ' failed.");
	EXPECT_TRUE(source.reader->get_error());
}

TEST_F(DeserializerTest, CompoundReadsConsumeTheirSize) {
	struct Case {
		const char *name;
		std::function<void(Deserializer *)> read;
		int bytes;
	};
	// The sizes show that component widths differ by type: a vector has three 4-byte floats and a
	// rect six, while matrix, plane and quaternion use 8-byte doubles, 16 times 8 making the 128
	// of the matrix. A color is four single bytes.
	const std::vector<Case> cases = {
		{ "vector3", [](Deserializer *r) { r->get_vector3(); }, 12 },
		{ "matrix4", [](Deserializer *r) { r->get_matrix4(); }, 128 },
		{ "plane", [](Deserializer *r) { r->get_plane(); }, 32 },
		{ "rect3", [](Deserializer *r) { r->get_rect3(); }, 24 },
		{ "quat", [](Deserializer *r) { r->get_quat(); }, 32 },
		{ "color", [](Deserializer *r) { r->get_color(); }, 4 },
	};
	for (const Case &c : cases) {
		BufferSource source(Bytes(200, 0));
		c.read(source.reader.get());
		EXPECT_EQ(source.consumed(), c.bytes) << c.name;
	}
	expect_no_reports();
}

// The stream holds three floats, four doubles and four bytes, each with its own value, so a read
// of the wrong width or order shows up in the first or last component of the next one.
TEST_F(DeserializerTest, CompoundReadsTakeComponentsInStreamOrder) {
	BufferSource source(cat({ f32(1), f32(2), f32(3), f64(4), f64(5), f64(6), f64(7), { 10, 20, 30, 40 } }));
	Vector3 v = source.reader->get_vector3();
	Quat q = source.reader->get_quat();
	Color c = source.reader->get_color();
	EXPECT_EQ(v.x, 1);
	EXPECT_EQ(v.z, 3);
	EXPECT_EQ(q.x, 4);
	EXPECT_EQ(q.w, 7);
	EXPECT_EQ(c.r, 10);
	EXPECT_EQ(c.a, 40);
}

// ---- the Variant reader ----

struct VariantReadCase {
	const char *name;
	Bytes stream; // array form
	Variant expected;
	// Counts from the start of the stream, type tag included.
	int consumed;
	std::vector<std::string> messages; // with their files
	// Runs parallel to messages. It may be left empty, and then the origin of the reports is not
	// checked.
	std::vector<std::string> files;
};

class VariantReaderTest : public PersistTest {
protected:
	// The value starts as NIL, so a stream that sets nothing is expected to leave NIL. The loop
	// stops at the shorter list, which turns a missing report into a failed comparison of messages
	// instead of an index out of bounds.
	void check(const VariantReadCase &c) {
		BufferSource source(c.stream);
		Variant value;
		source.reader->get_variant(value);
		EXPECT_TRUE(same_variant(value, c.expected)) << c.name;
		EXPECT_EQ(source.consumed(), c.consumed) << c.name;
		EXPECT_EQ(report_messages(), c.messages) << c.name;
		for (size_t i = 0; i < c.files.size() && i < reports().size(); i++)
			EXPECT_EQ(reports()[i].file, c.files[i]) << c.name;
		take_reports();
	}
};

TEST_F(VariantReaderTest, Fixtures) {
	// An array without elements is refused by the Variant itself, so this report names the
	// Variant's file and not the reader's. Tag and count are consumed, 1 + 4 = 5 bytes, and the
	// value stays NIL.
	const char *P_LEN = "Condition ' p_len <= 0 ' failed.";
	const std::vector<VariantReadCase> cases = {
		{ "NIL", { 0x00 }, Variant(), 1, {}, {} },
		{ "BOOL: any byte but 0 is true", { 0x01, 0x07 }, Variant(true), 2, {}, {} },
		{ "INT", { 0x02, 0xFE, 0xFF, 0xFF, 0xFF }, Variant(-2), 5, {}, {} },
		{ "empty INT_ARRAY reads back as NIL", { 0x14, 0, 0, 0, 0 }, Variant(), 5, { P_LEN }, { FILE_VARIANT } },
		{ "empty REAL_ARRAY", { 0x15, 0, 0, 0, 0 }, Variant(), 5, { P_LEN }, { FILE_VARIANT } },
		{ "empty STRING_ARRAY", { 0x16, 0, 0, 0, 0 }, Variant(), 5, { P_LEN }, { FILE_VARIANT } },
		{ "empty BYTE_ARRAY", { 0x17, 0, 0, 0, 0 }, Variant(), 5, { P_LEN }, { FILE_VARIANT } },
		{ "empty VARIANT_ARRAY", { 0x18, 0, 0, 0, 0 }, Variant(), 5, { P_LEN }, { FILE_VARIANT } },
		{ "tag 5", { 0x05, 0x01 }, Variant(), 1, { "Invalid Variant Type" }, { FILE_VARIANT_SERIALIZE } },
		{ "tag 255", { 0xFF, 0x01 }, Variant(), 1, { "Invalid Variant Type" }, { FILE_VARIANT_SERIALIZE } },
		{ "image format bgr", cat({ { 0x46 }, array_string("bgr"), u32(1), u32(1), u32(3), { 1, 2, 3 } }), Variant(), 9, { "Invalid Format" }, { FILE_VARIANT_SERIALIZE } },
		{ "empty image", cat({ { 0x46 }, array_string("empty"), u32(1) }), Variant(Image()), 11, {}, {} },
		{ "IOBJ on demand (sub-tag 3)", cat({ { 0x64, 0x03 }, u32(12) }), Variant(IObjOnDemand(12)), 6, {}, {} },
		{ "IOBJ null", { 0x64, 0x00 }, Variant(IObjRef()), 2, {}, {} },
		{ "IOBJ unknown sub-tag sets nothing", { 0x64, 0x09, 0x01 }, Variant(), 2, {}, {} },
		{ "IOBJ_OD sub-tag 0", { 0x65, 0x00 }, Variant(IObjOnDemand()), 2, {}, {} },
		{ "IOBJ_OD sub-tag 1", cat({ { 0x65, 0x01 }, u32(5) }), Variant(IObjOnDemand(5)), 6, {}, {} },
		{ "IOBJ_OD unknown sub-tag sets nothing", { 0x65, 0x02 }, Variant(), 2, {}, {} },
		{ "MATRIX4", cat({ { 0x29 }, Bytes(128, 0) }), Variant(Matrix4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)), 129, {}, {} },
	};
	// Where a case consumes less than its stream, the reader stopped early. For the image "bgr"
	// that is after the tag and the format name, 1 + 4 + 4 = 9 bytes, with the sizes and pixels
	// unread; for "empty" it is after 1 + 4 + 6 = 11. An unknown tag stops after 1 byte and an
	// unknown sub-tag after 2.
	for (const VariantReadCase &c : cases)
		check(c);
	// The table compares sub-tag 0 with a default-constructed reference, and this pins down which
	// id that one has.
	EXPECT_EQ(IObjOnDemand().get_ID(), -1);
}

// Sub-tag 1 loads through the persistence manager; without a database the
// load fails and the reference is null.
TEST_F(VariantReaderTest, ObjectByIdWithoutDatabaseIsNull) {
	// The id is consumed although the load fails, 2 + 4 = 6 bytes, so whatever follows in a stream
	// is still read from the right place.
	check({ "IOBJ by id", cat({ { 0x64, 0x01 }, u32(7) }), Variant(IObjRef()), 6, { "Condition ' !db ' failed. returned: IAPIRef()" }, {} });
}

TEST_F(VariantReaderTest, InlineObjectOfUnknownTypeStopsTheStream) {
	// An inline object is the tag, sub-tag 2, the type name and the parameters up to an empty
	// name, then its state: a type name again and the properties up to an empty name. Here both
	// lists are empty.
	Bytes stream = cat({ { 0x64, 0x02 }, array_string("Nothing"), array_string(""), array_string("Nothing"), array_string("") });
	BufferSource source(stream);
	Variant value;
	// Calls deserialize() directly instead of check(), because the returned error matters here.
	EXPECT_EQ(value.deserialize(source.reader.get()), ERR_BUG);
	EXPECT_TRUE(value.is_nil());
	// The manager's own report, then the reader's; the object's state is
	// not consumed.
	std::vector<std::string> messages = report_messages();
	// Fatal, because back() on an empty list is undefined.
	ASSERT_FALSE(messages.empty());
	EXPECT_EQ(messages.back(), "Condition ' iapi.is_null() ' failed. returned: ERR_BUG");
	EXPECT_EQ(reports().back().file, FILE_VARIANT_SERIALIZE);
	take_reports();
	// Two tag bytes, then "Nothing" as 4 + 7 + 1 = 12 and the empty name as 4 + 1 = 5, in all 19.
	// The 17 bytes of state remain, and since they would be misread as the next values, the reader
	// is left in error.
	EXPECT_EQ(source.consumed(), 2 + 12 + 5); // the type and the parameters' end
	EXPECT_TRUE(source.reader->get_error());
}

// Stands in as the creator of a registered type. It copies the "size" parameter into a property,
// or NIL if there is none, so a test can see afterwards what the creator was given.
IAPIRef create_shape(const String &p_type, const Table<String, Variant> &p_params) {
	PropertyObject *object = memnew(PropertyObject);
	object->set("created_with", p_params.has("size") ? p_params.get("size") : Variant());
	return IAPIRef(object);
}

TEST_F(VariantReaderTest, InlineObjectIsCreatedWithItsParametersThenGivenItsState) {
	persist->register_type("Shape", create_shape, false);
	// The parameter "size" is an INT of 3 and belongs to the creator; the property "name" is a
	// string, "box", and belongs to the state set later. The final 0x7A is outside the object and
	// must be the one byte left, which shows that the reader stopped at the empty name that ends
	// the state.
	Bytes stream = cat({ { 0x64, 0x02 }, array_string("Shape"), array_string("size"), { 0x02 }, u32(3), array_string(""),
			array_string("Shape"), array_string("name"), { 0x04 }, array_string("box"), array_string(""), { 0x7A } });
	BufferSource source(stream);
	Variant value;
	EXPECT_EQ(value.deserialize(source.reader.get()), OK);
	expect_no_reports();
	ASSERT_EQ(value.get_type(), Variant::IOBJ);
	IAPIRef object = value.get_IOBJ();
	ASSERT_FALSE(object.is_null());
	// Created with 3 proves that the parameters were read before the object was made; the name
	// checked next can only come from the state.
	EXPECT_EQ(object->get("created_with").get_int(), 3);
	EXPECT_EQ(str(object->get("name").get_string()), "box");
	EXPECT_EQ(source.reader->get_bytes_left(), 1);
}

} // namespace
