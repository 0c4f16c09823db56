#include "fileio/serializer_test_support.h"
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
