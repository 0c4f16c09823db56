#ifndef DESERIALIZER_NAMES_H
#define DESERIALIZER_NAMES_H

#include "types/string/ustring.h"
#include "types/typedefs.h"

// The short texts a reader decoded lately, kept for a store that reads many
// rows of a few types: each row repeats its type's name and property names,
// and a text found here is handed out shared instead of being decoded into
// a new block again. Only plain ASCII is kept, which decodes without a
// report, so a text handed out is exactly what decoding would give.
//
// Invariant: an entry with a length of 0 or more holds in text the decoding
// of its first length bytes. Entries are replaced in turn. The Strings it
// hands out share blocks with it, so it serves one thread: the store's.
class DeserializerNames {
	enum {
		ENTRIES = 16, // rows of one type with a text value or two of their own still find their names
		MAX_BYTES = 32, // counted bytes, the zero byte included
	};
	struct Entry {
		int length = -1; // -1: empty
		Uint8 bytes[MAX_BYTES];
		String text;
	};
	Entry entries[ENTRIES];
	int next = 0; // the entry kept next

public:
	// The text of the p_length counted bytes at p_bytes, when kept.
	const String *find(const Uint8 *p_bytes, int p_length) const;
	// Keeps p_text, the decoding of those bytes, where they are short plain
	// ASCII ending in their zero byte.
	void keep(const Uint8 *p_bytes, int p_length, const String &p_text);
};

#endif
