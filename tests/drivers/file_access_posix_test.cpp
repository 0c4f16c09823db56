#include "os/file_test_support.h"

#include "os/memory.h"
#include "types/iapi/global_vars.h"

#include <functional>
#include <sys/stat.h>

namespace {

const char *const SOURCE = "drivers/posix/file_access_posix.cpp";

// The test's own scrambling: byte p XOR key letter p % 15.
Bytes scrambled(const Bytes &p_plain) {
	Bytes out(p_plain);
	for (size_t i = 0; i < out.size(); i++)
		out[i] ^= Uint8(FILE_SCRAMBLE_KEY[i % 15]);
	return out;
}

Bytes pattern(int p_len) {
	Bytes out;
	for (int i = 0; i < p_len; i++)
		out.push_back(Uint8(i * 37 + 11));
	return out;
}

class FileAccessPosixTest : public FileTest {
protected:
	FileAccess *file = nullptr;

	void SetUp() override {
		FileTest::SetUp();
		file = FileAccess::create();
		ASSERT_TRUE(file);
	}
	void TearDown() override {
		if (file)
			memdelete(file);
		FileTest::TearDown();
	}

	void open_read(const std::string &p_name, const Bytes &p_bytes) {
		write_bytes(tmp / p_name, p_bytes);
		ASSERT_EQ(file->open(path(p_name), FileAccess::READ), OK);
	}
};

TEST_F(FileAccessPosixTest, CreateMakesAPosixFileWithClearState) {
	EXPECT_NE(dynamic_cast<FileAccessPosix *>(file), nullptr);
	EXPECT_FALSE(file->is_open());
	EXPECT_EQ(file->get_error(), OK);
	EXPECT_FALSE(file->get_encrypt());
	EXPECT_FALSE(file->get_endian_swap());
}

TEST_F(FileAccessPosixTest, ADirectoryIsNeverOpenedAsAFile) {
	mkdir((tmp / "dir").c_str(), 0755);
	for (int mode : { int(FileAccess::READ), int(FileAccess::WRITE), int(FileAccess::READ_WRITE) }) {
		EXPECT_EQ(file->open(path("dir"), mode), ERR_FILE_CANT_OPEN) << mode;
		EXPECT_FALSE(file->is_open());
		// The refusal leaves the error state alone.
		EXPECT_EQ(file->get_error(), OK);
	}
	EXPECT_FALSE(file->file_exists(path("dir")));
	expect_no_reports();
}

TEST_F(FileAccessPosixTest, OpenFailuresAndModes) {
	EXPECT_EQ(file->open(path("missing"), FileAccess::READ), ERR_FILE_CANT_OPEN);
	EXPECT_EQ(file->get_error(), ERR_FILE_CANT_OPEN);
	for (int mode : { 0, 4, -1 })
		EXPECT_EQ(file->open(path("x"), mode), ERR_INVALID_PARAMETER) << mode;
	EXPECT_FALSE(path_exists(tmp / "x"));
	expect_no_reports();

	open_read("a", { 1, 2 });
	EXPECT_EQ(file->open(path("b"), FileAccess::WRITE), ERR_ALREADY_IN_USE);
	expect_single_report(SOURCE, "Condition ' f ' failed. returned: ERR_ALREADY_IN_USE");
	EXPECT_TRUE(file->is_open());
	EXPECT_EQ(file->get_8(), 1);
	EXPECT_FALSE(path_exists(tmp / "b"));
}

TEST_F(FileAccessPosixTest, ReadWriteCreatesOrEmptiesAndAllowsReadingBack) {
	write_bytes(tmp / "f", { 1, 2, 3, 4 });
	ASSERT_EQ(file->open(path("f"), FileAccess::READ_WRITE), OK);
	EXPECT_EQ(file->get_len(), 0);
	file->store_32(0xA1B2C3D4);
	file->seek(0);
	EXPECT_EQ(file->get_32(), 0xA1B2C3D4u);
	file->close();
	EXPECT_EQ(read_bytes(tmp / "f"), (Bytes{ 0xD4, 0xC3, 0xB2, 0xA1 }));

	ASSERT_EQ(file->open(path("new"), FileAccess::READ_WRITE), OK);
	file->close();
	EXPECT_TRUE(path_exists(tmp / "new"));
	expect_no_reports();
}

TEST_F(FileAccessPosixTest, EndOfFileIsRecordedOnlyByTheFailedRead) {
	open_read("three", { 7, 8, 9 });
	for (int expected : { 7, 8, 9 }) {
		EXPECT_EQ(file->get_8(), expected);
		EXPECT_FALSE(file->eof_reached());
	}
	file->get_8();
	EXPECT_TRUE(file->eof_reached());
	EXPECT_EQ(file->get_error(), ERR_FILE_EOF);

	// seek_end keeps the state, seek clears it.
	file->seek_end(0);
	EXPECT_TRUE(file->eof_reached());
	file->seek(0);
	EXPECT_FALSE(file->eof_reached());
	EXPECT_EQ(file->get_8(), 7);
	expect_no_reports();
}

TEST_F(FileAccessPosixTest, GetLenKeepsThePosition) {
	open_read("f", pattern(100));
	EXPECT_EQ(file->get_len(), 100);
	EXPECT_EQ(file->get_pos(), 0);
	file->seek(42);
	EXPECT_EQ(file->get_len(), 100);
	EXPECT_EQ(file->get_pos(), 42);
	EXPECT_EQ(file->get_8(), pattern(100)[42]);
	file->seek_end(-10);
	EXPECT_EQ(file->get_pos(), 90);
	EXPECT_EQ(file->get_len(), 100);
	EXPECT_EQ(file->get_pos(), 90);
	expect_no_reports();
}

TEST_F(FileAccessPosixTest, WideReadsWithAndWithoutSwap) {
	open_read("f", { 1, 2, 3, 4, 0xFE, 0xFF, 0x80, 0x01 });
	const struct {
		bool swap;
		Uint16 a;
		Uint32 b;
		Uint16 c;
	} cases[] = {
		{ false, 513, 0xFFFE0403u, 0x0180 },
		{ true, 258, 0x0304FEFFu, 0x8001 },
	};
	for (const auto &c : cases) {
		file->set_endian_swap(c.swap);
		file->seek(0);
		EXPECT_EQ(file->get_16(), c.a) << "swap " << c.swap;
		EXPECT_EQ(file->get_32(), c.b) << "swap " << c.swap;
		EXPECT_EQ(file->get_16(), c.c) << "swap " << c.swap;
		file->seek(0);
		Uint32 word = file->get_32();
		EXPECT_EQ(word & 0xFF, c.swap ? 4u : 1u);
		EXPECT_EQ(word >> 24, c.swap ? 1u : 4u);
	}
	expect_no_reports();
}

TEST_F(FileAccessPosixTest, ValuesWrittenWithSwapReadBackOnlyWithSwap) {
	ASSERT_EQ(file->open(path("f"), FileAccess::WRITE), OK);
	file->store_32(0x04030201);
	file->set_endian_swap(true);
	file->store_32(0x04030201);
	file->store_16(0x0102);
	file->store_64(0x0102030405060708ull);
	file->close();
	EXPECT_EQ(read_bytes(tmp / "f"), (Bytes{ 1, 2, 3, 4, 4, 3, 2, 1, 1, 2, 1, 2, 3, 4, 5, 6, 7, 8 }));

	ASSERT_EQ(file->open(path("f"), FileAccess::READ), OK);
	file->seek(4);
	EXPECT_EQ(file->get_32(), 0x04030201u);
	file->set_endian_swap(false);
	file->seek(4);
	EXPECT_EQ(file->get_32(), 0x01020304u);
	expect_no_reports();
}

// Every position is descrambled by its own place in the file, whichever
// read reaches it and wherever the previous read left off.
TEST_F(FileAccessPosixTest, AScrambledFileReadsPlainAtEveryPosition) {
	const Bytes plain = pattern(64);
	write_bytes(tmp / "s", scrambled(plain));
	file->set_encrypt(true);
	ASSERT_EQ(file->open(path("s"), FileAccess::READ), OK);

	for (int start = 0; start < 64; start++) {
		file->seek(start);
		ASSERT_EQ(file->get_8(), plain[start]) << start;
		if (start + 2 <= 64) {
			file->seek(start);
			ASSERT_EQ(file->get_16(), plain[start] | plain[start + 1] << 8) << start;
		}
		if (start + 4 <= 64) {
			file->seek(start);
			Uint32 expected = plain[start] | plain[start + 1] << 8 | plain[start + 2] << 16 | Uint32(plain[start + 3]) << 24;
			ASSERT_EQ(file->get_32(), expected) << start;
		}
		file->seek(start);
		Bytes buf(64 - start);
		file->get_buffer(buf.data(), int(buf.size()));
		ASSERT_EQ(buf, Bytes(plain.begin() + start, plain.end())) << start;
		// After seek_end and a jump back, still by position.
		file->seek_end(-(64 - start));
		ASSERT_EQ(file->get_8(), plain[start]) << start;
	}

	// Sequential reads from the start agree with the direct ones.
	file->seek(0);
	for (int i = 0; i < 64; i++)
		ASSERT_EQ(file->get_8(), plain[i]) << i;
	expect_no_reports();
}

TEST_F(FileAccessPosixTest, AZeroStoredAtPosition15ReadsAsTheFirstKeyLetter) {
	Bytes stored(20, 0);
	open_read("s", stored);
	file->close();
	file->set_encrypt(true);
	ASSERT_EQ(file->open(path("s"), FileAccess::READ), OK);
	file->seek(15);
	EXPECT_EQ(file->get_8(), Uint8(FILE_SCRAMBLE_KEY[0]));
	file->seek(16);
	EXPECT_EQ(file->get_8(), Uint8(FILE_SCRAMBLE_KEY[1]));
	// The flag changes neither the length nor the position.
	EXPECT_EQ(file->get_len(), 20);
	EXPECT_EQ(file->get_pos(), 17);
}

// get_buffer reads in one go but answers exactly like get_8 called for each
// byte, also past the end.
TEST_F(FileAccessPosixTest, BufferReadsMatchByteReadsAcrossTheEnd) {
	const Bytes plain = pattern(10);
	for (bool scramble : { false, true }) {
		write_bytes(tmp / "f", scramble ? scrambled(plain) : plain);
		FileAccess *bytewise = FileAccess::create();
		for (FileAccess *f : { file, bytewise }) {
			f->set_encrypt(scramble);
			ASSERT_EQ(f->open(path("f"), FileAccess::READ), OK);
			f->seek(3);
		}
		Bytes by_buffer(12), by_byte;
		file->get_buffer(by_buffer.data(), 12);
		for (int i = 0; i < 12; i++)
			by_byte.push_back(bytewise->get_8());
		EXPECT_EQ(by_buffer, by_byte) << "scrambled " << scramble;
		EXPECT_EQ(Bytes(by_buffer.begin(), by_buffer.begin() + 7), Bytes(plain.begin() + 3, plain.end()));
		EXPECT_TRUE(file->eof_reached());
		EXPECT_TRUE(bytewise->eof_reached());
		file->close();
		memdelete(bytewise);
	}
	expect_no_reports();
}

TEST_F(FileAccessPosixTest, OperationsWithoutAFileReport) {
	const struct {
		const char *message;
		std::function<void(FileAccess *)> call;
	} cases[] = {
		{ "Condition ' !f ' failed.", [](FileAccess *f) { f->seek(3); } },
		{ "Condition ' !f ' failed.", [](FileAccess *f) { f->seek_end(0); } },
		{ "Condition ' !f ' failed.", [](FileAccess *f) { EXPECT_EQ(f->get_pos(), 0); } },
		{ "Condition ' !f ' failed. returned: 0", [](FileAccess *f) { EXPECT_EQ(f->get_len(), 0); } },
		{ "Condition ' !f ' failed. returned: 0", [](FileAccess *f) { EXPECT_EQ(f->get_8(), 0); } },
		{ "Condition ' !f ' failed.", [](FileAccess *f) { f->store_8(1); } },
	};
	for (const auto &c : cases) {
		c.call(file);
		expect_single_report(SOURCE, c.message);
	}
	file->close(); // nothing to close: no report
	EXPECT_FALSE(file->eof_reached());
	expect_no_reports();
}

TEST_F(FileAccessPosixTest, FileExistsForReadableFilesOnly) {
	write_bytes(tmp / "f", { 1 });
	FileAccess *holder = FileAccess::create();
	ASSERT_EQ(holder->open(path("f"), FileAccess::READ), OK);
	EXPECT_TRUE(file->file_exists(path("f")));
	EXPECT_FALSE(file->is_open()); // the object's own stream is not touched
	memdelete(holder);
	EXPECT_FALSE(file->file_exists(path("missing")));
	EXPECT_FALSE(file->file_exists(path("")));
}

TEST_F(FileAccessPosixTest, PathsTakeBothSeparatorsAndUtf8Names) {
	mkdir((tmp / "sub").c_str(), 0755);
	String name = path("sub") + "\\" + String::from_utf8("\xC3\xA9t\xC3\xA9.bin");
	ASSERT_EQ(file->open(name, FileAccess::WRITE), OK);
	file->store_8(42);
	file->close();
	EXPECT_EQ(read_bytes(tmp / "sub/\xC3\xA9t\xC3\xA9.bin"), (Bytes{ 42 }));
	EXPECT_TRUE(file->file_exists(name));
	expect_no_reports();
}

TEST_F(FileAccessPosixTest, ResourcePathsResolveThroughTheSettings) {
	GlobalVars settings;
	settings.set("path/resources", String::from_utf8(tmp.get().c_str()));
	mkdir((tmp / "textures").c_str(), 0755);
	write_bytes(tmp / "textures/t.png", { 5 });
	ASSERT_EQ(file->open("tex://t.png", FileAccess::READ), OK);
	EXPECT_EQ(file->get_8(), 5);
	EXPECT_TRUE(file->file_exists("res://textures/t.png"));
	file->close();
	ASSERT_EQ(file->open("res://out", FileAccess::WRITE), OK);
	file->close();
	EXPECT_TRUE(path_exists(tmp / "out"));
}

TEST_F(FileAccessPosixTest, FailedWritesAreRecorded) {
	// A small write fails when the stream writes it out at close.
	ASSERT_EQ(file->open("/dev/full", FileAccess::WRITE), OK);
	file->store_8(1);
	file->close();
	EXPECT_EQ(file->get_error(), ERR_FILE_CANT_WRITE);

	// A large one already while writing.
	ASSERT_EQ(file->open("/dev/full", FileAccess::WRITE), OK);
	EXPECT_EQ(file->get_error(), OK);
	Bytes block(20000, 7);
	file->store_buffer(block.data(), int(block.size()));
	EXPECT_EQ(file->get_error(), ERR_FILE_CANT_WRITE);

	// A seek that drops the recorded error still leaves it known at close.
	file->seek(0);
	file->close();
	EXPECT_EQ(file->get_error(), ERR_FILE_CANT_WRITE);

	// Writing to a file opened for reading fails as well.
	open_read("r", { 1 });
	file->store_8(2);
	EXPECT_EQ(file->get_error(), ERR_FILE_CANT_WRITE);
	file->close();
	EXPECT_EQ(read_bytes(tmp / "r"), (Bytes{ 1 }));
	expect_no_reports();
}

TEST_F(FileAccessPosixTest, SuccessfulWritesLeaveNoError) {
	ASSERT_EQ(file->open(path("ok"), FileAccess::WRITE), OK);
	Bytes block = pattern(10000);
	file->store_buffer(block.data(), int(block.size()));
	file->close();
	EXPECT_EQ(file->get_error(), OK);
	EXPECT_EQ(read_bytes(tmp / "ok"), block);
}

} // namespace
