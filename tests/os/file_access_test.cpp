#include "os/file_test_support.h"
#include "scoped_create_func.h"

#include "os/file_access.h"
#include "os/memory.h"

#include <vector>

namespace {

// Collects what the multi-byte writers send to store_8.
class ByteSink : public FileAccessMemory {
public:
	Bytes stored;
	void store_8(Uint8 p_byte) override { stored.push_back(p_byte); }
};

class FileAccessTest : public EngineTest {};

TEST_F(FileAccessTest, CreateWithoutARegisteredFunctionReportsAndAnswersNull) {
	ScopedCreateFunc<FileAccess> no_files(nullptr);
	EXPECT_EQ(FileAccess::create(), nullptr);
	expect_single_report("os/file_access.cpp", "Condition ' !create_func ' failed. returned: 0");
}

// Each half of a wider value is read with the same rule, so the whole value
// is little-endian, or big-endian with the swap flag.
TEST_F(FileAccessTest, MultiByteReadsFollowTheSwapFlag) {
	const Bytes bytes = { 1, 2, 3, 4, 5, 6, 7, 8 };
	const struct {
		bool swap;
		Uint16 v16;
		Uint32 v32;
		Uint64 v64;
	} cases[] = {
		{ false, 0x0201, 0x04030201, 0x0807060504030201ull },
		{ true, 0x0102, 0x01020304, 0x0102030405060708ull },
	};
	for (const auto &c : cases) {
		FileAccessMemory file;
		ASSERT_EQ(file.open(array_of(bytes), FileAccess::READ), OK);
		file.set_endian_swap(c.swap);
		EXPECT_EQ(file.get_16(), c.v16) << "swap " << c.swap;
		file.seek(0);
		EXPECT_EQ(file.get_32(), c.v32) << "swap " << c.swap;
		file.seek(0);
		EXPECT_EQ(file.get_64(), c.v64) << "swap " << c.swap;
		EXPECT_EQ(file.get_pos(), 8);
	}
	expect_no_reports();
}

TEST_F(FileAccessTest, MultiByteWritesMirrorTheReads) {
	const struct {
		bool swap;
		Bytes b16, b32, b64;
	} cases[] = {
		{ false, { 1, 2 }, { 1, 2, 3, 4 }, { 1, 2, 3, 4, 5, 6, 7, 8 } },
		{ true, { 2, 1 }, { 4, 3, 2, 1 }, { 8, 7, 6, 5, 4, 3, 2, 1 } },
	};
	for (const auto &c : cases) {
		ByteSink sink;
		sink.set_endian_swap(c.swap);
		sink.store_16(0x0201);
		EXPECT_EQ(sink.stored, c.b16) << "swap " << c.swap;
		sink.stored.clear();
		sink.store_32(0x04030201);
		EXPECT_EQ(sink.stored, c.b32) << "swap " << c.swap;
		sink.stored.clear();
		sink.store_64(0x0807060504030201ull);
		EXPECT_EQ(sink.stored, c.b64) << "swap " << c.swap;
	}
}

TEST_F(FileAccessTest, BufferTransfersGoInOrderAndNothingForNonPositiveLengths) {
	FileAccessMemory file;
	ASSERT_EQ(file.open(array_of({ 9, 8, 7 }), FileAccess::READ), OK);
	Uint8 buf[4] = { 0xAA, 0xAA, 0xAA, 0xAA };
	file.get_buffer(buf, 0);
	file.get_buffer(buf, -2);
	EXPECT_EQ(file.get_pos(), 0);
	file.get_buffer(buf, 3);
	EXPECT_EQ(Bytes(buf, buf + 4), (Bytes{ 9, 8, 7, 0xAA }));

	ByteSink sink;
	sink.store_buffer(buf, 3);
	sink.store_buffer(buf, -1);
	EXPECT_EQ(sink.stored, (Bytes{ 9, 8, 7 }));
}

TEST_F(FileAccessTest, UnscramblingIsItsOwnInverseAndRepeatsEvery15Bytes) {
	for (int pos = 0; pos < 64; pos++) {
		for (int b = 0; b < 256; b++) {
			ASSERT_EQ(FileAccess::unencrypt(FileAccess::unencrypt(Uint8(b), pos), pos), b);
			ASSERT_EQ(FileAccess::unencrypt(Uint8(b), pos), FileAccess::unencrypt(Uint8(b), pos + 15));
		}
		EXPECT_EQ(FileAccess::unencrypt(0, pos), Uint8(FILE_SCRAMBLE_KEY[pos % 15]));
	}
	for (int i = 0; i < FILE_SCRAMBLE_KEY_LENGTH; i++)
		EXPECT_TRUE(FILE_SCRAMBLE_KEY[i] >= 'a' && FILE_SCRAMBLE_KEY[i] <= 'z');
}

TEST_F(FileAccessTest, FlagsStartClearAndOpenCloseKeepThem) {
	FileAccessMemory file;
	EXPECT_FALSE(file.get_endian_swap());
	EXPECT_FALSE(file.get_encrypt());
	file.set_encrypt(true);
	file.set_endian_swap(true);
	file.open(array_of({ 1 }), FileAccess::READ);
	file.close();
	EXPECT_TRUE(file.get_encrypt());
	EXPECT_TRUE(file.get_endian_swap());
}

class FileAccessMemoryTest : public EngineTest {};

TEST_F(FileAccessMemoryTest, OpensOnlyArraysForReading) {
	FileAccessMemory file;
	EXPECT_EQ(file.open(String("some/file"), FileAccess::READ), ERR_UNAVAILABLE);
	EXPECT_FALSE(file.is_open());
	ASSERT_EQ(file.open(array_of({ 1, 2, 3 }), FileAccess::READ), OK);
	for (int mode : { int(FileAccess::WRITE), int(FileAccess::READ_WRITE), 0 }) {
		EXPECT_EQ(file.open(array_of({ 5 }), mode), ERR_FILE_CANT_OPEN) << mode;
		// The open array stays open and unchanged.
		EXPECT_TRUE(file.is_open());
		EXPECT_EQ(file.get_len(), 3);
	}
	EXPECT_EQ(file.get_8(), 1);
	EXPECT_FALSE(file.file_exists("anything"));
	expect_no_reports();
}

TEST_F(FileAccessMemoryTest, ReadsPastTheEndReachTheEndStateAndStayInsideTheArray) {
	FileAccessMemory file;
	ASSERT_EQ(file.open(array_of({ 10, 20 }), FileAccess::READ), OK);
	EXPECT_EQ(file.get_8(), 10);
	EXPECT_EQ(file.get_8(), 20);
	// The last byte read is no end yet.
	EXPECT_FALSE(file.eof_reached());
	EXPECT_EQ(file.get_error(), OK);
	EXPECT_EQ(file.get_8(), 0); // past the end: nothing outside the array
	EXPECT_TRUE(file.eof_reached());
	EXPECT_EQ(file.get_error(), ERR_FILE_EOF);
	EXPECT_EQ(file.get_8(), 0);
	EXPECT_TRUE(file.eof_reached()); // it stays until a seek or an open
	file.seek(0);
	EXPECT_FALSE(file.eof_reached());
	EXPECT_EQ(file.get_error(), OK);
	file.seek_end();
	EXPECT_EQ(file.get_8(), 0);
	ASSERT_EQ(file.open(array_of({ 7 }), FileAccess::READ), OK);
	EXPECT_FALSE(file.eof_reached());
	EXPECT_EQ(file.get_error(), OK);
	EXPECT_EQ(file.get_8(), 7);
	ASSERT_EQ(file.open(array_of({}), FileAccess::READ), OK);
	EXPECT_EQ(file.get_8(), 0); // an empty array has no first byte
	EXPECT_TRUE(file.eof_reached());
	ASSERT_EQ(file.open(array_of({ 10, 20 }), FileAccess::READ), OK);
	for (int pos : { -5, 2, 1000000 }) {
		file.seek(pos);
		EXPECT_EQ(file.get_pos(), pos);
		EXPECT_EQ(file.get_8(), 0) << pos;
	}
	file.seek(1);
	EXPECT_EQ(file.get_8(), 20);
	// The argument of seek_end is not used.
	file.seek_end(-4);
	EXPECT_EQ(file.get_pos(), 2);
	expect_no_reports();
}

TEST_F(FileAccessMemoryTest, AnEmptyArrayOpensAsAnEmptyFile) {
	FileAccessMemory file;
	ASSERT_EQ(file.open(DVector<Uint8>(), FileAccess::READ), OK);
	EXPECT_TRUE(file.is_open());
	EXPECT_EQ(file.get_len(), 0);
	EXPECT_EQ(file.get_8(), 0);
	expect_no_reports();
}

TEST_F(FileAccessMemoryTest, StoringAndBecomingTheDefaultOnlyReport) {
	FileAccessMemory file;
	ASSERT_EQ(file.open(array_of({ 1, 2 }), FileAccess::READ), OK);
	file.store_8(7);
	expect_single_report("os/file_access.cpp", "Method/Function Failed.");
	file.seek(0);
	EXPECT_EQ(file.get_8(), 1);
	EXPECT_EQ(file.get_len(), 2);

	FileAccessMemory::set_as_default();
	expect_single_report("os/file_access.cpp", "Method/Function Failed.");
}

TEST_F(FileAccessMemoryTest, CloseReleasesTheArrayButKeepsTheLength) {
	DVector<Uint8> array = array_of({ 4, 5, 6 });
	FileAccessMemory file;
	ASSERT_EQ(file.open(array, FileAccess::READ), OK);
	EXPECT_TRUE(array.is_locked());
	file.close();
	EXPECT_FALSE(file.is_open());
	EXPECT_FALSE(array.is_locked());
	EXPECT_EQ(file.get_len(), 3);
	file.close(); // closing twice does nothing
	// Reopening works after close.
	ASSERT_EQ(file.open(array, FileAccess::READ), OK);
	EXPECT_EQ(file.get_8(), 4);
	expect_no_reports();
}

TEST_F(FileAccessMemoryTest, ReopeningReleasesThePreviousArray) {
	DVector<Uint8> first = array_of({ 1 });
	FileAccessMemory file;
	ASSERT_EQ(file.open(first, FileAccess::READ), OK);
	ASSERT_EQ(file.open(array_of({ 2, 3 }), FileAccess::READ), OK);
	EXPECT_FALSE(first.is_locked());
	EXPECT_EQ(file.get_len(), 2);
	EXPECT_EQ(file.get_8(), 2);
}

TEST_F(FileAccessMemoryTest, TheCallersArrayCanChangeWithoutChangingTheFile) {
	DVector<Uint8> array = array_of({ 1, 2, 3 });
	FileAccessMemory file;
	ASSERT_EQ(file.open(array, FileAccess::READ), OK);

	array.write_lock();
	array.write()[0] = 99;
	array.unlock();
	array.resize(1);

	EXPECT_EQ(array.size(), 1);
	EXPECT_EQ(array.get(0), 99);
	EXPECT_EQ(file.get_len(), 3);
	Uint8 buf[3];
	file.get_buffer(buf, 3);
	EXPECT_EQ(Bytes(buf, buf + 3), (Bytes{ 1, 2, 3 }));
	expect_no_reports();
}

TEST_F(FileAccessMemoryTest, DestroyingAnOpenFileReleasesTheArray) {
	DVector<Uint8> array = array_of({ 1, 2 });
	FileAccessMemory *file = memnew(FileAccessMemory);
	ASSERT_EQ(file->open(array, FileAccess::READ), OK);
	memdelete(file);
	EXPECT_FALSE(array.is_locked());
	array.set(0, 7); // the block is this array's alone again
	EXPECT_EQ(array.get(0), 7);
	expect_no_reports();
}

} // namespace
