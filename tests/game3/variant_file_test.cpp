#include "os/file_test_support.h"

#include "fileio/deserializer_file.h"
#include "fileio/serializer_file.h"

#include <sys/stat.h>
#include "game3/variant_file.h"

namespace {

const char *const VARIANT_FILE = "game3/variant_file.cpp";

// One value of every stored type.
std::vector<std::pair<const char *, Variant> > values_of_every_type() {
	DVector<int> ints;
	ints.push_back(-7);
	ints.push_back(1 << 30);
	DVector<double> reals;
	reals.push_back(0.25);
	DVector<String> strings;
	strings.push_back("a");
	strings.push_back(String::from_utf8("\xc3\xa9t\xc3\xa9"));
	DVector<Uint8> bytes;
	for (int i = 0; i < 300; i++)
		bytes.push_back(Uint8(i));
	Variant int_array, real_array, string_array, byte_array;
	int_array.set_int_array(ints);
	real_array.set_real_array(reals);
	string_array.set_string_array(strings);
	byte_array.set_byte_array(bytes);
	Variant nested(Variant::VARIANT_ARRAY, 2);
	nested.array_set(0, 5);
	nested.array_set(1, "five");
	return {
		{ "nil", Variant() }, { "bool", Variant(true) }, { "int", Variant(-42) }, { "real", Variant(2.5) },
		{ "string", Variant("Cave") }, { "ints", int_array }, { "reals", real_array }, { "strings", string_array },
		{ "bytes", byte_array }, { "nested", nested }, { "vector", Variant(Vector3(1, 2, 3)) },
		{ "plane", Variant(Plane(Vector3(0, 1, 0), 4)) }, { "box", Variant(Rect3(Vector3(1, 1, 1), Vector3(2, 2, 2))) },
		{ "quat", Variant(Quat(0, 0, 0, 1)) }, { "color", Variant(Color(1, 2, 3, 4)) },
	};
}

// The bytes a value serializes to: equal values give equal bytes.
Bytes bytes_of(const Variant &p_value, const std::string &p_scratch) {
	FileAccessPosix file;
	file.open(String::from_utf8(p_scratch.c_str()), FileAccess::WRITE);
	Serializer_File writer(&file);
	p_value.serialize(&writer);
	file.close();
	return read_bytes(p_scratch);
}

class VariantFileTest : public FileTest {
protected:
	std::string scratch() const { return tmp / "scratch"; }
	void expect_same(const Variant &p_a, const Variant &p_b, const char *p_name) {
		EXPECT_EQ(p_a.get_type(), p_b.get_type()) << p_name;
		EXPECT_EQ(bytes_of(p_a, scratch()), bytes_of(p_b, scratch())) << p_name;
	}
};

TEST_F(VariantFileTest, EveryTypeRoundTripsAndOnlySavedNamesExist) {
	auto values = values_of_every_type();
	{
		VariantFile out;
		for (auto &v : values)
			out.set(v.first, v.second);
		ASSERT_EQ(out.save(path("values")), OK);
	}
	VariantFile in;
	ASSERT_EQ(in.load(path("values")), OK);
	for (auto &v : values) {
		EXPECT_TRUE(in.has_var(v.first)) << v.first;
		EXPECT_FALSE(in.is_loaded(v.first)) << v.first;
		expect_same(in.get(v.first), v.second, v.first);
	}
	EXPECT_FALSE(in.has_var("missing"));
	EXPECT_TRUE(in.get("missing").is_nil());
	expect_single_report(VARIANT_FILE, "Condition ' !has_var(p_name) ' failed. returned: Variant()");
	EXPECT_FALSE(path_exists(tmp / "values.tmp"));
}

// The file layout: names, offsets from the start of the file, values.
TEST_F(VariantFileTest, OffsetsPointAtEachValue) {
	VariantFile out;
	out.set("a", 7);
	out.set("b", "text");
	ASSERT_EQ(out.save(path("two")), OK);
	FileAccessPosix file;
	ASSERT_EQ(file.open(path("two"), FileAccess::READ), OK);
	Deserializer_File reader(&file);
	Variant names, offsets, value;
	names.deserialize(&reader);
	offsets.deserialize(&reader);
	ASSERT_EQ(names.get_type(), Variant::STRING_ARRAY);
	ASSERT_EQ(offsets.get_type(), Variant::INT_ARRAY);
	ASSERT_EQ(names.size(), 2);
	for (int i = 0; i < 2; i++) {
		file.seek(offsets.array_get_int(i));
		value.deserialize(&reader);
		EXPECT_EQ(str(value.get_string()), names.array_get_string(i) == "a" ? "7" : "text");
	}
}

TEST_F(VariantFileTest, EmptyFileHoldsTwoEmptyArrays) {
	VariantFile out;
	ASSERT_EQ(out.save(path("empty")), OK);
	// Tag, zero count; tag, zero count.
	EXPECT_EQ(read_bytes(tmp / "empty"), (Bytes { Variant::STRING_ARRAY, 0, 0, 0, 0, Variant::INT_ARRAY, 0, 0, 0, 0 }));
	VariantFile in;
	in.set("stale", 1);
	ASSERT_EQ(in.load(path("empty")), OK);
	EXPECT_FALSE(in.has_var("stale"));
	take_reports(); // a Variant reports the empty arrays it reads as nil
}

// get reads a value once; after that the file is not touched for it.
TEST_F(VariantFileTest, GetIsLazyAndReadsOnce) {
	VariantFile out;
	out.set("name", "Cave");
	out.set("map", "level data");
	ASSERT_EQ(out.save(path("lazy")), OK);
	VariantFile in;
	ASSERT_EQ(in.load(path("lazy")), OK);
	EXPECT_FALSE(in.is_loaded("name"));
	EXPECT_EQ(str(in.get("name").get_string()), "Cave");
	EXPECT_TRUE(in.is_loaded("name"));
	EXPECT_FALSE(in.is_loaded("map"));
	write_text(tmp / "lazy", "overwritten"); // same inode: later reads would see it
	EXPECT_EQ(str(in.get("name").get_string()), "Cave");
	expect_no_reports();
}

// Saving over the file it was loaded from keeps unread values, and a value
// set over one known only from the file replaces it.
TEST_F(VariantFileTest, SavingOverItsOwnFileKeepsUnreadValues) {
	VariantFile out;
	out.set("keep", "unread");
	out.set("replace", 1);
	ASSERT_EQ(out.save(path("own")), OK);
	VariantFile vf;
	ASSERT_EQ(vf.load(path("own")), OK);
	vf.set("replace", 2);
	vf.set("new", "added");
	ASSERT_EQ(vf.save(path("own")), OK);
	EXPECT_TRUE(vf.is_loaded("keep"));
	VariantFile again;
	ASSERT_EQ(again.load(path("own")), OK);
	EXPECT_EQ(str(again.get("keep").get_string()), "unread");
	EXPECT_EQ(again.get("replace").get_int(), 2);
	EXPECT_EQ(str(again.get("new").get_string()), "added");
	expect_no_reports();
}

// A failed save leaves the old file and the object as they were.
TEST_F(VariantFileTest, FailedSaveKeepsOldFileAndObject) {
	VariantFile vf;
	vf.set("a", 1);
	ASSERT_EQ(vf.save(path("kept")), OK);
	Bytes before = read_bytes(tmp / "kept");
	vf.set("a", 2);
	mkdir((tmp / "kept.tmp").c_str(), 0700); // the temporary file cannot be written
	EXPECT_NE(vf.save(path("kept")), OK);
	expect_single_report(VARIANT_FILE, "Condition ' err != OK ' failed. returned: err");
	EXPECT_EQ(read_bytes(tmp / "kept"), before);
	EXPECT_EQ(vf.get("a").get_int(), 2);
	rmdir((tmp / "kept.tmp").c_str());

	EXPECT_NE(vf.save(path("no/such/folder/file")), OK);
	expect_single_report(VARIANT_FILE, "Condition ' err != OK ' failed. returned: err");
	EXPECT_EQ(vf.get("a").get_int(), 2);
}

TEST_F(VariantFileTest, MissingFileClearsAndReports) {
	VariantFile vf;
	vf.set("a", 1);
	EXPECT_NE(vf.load(path("missing")), OK);
	expect_single_report(VARIANT_FILE, "Condition ' err != OK ' failed. returned: err");
	EXPECT_FALSE(vf.has_var("a"));
}

// Hand-made files: offsets past the end, too few offsets, no offsets array
// and junk each give a report, never a read outside the file.
TEST_F(VariantFileTest, BadOffsetsReportAndGiveNil) {
	auto write_file = [&](const char *p_name, const Variant &p_names, const Variant &p_offsets, const Variant &p_value) {
		FileAccessPosix file;
		file.open(path(p_name), FileAccess::WRITE);
		Serializer_File writer(&file);
		p_names.serialize(&writer);
		p_offsets.serialize(&writer);
		p_value.serialize(&writer);
		file.close();
	};
	DVector<String> names;
	names.push_back("a");
	names.push_back("b");
	Variant name_list;
	name_list.set_string_array(names);
	DVector<int> offsets;
	offsets.push_back(100000);
	Variant far_list;
	far_list.set_int_array(offsets);
	write_file("far", name_list, far_list, Variant(1));

	VariantFile vf;
	ASSERT_EQ(vf.load(path("far")), OK);
	EXPECT_TRUE(vf.get("a").is_nil()); // past the file
	EXPECT_TRUE(vf.get("b").is_nil()); // no offset at all
	EXPECT_EQ(report_messages(), (std::vector<std::string> { "Condition ' var.offset < 0 || var.offset >= file->get_len() ' failed. returned: ERR_FILE_CORRUPT",
											"Condition ' var.offset < 0 || var.offset >= file->get_len() ' failed. returned: ERR_FILE_CORRUPT" }));
	take_reports();
	EXPECT_NE(vf.save(path("far")), OK); // an unreadable value is not saved as nil
	take_reports();

	// Offsets that are no INT_ARRAY: the Variant's own check, offset 0.
	write_file("flat", name_list, Variant(5), Variant(1));
	ASSERT_EQ(vf.load(path("flat")), OK);
	EXPECT_EQ(report_messages(), (std::vector<std::string> { "Condition ' _type != INT_ARRAY ' failed. returned: 0", "Condition ' _type != INT_ARRAY ' failed. returned: 0" }));
	take_reports();
	EXPECT_EQ(vf.get("a").get_type(), Variant::STRING_ARRAY); // what lies at offset 0

	write_text(tmp / "junk", "this is no variant file");
	EXPECT_NE(vf.load(path("junk")), OK);
	EXPECT_FALSE(reports().empty());
	EXPECT_FALSE(vf.has_var("a"));
}

} // namespace
