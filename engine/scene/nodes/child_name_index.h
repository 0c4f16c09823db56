#ifndef CHILD_NAME_INDEX_H
#define CHILD_NAME_INDEX_H

#include "types/typedefs.h"

class Node;
class String;

// A parent's children found by the name each keeps in its own field, so
// that adding many children to one parent checks each new name in constant
// time rather than against every sibling. Open addressing, probed linearly
// from the hash of the child's name field; the index reads that field
// itself, so a child is taken out before its name changes and put back
// after. It never calls get_name: children a script may name are not put
// in, and their answers are the parent's to ask.
// Invariants: the table exists only while built (entries null means not
// built), its size is a power of two, and used plus removed entries stay
// under three quarters of it, so every probe meets an empty entry.
class ChildNameIndex {
	struct Entry {
		Node *child = nullptr; // null: empty, unless removed
		Uint32 hash = 0;
		bool removed = false; // a tombstone: probes go on past it
	};

	Entry *entries = nullptr; // size entries, owned
	int size = 0;
	int used = 0;
	int removed = 0;

	int slot_of(Uint32 p_hash) const { return int(p_hash & Uint32(size - 1)); }
	int next_slot(int p_slot) const { return (p_slot + 1) & (size - 1); }
	bool rebuild(int p_size);
	void place(Node *p_child, Uint32 p_hash);

public:
	bool is_built() const { return entries != nullptr; }
	// False when the table cannot grow: the index is then left unbuilt.
	bool insert(Node *p_child);
	void erase(const Node *p_child);
	bool contains(const String &p_name) const;
	// Frees the table: not built again until insert.
	void clear();

	ChildNameIndex() {}
	ChildNameIndex(const ChildNameIndex &) = delete;
	ChildNameIndex &operator=(const ChildNameIndex &) = delete;
	~ChildNameIndex() { clear(); }
};

#endif
