#include "drivers/posix/file_access_posix.h"
#include "engine_test.h"
#include "fileio/serializer_file.h"
#include "os/file_test_support.h"

#include <functional>
#include <string>

// The POSIX file writes a 16-, 32- or 64-bit value in one call. What lands
// in the file, and where the file stands afterwards, must be exactly what
// the byte-by-byte forms of the base class give; a class derived from the
// file keeps seeing every byte through its own store_8.

namespace {

// Counts the bytes that reach store_8, so its stores take the base class's
// byte-by-byte path.
class CountingFile : public FileAccessPosix {
public:
	int bytes_stored = 0;

	void store_8(Uint8 p_byte) override {
		bytes_stored++;
		FileAccessPosix::store_8(p_byte);
	}
};

typedef std::function<void(FileAccess *)> StoreFn;

class FileMultibyteStores : public EngineTest {
protected:
	TempDir dir;

	// The bytes p_store writes into a new file of p_file's class, and the
	// position the file reports afterwards.
	Bytes stored(FileAccessPosix &p_file, bool p_swap, const StoreFn &p_store, int &r_pos) {
		std::string path = dir / "values.bin";
		EXPECT_EQ(p_file.open(path.c_str(), FileAccess::WRITE), OK);
		p_file.set_endian_swap(p_swap);
		p_store(&p_file);
		r_pos = p_file.get_pos();
		EXPECT_EQ(p_file.get_error(), OK);
		p_file.close();
		return read_bytes(path);
	}
};

TEST_F(FileMultibyteStores, OneCallWritesWhatTheByteByByteFormsWrite) {
	struct Case {
		const char *name;
		StoreFn store;
		int size;
	};
	const Case cases[] = {
		{ "store_16", [](FileAccess *f) { f->store_16(0xA1B2); }, 2 },
		{ "store_32", [](FileAccess *f) { f->store_32(0xA1B2C3D4u); }, 4 },
		{ "store_64", [](FileAccess *f) { f->store_64(0xA1B2C3D4E5F60718ull); }, 8 },
		{ "mixed after a byte", [](FileAccess *f) {
			 f->store_8(0x7F);
			 f->store_64(1);
			 f->store_16(0xFFFE);
			 f->store_32(0x80000001u);
		 },
				15 },
	};
	for (const Case &c : cases) {
		for (bool swap : { false, true }) {
			SCOPED_TRACE(std::string(c.name) + (swap ? " swapped" : ""));
			FileAccessPosix fast;
			CountingFile byte_by_byte;
			int fast_pos = -1, reference_pos = -1;
			Bytes fast_bytes = stored(fast, swap, c.store, fast_pos);
			Bytes reference = stored(byte_by_byte, swap, c.store, reference_pos);
			EXPECT_EQ(byte_by_byte.bytes_stored, c.size);
			EXPECT_EQ(fast_bytes, reference);
			EXPECT_EQ(fast_bytes.size(), size_t(c.size));
			EXPECT_EQ(fast_pos, c.size);
			EXPECT_EQ(reference_pos, c.size);
		}
	}
	// The order itself, pinned once in each direction.
	FileAccessPosix file;
	int pos;
	EXPECT_EQ(stored(file, false, [](FileAccess *f) { f->store_32(0x01020304); }, pos), Bytes({ 4, 3, 2, 1 }));
	EXPECT_EQ(stored(file, true, [](FileAccess *f) { f->store_32(0x01020304); }, pos), Bytes({ 1, 2, 3, 4 }));
}

TEST_F(FileMultibyteStores, SerializerIntegersReachADerivedFilesStore8) {
	CountingFile file;
	ASSERT_EQ(file.open((dir / "s.bin").c_str(), FileAccess::WRITE), OK);
	{
		Serializer_File writer(&file);
		writer.add_uint16(1);
		writer.add_int32(-2);
		writer.add_uint64(3);
	}
	file.close();
	EXPECT_EQ(file.bytes_stored, 14);
	EXPECT_EQ(read_bytes(dir / "s.bin"), Bytes({ 1, 0, 0xFE, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 0, 0, 0, 0 }));
}

// A write that cannot go anywhere fails as the byte-by-byte writes fail: the
// error is recorded, and where the file stands is asked of the stream again.
TEST_F(FileMultibyteStores, AFailedWriteIsRecorded) {
	FileAccessPosix file;
	ASSERT_EQ(file.open("/dev/full", FileAccess::WRITE), OK);
	// More than the stream's buffer, so the stream must write some out.
	for (int i = 0; i < 1 << 16; i++)
		file.store_32(Uint32(i));
	EXPECT_EQ(file.get_error(), ERR_FILE_CANT_WRITE);
	file.close();
	EXPECT_EQ(file.get_error(), ERR_FILE_CANT_WRITE);
}

} // namespace
