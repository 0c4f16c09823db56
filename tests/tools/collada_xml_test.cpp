#include "engine_test.h"
#include "tools/collada_xml.h"

#include <libxml/parser.h>

#include <cmath>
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
