#ifndef LEVEL_SERVER_CODEC_H
#define LEVEL_SERVER_CODEC_H

// Text forms the level-server client writes and reads.

#include "types/string/ustring.h"
#include "types/typedefs.h"

namespace Zennavold {

// Stateless helpers: query encodings, the reply header checks, and the
// obfuscation of texts the game stores.
class LevelServerCodec {
public:
	// The UTF-8 bytes of the text, every byte but the RFC 3986 unreserved
	// characters (letters, digits, "-", ".", "_", "~") as "%" and two
	// upper-case hex digits.
	static String percent_encode(const String &p_text);
	// The account form the server decodes: every character as "%" and two
	// lower-case hex digits, a backslash preceded by one more backslash;
	// empty when a character is above 0xFF (the server takes Latin-1).
	static String encode_query_value(const String &p_text);

	// The body length a reply header announces: -1 when it has no
	// Content-Length, one that is not plain decimal digits (a negative one
	// included), or two that differ. Values past 2^40 read as 2^40.
	static Sint64 content_length(const String &p_header);
	// Whether the header names a transfer coding: such a body is not the
	// announced count of plain bytes.
	static bool has_transfer_coding(const String &p_header);

	// Reverses the text and masks each character with the key, the key's
	// index rising from 0 (rising) or falling from length - 1, so that the
	// falling direction undoes the rising one. This is obfuscation, not
	// protection: the key ships with the program.
	static String obfuscate_text(const String &p_text, bool p_rising, const String &p_key);
};

} // namespace Zennavold

#endif
