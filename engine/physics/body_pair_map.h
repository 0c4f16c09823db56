#ifndef BODY_PAIR_MAP_H
#define BODY_PAIR_MAP_H

#include "types/math/inline_array.h"
#include "types/typedefs.h"

class PhysicsBody;

// Two bodies named by their registration serials, the lower one first: the
// same key from either side, and the same order on every run. Whole serials
// are kept, so no two pairs ever share a key.
struct BodyPairKey {
	Uint64 low = 0;
	Uint64 high = 0;

	BodyPairKey() {}
	BodyPairKey(Uint64 p_a, Uint64 p_b) :
			low(p_a < p_b ? p_a : p_b), high(p_a < p_b ? p_b : p_a) {}
	BodyPairKey(const PhysicsBody *p_a, const PhysicsBody *p_b);

	bool holds(Uint64 p_serial) const { return low == p_serial || high == p_serial; }
	bool operator==(const BodyPairKey &p_other) const { return low == p_other.low && high == p_other.high; }
	bool operator<(const BodyPairKey &p_other) const {
		return low != p_other.low ? low < p_other.low : high < p_other.high;
	}
};

// An ordered map from body pairs to V, kept as one array of entries in
// ascending key order, each key once. A lookup tries the entry where the
// last one ended and the next, then searches by halves; an insertion or
// erasure moves the entries after it. Walking indices 0 to size() - 1
// visits the keys in order; erasing entry i moves the next one into place
// i. V is moved bytewise (it must be trivially copyable): the array doubles
// its block as it fills and keeps it when entries go, so a world making
// its pairs one by one grows it a few times, not once per pair.
template <class V>
class BodyPairMap {
public:
	struct Entry {
		BodyPairKey key;
		V value;
	};

private:
	InlineArray<Entry, 1> entries;
	// Where the last lookup ended: only a guess, checked before it is used.
	// Pairs are looked up body after body in registration order, so the
	// next key is most often at it or just after it.
	mutable int last_found = 0;

	// The index of the first entry whose key is not below p_key.
	int lower_bound(const BodyPairKey &p_key) const {
		int lo = 0, hi = entries.size();
		while (lo < hi) {
			int mid = lo + (hi - lo) / 2;
			if (entries[mid].key < p_key)
				lo = mid + 1;
			else
				hi = mid;
		}
		return lo;
	}

	bool holds_at(int p_index, const BodyPairKey &p_key) const {
		return p_index < entries.size() && entries[p_index].key == p_key;
	}

	int find(const BodyPairKey &p_key) const {
		for (int at : { last_found, last_found + 1 })
			if (holds_at(at, p_key))
				return last_found = at;
		int at = lower_bound(p_key);
		if (!holds_at(at, p_key))
			return -1;
		return last_found = at;
	}

public:
	int size() const { return entries.size(); }
	const Entry &get(int p_index) const { return entries[p_index]; }
	bool has(const BodyPairKey &p_key) const { return find(p_key) >= 0; }

	// Null when no entry has the key. Valid until the next insert or erase.
	V *getptr(const BodyPairKey &p_key) {
		int at = find(p_key);
		return at < 0 ? nullptr : &entries[at].value;
	}
	// The entry's index, or -1: it names the same entry until the next
	// insert or erase.
	int index_of(const BodyPairKey &p_key) const { return find(p_key); }
	V &value_at(int p_index) { return entries[p_index].value; }

	// Sets the key's value, adding the entry where its order puts it. Null
	// (with the pool's report) when the array cannot grow.
	V *set(const BodyPairKey &p_key, const V &p_value) {
		int at = lower_bound(p_key);
		if (at == entries.size() || !(entries[at].key == p_key)) {
			Entry entry;
			entry.key = p_key;
			if (!entries.push_back(entry))
				return nullptr;
			for (int i = entries.size() - 1; i > at; i--)
				entries[i] = entries[i - 1];
			entries[at] = entry;
		}
		entries[at].value = p_value;
		return &entries[at].value;
	}

	void erase(const BodyPairKey &p_key) {
		int at = find(p_key);
		if (at >= 0)
			entries.remove_at(at);
	}

	void clear() { entries.clear(); }
};

#endif
