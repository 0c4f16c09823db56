// libxml2 tree readers of the COLLADA document layer
#include "tools/collada_xml.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <libxml/xmlmemory.h>

#include "types/error_macros.h"

namespace ColladaXML {

bool is(const xmlNode *p_node, const char *p_name) {
	return p_node && p_node->type == XML_ELEMENT_NODE && strcmp((const char *)p_node->name, p_name) == 0;
}

xmlNode *first_element(const xmlNode *p_node) {
	if (!p_node)
		return nullptr;
	for (xmlNode *n = p_node->children; n; n = n->next)
		if (n->type == XML_ELEMENT_NODE)
			return n;
	return nullptr;
}

xmlNode *next_element(const xmlNode *p_node) {
	for (xmlNode *n = p_node ? p_node->next : nullptr; n; n = n->next)
		if (n->type == XML_ELEMENT_NODE)
			return n;
	return nullptr;
}

xmlNode *child(const xmlNode *p_node, const char *p_name) {
	xmlNode *n = first_element(p_node);
	return is(n, p_name) ? n : next(n, p_name);
}

xmlNode *next(const xmlNode *p_node, const char *p_name) {
	for (xmlNode *n = next_element(p_node); n; n = next_element(n))
		if (is(n, p_name))
			return n;
	return nullptr;
}

// Owns a string libxml2 allocated.
class XMLText {
	xmlChar *chars;

public:
	explicit XMLText(xmlChar *p_chars) :
			chars(p_chars) {}
	~XMLText() { xmlFree(chars); }
	XMLText(const XMLText &) = delete;
	XMLText &operator=(const XMLText &) = delete;
	const char *get() const { return chars ? (const char *)chars : ""; }
	char *writable() { return (char *)chars; } // null when there was no text
};

String attribute(const xmlNode *p_node, const char *p_name) {
	if (!p_node)
		return String();
	XMLText value(xmlGetProp(p_node, (const xmlChar *)p_name));
	return String::from_utf8(value.get());
}

bool has_attribute(const xmlNode *p_node, const char *p_name) {
	return p_node && xmlHasProp(p_node, (const xmlChar *)p_name);
}

String text(const xmlNode *p_node) {
	if (!p_node)
		return String();
	XMLText value(xmlNodeGetContent(p_node));
	return String::from_utf8(value.get());
}

namespace {

bool is_space(char p_char) {
	return p_char == ' ' || p_char == '\t' || p_char == '\n' || p_char == '\r';
}

const char *skip_space(const char *p_at) {
	while (is_space(*p_at))
		p_at++;
	return p_at;
}

// Words in the text: what a number list of it can hold at most. Each
// character only adds whether a word starts there, with no branch on it:
// the lists run to megabytes and this pass was a tenth of an import.
int count_words(const char *p_text) {
	int count = 0;
	bool after_space = true;
	for (const char *at = p_text; *at; at++) {
		bool space = is_space(*at);
		count += after_space & !space;
		after_space = space;
	}
	return count;
}

// The element's text when it is one text node, as number lists are: read
// in place, it needs no copy of megabytes of numbers. Null otherwise.
const char *lone_text(const xmlNode *p_node) {
	const xmlNode *c = p_node ? p_node->children : nullptr;
	return c && !c->next && c->type == XML_TEXT_NODE && c->content ? (const char *)c->content : nullptr;
}

// Calls p_read on each word; stops at the first word it refuses.
template <class T, class Read>
bool parse_numbers(const xmlNode *p_node, Vector<T> &r_values, Read p_read) {
	const char *lone = lone_text(p_node);
	XMLText gathered(lone ? nullptr : xmlNodeGetContent(p_node));
	const char *content = lone ? lone : gathered.get();
	int count = count_words(content);
	r_values.clear();
	ERR_FAIL_COND_V(r_values.resize(count), false);
	const char *at = content;
	const char *text_end = content + strlen(content);
	for (int i = 0; i < count; i++) {
		char *end = nullptr;
		at = skip_space(at);
		bool valid = p_read(at, text_end, &end, r_values[i]);
		ERR_FAIL_COND_V(!valid, false);
		ERR_FAIL_COND_V(*end && !is_space(*end), false);
		at = end;
	}
	return true;
}

// Powers of ten that doubles hold exactly.
const double EXACT_POWERS_OF_TEN[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
	1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };

// A plain decimal word ("-12.5", ".25", "3.", what exporters write) whose
// digits fit in 53 bits with at most 22 after the point: the digits and
// the power of ten are then exact doubles, and the one division rounds the
// exact value as strtod rounds it. False for any other word.
bool read_plain_decimal(const char *p_at, char **r_end, double &r_value) {
	const char *at = p_at + (*p_at == '-');
	Uint64 digits = 0;
	int count = 0, after_point = 0;
	bool point = false;
	for (;; at++) {
		if (*at >= '0' && *at <= '9') {
			digits = digits * 10 + Uint64(*at - '0'); // wraps only past 19 digits, refused below
			count++;
			after_point += point;
		} else if (*at == '.' && !point) {
			point = true;
		} else {
			break;
		}
	}
	if (count == 0 || count > 19 || digits > (Uint64(1) << 53) || after_point > 22 || (*at && !is_space(*at)))
		return false;
	r_value = double(digits) / EXACT_POWERS_OF_TEN[after_point];
	if (*p_at == '-')
		r_value = -r_value;
	*r_end = const_cast<char *>(at);
	return true;
}

// A word the plain reader leaves (an exponent, many digits) goes to
// from_chars, several times faster than strtod with the same correctly
// rounded value; a word it does not read whole (a leading '+',
// hexadecimal, an underflow) goes to strtod, so every word reads as strtod
// reads it. p_text_end ends the whole text: from_chars
// stops at the word's end by itself.
double read_real(const char *p_at, const char *p_text_end, char **r_end) {
	double value = 0;
	if (read_plain_decimal(p_at, r_end, value))
		return value;
	std::from_chars_result read = std::from_chars(p_at, p_text_end, value);
	if (read.ec == std::errc() && (read.ptr == p_text_end || is_space(*read.ptr))) {
		*r_end = const_cast<char *>(read.ptr);
		return value;
	}
	return strtod(p_at, r_end);
}

// Index lists are most of a document's words: from_chars reads a plain
// decimal word without strtol's locale and errno work; anything else (a
// leading '+', an overflow, a word that runs into other characters) goes
// to strtol, so every word reads as strtol reads it. False when the value
// is out of range.
bool read_integer(const char *p_at, const char *p_text_end, char **r_end, long &r_value) {
	std::from_chars_result read = std::from_chars(p_at, p_text_end, r_value);
	if (read.ec == std::errc() && (read.ptr == p_text_end || is_space(*read.ptr))) {
		*r_end = const_cast<char *>(read.ptr);
		return true;
	}
	errno = 0;
	r_value = strtol(p_at, r_end, 10);
	return errno == 0;
}

} // namespace

bool parse_reals(const xmlNode *p_node, Vector<double> &r_values) {
	return parse_numbers(p_node, r_values, [](const char *p_at, const char *p_text_end, char **r_end, double &r_value) {
		r_value = read_real(p_at, p_text_end, r_end);
		return *r_end != p_at && std::isfinite(r_value);
	});
}

bool parse_ints(const xmlNode *p_node, Vector<int> &r_values) {
	return parse_numbers(p_node, r_values, [](const char *p_at, const char *p_text_end, char **r_end, int &r_value) {
		long value = 0;
		bool in_range = read_integer(p_at, p_text_end, r_end, value);
		r_value = int(value);
		return *r_end != p_at && in_range && value >= INT_MIN && value <= INT_MAX;
	});
}

void parse_words(const xmlNode *p_node, Vector<String> &r_words) {
	XMLText content(xmlNodeGetContent(p_node));
	r_words.clear();
	if (!content.writable() || r_words.resize(count_words(content.get())))
		return;
	char *at = content.writable();
	for (int i = 0; i < r_words.size(); i++) {
		at = const_cast<char *>(skip_space(at));
		char *end = at;
		while (*end && !is_space(*end))
			end++;
		bool last = !*end;
		*end = 0; // our own copy of the text: cut the word out in place
		r_words[i] = String::from_utf8(at);
		at = last ? end : end + 1;
	}
}

} // namespace ColladaXML
