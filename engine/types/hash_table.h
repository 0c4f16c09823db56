#ifndef HASH_TABLE_H
#define HASH_TABLE_H

#include <type_traits>

#include "types/pair.h"
#include "types/typedefs.h"

// Storage of a Table: buckets of singly linked entries, each holding its
// key's hash (compared before the key itself) and the pair inline.
template <class K, class V>
struct HashTable {
	struct Entry {
		Uint32 hash;
		Entry *next;
		Pair<K, V> pair;

		// A new key starts with a default value.
		Entry(Uint32 p_hash, const K &p_key) :
				hash(p_hash), next(nullptr), pair(p_key, V()) {}
		Entry(Uint32 p_hash, const Pair<K, V> &p_pair) :
				hash(p_hash), next(nullptr), pair(p_pair) {}
	};

	// Integer keys are their own hash; String keys use String's own djb2
	// hash.
	static Uint32 hash(const K &p_key) {
		if constexpr (std::is_integral<K>::value)
			return Uint32(p_key);
		else
			return p_key.hash();
	}
};

#endif
