/*
 * Checks MD5Checksum against known digests for its three kinds of input, a raw buffer, a DVector
 * and a file path, and then the parsing of digests from text. File cases go through file_digest,
 * which writes the bytes to the temporary directory and hashes them by path. Where the file access
 * itself matters, ScopedCreateFunc swaps the factory behind FileAccess, either to record the reads
 * or to make creation fail.
 */
#include "scoped_create_func.h"
#include "os/file_test_support.h"

#include "fileio/md5sum.h"
#include "os/memory.h"

#include <string>
#include <vector>

namespace {

const char *const MD5_SOURCE = "fileio/md5sum.cpp";

Bytes bytes_of(const std::string &p_text) {
	return Bytes(p_text.begin(), p_text.end());
}

DVector<Uint8> array_of(const Bytes &p_bytes) {
	DVector<Uint8> array;
	array.resize(int(p_bytes.size()));
	for (size_t i = 0; i < p_bytes.size(); i++)
		array.set(int(i), p_bytes[i]);
	return array;
}

// Byte i is (31·i + 7) mod 256: no run repeats within a block.
Bytes pattern(int p_len) {
	Bytes out(p_len);
	// Starts 7, 38, 69 and wraps after i = 8 (255) to 30. As 31 is odd, the sequence repeats only
	// after 256 bytes.
	for (int i = 0; i < p_len; i++)
		out[i] = Uint8(i * 31 + 7);
	return out;
}

std::string hex(const MD5Checksum::Digest &p_digest) {
	return p_digest.as_string().utf8().get_data();
}

// Records the size of every buffer read, as a posix file otherwise.
class ReadRecordingFile : public FileAccessPosix {
public:
	// Static because compute creates the file object itself and the test never holds it. The list
	// outlives each file, so it has to be cleared before a measurement.
	static inline std::vector<int> reads;
	static FileAccess *make() { return memnew(ReadRecordingFile); }
	void get_buffer(Uint8 *p_dst, int p_length) override {
		reads.push_back(p_length);
		FileAccessPosix::get_buffer(p_dst, p_length);
	}
};

class MD5ChecksumTest : public FileTest {
protected:
	MD5Checksum::Digest file_digest(const Bytes &p_bytes) {
		write_bytes(tmp / "data.bin", p_bytes);
		return MD5Checksum::compute(path("data.bin"));
	}
};

TEST_F(MD5ChecksumTest, TheRFC1321TestSuite) {
	// The last two messages need two blocks: 62 bytes plus at least 9 of padding exceed 64, and 80
	// bytes exceed it by themselves.
	const struct {
		const char *message;
		const char *digest;
	} suite[] = {
		{ "", "d41d8cd98f00b204e9800998ecf8427e" },
		{ "a", "0cc175b9c0f1b6a831c399e269772661" },
		{ "abc", "900150983cd24fb0d6963f7d28e17f72" },
		{ "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
		{ "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
		{ "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f" },
		{ "12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57edf4a22be3c955ac49da2e2107b67a" },
	};
	for (const auto &c : suite) {
		SCOPED_TRACE(c.message);
		Bytes bytes = bytes_of(c.message);
		// For the empty message data() may be null, so a zero length has to work without a valid
		// pointer.
		EXPECT_EQ(hex(MD5Checksum::compute(bytes.data(), int(bytes.size()))), c.digest);
		EXPECT_EQ(hex(MD5Checksum::compute(array_of(bytes))), c.digest);
		EXPECT_EQ(hex(file_digest(bytes)), c.digest);
	}
	expect_no_reports();
}

// Lengths around the padding boundary (56 modulo 64), the block size and
// the file read size, against digests made by an independent tool.
TEST_F(MD5ChecksumTest, MemoryAndFileAgreeAtEveryBoundary) {
	// Padding adds one marker byte and an 8-byte length. 55 + 9 = 64 still fits one block, while
	// 56 needs a second; likewise 119 fills two blocks and 120 needs a third. 255 to 257 straddle
	// one file read, and 1000 takes four.
	const struct {
		int len;
		const char *digest;
	} cases[] = {
		{ 1, "89e74e640b8c46257a29de0616794d5d" },
		{ 55, "c9e512626618c9980ef21a96597af94c" },
		{ 56, "ecde7caa08e9f5657c863df107cac60a" },
		{ 57, "b17b1a018dd6a4d1edda8aca15f17846" },
		{ 63, "2f0301069e1c40af7f6c8f843b1b13f2" },
		{ 64, "b6bf87c24b1bc334e2541387a92b981b" },
		{ 65, "f168246f08b6134d66bd2a10343fa9f1" },
		{ 119, "d5dc3d8264de3aa24dee105910ee27fe" },
		{ 120, "bcc139b3848923904860d1eefd6e5923" },
		{ 255, "386e25b53c06ea1baeedfe1a98fad030" },
		{ 256, "fa38300ddda3160b19b8daa005c7cdb8" },
		{ 257, "12d4ea396e41fd65b8a7c1c2f1e6a63d" },
		{ 600, "58d2e8f350f05c447b637ce97bf388be" },
		{ 1000, "2b1e78d5765de9e10495a01412a1cf22" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.len);
		Bytes bytes = pattern(c.len);
		EXPECT_EQ(hex(MD5Checksum::compute(bytes.data(), c.len)), c.digest);
		EXPECT_EQ(hex(file_digest(bytes)), c.digest);
	}
	expect_no_reports();
}

TEST_F(MD5ChecksumTest, AFileIsReadInPiecesOfAtMost256Bytes) {
	write_bytes(tmp / "data.bin", pattern(600));
	ScopedCreateFunc<FileAccess> recording_files(ReadRecordingFile::make);
	ReadRecordingFile::reads.clear();
	MD5Checksum::Digest digest = MD5Checksum::compute(path("data.bin"));
	// 600 = 256 + 256 + 88: the last read asks just for what is left.
	EXPECT_EQ(ReadRecordingFile::reads, std::vector<int>({ 256, 256, 88 }));
	EXPECT_EQ(digest, MD5Checksum::compute(pattern(600).data(), 600));
}

TEST_F(MD5ChecksumTest, FilesThatCannotBeReadGiveTheZeroDigest) {
	// The zero digest stands for failure. It cannot be confused with an empty file, whose digest
	// is d41d8cd9...
	EXPECT_TRUE(MD5Checksum::compute(path("missing.bin")).is_zero());
	expect_single_report(MD5_SOURCE, "Condition ' err != OK ' failed. returned: ret");

	// With no factory, creation reports first and compute then reports the null file, so two
	// messages are expected in that order.
	ScopedCreateFunc<FileAccess> no_files(nullptr);
	EXPECT_TRUE(MD5Checksum::compute(path("missing.bin")).is_zero());
	std::vector<std::string> expected = { "Condition ' !create_func ' failed. returned: 0", "Condition ' !f ' failed. returned: ret" };
	EXPECT_EQ(report_messages(), expected);
}

TEST_F(MD5ChecksumTest, DigestsParseFromEitherCase) {
	MD5Checksum::Digest digest = MD5Checksum::compute((const Uint8 *)"abc", 3);
	MD5Checksum::Digest parsed;
	parsed.from_string("900150983CD24FB0D6963F7D28E17F72");
	EXPECT_EQ(parsed, digest);
	EXPECT_FALSE(parsed.is_zero());
	parsed.from_string("900150983cd24fb0d6963f7d28e17f72");
	EXPECT_EQ(parsed, digest);
	parsed.clear();
	EXPECT_TRUE(parsed.is_zero());
	EXPECT_NE(parsed, digest);
	expect_no_reports();
}

TEST_F(MD5ChecksumTest, ParsingRefusesOtherLengthsAndReportsBadDigits) {
	for (const char *text : { "", "900150983cd24fb0d6963f7d28e17f7", "900150983cd24fb0d6963f7d28e17f720" }) {
		// Starts from a real digest, so a zero result proves that the refused text cleared the old
		// value. The lengths tried are 0, 31 and 33.
		MD5Checksum::Digest digest = MD5Checksum::compute((const Uint8 *)"abc", 3);
		digest.from_string(text);
		EXPECT_TRUE(digest.is_zero()) << text;
		expect_single_report(MD5_SOURCE, "Condition ' p_str.size() != 32 ' failed.");
	}

	// Each bad digit is reported and counts as 0; the other digits stand.
	MD5Checksum::Digest digest;
	// The g is the high digit of byte 0 and the z the low digit of byte 14, so both halves of a
	// byte are covered. The 1f after them still lands in byte 15.
	digest.from_string("g0000000000000000000000000000z1f");
	EXPECT_EQ(hex(digest), "0000000000000000000000000000001f");
	EXPECT_EQ(report_messages(), std::vector<std::string>(2, "Invalid character"));
}

} // namespace
