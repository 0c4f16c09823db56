#ifndef PAIR_H
#define PAIR_H

// One key with its value, as a Table stores it. The key comes first, so a
// pointer to the key is also a pointer to the pair.
template <class K, class V>
struct Pair {
	K key;
	V data;

	Pair() {}
	Pair(const K &p_key, const V &p_data) :
			key(p_key), data(p_data) {}
};

#endif
