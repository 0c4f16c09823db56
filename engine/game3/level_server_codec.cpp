// Query encodings, reply header checks and text obfuscation of the level
// server client.

#include "game3/level_server_codec.h"

namespace Zennavold {

namespace {

const Sint64 LENGTH_CEILING = Sint64(1) << 40; // above any cap a setting can give

// Bytes of 0x80 and up match none of these ranges, whether char is signed or not, so multi-byte
// UTF-8 characters are escaped.
bool is_unreserved(char p_byte) {
	return (p_byte >= 'A' && p_byte <= 'Z') || (p_byte >= 'a' && p_byte <= 'z') || (p_byte >= '0' && p_byte <= '9') ||
			p_byte == '-' || p_byte == '.' || p_byte == '_' || p_byte == '~';
}

// Writes the high half first: 0x2F gives "%2F" with upper-case digits. Bits above the low eight
// are dropped.
String percent_byte(unsigned p_code, const char *p_digits) {
	String out = "%";
	out += CharType(p_digits[(p_code >> 4) & 15]);
	out += CharType(p_digits[p_code & 15]);
	return out;
}

// The value of a "Name: value" line whose name matches, case ignored; false
// for other lines.
bool field_value(const String &p_line, const char *p_name, String &r_value) {
	// Splits at the first colon, so the value may hold more of them. r_value is left alone when
	// the name does not match.
	int colon = p_line.find(":");
	if (colon == -1 || p_line.substr(0, colon).strip_edges().compare_nocase(p_name) != 0)
		return false;
	r_value = p_line.substr(colon + 1, p_line.length() - colon - 1).strip_edges();
	return true;
}

// Gives -1 for empty text or for any character but a digit, signs and inner spaces included.
Sint64 parse_decimal(const String &p_text) {
	if (p_text.empty())
		return -1;
	Sint64 value = 0;
	for (int i = 0; i < p_text.length(); i++) {
		CharType c = p_text[i];
		if (c < '0' || c > '9')
			return -1;
		// Capping at each step keeps the product far below the 64-bit limit however many digits
		// follow, and those digits are still checked.
		value = MIN(value * 10 + (c - '0'), LENGTH_CEILING);
	}
	return value;
}

// Calls p_visit with every field line of the header (the status line and
// the closing empty line left out).
template <class F>
void for_each_field(const String &p_header, F p_visit) {
	// Without a line break find gives -1, start becomes 0 and the loop never runs. The same sum at
	// the end of the loop stops it after a last line that has no break.
	int start = p_header.find("\n") + 1;
	while (start > 0 && start < p_header.length()) {
		int end = p_header.find("\n", start);
		int stop = end == -1 ? p_header.length() : end;
		p_visit(p_header.substr(start, stop - start));
		start = end + 1;
	}
}

} // namespace

String LevelServerCodec::percent_encode(const String &p_text) {
	static const char upper_digits[] = "0123456789ABCDEF";
	CharString bytes = p_text.utf8();
	String out;
	for (int i = 0; i < bytes.length(); i++) {
		char byte = bytes.get_data()[i];
		out += is_unreserved(byte) ? String(CharType(byte)) : percent_byte(Uint8(byte), upper_digits);
	}
	return out;
}

String LevelServerCodec::encode_query_value(const String &p_text) {
	static const char lower_digits[] = "0123456789abcdef";
	String out;
	for (int i = 0; i < p_text.length(); i++) {
		CharType c = p_text[i];
		// Must come before percent_byte, which would cut 0x141 down to "%41", an "A". The empty
		// result looks the same as that of an empty text.
		if (c > 0xFF)
			return String();
		// The extra backslash goes out raw, so a single backslash becomes "\%5c".
		if (c == '\\')
			out += CharType('\\');
		out += percent_byte(c, lower_digits);
	}
	return out;
}

Sint64 LevelServerCodec::content_length(const String &p_header) {
	Sint64 length = -1;
	bool conflicting = false;
	for_each_field(p_header, [&](const String &p_line) {
		String value;
		if (!field_value(p_line, "content-length", value))
			return;
		Sint64 parsed = parse_decimal(value);
		// Once set, the flag stays set, whatever later fields say. Equal repeats are accepted, and
		// two values past the ceiling count as equal because both were capped.
		conflicting = conflicting || parsed < 0 || (length >= 0 && parsed != length);
		length = parsed;
	});
	return conflicting ? -1 : length;
}

bool LevelServerCodec::has_transfer_coding(const String &p_header) {
	bool found = false;
	for_each_field(p_header, [&](const String &p_line) {
		String value;
		found = found || field_value(p_line, "transfer-encoding", value);
	});
	return found;
}

String LevelServerCodec::obfuscate_text(const String &p_text, bool p_rising, const String &p_key) {
	int n = p_text.length();
	int key_length = p_key.length();
	// An empty key would make the modulo below divide by zero.
	if (key_length == 0)
		return String();
	String out;
	for (int k = 0; k < n; k++) {
		// For the text "AB", rising gives B^key[0], A^key[1]. Falling on that starts with its last
		// character and d = 1, giving A, then B with d = 0.
		int d = p_rising ? k : n - 1 - k;
		out += CharType(p_text[n - 1 - k] ^ p_key[d % key_length]);
	}
	return out;
}

} // namespace Zennavold
