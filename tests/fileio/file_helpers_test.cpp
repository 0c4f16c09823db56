/*
 * Checks the helpers that read or write a whole file in one call, using real files in the
 * fixture's temporary folder. Most contents are prepared with write_bytes or inspected with
 * read_bytes rather than with the opposite helper, so matching mistakes in reading and writing
 * would still show. A failure is judged by the return value and by the reports collected so far,
 * and expect_no_reports marks the paths that must stay silent.
 */
#include "os/file_test_support.h"
#include "scoped_create_func.h"

#include "fileio/file_helpers.h"
#include "types/iapi/global_vars.h"

#include <sys/stat.h>

namespace {

// The source file that every expected report must name as its origin.
const char *const SOURCE = "fileio/file_helpers.cpp";

Bytes bytes_of(const DVector<Uint8> &p_array) {
	Bytes out;
	for (int i = 0; i < p_array.size(); i++)
		out.push_back(p_array.get(i));
	return out;
}

class FileHelpersTest : public FileTest {};

// Each byte becomes the character of the same value, except that zero bytes are dropped: 'A', 0,
// 'B' gives two characters. No UTF-8 is decoded, so C3 A9 gives two characters rather than one,
// and line endings stay as they are.
TEST_F(FileHelpersTest, ReadingTextGivesOneCharacterPerByte) {
	const struct {
		Bytes bytes;
		std::u16string text;
	} cases[] = {
		{ { 'A', 0, 'B' }, u"AB" },
		{ { 0xC3, 0xA9 }, u"\u00C3\u00A9" },
		{ {}, u"" },
		{ { 'a', '\r', '\n', 0xFF }, u"a\r\n\u00FF" },
	};
	for (const auto &c : cases) {
		write_bytes(tmp / "f", c.bytes);
		String text = FileHelpers::read_file_to_string(path("f"));
		// Built from pointer and length, so a zero character left inside the text would count as a
		// difference instead of ending the comparison early.
		EXPECT_EQ(std::u16string(text.c_str(), text.length()), c.text);
	}
	expect_no_reports();
}

TEST_F(FileHelpersTest, ReadingABufferGivesEveryByte) {
	Bytes data = { 'A', 0, 'B' };
	// Uint8(i) wraps at 256, so the 5003 bytes hold every byte value many times over.
	for (int i = 0; i < 5000; i++)
		data.push_back(Uint8(i));
	write_bytes(tmp / "f", data);
	// Starts with two elements of its own, to show that the read replaces the contents and does
	// not append to them.
	DVector<Uint8> buffer = array_of({ 9, 9 });
	EXPECT_EQ(FileHelpers::read_file_to_buffer(path("f"), buffer), OK);
	EXPECT_EQ(bytes_of(buffer), data);

	write_bytes(tmp / "empty", {});
	// An empty file is a success: the buffer still holds 5003 bytes from the read above and must
	// shrink to none.
	EXPECT_EQ(FileHelpers::read_file_to_buffer(path("empty"), buffer), OK);
	EXPECT_EQ(buffer.size(), 0);
	expect_no_reports();
}

TEST_F(FileHelpersTest, MissingFilesReportAndChangeNothing) {
	EXPECT_TRUE(FileHelpers::read_file_to_string(path("missing")).empty());
	expect_single_report(SOURCE, "Method/Function Failed, returning: \"\"");

	DVector<Uint8> buffer = array_of({ 1, 2 });
	EXPECT_EQ(FileHelpers::read_file_to_buffer(path("missing"), buffer), FAILED);
	expect_single_report(SOURCE, "Method/Function Failed, returning: FAILED");
	// A failed read leaves the caller's buffer as it was.
	EXPECT_EQ(bytes_of(buffer), (Bytes{ 1, 2 }));

	// A folder cannot be opened for writing, and further down a missing parent folder is not
	// created on the way.
	mkdir((tmp / "dir").c_str(), 0755);
	EXPECT_EQ(FileHelpers::write_string_to_file(path("dir"), "x"), FAILED);
	expect_single_report(SOURCE, "Method/Function Failed, returning: FAILED");
	EXPECT_EQ(FileHelpers::write_buffer_to_file(path("no/such/dir"), buffer), FAILED);
	expect_single_report(SOURCE, "Method/Function Failed, returning: FAILED");
}

TEST_F(FileHelpersTest, WritingTextWritesItsUtf8Bytes) {
	const struct {
		String text;
		Bytes bytes;
	} cases[] = {
		{ String(), {} },
		{ "abc", { 'a', 'b', 'c' } },
		{ String::from_utf8("\xC3\xA9"), { 0xC3, 0xA9 } },
		{ String::from_utf8("x\xE2\x82\xACy"), { 'x', 0xE2, 0x82, 0xAC, 'y' } },
	};
	for (const auto &c : cases) {
		write_bytes(tmp / "f", { 1, 2, 3, 4, 5, 6, 7, 8 }); // replaced, not overwritten
		EXPECT_EQ(FileHelpers::write_string_to_file(path("f"), c.text), OK);
		EXPECT_EQ(read_bytes(tmp / "f"), c.bytes);
	}
	// Plain ASCII survives the round trip; other text comes back as bytes.
	String back = FileHelpers::read_file_to_string(path("f"));
	// The last case left five bytes in the file, so three characters were written and five are
	// read back.
	EXPECT_EQ(std::u16string(back.c_str(), back.length()), u"x\u00E2\u0082\u00ACy");
	EXPECT_EQ(FileHelpers::write_string_to_file(path("f"), "plain text"), OK);
	EXPECT_TRUE(FileHelpers::read_file_to_string(path("f")) == "plain text");
	expect_no_reports();
}

TEST_F(FileHelpersTest, WritingABufferWritesItsBytes) {
	EXPECT_EQ(FileHelpers::write_buffer_to_file(path("f"), array_of({ 0, 1, 255 })), OK);
	EXPECT_EQ(read_bytes(tmp / "f"), (Bytes{ 0, 1, 255 }));
	EXPECT_EQ(FileHelpers::write_buffer_to_file(path("empty"), DVector<Uint8>()), OK);
	EXPECT_TRUE(path_exists(tmp / "empty"));
	EXPECT_TRUE(read_bytes(tmp / "empty").empty());
	expect_no_reports();
}

// /dev/full opens normally but refuses the data with a "no space" error. A short write can sit in
// the stream's buffer until the file is closed, so the helper has to look at the error after that
// point too; 50000 bytes are meant to outgrow the buffer and fail earlier.
TEST_F(FileHelpersTest, FailedWritesAreNotReportedAsSuccess) {
	EXPECT_EQ(FileHelpers::write_string_to_file("/dev/full", "short"), ERR_FILE_CANT_WRITE);
	EXPECT_EQ(FileHelpers::write_buffer_to_file("/dev/full", array_of(Bytes(3, 1))), ERR_FILE_CANT_WRITE);
	EXPECT_EQ(FileHelpers::write_buffer_to_file("/dev/full", array_of(Bytes(50000, 1))), ERR_FILE_CANT_WRITE);
	expect_no_reports();
}

TEST_F(FileHelpersTest, ResourcePathsResolve) {
	GlobalVars settings;
	settings.set("path/resources", String::from_utf8(tmp.get().c_str()));
	EXPECT_EQ(FileHelpers::write_string_to_file("res://r.txt", "res"), OK);
	EXPECT_EQ(read_bytes(tmp / "r.txt"), (Bytes{ 'r', 'e', 's' }));
	EXPECT_TRUE(FileHelpers::read_file_to_string("res://r.txt") == "res");
}

TEST_F(FileHelpersTest, WithoutFileAccessEachHelperReports) {
	write_bytes(tmp / "f", { 1 });
	DVector<Uint8> buffer = array_of({ 7 });
	// From here on no file object can be created, which is why the input file is written before
	// this line.
	ScopedCreateFunc<FileAccess> no_files(nullptr);
	EXPECT_TRUE(FileHelpers::read_file_to_string(path("f")).empty());
	std::vector<std::string> string_reports = report_messages();
	// Clears the collected reports, so that the next list holds only what the next helper adds.
	take_reports();
	EXPECT_EQ(FileHelpers::write_string_to_file(path("g"), "x"), FAILED);
	std::vector<std::string> write_reports = report_messages();
	take_reports();
	EXPECT_EQ(FileHelpers::read_file_to_buffer(path("f"), buffer), FAILED);
	EXPECT_EQ(FileHelpers::write_buffer_to_file(path("g"), buffer), FAILED);
	std::vector<std::string> buffer_reports = report_messages();
	take_reports();

	const std::string no_create = "Condition ' !create_func ' failed. returned: 0";
	EXPECT_EQ(string_reports, (std::vector<std::string>{ no_create, "Condition ' !fa ' failed. returned: ret" }));
	EXPECT_EQ(write_reports, (std::vector<std::string>{ no_create, "Condition ' !fa ' failed. returned: FAILED" }));
	// Two helpers ran, and each gives a pair: one report from the failed creation, one from its
	// own check of the null result.
	EXPECT_EQ(buffer_reports, (std::vector<std::string>{ no_create, "Condition ' !fa ' failed. returned: FAILED",
										no_create, "Condition ' !fa ' failed. returned: FAILED" }));
	EXPECT_EQ(bytes_of(buffer), (Bytes{ 7 }));
	EXPECT_FALSE(path_exists(tmp / "g"));
}

} // namespace
