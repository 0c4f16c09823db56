#include "fileio/serializer_test_support.h"
#include "types/full_dynamic_pool.h"
#include "types/iapi/iapi_test_support.h"

namespace {

class VariantRoundTripTest : public EngineTest {
protected:
	// Reads the stream back through a Source (BufferSource or FileSource):
	// the same value, every byte used, no error, nothing reported.
	template <class Source>
	void expect_read_back(const Bytes &p_stream, const Variant &p_original) {
		Source source(p_stream);
		Variant read;
		EXPECT_EQ(read.deserialize(source.reader.get()), OK);
		EXPECT_TRUE(same_variant(read, p_original));
		EXPECT_EQ(source.reader->get_bytes_left(), 0);
		EXPECT_FALSE(source.reader->get_error());
		expect_no_reports();
	}
};

TEST_F(VariantRoundTripTest, EveryTypeThroughAByteArray) {
	Variant original = every_type_array();
	expect_read_back<BufferSource>(write_array_form([&](Serializer *s) { s->add_variant(original); }), original);
}

TEST_F(VariantRoundTripTest, EveryTypeThroughAFile) {
	Variant original = every_type_array();
	expect_read_back<FileSource>(write_file_form([&](Serializer *s) { s->add_variant(original); }), original);
}

// The two forms differ only where strings are: the same value read from
// each gives the same result.
TEST_F(VariantRoundTripTest, FormsDifferOnlyInTheirStrings) {
	Variant original = every_type_array();
	Bytes array_form = write_array_form([&](Serializer *s) { s->add_variant(original); });
	Bytes file_form = write_file_form([&](Serializer *s) { s->add_variant(original); });
	EXPECT_NE(array_form, file_form);
	Variant numbers(Variant::VARIANT_ARRAY, 2);
	numbers[0] = Variant(Vector3(1, 2, 3));
	numbers[1] = 5;
	EXPECT_EQ(write_array_form([&](Serializer *s) { s->add_variant(numbers); }), write_file_form([&](Serializer *s) { s->add_variant(numbers); }));
}

// Several values in one stream, each taken in turn, also with the file's
// endian swap flag set on both sides.
TEST_F(VariantRoundTripTest, ValuesFollowEachOtherInOneStream) {
	auto write = [](Serializer *s) {
		s->add_string("name");
		s->add_variant(Variant(Color(1, 2, 3, 4)));
		s->add_uint32(77);
		s->add_variant(Variant(String::from_utf8("\xC3\xA9")));
	};
	for (bool swap : { false, true }) {
		FileSource source(write_file_form(write, swap), swap);
		Deserializer_File *r = source.reader.get();
		EXPECT_EQ(str(r->get_string()), "name");
		Variant color, text;
		r->get_variant(color);
		EXPECT_EQ(r->get_uint32(), 77u);
		r->get_variant(text);
		EXPECT_TRUE(same_variant(color, Variant(Color(1, 2, 3, 4))));
		EXPECT_EQ(text.get_string(), String::from_utf8("\xC3\xA9"));
		EXPECT_EQ(r->get_bytes_left(), 0);
	}
	expect_no_reports();
}

TEST_F(VariantRoundTripTest, IndexedImageKeepsItsPalette) {
	int size = 2 * 2 + Image::get_format_palette_size(Image::FORMAT_INDEXED);
	DVector<Uint8> data;
	data.resize(size);
	for (int i = 0; i < size; i++)
		data.set(i, Uint8(i * 7));
	Variant original(Image(2, 2, Image::FORMAT_INDEXED, data));
	BufferSource source(write_array_form([&](Serializer *s) { s->add_variant(original); }));
	Variant read;
	source.reader->get_variant(read);
	EXPECT_TRUE(same_variant(read, original));
	expect_no_reports();
}

// ---- reading into a value that already holds one ----

// Reads p_stream into p_target and answers what it cost: the error, the
// stream's failure and the reports, for comparison with a fresh read.
struct ReadOutcome {
	Error err;
	bool failed;
	std::vector<std::string> reports;
};

class VariantReadInPlaceTest : public VariantRoundTripTest {
protected:
	ReadOutcome read_into(Variant &r_target, const Bytes &p_stream) {
		BufferSource source(p_stream);
		ReadOutcome outcome;
		outcome.err = r_target.deserialize(source.reader.get());
		outcome.failed = source.reader->get_error();
		outcome.reports = report_messages();
		take_reports();
		return outcome;
	}
};

Bytes stream_of(const Variant &p_value) {
	return write_array_form([&](Serializer *s) { s->add_variant(p_value); });
}

// Whatever the value held before (every kind of value, each also read
// into itself), it ends up as the value read: nothing of the old value
// survives, and a longer array of the same type is cut to the new count.
TEST_F(VariantReadInPlaceTest, AnyPreviousValueGivesTheValueRead) {
	Variant all = every_type_array();
	std::vector<Variant> priors;
	for (int i = 0; i < all.size(); i++)
		priors.push_back(all.array_get(i));
	Variant longer(Variant::VARIANT_ARRAY, 40);
	longer[39] = Variant(Vector3(9, 9, 9));
	priors.push_back(longer);
	priors.push_back(Variant(Variant::INT_ARRAY, 9));
	priors.push_back(Variant(Variant::STRING_ARRAY, 1));

	for (int i = 0; i < all.size(); i++) {
		Variant value = all.array_get(i);
		Bytes stream = stream_of(value);
		for (size_t p = 0; p < priors.size(); p++) {
			SCOPED_TRACE("value " + std::to_string(i) + " over prior " + std::to_string(p));
			Variant target;
			read_into(target, stream_of(priors[p])); // a prior no copy shares
			ReadOutcome outcome = read_into(target, stream);
			EXPECT_EQ(outcome.err, OK);
			EXPECT_TRUE(outcome.reports.empty());
			EXPECT_TRUE(same_variant(target, value));
		}
	}
}

// Another copy of an array shares its elements: reading into one copy
// never changes the other.
TEST_F(VariantReadInPlaceTest, ACopyThatSharesTheArrayKeepsItsElements) {
	Variant all = every_type_array();
	Variant strings = all.array_get(11);
	Variant other_strings(Variant::STRING_ARRAY, 3);
	other_strings.array_set_string(1, "changed");
	struct Case {
		Variant held;
		Variant read;
	};
	const Case cases[] = {
		{ all.array_get(9), Variant(Variant::INT_ARRAY, 3) },
		{ all.array_get(10), Variant(Variant::REAL_ARRAY, 2) },
		{ strings, other_strings },
		{ all.array_get(12), Variant(Variant::BYTE_ARRAY, 3) },
		{ all, Variant(Variant::VARIANT_ARRAY, all.size()) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(str(Variant::get_type_string(c.held.get_type())));
		Bytes before = stream_of(c.held);
		Variant copy = c.held;
		ASSERT_EQ(read_into(copy, stream_of(c.read)).err, OK);
		EXPECT_TRUE(same_variant(copy, c.read));
		EXPECT_EQ(stream_of(c.held), before);
	}
}

// A stream cut anywhere reads into a value of the full stream's shape
// exactly as into an empty one: the same result, failure and reports.
TEST_F(VariantReadInPlaceTest, ACutStreamReadsAsIntoAnEmptyValue) {
	Variant all = every_type_array();
	Bytes stream = stream_of(all);
	for (size_t cut = 1; cut < stream.size(); cut++) {
		SCOPED_TRACE("cut at " + std::to_string(cut));
		Bytes part(stream.begin(), stream.begin() + cut);
		Variant fresh;
		ReadOutcome expected = read_into(fresh, part);
		Variant reused;
		read_into(reused, stream);
		ReadOutcome outcome = read_into(reused, part);
		EXPECT_EQ(outcome.err, expected.err);
		EXPECT_EQ(outcome.failed, expected.failed);
		EXPECT_EQ(outcome.reports, expected.reports);
		EXPECT_TRUE(same_variant(reused, fresh));
	}
}

// The same bytes through a reader that takes no arrays directly: every
// number of a math value comes through a call of its own.
class NumberByNumberBuffer : public DeserializerBuffer {
public:
	using DeserializerBuffer::DeserializerBuffer;
	bool has_direct_arrays() const override { return false; }
};

// A reader that takes arrays directly reads the numbers of a math value as
// one run: cut anywhere, the stream reads as it does number by number,
// with the same value, failure and reports.
TEST_F(VariantReadInPlaceTest, MathValuesReadAsRunsAsNumberByNumber) {
	Bytes stream = stream_of(every_type_array());
	for (size_t cut = 1; cut <= stream.size(); cut++) {
		SCOPED_TRACE("cut at " + std::to_string(cut));
		Bytes part(stream.begin(), stream.begin() + cut);
		Variant by_runs;
		ReadOutcome runs = read_into(by_runs, part);
		NumberByNumberBuffer reader(part.data(), int(part.size()));
		Variant by_numbers;
		EXPECT_EQ(by_numbers.deserialize(&reader), runs.err);
		EXPECT_EQ(reader.get_error(), runs.failed);
		EXPECT_EQ(report_messages(), runs.reports);
		take_reports();
		EXPECT_TRUE(same_variant(by_runs, by_numbers));
	}
}

// A value of the same shape is read into the blocks it has: with the
// array pool exhausted the read still succeeds, where a fresh read cannot
// get its arrays.
TEST_F(VariantReadInPlaceTest, SameShapeNeedsNoNewArrayBlock) {
	Variant all = every_type_array();
	all[21] = Variant(); // an image always gets a new pixel array
	Bytes stream = stream_of(all);
	Variant target;
	read_into(target, stream);

	FullDynamicPool full;
	take_reports();
	ReadOutcome outcome = read_into(target, stream);
	Variant fresh;
	ReadOutcome fresh_outcome = read_into(fresh, stream);
	full.release();

	EXPECT_EQ(outcome.err, OK);
	EXPECT_TRUE(outcome.reports.empty());
	EXPECT_TRUE(same_variant(target, all));
	EXPECT_FALSE(fresh_outcome.reports.empty());
}

// An array that gets no block has not had its elements read, so nothing
// after them can be: the read answers an error and fails the stream
// instead of going on from the middle of the array.
TEST_F(VariantReadInPlaceTest, AnArrayWithoutMemoryFailsTheRead) {
	const Variant arrays[] = {
		Variant(Variant::INT_ARRAY, 4),
		Variant(Variant::REAL_ARRAY, 4),
		Variant(Variant::STRING_ARRAY, 4),
		Variant(Variant::BYTE_ARRAY, 4),
		Variant(Variant::VARIANT_ARRAY, 4),
	};
	for (const Variant &array : arrays) {
		SCOPED_TRACE(str(array.get_string()));
		Bytes stream = stream_of(array);
		FullDynamicPool full;
		take_reports();
		Variant fresh;
		ReadOutcome outcome = read_into(fresh, stream);
		EXPECT_EQ(outcome.err, ERR_INVALID_DATA);
		EXPECT_TRUE(outcome.failed);
		EXPECT_FALSE(outcome.reports.empty()); // the pool's refusal
	}
}

// Reading into one copy of an array when its private block cannot be had:
// the read fails, and the block the other copy still holds is left
// unlocked and unchanged.
TEST_F(VariantReadInPlaceTest, AFailedReadIntoASharedArrayLeavesTheOtherCopyUsable) {
	const Variant::Type types[] = { Variant::INT_ARRAY, Variant::REAL_ARRAY, Variant::STRING_ARRAY, Variant::BYTE_ARRAY };
	for (Variant::Type type : types) {
		SCOPED_TRACE(str(Variant::get_type_string(type)));
		Variant held(type, 3);
		held.array_set(1, Variant(7));
		Variant same_size(type, 3);
		same_size.array_set(2, Variant(9));
		Bytes stream = stream_of(same_size);
		String before = held.get_string();
		Variant copy = held;

		FullDynamicPool full;
		take_reports();
		ReadOutcome outcome = read_into(copy, stream);
		EXPECT_EQ(outcome.err, ERR_INVALID_DATA);
		EXPECT_TRUE(outcome.failed);
		full.release();

		EXPECT_EQ(str(held.get_string()), str(before));
		held.array_set(0, Variant(5));
		EXPECT_EQ(str(held.array_get(0).get_string()), "5");
		expect_no_reports();
	}
}

class VariantObjectRoundTripTest : public PersistTest {};

IAPIRef create_property_object(const String &p_type, const Table<String, Variant> &p_params) {
	return IAPIRef(memnew(PropertyObject));
}

// An unsaved object holding a value of every kind comes back as a new
// object of its type with the same properties.
TEST_F(VariantObjectRoundTripTest, UnsavedObjectComesBackAsANewObject) {
	PropertyObject *object = memnew(PropertyObject);
	persist->register_type(object->persist_as(), create_property_object, false);
	object->set("values", every_type_array());
	object->set("count", 3);
	Variant original = IObjRef(IAPIRef(object));

	for (bool file : { false, true }) {
		auto write = [&](Serializer *s) { s->add_variant(original); };
		Variant read;
		if (file) {
			FileSource source(write_file_form(write));
			EXPECT_EQ(read.deserialize(source.reader.get()), OK);
		} else {
			BufferSource source(write_array_form(write));
			EXPECT_EQ(read.deserialize(source.reader.get()), OK);
		}
		expect_no_reports();
		ASSERT_EQ(read.get_type(), Variant::IOBJ);
		IAPIRef copy = read.get_IOBJ();
		ASSERT_FALSE(copy.is_null());
		EXPECT_NE(copy.get_shared(), original.get_IOBJ().get_shared());
		EXPECT_TRUE(same_variant(copy->get("values"), every_type_array()));
		EXPECT_EQ(copy->get("count").get_int(), 3);
	}
}

} // namespace
