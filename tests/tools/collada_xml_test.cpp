#include "engine_test.h"
#include "tools/collada_xml.h"

#include <libxml/parser.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Number lists of the document layer: each word reads exactly as the C
// library's strtod reads it, whichever reader takes it, and a word that is
// not a finite number refuses the list.

namespace {

class ColladaNumbers : public EngineTest {
protected:
	xmlDoc *doc = nullptr;

	void TearDown() override {
		xmlFreeDoc(doc);
		EngineTest::TearDown();
	}

	const xmlNode *element(const std::string &p_text) {
		xmlFreeDoc(doc);
		std::string xml = "<a>" + p_text + "</a>";
		doc = xmlReadMemory(xml.data(), int(xml.size()), "numbers.xml", nullptr, XML_PARSE_NONET);
		return xmlDocGetRootElement(doc);
	}
};

TEST_F(ColladaNumbers, EveryWordReadsAsStrtodReadsIt) {
	const char *words[] = {
		"0", "-0", "1.5", "-2.25e3", ".5", "5.", "1E-5", "2e+7", "0.1", "3.14159265358979323846",
		"+2", // a leading plus is valid xs:double text
		"0x1p3", // hexadecimal
		"1e-400", // underflows to zero
		"4.9e-324", // the smallest subnormal
		"1.7976931348623157e308",
	};
	for (const char *word : words) {
		Vector<double> values;
		ASSERT_TRUE(ColladaXML::parse_reals(element(word), values)) << word;
		ASSERT_EQ(values.size(), 1) << word;
		double expected = strtod(word, nullptr);
		EXPECT_EQ(memcmp(&values[0], &expected, sizeof(double)), 0) << word << " gave " << values[0];
	}
	expect_no_reports();
}

// Plain decimals take a shorter way than other words; at its edges (53
// bits of digits, 22 after the point, signs, lone points) and across the
// printed forms exporters write, the values stay strtod's bit for bit.
TEST_F(ColladaNumbers, PlainDecimalsReadAsStrtodReadsThem) {
	std::vector<std::string> words = { "9007199254740992", "9007199254740993", "-9007199254740993", "1234567890123456789",
		"12345678901234567890", "0.0000000000000000000001", "0.00000000000000000000001", "-0.0", "007.50", "-.5", "3.",
		"0.0140845003", "0.1", "0.3", "2.675", "1.0000000000000002", "123456789012345.67", "0.49999999999999994" };
	const double seeds[] = { 0.1, 1.0 / 3, 2.0 / 3, M_PI, 1e-7, 123.456, 98765.4321, 6.02214076e5, 0.000123, 1e15 / 7 };
	char word[64];
	for (double seed : seeds) {
		for (int precision = 1; precision <= 17; precision++) {
			snprintf(word, sizeof(word), "%.*f", precision, seed);
			words.push_back(word);
			snprintf(word, sizeof(word), "%.*g", precision, -seed);
			words.push_back(word);
		}
	}
	std::string list;
	for (const std::string &w : words)
		list += w + " ";
	Vector<double> values;
	ASSERT_TRUE(ColladaXML::parse_reals(element(list), values));
	ASSERT_EQ(values.size(), int(words.size()));
	for (int i = 0; i < values.size(); i++) {
		double expected = strtod(words[i].c_str(), nullptr);
		EXPECT_EQ(memcmp(&values[i], &expected, sizeof(double)), 0) << words[i] << " gave " << values[i];
	}
	expect_no_reports();
}

TEST_F(ColladaNumbers, WordsBetweenAnyWhitespaceFillTheList) {
	Vector<double> values;
	ASSERT_TRUE(ColladaXML::parse_reals(element("\n\t 1 -2.5\r\n3e1  .25\t"), values));
	ASSERT_EQ(values.size(), 4);
	EXPECT_EQ(values[0], 1.0);
	EXPECT_EQ(values[1], -2.5);
	EXPECT_EQ(values[2], 30.0);
	EXPECT_EQ(values[3], 0.25);
	EXPECT_TRUE(ColladaXML::parse_reals(element(" "), values));
	EXPECT_EQ(values.size(), 0);
	expect_no_reports();
}

// A list is read in place when it is one text node; text in several
// pieces (a comment, a CDATA section) reads as the pieces joined.
TEST_F(ColladaNumbers, TextInPiecesReadsAsOne) {
	struct Case {
		const char *text;
		std::vector<double> expected;
	} cases[] = {
		{ "1 2<!-- a note -->3 4", { 1, 23, 4 } },
		{ "1 <![CDATA[2.5 -3]]> 4", { 1, 2.5, -3, 4 } },
		{ "5<!---->", { 5 } },
	};
	for (const Case &c : cases) {
		Vector<double> values;
		ASSERT_TRUE(ColladaXML::parse_reals(element(c.text), values)) << c.text;
		std::vector<double> read;
		for (int i = 0; i < values.size(); i++)
			read.push_back(values[i]);
		EXPECT_EQ(read, c.expected) << c.text;
	}
	expect_no_reports();
}

TEST_F(ColladaNumbers, AWordThatIsNoFiniteNumberRefusesTheList) {
	const char *lists[] = { "1 2 x", "1.5abc", "1e400", "-1e400", "inf", "nan", "infinity", "1 1e", "0x", "--1", "+-1" };
	for (const char *list : lists) {
		Vector<double> values;
		EXPECT_FALSE(ColladaXML::parse_reals(element(list), values)) << list;
		ASSERT_EQ(reports().size(), 1u) << list;
		take_reports();
	}
}

// Index lists: each word reads as strtol reads it in base 10, and a value
// outside the int range refuses the list.
TEST_F(ColladaNumbers, EveryIndexReadsAsStrtolReadsIt) {
	const char *words[] = { "0", "-0", "7", "-12", "007", "+3", "2147483647", "-2147483648" };
	for (const char *word : words) {
		Vector<int> values;
		ASSERT_TRUE(ColladaXML::parse_ints(element(word), values)) << word;
		ASSERT_EQ(values.size(), 1) << word;
		EXPECT_EQ(values[0], int(strtol(word, nullptr, 10))) << word;
	}
	Vector<int> values;
	ASSERT_TRUE(ColladaXML::parse_ints(element("\n 1\t2\r\n 3 "), values));
	ASSERT_EQ(values.size(), 3);
	EXPECT_EQ(values[2], 3);
	expect_no_reports();
}

TEST_F(ColladaNumbers, AnIndexOutsideTheIntRangeOrNoIntegerRefusesTheList) {
	const char *lists[] = { "2147483648", "-2147483649", "99999999999999999999", "1 2.5", "0x10", "1e3", "3x", "-", "+-1", "1 two" };
	for (const char *list : lists) {
		Vector<int> values;
		EXPECT_FALSE(ColladaXML::parse_ints(element(list), values)) << list;
		ASSERT_EQ(reports().size(), 1u) << list;
		take_reports();
	}
}

} // namespace
