/*
 * Support for tests that write values to a binary stream and read them back. One group of helpers
 * spells out expected bytes, a second runs a caller's callback against a writer in memory or on a
 * real file, and a third opens a reader over given bytes. The sample array and the recursive
 * comparison close the circle: what was written can be read again and checked value by value. The
 * helpers share no state, since the file-based ones make a temporary directory of their own.
 */
#ifndef SERIALIZER_TEST_SUPPORT_H
#define SERIALIZER_TEST_SUPPORT_H

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "fileio/deserializer_buffer.h"
#include "fileio/deserializer_file.h"
#include "types/dvector_lock.h"
#include "fileio/serializer_array.h"
#include "fileio/serializer_file.h"
#include "os/file_test_support.h"
#include "types/variant.h"

// The second const gives these names internal linkage, so several test sources can include this
// header without clashing definitions.
const char *const FILE_DESERIALIZER = "fileio/deserializer.cpp";
const char *const FILE_DESERIALIZER_BUFFER = "fileio/deserializer_buffer.cpp";
const char *const FILE_DESERIALIZER_FILE = "fileio/deserializer_file.cpp";
const char *const FILE_SERIALIZER = "fileio/serializer.cpp";
const char *const FILE_VARIANT = "types/variant.cpp";
const char *const FILE_VARIANT_SERIALIZE = "types/variant_serialize.cpp";

// ---- building expected streams ----

inline Bytes cat(std::initializer_list<Bytes> p_parts) {
	Bytes out;
	for (const Bytes &part : p_parts)
		out.insert(out.end(), part.begin(), part.end());
	return out;
}

// Shifts put the least significant byte first whatever the host's byte order: 0x01020304 becomes
// 04 03 02 01.
inline Bytes u32(Uint32 p_value) {
	return { Uint8(p_value), Uint8(p_value >> 8), Uint8(p_value >> 16), Uint8(p_value >> 24) };
}

inline Bytes f32(float p_value) {
	Uint32 bits;
	// Copying the bits keeps the exact pattern, which a numeric cast would not: 1.0f is 0x3F800000
	// and comes out as 00 00 80 3F.
	memcpy(&bits, &p_value, 4);
	return u32(bits);
}

inline Bytes f64(double p_value) {
	Uint64 bits;
	memcpy(&bits, &p_value, 8);
	// The low half goes first, so the eight bytes are little-endian as a whole: 1.0 gives six zero
	// bytes, then F0 3F.
	return cat({ u32(Uint32(bits)), u32(Uint32(bits >> 32)) });
}

// A string as each writer frames its UTF-8 bytes.
inline Bytes file_string(const std::string &p_utf8) {
	// The length counts bytes, not characters, and no terminator follows: "ab" gives 02 00 00 00
	// 61 62.
	return cat({ u32(p_utf8.size()), Bytes(p_utf8.begin(), p_utf8.end()) });
}

inline Bytes array_string(const std::string &p_utf8) {
	// Here the length includes the closing zero: "ab" gives 03 00 00 00 61 62 00, and an empty
	// string still takes five bytes.
	return cat({ u32(p_utf8.size() + 1), Bytes(p_utf8.begin(), p_utf8.end()), Bytes{ 0 } });
}

// ---- the two writers ----

template <class F>
Bytes write_array_form(F p_write) {
	SerializerArray writer;
	p_write(&writer);
	return to_bytes(writer.get_data());
}

// Through a real file in a fresh temporary directory.
template <class F>
Bytes write_file_form(F p_write, bool p_endian_swap = false) {
	TempDir dir;
	std::string path = dir / "stream.bin";
	{
		FileAccessPosix file;
		// EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
		// function that returns one. A failed open is recorded and the code goes on.
		EXPECT_EQ(file.open(path.c_str(), FileAccess::WRITE), OK);
		// Set before the first write, so that the whole stream has one byte order.
		file.set_endian_swap(p_endian_swap);
		Serializer_File writer(&file);
		p_write(&writer);
		// Closed before read_bytes opens the path on its own, so no output can still be held back
		// by the open file.
		file.close();
	}
	return read_bytes(path);
}

// ---- the two readers ----

// A reader over a copy of the bytes; the copy lives as long as the reader.
class BufferSource {
	// Must stay declared before the reader: members are built in this order, and the reader is
	// given a pointer into this copy.
	Bytes bytes;

public:
	std::unique_ptr<DeserializerBuffer> reader;

	int consumed() const { return int(bytes.size()) - reader->get_bytes_left(); }

	explicit BufferSource(const Bytes &p_bytes) :
			bytes(p_bytes), reader(new DeserializerBuffer(bytes.data(), int(bytes.size()))) {}
};

// A reader over a real file holding the bytes.
class FileSource {
	// Members are destroyed in reverse order, so the reader goes before the file it points to, and
	// the file before its directory.
	TempDir dir;

public:
	FileAccessPosix file;
	std::unique_ptr<Deserializer_File> reader;

	int consumed() { return file.get_pos(); }

	explicit FileSource(const Bytes &p_bytes, bool p_endian_swap = false) {
		std::string path = dir / "stream.bin";
		write_bytes(path, p_bytes);
		EXPECT_EQ(file.open(path.c_str(), FileAccess::READ), OK);
		file.set_endian_swap(p_endian_swap);
		reader.reset(new Deserializer_File(&file));
	}
};

// ---- values ----

// Every kind of value a Variant holds, nested ones included. Object
// references that need a database or a persistence manager are tested on
// their own.
inline Variant every_type_array() {
	Matrix4 matrix;
	// Runs from -7.25 to 15.25 in steps that a float holds exactly. The sixteen values differ, so
	// a swapped or skipped element shows.
	for (int i = 0; i < 16; i++)
		matrix.m[i] = i * 1.5f - 7.25f;
	DVector<Uint8> pixels;
	pixels.resize(6);
	// Gives 3, 43, 83 and so on up to 203, which still fits a byte. Six bytes are what a 2 by 1
	// image with three bytes per pixel needs.
	for (int i = 0; i < 6; i++)
		pixels.set(i, Uint8(40 * i + 3));

	Variant ints(Variant::INT_ARRAY, 3);
	ints.array_set_int(0, 1);
	ints.array_set_int(1, -1);
	ints.array_set_int(2, INT32_MIN);
	Variant reals(Variant::REAL_ARRAY, 2);
	reals.array_set_real(0, 0.1);
	reals.array_set_real(1, -1e300);
	// Element 1 is not set below, so the array also carries a default entry between two written
	// ones.
	Variant strings(Variant::STRING_ARRAY, 3);
	strings.array_set_string(0, "a");
	strings.array_set_string(2, String::from_utf8("\xC3\xBC\xE2\x82\xAC"));
	Variant bytes(Variant::BYTE_ARRAY, 3);
	bytes.array_set_byte(1, 255);
	bytes.array_set_byte(2, 128);
	Variant inner(Variant::VARIANT_ARRAY, 2);
	inner[0] = strings;
	inner[1] = Variant(Variant::VARIANT_ARRAY, 1); // holds one NIL

	std::vector<Variant> values = {
		Variant(),
		Variant(true),
		Variant(false),
		Variant(-123456),
		Variant(INT32_MAX),
		Variant(3.25),
		Variant(-0.0),
		Variant(""),
		Variant(String::from_utf8("h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80")),
		ints,
		reals,
		strings,
		bytes,
		inner,
		Variant(Vector3(1.5f, -2, 1e-3f)),
		Variant(matrix),
		Variant(Plane(0, 1, 0, -4.5f)),
		Variant(Rect3(Vector3(1, 2, 3), Vector3(4, 5, 6))),
		Variant(Quat(0.25f, 0.5f, -0.5f, 0.625f)),
		Variant(Color(255, 0, 128, 7)),
		Variant(Image()),
		Variant(Image(2, 1, Image::FORMAT_RGB, pixels)),
		Variant(IObjRef()),
		Variant(IObjOnDemand(42)),
	};
	// Sized from the list, so a new kind of value needs only a new entry above.
	Variant array(Variant::VARIANT_ARRAY, int(values.size()));
	for (size_t i = 0; i < values.size(); i++)
		array[i] = values[i];
	return array;
}

// Compares memory, so 0.0 and -0.0 differ while a NaN matches its own copy. Padding would be
// compared too, so T should have none.
template <class T>
bool same_bits(const T &p_a, const T &p_b) {
	return memcmp(&p_a, &p_b, sizeof(T)) == 0;
}

// Equality by value, recursively; floats bit for bit.
inline ::testing::AssertionResult same_variant(const Variant &p_a, const Variant &p_b, const std::string &p_where = "value") {
	if (p_a.get_type() != p_b.get_type())
		return ::testing::AssertionFailure() << p_where << ": type " << p_a.get_type() << " vs " << p_b.get_type();
	switch (p_a.get_type()) {
		case Variant::REAL:
			if (!same_bits(p_a.get_real(), p_b.get_real()))
				return ::testing::AssertionFailure() << p_where << ": " << p_a.get_real() << " vs " << p_b.get_real();
			return ::testing::AssertionSuccess();
		case Variant::INT_ARRAY:
		case Variant::REAL_ARRAY:
		case Variant::STRING_ARRAY:
		case Variant::BYTE_ARRAY:
		case Variant::VARIANT_ARRAY:
			if (p_a.size() != p_b.size())
				return ::testing::AssertionFailure() << p_where << ": size " << p_a.size() << " vs " << p_b.size();
			// The path grows with the depth and the first mismatch ends the search. In the sample
			// array, "value[13][0][2]" names the last string in the first element of inner.
			for (int i = 0; i < p_a.size(); i++) {
				::testing::AssertionResult r = same_variant(p_a.array_get(i), p_b.array_get(i), p_where + "[" + std::to_string(i) + "]");
				if (!r)
					return r;
			}
			return ::testing::AssertionSuccess();
		case Variant::VECTOR3:
			return same_bits(p_a.get_vector3(), p_b.get_vector3()) ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << p_where << ": vectors differ";
		case Variant::MATRIX4:
			return same_bits(p_a.get_matrix4(), p_b.get_matrix4()) ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << p_where << ": matrices differ";
		case Variant::PLANE:
			return same_bits(p_a.get_plane(), p_b.get_plane()) ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << p_where << ": planes differ";
		case Variant::RECT3:
			return same_bits(p_a.get_rect3(), p_b.get_rect3()) ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << p_where << ": rects differ";
		case Variant::QUAT:
			return same_bits(p_a.get_quat(), p_b.get_quat()) ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << p_where << ": quats differ";
		case Variant::COLOR:
			return same_bits(p_a.get_color(), p_b.get_color()) ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << p_where << ": colors differ";
		case Variant::IMAGE: {
			Image a = p_a.get_image(), b = p_b.get_image();
			// The shape counts as well as the pixels: 2 by 1 and 1 by 2 images can hold the same
			// bytes.
			if (a.get_width() != b.get_width() || a.get_height() != b.get_height() || a.get_format() != b.get_format() || to_bytes(a.get_data()) != to_bytes(b.get_data()))
				return ::testing::AssertionFailure() << p_where << ": images differ";
			return ::testing::AssertionSuccess();
		}
		case Variant::IOBJ:
			// Compares which object is referred to, not its contents, so an equal copy does not
			// match.
			if (p_a.get_IOBJ().get_shared() != p_b.get_IOBJ().get_shared())
				return ::testing::AssertionFailure() << p_where << ": different objects";
			return ::testing::AssertionSuccess();
		case Variant::IOBJ_OD:
			if (p_a.get_IOBJ_OD().get_ID() != p_b.get_IOBJ_OD().get_ID())
				return ::testing::AssertionFailure() << p_where << ": ids differ";
			return ::testing::AssertionSuccess();
		default:
			// NIL, BOOL, INT and STRING are told apart by their text.
			if (p_a.get_string() != p_b.get_string())
				return ::testing::AssertionFailure() << p_where << ": " << str(p_a.get_string()) << " vs " << str(p_b.get_string());
			return ::testing::AssertionSuccess();
	}
}

#endif
