/*
 * Writes scrambled bytes to a temporary file, decodes them with load_scrambled_file into a memory
 * file, and compares the result with the plain bytes and with what the platform file decodes
 * itself after set_encrypt(true). The source file stays open and owned by the caller.
 */
#include "os/file_test_support.h"

#include "fileio/load_scrambled_file.h"
#include "os/memory.h"

namespace {

// XOR undoes itself, so the same step scrambles and restores. The key index wraps every 15 bytes:
// byte 16 uses key entry 1.
Bytes scrambled(const Bytes &p_plain) {
	Bytes out(p_plain);
	for (size_t i = 0; i < out.size(); i++)
		out[i] ^= Uint8(FILE_SCRAMBLE_KEY[i % 15]);
	return out;
}

class LoadScrambledFileTest : public FileTest {
protected:
	// The memory file's bytes, read twice from the start.
	Bytes load(const Bytes &p_stored, int p_reads = 2) {
		// The file stays on disk after load returns; AgreesWithTheScrambledReader opens it again.
		write_bytes(tmp / "s", p_stored);
		FileAccess *fa = FileAccess::create();
		EXPECT_EQ(fa->open(path("s"), FileAccess::READ), OK);
		FileAccessMemory memory;
		EXPECT_EQ(load_scrambled_file(fa, &memory), OK);
		EXPECT_TRUE(fa->is_open()); // left for the caller
		fa->close();
		memdelete(fa);

		EXPECT_TRUE(memory.is_open());
		Bytes first(memory.get_len()), second(memory.get_len());
		memory.get_buffer(first.data(), int(first.size()));
		memory.seek(0);
		memory.get_buffer(second.data(), int(second.size()));
		EXPECT_EQ(first, second);
		return first;
	}
};

TEST_F(LoadScrambledFileTest, GivesThePlainBytes) {
	Bytes plain;
	for (int i = 0; i < 1000; i++)
		plain.push_back(Uint8(i * 13 + 5));
	EXPECT_EQ(load(scrambled(plain)), plain);
	EXPECT_TRUE(load({}).empty());
	expect_no_reports();
}

// The loader and the scrambled reading of the platform file agree byte for
// byte.
TEST_F(LoadScrambledFileTest, AgreesWithTheScrambledReader) {
	Bytes stored;
	for (int i = 0; i < 20; i++)
		stored.push_back(Uint8(200 - i * 3));
	Bytes loaded = load(stored);
	ASSERT_EQ(loaded.size(), 20u);
	EXPECT_EQ(loaded[16], Uint8(stored[16] ^ FILE_SCRAMBLE_KEY[1]));

	FileAccess *fa = FileAccess::create();
	fa->set_encrypt(true);
	ASSERT_EQ(fa->open(path("s"), FileAccess::READ), OK);
	// Jumping back and forth shows that the key index follows the file position and not the number
	// of bytes read. Positions 0 and 15 share key entry 0.
	for (int pos : { 16, 0, 19, 7, 15 }) {
		fa->seek(pos);
		EXPECT_EQ(fa->get_8(), loaded[pos]) << pos;
	}
	memdelete(fa);
	expect_no_reports();
}

TEST_F(LoadScrambledFileTest, RefusesMissingObjects) {
	FileAccessMemory memory;
	EXPECT_EQ(load_scrambled_file(nullptr, &memory), ERR_INVALID_PARAMETER);
	expect_single_report("fileio/load_scrambled_file.cpp", "Condition ' !p_file || !p_memory ' failed. returned: ERR_INVALID_PARAMETER");
	EXPECT_FALSE(memory.is_open());
}

} // namespace
