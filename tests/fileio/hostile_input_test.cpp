// Streams from elsewhere: every one ends in a report and an empty or
// partial value, never reads past its bytes and never allocates more than
// its bytes can fill.

#include "fileio/serializer_test_support.h"
#include "types/iapi/iapi_test_support.h"

#include <functional>

namespace {

const char *const COUNT_REFUSED = "Condition ' bytes>bytes_left ' failed. returned: false";
const char *const OBJECTS_REFUSED = "Condition ' !p_deserializer->get_allow_objects() ' failed. returned: ERR_UNAUTHORIZED";
const char *const TOO_DEEP = "Condition ' nesting>=MAX_NESTING ' failed. returned: false";

// Reads through a DeserializerBuffer and samples how much the dynamic pools
// hold above what they held at the start, so a test sees the most memory a
// read took while it ran.
class SamplingReader : public Deserializer {
	DeserializerBuffer &inner;
	int baseline;
	int reads = 0;

	template <class T>
	T sample(T p_value) {
		if (inner.get_error())
			set_error();
		// Summing the pools is slow: every read of a count, and every 64th
		// other read, is often enough to see an array being filled.
		if (reads++ % 64 == 0 || sizeof(T) == 4)
			peak = MAX(peak, Memory::get_dynamic_mem_usage() - baseline);
		return p_value;
	}

public:
	int peak = 0;

	Sint8 get_int8() override { return sample(inner.get_int8()); }
	Uint8 get_uint8() override { return sample(inner.get_uint8()); }
	void get_uint8_array(Uint8 *p_data, int p_count) override { inner.get_uint8_array(p_data, p_count); }
	Sint16 get_int16() override { return sample(inner.get_int16()); }
	Uint16 get_uint16() override { return sample(inner.get_uint16()); }
	void get_uint16_array(Uint16 *p_data, int p_count) override { inner.get_uint16_array(p_data, p_count); }
	Sint32 get_int32() override { return sample(inner.get_int32()); }
	Uint32 get_uint32() override { return sample(inner.get_uint32()); }
	void get_uint32_array(Uint32 *p_data, int p_count) override { inner.get_uint32_array(p_data, p_count); }
	Sint64 get_int64() override { return sample(inner.get_int64()); }
	Uint64 get_uint64() override { return sample(inner.get_uint64()); }
	void get_uint64_array(Uint64 *p_data, int p_count) override { inner.get_uint64_array(p_data, p_count); }
	float get_float() override { return sample(inner.get_float()); }
	void get_float_array(float *p_data, int p_count) override { inner.get_float_array(p_data, p_count); }
	double get_double() override { return sample(inner.get_double()); }
	void get_double_array(double *p_data, int p_count) override { inner.get_double_array(p_data, p_count); }
	String get_string() override { return sample(inner.get_string()); }
	void get_variant(Variant &r_value) override { r_value.deserialize(this); }
	int get_bytes_left() override { return inner.get_bytes_left(); }

	explicit SamplingReader(DeserializerBuffer &p_inner) :
			inner(p_inner), baseline(Memory::get_dynamic_mem_usage()) {}
};

class HostileInputTest : public EngineTest {
protected:
	// Reads one Variant with both readers; each must fail the stream and
	// report exactly p_messages, leaving a value p_check accepts.
	void expect_refused(const char *p_name, const Bytes &p_stream, const std::vector<std::string> &p_buffer_messages, const std::vector<std::string> &p_file_messages, std::function<bool(const Variant &)> p_check = [](const Variant &v) { return v.is_nil(); }) {
		{
			BufferSource source(p_stream);
			SamplingReader sampling(*source.reader);
			Variant value;
			EXPECT_NE(value.deserialize(&sampling), OK) << p_name;
			EXPECT_TRUE(sampling.get_error()) << p_name;
			EXPECT_TRUE(p_check(value)) << p_name << " (buffer): " << str(value.get_string());
			EXPECT_EQ(report_messages(), p_buffer_messages) << p_name << " (buffer)";
			// Never more than a few times what the stream holds.
			EXPECT_LT(sampling.peak, 64 * int(p_stream.size()) + 65536) << p_name;
			take_reports();
		}
		{
			FileSource source(p_stream);
			Variant value;
			EXPECT_NE(value.deserialize(source.reader.get()), OK) << p_name;
			EXPECT_TRUE(source.reader->get_error()) << p_name;
			EXPECT_TRUE(p_check(value)) << p_name << " (file): " << str(value.get_string());
			EXPECT_EQ(report_messages(), p_file_messages) << p_name << " (file)";
			take_reports();
		}
	}
};

TEST_F(HostileInputTest, ValidStreamTruncatedAtEveryOffset) {
	auto write = [](Serializer *s) { s->add_variant(every_type_array()); };
	Bytes array_form = write_array_form(write);
	Bytes file_form = write_file_form(write);
	auto partial = [](const Variant &v) { return v.is_nil() || v.get_type() == Variant::VARIANT_ARRAY; };

	for (size_t len = 0; len < array_form.size(); len++) {
		BufferSource source(Bytes(array_form.begin(), array_form.begin() + len));
		Variant value;
		EXPECT_NE(value.deserialize(source.reader.get()), OK) << len;
		EXPECT_TRUE(source.reader->get_error()) << len;
		EXPECT_TRUE(partial(value)) << len;
		EXPECT_FALSE(reports().empty()) << len;
		take_reports();
	}
	for (size_t len = 0; len < file_form.size(); len++) {
		FileSource source(Bytes(file_form.begin(), file_form.begin() + len));
		Variant value;
		EXPECT_NE(value.deserialize(source.reader.get()), OK) << len;
		EXPECT_TRUE(source.reader->get_error()) << len;
		EXPECT_TRUE(partial(value)) << len;
		EXPECT_FALSE(reports().empty()) << len;
		EXPECT_LE(source.consumed(), int(len)) << len;
		take_reports();
	}
}

// Counts that claim more elements than the bytes left could hold, among
// them counts whose byte count wraps in 32 bits.
TEST_F(HostileInputTest, CountsBeyondTheStreamAreRefusedBeforeAllocating) {
	const Bytes padding(32, 0);
	struct Case {
		const char *name;
		Bytes stream;
	};
	const std::vector<Case> cases = {
		{ "INT_ARRAY of 0x40000001", cat({ { 0x14 }, u32(0x40000001), padding }) },
		{ "INT_ARRAY of 0x10000000", cat({ { 0x14 }, u32(0x10000000), padding }) },
		{ "REAL_ARRAY of 0x20000000", cat({ { 0x15 }, u32(0x20000000), padding }) },
		{ "REAL_ARRAY of 5 with 32 bytes", cat({ { 0x15 }, u32(5), padding }) },
		{ "STRING_ARRAY of 0x40000001", cat({ { 0x16 }, u32(0x40000001), padding }) },
		{ "BYTE_ARRAY of 0x7FFFFFFF", cat({ { 0x17 }, u32(0x7FFFFFFF), padding }) },
		{ "VARIANT_ARRAY of 0x7FFFFFFF", cat({ { 0x18 }, u32(0x7FFFFFFF), padding }) },
		// The array form of the name reads as a file string too: its count
		// covers the zero byte, where the file reader stops.
		{ "image of 0xFFFFFFFF bytes", cat({ { 0x46 }, array_string("rgb"), u32(2), u32(1), u32(0xFFFFFFFF), padding }) },
	};
	for (const Case &c : cases)
		expect_refused(c.name, c.stream, { COUNT_REFUSED }, { COUNT_REFUSED });
}

TEST_F(HostileInputTest, NegativeCountIsRefused) {
	expect_refused("INT_ARRAY of 0x80000000", cat({ { 0x14 }, u32(0x80000000), u32(1) }), { "Condition ' p_len <= 0 ' failed." }, { "Condition ' p_len <= 0 ' failed." });
}

TEST_F(HostileInputTest, StringLengthOfAllBitsSet) {
	Bytes stream = cat({ { 0x04 }, u32(0xFFFFFFFF), { 0x61, 0x62, 0x00 } });
	auto empty_string = [](const Variant &v) { return v.get_type() == Variant::STRING && v.get_string().empty(); };
	expect_refused("STRING", stream, { "Condition ' buffer_len<len ' failed. returned: \"\"" }, { "Condition ' len>bytes_left ' failed. returned: \"\"" }, empty_string);
	Bytes in_array = cat({ { 0x16 }, u32(1), u32(0xFFFFFFFF), { 0x61 } });
	expect_refused("STRING_ARRAY element", in_array, { "Condition ' buffer_len<len ' failed. returned: \"\"" }, { "Condition ' len>bytes_left ' failed. returned: \"\"" },
			[](const Variant &v) { return v.get_type() == Variant::STRING_ARRAY && v.size() == 1 && v.array_get_string(0).empty(); });
}

Bytes nested_arrays(int p_depth, const Bytes &p_innermost) {
	const Bytes level = cat({ { 0x18 }, u32(1) });
	Bytes out;
	for (int i = 0; i < p_depth; i++)
		out.insert(out.end(), level.begin(), level.end());
	out.insert(out.end(), p_innermost.begin(), p_innermost.end());
	return out;
}

TEST_F(HostileInputTest, NestingUpToTheLimitReads) {
	BufferSource source(nested_arrays(Deserializer::MAX_NESTING - 1, { 0x02, 1, 0, 0, 0 }));
	Variant value;
	EXPECT_EQ(value.deserialize(source.reader.get()), OK);
	expect_no_reports();
	for (int i = 0; i < Deserializer::MAX_NESTING - 1; i++)
		value = value.array_get(0);
	EXPECT_EQ(value.get_int(), 1);
}

TEST_F(HostileInputTest, NestingPastTheLimitIsRefusedOnce) {
	for (int depth : { int(Deserializer::MAX_NESTING), 100000 }) {
		auto partial = [](const Variant &v) { return v.get_type() == Variant::VARIANT_ARRAY; };
		expect_refused("nested arrays", nested_arrays(depth, { 0x00 }), { TOO_DEEP }, { TOO_DEEP }, partial);
	}
}

// Every level claims as many elements as bytes remain. Arrays of Variants
// grow as their elements arrive, so the nest costs memory in proportion to
// the elements it really holds, not to the sum of its claims.
TEST_F(HostileInputTest, NestedClaimsDoNotMultiplyMemory) {
	const int DEPTH = 200;
	const int INNERMOST = 20000; // NIL elements
	Bytes stream;
	for (int i = 0; i < DEPTH; i++) {
		int left = (DEPTH - i - 1) * 5 + INNERMOST;
		stream = cat({ stream, { 0x18 }, u32(left) });
	}
	stream = cat({ stream, Bytes(INNERMOST, 0x00) });
	auto partial = [](const Variant &v) { return v.get_type() == Variant::VARIANT_ARRAY; };
	// The second element of the next level out finds the stream used up.
	expect_refused("claims", stream, { "Condition ' buffer_len<1 ' failed. returned: 0" }, { "Condition ' file->eof_reached() ' failed." }, partial);
}

TEST_F(HostileInputTest, ImageDataThatDisagreesWithItsSize) {
	struct Case {
		const char *name;
		Uint32 width, height, size;
	};
	const std::vector<Case> cases = {
		{ "too few bytes", 2, 2, 6 },
		{ "no bytes", 2, 2, 0 },
		{ "width past the limit", 5000, 1, 15000 },
		{ "width negative as an int", 0x80000000, 1, 3 },
		{ "zero height", 3, 0, 9 },
	};
	for (const Case &c : cases) {
		Bytes stream = cat({ { 0x46 }, array_string("rgb"), u32(c.width), u32(c.height), u32(c.size), Bytes(c.size, 7) });
		BufferSource source(stream);
		Variant value;
		value.deserialize(source.reader.get());
		EXPECT_FALSE(reports().empty()) << c.name;
		EXPECT_EQ(reports().back().file, "types/image/image.cpp") << c.name;
		take_reports();
		ASSERT_EQ(value.get_type(), Variant::IMAGE) << c.name;
		EXPECT_TRUE(value.get_image().empty()) << c.name;
		EXPECT_EQ(value.get_image().get_width(), 0) << c.name;
		EXPECT_EQ(source.reader->get_bytes_left(), 0) << c.name;
	}
}

class UntrustedObjectsTest : public PersistTest {};

int creations = 0;

IAPIRef count_creation(const String &p_type, const Table<String, Variant> &p_params) {
	creations++;
	return IAPIRef(memnew(PropertyObject));
}

// A reader for an untrusted channel refuses every tag that names, loads or
// creates an engine object, and nothing is created.
TEST_F(UntrustedObjectsTest, ObjectTagsAreRefused) {
	persist->register_type("Shape", count_creation, false);
	creations = 0;
	struct Case {
		const char *name;
		Bytes stream;
	};
	const std::vector<Case> cases = {
		{ "null reference", { 0x64, 0x00 } },
		{ "by id", cat({ { 0x64, 0x01 }, u32(3) }) },
		{ "inline", cat({ { 0x64, 0x02 }, array_string("Shape"), array_string(""), array_string("Shape"), array_string("") }) },
		{ "on demand", cat({ { 0x64, 0x03 }, u32(3) }) },
		{ "IOBJ_OD", cat({ { 0x65, 0x01 }, u32(3) }) },
	};
	for (const Case &c : cases) {
		for (bool nested : { false, true }) {
			Bytes stream = nested ? cat({ { 0x18 }, u32(2), c.stream, { 0x02 }, u32(1) }) : c.stream;
			BufferSource source(stream);
			source.reader->set_allow_objects(false);
			Variant value;
			EXPECT_NE(value.deserialize(source.reader.get()), OK) << c.name;
			expect_single_report(FILE_VARIANT_SERIALIZE, OBJECTS_REFUSED);
			EXPECT_TRUE(source.reader->get_error()) << c.name;
			// Nested: the array keeps the refused element as NIL and stops.
			if (nested) {
				ASSERT_EQ(value.get_type(), Variant::VARIANT_ARRAY) << c.name;
				EXPECT_EQ(value.size(), 1) << c.name;
				EXPECT_TRUE(value.array_get(0).is_nil()) << c.name;
			} else {
				EXPECT_TRUE(value.is_nil()) << c.name;
			}
		}
	}
	EXPECT_EQ(creations, 0);

	// The same inline object from a trusted stream is created.
	BufferSource trusted(cases[2].stream);
	Variant value;
	EXPECT_EQ(value.deserialize(trusted.reader.get()), OK);
	EXPECT_EQ(creations, 1);
	expect_no_reports();
}

} // namespace
