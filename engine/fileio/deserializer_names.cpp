// recently decoded short texts of a store's reads
#include "fileio/deserializer_names.h"

#include <cstring>

const String *DeserializerNames::find(const Uint8 *p_bytes, int p_length) const {
	for (const Entry &entry : entries) {
		// An empty entry's length of -1 matches no counted length, so its unset bytes are not
		// compared.
		if (entry.length == p_length && memcmp(entry.bytes, p_bytes, p_length) == 0)
			return &entry.text;
	}
	return nullptr;
}

void DeserializerNames::keep(const Uint8 *p_bytes, int p_length, const String &p_text) {
	// The longest text kept is 31 characters and its zero byte.
	if (p_length < 1 || p_length > MAX_BYTES || p_bytes[p_length - 1] != 0)
		return;
	for (int i = 0; i < p_length - 1; i++) {
		if (p_bytes[i] == 0 || p_bytes[i] >= 0x80)
			return;
	}
	Entry &entry = entries[next];
	// After entry 15 the index wraps to 0, replacing the oldest.
	next = (next + 1) % ENTRIES;
	entry.length = p_length;
	memcpy(entry.bytes, p_bytes, p_length);
	entry.text = p_text;
}
