/*
 * Exercises String and CharString through their public calls: construction, editing, extraction,
 * searching, conversion, UTF-8 in both directions, hashing and path clean-up, then the hook behind
 * print_line. Tables pair an input with its expected result, and a loop runs the rows with the
 * row's text or name in the failure message. Text is compared by value, while sharing of blocks is
 * checked by comparing the pointers from c_str() or get_data(). Deliberately bad calls are
 * followed directly by a check of the report they raise, before the next bad call is made. The
 * print test at the end swaps a global function pointer and must put it back.
 */
#include "engine_test.h"

#include "types/print_string.h"
#include "types/string/ustring.h"

#include <string>
#include <utility>
#include <vector>

// Readable failure output: strings print as their UTF-8 form.
static void PrintTo(const String &p_str, std::ostream *p_os) {
	*p_os << '"' << p_str.utf8().get_data() << '"';
}

namespace {

// Where an index report comes from and what it says, as expect_single_report is given them. A
// check that moves or is reworded in the string code has to be followed here.
const char *const STRING_FILE = "types/string/rstring.cpp";
const char *const INDEX_REPORT = "p_idx <0 || p_idx>=shared->len";

// Built from the length, not up to a terminator, so a zero character inside the text or a wrong
// length shows up in a comparison.
std::u16string units(const String &p_str) {
	return std::u16string(p_str.c_str(), p_str.length());
}

// Takes the length from the CharString itself, so a length that disagrees with the text fails the
// comparison too.
std::string bytes(const CharString &p_str) {
	return std::string(p_str.get_data(), p_str.length());
}

class StringTest : public EngineTest {};

// ---- construction ----

TEST_F(StringTest, EightBitTextWidensAsSignedBytes) {
	struct Case {
		const char *text;
		std::u16string expected;
	} cases[] = {
		{ "", u"" },
		{ "abc", u"abc" },
		{ "\xE9", u"\xFFE9" },
		{ "a\x80\xFF", u"a\xFF80\xFFFF" },
		{ "\x7F", u"\x7F" },
	};
	// The constructor, assignment over old content and appending must widen alike. Byte 0xE9 is
	// -23 as a signed char, and -23 in 16 bits is 0xFFE9, not 0x00E9.
	for (const Case &c : cases) {
		String built(c.text);
		String assigned = "previous";
		assigned = c.text;
		String appended = "x";
		appended += c.text;
		EXPECT_EQ(units(built), c.expected) << c.text;
		EXPECT_EQ(units(assigned), c.expected) << c.text;
		EXPECT_EQ(units(appended), u"x" + c.expected) << c.text;
		EXPECT_EQ(built.empty(), c.expected.empty());
	}
	expect_no_reports();
}

TEST_F(StringTest, EmptyFormsHaveNoBlock) {
	String clipped = "keep";
	// A clip of 0 copies nothing, but it still has to drop the old "keep".
	clipped.copy_from(u"abc", 0);
	// Constructing from a zero character gives an empty string. Appending one is different:
	// EqualityAndOrder relies on += storing it as a real character.
	String from_char(CharType(0));
	const String forms[] = { String(), String(""), from_char, clipped, String((const char *)nullptr) };
	for (const String &s : forms) {
		EXPECT_TRUE(s.empty());
		EXPECT_EQ(s.length(), 0);
		// Reading the first character requires c_str() to point at a terminator even when the
		// string is empty, never at null.
		EXPECT_EQ(s.c_str()[0], 0);
		EXPECT_EQ(s, String());
	}
}

TEST_F(StringTest, CopyFromClipsOnlyWithinTheText) {
	struct Case {
		int clip;
		std::u16string expected;
	} cases[] = { { -1, u"hello" }, { 2, u"he" }, { 5, u"hello" }, { 9, u"hello" } };
	// A clip of -1 means the whole text, and one past the end stops at the terminator: 9 on
	// "hello" still gives five characters.
	for (const Case &c : cases) {
		String s;
		s.copy_from(u"hello", c.clip);
		EXPECT_EQ(units(s), c.expected) << c.clip;
	}
	String self = "abcdef";
	// The source points into the string's own block, so the characters must be read before that
	// block is released or overwritten. Three characters from offset 2 of "abcdef" are "cde".
	self.copy_from(self.c_str() + 2, 3);
	EXPECT_EQ(self, "cde");
}

TEST_F(StringTest, CopiesShareUntilChanged) {
	String a = "shared";
	String b = a;
	EXPECT_EQ(a.c_str(), b.c_str());
	// Indexing a non-const String is what separates b from the block it shares with a. Without
	// that step the write would change a as well.
	b[0] = 'S';
	EXPECT_EQ(a, "shared");
	EXPECT_EQ(b, "Shared");
	EXPECT_NE(a.c_str(), b.c_str());
	String c = a;
	c += "!";
	EXPECT_EQ(a, "shared");
	EXPECT_EQ(c, "shared!");
	String moved = std::move(c);
	EXPECT_EQ(moved, "shared!");
	expect_no_reports();
}

// ---- index reports ----

TEST_F(StringTest, BadIndexesReportAndYieldZero) {
	// Being const, these are read through the const operator[]; the copy made in the loop goes
	// through the writable one, so both range checks are covered. Index 2 equals the length of
	// "ab", so even the terminator counts as out of range.
	const String text = "ab";
	const String none;
	struct Case {
		const String *s;
		int idx;
	} cases[] = { { &text, -1 }, { &text, 2 }, { &none, 0 }, { &text, 0x7FFFFFFF } };
	for (const Case &c : cases) {
		EXPECT_EQ((*c.s)[c.idx], 0);
		expect_single_report(STRING_FILE, INDEX_REPORT);
		String writable = *c.s;
		writable[c.idx] = 'z'; // lands in the dummy character
		expect_single_report(STRING_FILE, INDEX_REPORT);
		EXPECT_EQ(writable[c.idx], 0) << "the dummy is reset on every call";
		expect_single_report(STRING_FILE, INDEX_REPORT);
		// The write of 'z' must not have reached the text, which at this point may still be shared
		// with the original.
		EXPECT_EQ(writable, *c.s);
	}
	EXPECT_EQ(text[1], 'b');
	expect_no_reports();
}

TEST_F(StringTest, ResizeSharedRefusesASharedBlock) {
	String a = "abc";
	String b = a;
	// resize_shared changes the block in place, so it demands a reference count of 1. Here a and b
	// hold the same block; shrinking it would cut a to one character too.
	b.resize_shared(1);
	expect_single_report(STRING_FILE, "Condition ' shared->refcount!=1 ' failed.");
	EXPECT_EQ(b, "abc");
	String own = "abcdef";
	own.resize_shared(2);
	EXPECT_EQ(own, "ab");
	own.resize_shared(0);
	EXPECT_TRUE(own.empty());
	expect_no_reports();
}

TEST_F(StringTest, OverlongLengthsAreRefusedNotWrapped) {
	const char *refused = "Condition ' p_len < 0 || p_len > String::MAX_LENGTH ' failed. returned: false";
	// One above the maximum and one below zero. The string has a block of its own, so it is the
	// length check that reports here and not the one for shared blocks.
	for (int len : { String::MAX_LENGTH + 1, -1 }) {
		String s = "abc";
		s.resize_shared(len);
		expect_single_report(STRING_FILE, refused);
		EXPECT_EQ(s, "abc");
	}
}

// ---- concatenation and editing ----

TEST_F(StringTest, ConcatenationForms) {
	String ab = "ab";
	String self = ab;
	// Source and destination are the same string, so its characters must still be readable while
	// it grows from 2 to 4.
	self += self;
	String grown;
	// A hundred single appends make the text grow step by step. Character i is the digit i % 10,
	// so positions 95 to 99 must read "56789".
	for (int i = 0; i < 100; i++)
		grown += CharType('0' + i % 10);
	struct Case {
		String result;
		const char *expected;
	} cases[] = {
		{ ab + String("cd"), "abcd" },
		{ ab + CharType('c'), "abc" },
		{ "x" + ab, "xab" },
		{ CharType('y') + ab, "yab" },
		{ ab + String(), "ab" },
		{ String() + ab, "ab" },
		{ self, "abab" },
		{ grown.substr(95, 5), "56789" },
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.result, c.expected);
	EXPECT_EQ(grown.length(), 100);
	// self began as a copy of ab and was then appended to, so this shows that growing it left the
	// shared text alone.
	EXPECT_EQ(ab, "ab");
	String empty;
	empty += ab;
	EXPECT_EQ(empty.c_str(), ab.c_str()) << "appending to an empty string shares the block";
}

TEST_F(StringTest, InsertEraseReplace) {
	struct Case {
		const char *op;
		String result;
		const char *expected;
	};
	auto inserted = [](const char *p_text, int p_pos, const String &p_what) {
		String s = p_text;
		s.insert(p_pos, p_what);
		return s;
	};
	auto erased = [](const char *p_text, int p_pos, int p_chars) {
		String s = p_text;
		s.erase(p_pos, p_chars);
		return s;
	};
	// The copy shares the block with s when replace runs, so a replacement done in place would
	// show up in it.
	auto replaced = [](const char *p_text, const char *p_key, const char *p_with) {
		String s = p_text;
		String copy = s;
		s.replace(p_key, p_with);
		EXPECT_EQ(copy, p_text) << "replace leaves other copies alone";
		return s;
	};
	String self = "ab";
	// The string is its own argument: "a", then "ab", then "b" gives "aabb". Changing the text
	// before the argument is read would spoil the result.
	self.insert(1, self);
	String whole = "abc";
	whole.replace(whole, "x");
	// The erase rows follow one rule: the first p_pos characters, then the text from p_pos +
	// p_chars on. Position -1 with count 2 keeps nothing in front and resumes at 1, giving "bcd";
	// position 2 with count -1 gives "ab" plus "bcd". With the huge count that sum exceeds an int
	// and must not wrap round. Replace resumes after a match, so "aaa" with "aa" turned into "b"
	// is "ba".
	const Case cases[] = {
		{ "insert middle", inserted("abcd", 2, "XY"), "abXYcd" },
		{ "insert front", inserted("abcd", 0, "XY"), "XYabcd" },
		{ "insert past end", inserted("abcd", 10, "XY"), "abcdXY" },
		{ "insert negative", inserted("abcd", -1, "XY"), "abcd" },
		{ "insert into empty", inserted("", 3, "XY"), "XY" },
		{ "insert itself", self, "aabb" },
		{ "erase middle", erased("abcdef", 1, 2), "adef" },
		{ "erase to end", erased("abcdef", 4, 10), "abcd" },
		{ "erase all", erased("abc", 0, 3), "" },
		{ "erase none", erased("abc", 1, 0), "abc" },
		{ "erase past end", erased("abc", 5, 1), "abc" },
		{ "erase negative position", erased("abcd", -1, 2), "bcd" },
		{ "erase negative count", erased("abcd", 2, -1), "abbcd" },
		{ "erase huge count", erased("abcd", 1, 0x7FFFFFFF), "a" },
		{ "replace overlapping", replaced("aaa", "aa", "b"), "ba" },
		{ "replace same length", replaced("a.b.c", ".", "/"), "a/b/c" },
		{ "replace grows", replaced("a.b", ".", "::"), "a::b" },
		{ "replace with nothing", replaced("xaxbx", "x", ""), "ab" },
		{ "replace everything away", replaced("xx", "x", ""), "" },
		{ "replace empty key", replaced("abc", "", "z"), "abc" },
		{ "replace missing key", replaced("abc", "d", "z"), "abc" },
		{ "replace whole by itself", whole, "x" },
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.result, c.expected) << c.op;
	expect_no_reports();
}

TEST_F(StringTest, StripEdgesAndUpperCase) {
	struct Case {
		String input;
		const char *stripped;
		const char *upper;
	} cases[] = {
		{ "  a b \t\n", "a b", "  A B \t\n" },
		{ "   ", "", "   " },
		{ "", "", "" },
		{ "x", "x", "X" },
		{ "Mixed_z{", "Mixed_z{", "MIXED_Z{" },
		{ String("\x01q\x7F"), "q\x7F", "\x01Q\x7F" },
	};
	// Both calls start from the same input, and the upper-case results still have their edges, so
	// strip_edges must return a new string. Stripping takes control characters such as 0x01 as
	// well as spaces, but leaves 0x7F.
	for (const Case &c : cases) {
		EXPECT_EQ(c.input.strip_edges(), c.stripped);
		EXPECT_EQ(c.input.to_upper(), c.upper);
	}
	String accented = String::from_utf8("\xC3\xA9");
	EXPECT_EQ(accented.to_upper(), accented) << "only a-z change";
}

// ---- extraction ----

TEST_F(StringTest, SubstrLeftRight) {
	const String s = "hello";
	// right(n) returns what follows the character at index n, not the last n characters: right(1)
	// of "hello" is "llo" and right(4) is empty. At n equal to the length it returns the whole
	// text instead. Out-of-range arguments clip or give an empty string without a report.
	struct Case {
		const char *op;
		String result;
		const char *expected;
	} cases[] = {
		{ "substr(1,3)", s.substr(1, 3), "ell" },
		{ "substr(3,10)", s.substr(3, 10), "lo" },
		{ "substr(-1,2)", s.substr(-1, 2), "" },
		{ "substr(5,1)", s.substr(5, 1), "" },
		{ "substr(0,0)", s.substr(0, 0), "" },
		{ "substr(0,-3)", s.substr(0, -3), "" },
		{ "empty substr", String().substr(0, 1), "" },
		{ "left(2)", s.left(2), "he" },
		{ "left(0)", s.left(0), "" },
		{ "left(-2)", s.left(-2), "" },
		{ "left(9)", s.left(9), "hello" },
		{ "right(1)", s.right(1), "llo" },
		{ "right(len-1)", s.right(4), "" },
		{ "right(len)", s.right(5), "hello" },
		{ "right(-1)", s.right(-1), "" },
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.result, c.expected) << c.op;
	expect_no_reports();
}

TEST_F(StringTest, Slices) {
	struct Case {
		const char *text;
		const char *splitter;
		int count;
		std::vector<std::pair<int, const char *>> slices;
	} cases[] = {
		{ "a,b,,c", ",", 4, { { 0, "a" }, { 1, "b" }, { 2, "" }, { 3, "c" }, { 4, "" }, { -1, "" } } },
		{ "abc", ",", 1, { { 0, "abc" }, { 3, "abc" }, { -1, "" } } },
		{ "a,", ",", 2, { { 0, "a" }, { 1, "" }, { 2, "" } } },
		{ "a::b::c", "::", 3, { { 1, "b" }, { 2, "c" } } },
		{ "aaa", "aa", 2, { { 0, "" }, { 1, "a" } } },
		{ "", ",", 0, { { 0, "" } } },
		{ "abc", "", 0, { { 0, "" } } },
	};
	// The count is the number of separators plus one, so "a,b,,c" has 4 slices, one of them empty.
	// Matches don't overlap: "aaa" split by "aa" is "" and "a". Empty text or an empty splitter
	// counts 0. A text without the separator comes back whole even for index 3, while a negative
	// index gives an empty string.
	for (const Case &c : cases) {
		String text = c.text;
		EXPECT_EQ(text.get_slice_count(c.splitter), c.count) << c.text;
		for (const auto &slice : c.slices)
			EXPECT_EQ(text.get_slice(c.splitter, slice.first), slice.second) << c.text << " slice " << slice.first;
	}
}

// ---- search and comparison ----

TEST_F(StringTest, FindFamily) {
	struct Case {
		const char *text;
		const char *key;
		int from;
		int find;
		int findn;
	} cases[] = {
		{ "hello world", "o", 0, 4, 4 },
		{ "hello world", "o", 5, 7, 7 },
		{ "hello world", "World", 0, -1, 6 },
		{ "HELLO", "ell", 0, -1, 1 },
		{ "abc", "", 0, -1, -1 },
		{ "", "a", 0, -1, -1 },
		{ "abc", "a", -1, -1, -1 },
		{ "abc", "c", 2, 2, 2 },
		{ "abc", "c", 3, -1, -1 },
		{ "abc", "bc", 2, -1, -1 },
		{ "abc", "abcd", 0, -1, -1 },
		{ "a[b", "[B", 0, -1, 1 },
		{ "a{b", "[b", 0, -1, -1 },
	};
	// A match must start at or after the given position and fit in the text: "bc" in "abc" is not
	// found from 2. '[' and '{' differ by 0x20, just as 'A' and 'a' do, so the last two rows catch
	// case folding applied to characters that are not letters.
	for (const Case &c : cases) {
		String text = c.text;
		EXPECT_EQ(text.find(c.key, c.from), c.find) << c.text << " / " << c.key;
		EXPECT_EQ(text.findn(c.key, c.from), c.findn) << c.text << " / " << c.key;
	}
	struct Last {
		const char *text;
		const char *key;
		int expected;
	} lasts[] = { { "aaa", "aa", 1 }, { "abcabc", "bc", 4 }, { "abc", "x", -1 }, { "abc", "", -1 }, { "", "a", -1 }, { "ab", "abc", -1 } };
	// Searching from the end accepts overlapping matches, unlike replace and the slices: in "aaa"
	// the last "aa" starts at 1.
	for (const Last &c : lasts)
		EXPECT_EQ(String(c.text).find_last(c.key), c.expected) << c.text << " / " << c.key;
}

TEST_F(StringTest, EqualityAndOrder) {
	// The right operand is 8-bit text, compared as is and as the String and
	// 16-bit text it widens to.
	struct Case {
		String a;
		const char *b;
		int order; // sign of a compared with b
	} cases[] = {
		{ "", "", 0 },
		{ "", "a", -1 },
		{ "a", "", 1 },
		{ "abc", "abc", 0 },
		{ "ab", "abc", -1 },
		{ "abd", "abc", 1 },
		{ "B", "a", -1 },
		{ "\xE9", "z", 1 }, // 0xFFE9 sorts after ASCII
		{ "\xE9", "\xE9", 0 },
		{ String::from_utf8("\xC3\xA9"), "\xE9", -1 }, // 0x00E9 before 0xFFE9
	};
	for (const Case &c : cases) {
		String b = c.b;
		// Kept in a variable because the pointers from c_str() below are used across several
		// statements.
		std::u16string b16 = units(b);
		EXPECT_EQ(c.a == b, c.order == 0) << c.b;
		EXPECT_EQ(c.a == c.b, c.order == 0) << c.b;
		EXPECT_EQ(c.a == b16.c_str(), c.order == 0) << c.b;
		EXPECT_EQ(c.a != b, c.order != 0) << c.b;
		EXPECT_EQ(c.a != c.b, c.order != 0) << c.b;
		EXPECT_EQ(c.a != b16.c_str(), c.order != 0) << c.b;
		EXPECT_EQ(c.a < b, c.order < 0) << c.b;
		EXPECT_EQ(c.a < c.b, c.order < 0) << c.b;
		EXPECT_EQ(c.a < b16.c_str(), c.order < 0) << c.b;
	}
	// The stored zero makes this three characters long. It must compare as longer than "ab", so
	// neither equal to it nor less than it; a comparison that stopped at the first zero would call
	// them equal.
	String with_zero = "ab";
	with_zero += CharType(0);
	EXPECT_FALSE(with_zero == "ab");
	EXPECT_FALSE(with_zero < "ab");
	EXPECT_TRUE(String("ab") < with_zero);
}

TEST_F(StringTest, CompareNocase) {
	struct Case {
		const char *a;
		const char *b;
		int expected;
	} cases[] = {
		{ "abc", "ABC", 0 }, { "", "", 0 }, { "", "a", -1 }, { "a", "", 1 }, { "ab", "ABC", -1 }, { "abd", "ABC", 1 }, { "a", "_", -1 }, // 'A' (65) before '_' (95)
	};
	// Results are exactly -1, 0 or 1, not just a sign. The "_" row fixes the folding direction: in
	// upper case 'A' (65) sorts before '_' (95), while 'a' (97) would sort after it.
	for (const Case &c : cases)
		EXPECT_EQ(String(c.a).compare_nocase(c.b), c.expected) << c.a << " / " << c.b;
}

// ---- conversion ----

TEST_F(StringTest, Num) {
	struct Case {
		double value;
		int decimals;
		const char *expected;
	} cases[] = {
		{ 3.0, -1, "3" },
		{ 0.125, -1, "0.125" },
		{ 2.0 / 3, -1, "0.666667" },
		{ 5.0, 2, "5.00" },
		{ 1.25, 1, "1.2" },
		{ 1.26, 1, "1.3" },
		{ 2.7, 0, "2" },
		{ 2.7, -2, "2" },
		{ -0.5, -1, "-0.5" },
		{ 0.9999999, -1, "1.000000" },
		{ -3.0, -1, "-3" },
		{ 0.0, 3, "0.000" },
		{ 0.0, -1, "0" },
		{ 1.05, 9, "1.050000" },
		{ 0.01, -1, "0.01" },
		{ -12.75, -1, "-12.75" },
		{ 0.96, 1, "1.0" },
		{ 123456.7, -1, "123456.700000" }, // the binary fraction falls just short of .7
		{ 3000000000.0, -1, "3000000000" },
		{ 4294967296.5, -1, "4294967296.5" },
	};
	// With -1 the value decides how many decimals appear, up to six, so 2.0 / 3 gives "0.666667";
	// asking for 9 also gives six. 0 and -2 cut the fraction off, so 2.7 becomes "2", whereas one
	// or more decimals round: 0.96 with 1 carries into "1.0". Whole parts beyond the int range,
	// such as 3000000000, must keep their digits.
	for (const Case &c : cases)
		EXPECT_EQ(String::num(c.value, c.decimals), c.expected) << c.value << " with " << c.decimals;
}

TEST_F(StringTest, HexEncodeInt) {
	struct Case {
		int value;
		// Negative values print as their unsigned 32-bit pattern, there are no leading zeros, and
		// 0 gives an empty string. The lowest int is written as a subtraction because 2147483648
		// does not fit an int.
		const char *expected;
	} cases[] = { { 255, "ff" }, { 0, "" }, { 1, "1" }, { 0x1234abcd, "1234abcd" }, { -1, "ffffffff" }, { -0x7FFFFFFF - 1, "80000000" } };
	for (const Case &c : cases)
		EXPECT_EQ(String::hex_encode_int(c.value), c.expected) << c.value;
}

TEST_F(StringTest, ToIntAndToDouble) {
	struct Case {
		const char *text;
		int as_int;
		double as_double;
	} cases[] = {
		{ "", 0, 0 },
		{ "-12", -12, -12 },
		{ "1-2", 12, 12 },
		{ " 42 ", 42, 42 },
		{ "12.9", 12, 12.9 },
		{ "--5", 5, 5 },
		{ "abc", 0, 0 },
		{ "0.5", 0, 0.5 },
		{ "-0.25", 0, -0.25 },
		{ "1e3", 13, 13 },
		{ "1.2.3", 1, 1.23 },
		{ "3.-5", 3, 3.5 },
		{ "2147483647", 2147483647, 2147483647.0 },
		{ "-2147483648", -2147483647 - 1, -2147483648.0 },
		{ "99999999999", 2147483647, 99999999999.0 },
		{ "-99999999999", -2147483647 - 1, -99999999999.0 },
		{ "0.000000000000000000005", 0, 5e-21 },
	};
	// Characters that are not digits are skipped rather than ending the number, so "1e3" is 13. A
	// minus after a digit is ignored ("1-2" is 12), and two in front cancel out. to_int stops at
	// the point and clamps to the int range; to_double ignores a second point, so "1.2.3" is 1.23.
	// The smallest value needs a scale of 10^21, more than a 64-bit integer holds.
	for (const Case &c : cases) {
		String text = c.text;
		EXPECT_EQ(text.to_int(), c.as_int) << c.text;
		EXPECT_DOUBLE_EQ(text.to_double(), c.as_double) << c.text;
	}
}

TEST_F(StringTest, AsciiNarrowing) {
	struct Case {
		std::u16string text;
		bool extended;
		const char *expected;
	} cases[] = {
		{ u"abc", false, "abc" },
		{ u"\xFFE9", false, "?" },
		{ u"\xFFE9", true, "?" },
		{ u"\x00E9", false, "?" },
		{ u"\x00E9", true, "\xE9" },
		{ u"\x7F\x80", false, "\x7F?" },
		{ u"\x20AC", true, "?" },
	};
	// Without the flag anything above 0x7F becomes '?'; with it, values up to 0xFF pass as one
	// byte. A byte 0xE9 that was widened to 0xFFE9 therefore does not come back even in extended
	// mode.
	for (const Case &c : cases) {
		String s;
		// Copied as 16-bit units, because building from 8-bit text would widen the high bytes with
		// their sign.
		s.copy_from(c.text.c_str(), -1);
		EXPECT_EQ(bytes(s.ascii(c.extended)), c.expected);
	}
	CharString none = String().ascii();
	EXPECT_STREQ(none.get_data(), "");
	EXPECT_EQ(none.length(), 0);
}

TEST_F(StringTest, Utf8Decoding) {
	struct Case {
		const char *bytes;
		// What parse_utf8 returns: true means the bytes were rejected.
		bool error;
		std::u16string expected;
	} cases[] = {
		{ "", false, u"" },
		{ "plain", false, u"plain" },
		{ "\xC3\xA9", false, u"\x00E9" },
		{ "\xE2\x82\xAC", false, u"\x20AC" },
		{ "\xEF\xBF\xBF", false, u"\xFFFF" },
		{ "\xED\xA0\x80", false, u"\xD800" }, // surrogates pass as plain values
		{ "a\xF0\x9F\x98\x80z", false, u"a\xD83D\xDE00z" }, // above 0xFFFF: a surrogate pair
		{ "\xF4\x8F\xBF\xBF", false, u"\xDBFF\xDFFF" }, // the last code point
		{ "\xF4\x90\x80\x80", false, u"" }, // past the last code point: skipped
		{ "\xE0\x80\x90", false, u"\x0010" }, // third byte past the overlong test
		{ "\xC3", true, u"" }, // truncated
		{ "\xE2\x82", true, u"" },
		{ "\x80", true, u"" }, // stray continuation
		{ "\xFE", true, u"" },
		{ "\xFF", true, u"" },
		{ "\xC0\x80", true, u"" }, // overlong two-byte forms
		{ "\xC1\xBF", true, u"" },
		{ "\xC3\x41", true, u"" }, // bad continuation
		{ "\xE0\x80\x8F", true, u"" }, // overlong three-byte form
		{ "\xF0\x80\x80\x87", true, u"" },
		{ "\xF8\x88\x80\x80\x80", false, u"" }, // five-byte value, skipped
		{ "\xFC\x84\x80\x80\x80\x80", false, u"" },
		{ "ok\xC3\xA9\xC3", true, u"" }, // one error abandons everything
	};
	for (const Case &c : cases) {
		// Starts with content so that a rejected parse can be seen to leave the target alone.
		// from_utf8 has no earlier content to keep and gives an empty string for the same bytes.
		String parsed = "unchanged";
		// The bytes are printed escaped, since many of these rows are not valid text.
		EXPECT_EQ(parsed.parse_utf8(c.bytes), c.error) << ::testing::PrintToString(std::string(c.bytes));
		EXPECT_EQ(units(parsed), c.error ? u"unchanged" : c.expected);
		EXPECT_EQ(units(String::from_utf8(c.bytes)), c.expected);
	}
	expect_no_reports();
}

// Text is scanned for ASCII several bytes at a time: the bytes that end a
// run (a multi-byte sequence, a bad byte, the terminator) are placed at
// every position around those groups, with ASCII after them too.
TEST_F(StringTest, Utf8DecodingAfterAsciiRunsOfEveryLength) {
	// Two details of the literals matter. Tails containing a zero byte are built with an explicit
	// length, or they would end at that byte. Others are split, as in "\x80" "abc", because a hex
	// escape swallows all the hex digits after it, and a, b and c are hex digits.
	struct Tail {
		std::string bytes;
		bool error;
		std::u16string expected;
	} tails[] = {
		{ "", false, u"" },
		{ "z", false, u"z" },
		{ "\xC3\xA9", false, u"\x00E9" },
		{ "\xC3\xA9tail", false, u"\x00E9tail" },
		{ "\xE2\x82\xAC" "abcdefghij", false, u"\x20AC" "abcdefghij" },
		{ "\xF0\x9F\x98\x80", false, u"\xD83D\xDE00" },
		{ "\x7F\x01", false, u"\x007F\x0001" }, // the highest and lowest ASCII
		{ std::string("ab\0\xC3", 4), false, u"ab" }, // the text ends at its zero byte
		{ std::string("\0\x80", 2), false, u"" },
		{ "\xC3", true, u"" },
		{ "\x80" "abc", true, u"" },
		{ "\xC0\x80", true, u"" },
		{ "abcdefghij\xFF", true, u"" },
	};
	// Lengths 0 to 20 put the start of the tail at each possible offset within a group of 4, 8 or
	// 16 bytes. The letters run from 'A' to 'T' without repeating, so a dropped or doubled
	// character changes the result.
	for (int ascii = 0; ascii <= 20; ascii++) {
		std::string run;
		std::u16string run_units;
		for (int i = 0; i < ascii; i++) {
			run += char('A' + i);
			run_units += char16_t('A' + i);
		}
		for (const Tail &t : tails) {
			std::string text = run + t.bytes;
			SCOPED_TRACE(::testing::PrintToString(text) + " after " + std::to_string(ascii) + " ASCII bytes");
			String parsed = "unchanged";
			EXPECT_EQ(parsed.parse_utf8(text.c_str()), t.error);
			// An error in the tail also discards the ASCII run that had already been read
			// correctly.
			EXPECT_EQ(units(parsed), t.error ? u"unchanged" : run_units + t.expected);
		}
	}
	expect_no_reports();
}

TEST_F(StringTest, Utf8EncodingRoundTrips) {
	struct Case {
		std::u16string text;
		const char *bytes;
	} cases[] = {
		{ u"", "" },
		{ u"abc", "abc" },
		{ u"\x007F", "\x7F" },
		{ u"\x0080", "\xC2\x80" },
		{ u"\x00E9", "\xC3\xA9" },
		{ u"\x07FF", "\xDF\xBF" },
		{ u"\x0800", "\xE0\xA0\x80" },
		{ u"\x20AC", "\xE2\x82\xAC" },
		{ u"\xD83D", "\xED\xA0\xBD" }, // a lone surrogate stays three bytes
		{ u"\xD83D\xDE00", "\xF0\x9F\x98\x80" }, // a pair becomes one character
		{ u"\xDE00\xD83D", "\xED\xB8\x80\xED\xA0\xBD" }, // a reversed pair is two lone units
		{ u"\xFFE9", "\xEF\xBF\xA9" },
		{ u"k\x00F6ln \x20AC", "k\xC3\xB6ln \xE2\x82\xAC" },
	};
	// The rows sit on both sides of the length limits: 0x7F takes one byte and 0x80 two, 0x7FF two
	// and 0x800 three. The pair 0xD83D 0xDE00 is 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, hence
	// four bytes.
	for (const Case &c : cases) {
		String s;
		s.copy_from(c.text.c_str(), -1);
		CharString encoded = s.utf8();
		EXPECT_EQ(bytes(encoded), c.bytes);
		// Lone surrogates survive the way back because the decoder accepts their three-byte form
		// as plain values.
		EXPECT_EQ(units(String::from_utf8(encoded.get_data())), c.text);
	}
}

TEST_F(StringTest, CharStringCopiesShareTheText) {
	CharString a = String("text").utf8();
	CharString b = a;
	EXPECT_EQ(a.get_data(), b.get_data());
	CharString c;
	c = b;
	// Resetting one holder must not take the text from the others: c was assigned from b and still
	// has to read "text".
	b = CharString();
	EXPECT_STREQ(b.get_data(), "");
	EXPECT_STREQ(c.get_data(), "text");
	EXPECT_EQ(c.length(), 4);
}

TEST_F(StringTest, Hash) {
	struct Case {
		String text;
		Uint32 expected;
	} cases[] = {
		{ "", 0 },
		{ "a", 177670 },
		{ "ab", 177670u * 33 + 98 },
		{ "\xE9", 5381u * 33 + 0xFFE9 },
	};
	// The hash starts at 5381 and does hash * 33 + character: for "a" that is 177573 + 97 =
	// 177670. An empty String gives 0, while the static version gives 5381 for empty text. They
	// also differ above 0x7F, where the String holds 0xFFE9 and the static version reads 0xE9.
	for (const Case &c : cases)
		EXPECT_EQ(c.text.hash(), c.expected);
	EXPECT_EQ(String::hash(""), 5381u);
	EXPECT_EQ(String::hash("a"), 177670u);
	EXPECT_EQ(String::hash("\xE9"), 5381u * 33 + 0xE9) << "bytes read as unsigned";
	String long_text = "The quick brown fox jumps over the lazy dog";
	EXPECT_EQ(long_text.hash(), String::hash("The quick brown fox jumps over the lazy dog"));
	String cut = "ab";
	cut += CharType(0);
	cut += 'c';
	EXPECT_EQ(cut.hash(), String("ab").hash()) << "stops at the first 0 character";
}

TEST_F(StringTest, SimplifyPath) {
	struct Case {
		const char *path;
		const char *expected;
	} cases[] = {
		{ "a//b/", "/a/b" },
		{ " x ", "/x" },
		{ "/", "" },
		{ "", "" },
		{ "  ", "" },
		{ "x//y", "/x/y" },
		{ "x//y//", "/x/y/" },
		{ "////a", "/a" },
		{ "/db/obj", "/db/obj" },
		{ "a/", "/a" },
		{ "x//", "/x/" },
		{ "/a//", "/a/" },
		{ "//", "/" },
		{ "///", "/" },
		{ "a///b", "/a/b" },
		{ "\t/a/b\n", "/a/b" },
		{ " / ", "" },
		{ "a/ ", "/a" },
	};
	// The results fit this order: strip the edges, drop one final slash, then add a leading slash
	// and merge runs. "x//y//" loses one slash and becomes "x//y/", then "/x/y/", so a doubled
	// final slash leaves one behind. "/" is empty once its slash is dropped and gets no new one.
	for (const Case &c : cases)
		EXPECT_EQ(String::simplify_path(c.path), c.expected) << c.path;
	String simple = "/db/obj";
	EXPECT_EQ(String::simplify_path(simple).c_str(), simple.c_str()) << "a simple path is not copied";
	expect_no_reports();
}

// ---- print hook ----

std::vector<std::string> printed;

// Stores the text as UTF-8 bytes, so the test can compare it with a plain literal.
void capture_print(String p_text) {
	printed.push_back(p_text.utf8().get_data());
}

TEST_F(StringTest, PrintLineGoesThroughTheHook) {
	PrintFunc saved = print_func;
	// With no hook set, print_line must drop the text rather than call through null. The later
	// size check of 1 also proves that "dropped" was not kept.
	print_func = nullptr;
	print_line("dropped");
	print_func = capture_print;
	print_line(String::from_utf8("caf\xC3\xA9"));
	// Restored before the ASSERT, which leaves the test when it fails and would otherwise leave
	// the capturing hook in place for later tests.
	print_func = saved;
	ASSERT_EQ(printed.size(), 1u);
	EXPECT_EQ(printed[0], "caf\xC3\xA9");
	// The list outlives the test, so it is emptied for another run in the same process.
	printed.clear();
}

} // namespace
