#ifndef TABLE_H
#define TABLE_H

#include "os/memory.h"
#include "types/error_macros.h"
#include "types/hash_table.h"
#include "types/pair.h"
#include "types/typedefs.h"

// The engine's key-value map: a chained hash table with a fixed 8 buckets.
// The bucket array is allocated by the first insertion and freed again when
// the last entry goes, so an unused table owns nothing. Iteration with next()
// runs bucket by bucket and, within a bucket, from the most recently inserted
// key; a copy holds each bucket's chain in reverse.
template <class K, class V>
class Table {
public:
	typedef ::Pair<K, V> Pair;
	typedef ::HashTable<K, V> HashTable;

private:
	typedef typename HashTable::Entry Entry;

	enum {
		BUCKET_BITS = 3
	};

	Entry **hash_table;
	Uint8 hash_table_bits;
	int elements;

	int bucket_count() const { return 1 << hash_table_bits; }
	int bucket_of(Uint32 p_hash) const { return int(p_hash & Uint32(bucket_count() - 1)); }

	static Entry **allocate_buckets(int p_bits) {
		Entry **buckets = (Entry **)Memory::alloc_static(sizeof(Entry *) << p_bits, "HashTable::Entry**");
		if (buckets) {
			for (int i = 0; i < (1 << p_bits); i++)
				buckets[i] = nullptr;
		}
		return buckets;
	}

	void create_hash_table() {
		ERR_FAIL_COND(hash_table);
		hash_table = allocate_buckets(BUCKET_BITS);
		if (!hash_table)
			return; // the pool has reported; the table stays bare
		hash_table_bits = BUCKET_BITS;
		elements = 0;
	}

	void erase_hash_table() {
		ERR_FAIL_COND(elements);
		Memory::free_static(hash_table);
		hash_table = nullptr;
		hash_table_bits = 0;
	}

	void link_at_head(Entry *p_entry, int p_bucket) {
		p_entry->next = hash_table[p_bucket];
		hash_table[p_bucket] = p_entry;
		elements++;
	}

	Entry *get_entry(const K &p_key, Uint32 p_hash) const {
		if (!hash_table)
			return nullptr;
		for (Entry *e = hash_table[bucket_of(p_hash)]; e; e = e->next) {
			if (e->hash == p_hash && e->pair.key == p_key)
				return e;
		}
		return nullptr;
	}

	Entry *create_entry(const K &p_key, Uint32 p_hash) {
		Entry *e = memnew(Entry(p_hash, p_key));
		ERR_FAIL_COND_V(!e, 0);
		link_at_head(e, bucket_of(p_hash));
		return e;
	}

	// Head of the first non-empty bucket from p_bucket on, or null.
	const Entry *first_entry_from(int p_bucket) const {
		for (int i = p_bucket; i < bucket_count(); i++) {
			if (hash_table[i])
				return hash_table[i];
		}
		return nullptr;
	}

	// The entry that iteration visits after p_key's; false when p_key is not
	// in the table (a key kept from before it was erased, for instance).
	bool entry_after(const K &p_key, const Entry *&r_next) const {
		const Entry *e = get_entry(p_key, HashTable::hash(p_key));
		ERR_FAIL_COND_V(!e, false);
		r_next = e->next ? e->next : first_entry_from(bucket_of(e->hash) + 1);
		return true;
	}

	// What get() hands out for a missing key: a fresh default value each
	// time, part of no table, so reading or writing it is harmless.
	static V &missing_value() {
		static V missing;
		missing = V();
		return missing;
	}

public:
	void set(const K &p_key, const V &p_data) {
		if (!hash_table) {
			create_hash_table();
			if (!hash_table)
				return;
		}
		Uint32 hash = HashTable::hash(p_key);
		Entry *e = get_entry(p_key, hash);
		if (!e)
			e = create_entry(p_key, hash);
		if (!e)
			return;
		e->pair.data = p_data;
	}

	void set(const Pair &p_pair) { set(p_pair.key, p_pair.data); }

	bool has(const K &p_key) const { return get_entry(p_key, HashTable::hash(p_key)) != nullptr; }

	V *getptr(const K &p_key) {
		Entry *e = get_entry(p_key, HashTable::hash(p_key));
		return e ? &e->pair.data : nullptr;
	}

	const V *getptr(const K &p_key) const { return const_cast<Table *>(this)->getptr(p_key); }

	// Callers test with has() first; a missing key is reported and answered
	// with a spare default value, never with a null reference.
	V &get(const K &p_key) {
		V *res = getptr(p_key);
		if (res)
			return *res;
		ERR_PRINT("Condition ' !res ' failed. returned: *res");
		return missing_value();
	}

	const V &get(const K &p_key) const { return const_cast<Table *>(this)->get(p_key); }
	// Reading by subscript is get(): a missing key is reported.
	const V &operator[](const K &p_key) const { return get(p_key); }

	bool erase(const K &p_key) {
		if (!hash_table)
			return false;
		Uint32 hash = HashTable::hash(p_key);
		for (Entry **link = &hash_table[bucket_of(hash)]; *link; link = &(*link)->next) {
			Entry *e = *link;
			if (e->hash != hash || !(e->pair.key == p_key))
				continue;
			*link = e->next;
			memdelete(e);
			elements--;
			if (elements == 0)
				erase_hash_table();
			return true;
		}
		return false;
	}

	int size() const { return elements; }
	bool empty() const { return elements == 0; }

	void clear() {
		if (!hash_table)
			return;
		for (int i = 0; i < bucket_count(); i++) {
			while (hash_table[i]) {
				Entry *e = hash_table[i];
				hash_table[i] = e->next;
				memdelete(e);
			}
		}
		elements = 0;
		erase_hash_table();
	}

	// Iteration: next(nullptr) gives the first key, next(key) the one after
	// it, null at the end. The pointer points into the entry, so it must not
	// be passed back once its key has been erased.
	const K *next(const K *p_key) const {
		if (!hash_table)
			return nullptr;
		const Entry *e = nullptr;
		if (!p_key)
			e = first_entry_from(0);
		else if (!entry_after(*p_key, e))
			return nullptr;
		return e ? &e->pair.key : nullptr;
	}

	Table &operator=(const Table &p_from) {
		if (this == &p_from)
			return *this;
		clear();
		if (!p_from.hash_table || p_from.hash_table_bits == 0)
			return *this;
		hash_table = allocate_buckets(p_from.hash_table_bits);
		if (!hash_table)
			return *this; // the pool has reported; the copy stays bare
		hash_table_bits = p_from.hash_table_bits;
		for (int i = 0; i < bucket_count(); i++) {
			for (const Entry *e = p_from.hash_table[i]; e; e = e->next) {
				// An entry the pool cannot give is left out (the pool has
				// reported), so the count only counts entries that exist.
				Entry *copy = memnew(Entry(e->hash, e->pair));
				if (copy)
					link_at_head(copy, i);
			}
		}
		return *this;
	}

	Table() :
			hash_table(nullptr), hash_table_bits(0), elements(0) {}

	Table(const Table &p_from) :
			hash_table(nullptr), hash_table_bits(0), elements(0) {
		*this = p_from;
	}

	~Table() { clear(); }
};

#endif
