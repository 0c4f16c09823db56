#ifndef NODE_CHILDREN_H
#define NODE_CHILDREN_H

#include "types/iapi/iref.h"

class Node;

// A node's children in order, in one block of the static pool: each entry
// holds the owning reference and the node it leads to, so a walk of a
// subtree reads an array and then each node, not a list element and a
// reference record before every node. Capacity doubles, so a parent of
// many children allocates rarely; entries move bytewise when the block
// grows or a child leaves (a reference does not point into itself).
// Invariants: the block exists only while there are children, count never
// passes capacity, and each entry's node is its reference's object (which
// a record keeps while any reference holds it).
class NodeChildren {
	struct Entry {
		Node *node;
		IRef<Node> ref;
	};
	struct Block {
		int count;
		int capacity;
	};
	static_assert(alignof(Entry) <= sizeof(Block), "the entries follow the header aligned");

	Block *block = nullptr;

	static Entry *entries_of(Block *p_block) { return reinterpret_cast<Entry *>(p_block + 1); }
	Entry *entries() const { return entries_of(block); }
	bool grow();

public:
	int size() const { return block ? block->count : 0; }
	bool empty() const { return !block; }
	// Unchecked: p_index is below size().
	Node *get(int p_index) const { return entries()[p_index].node; }
	const IRef<Node> &get_ref(int p_index) const { return entries()[p_index].ref; }
	// The place of p_child, or -1.
	int find(const Node *p_child) const;
	// False, with nothing changed, when no memory can be had.
	bool push_back(const IRef<Node> &p_child);
	// The children after p_index move up one place, keeping their order.
	void remove(int p_index);
	// Lets go of every child, first to last: p_before_release(child) is
	// called while the child is still held, and nothing is left here
	// meanwhile, so nothing reaches the children through this list.
	template <class F>
	void release_each(F p_before_release);

	NodeChildren() {}
	NodeChildren(const NodeChildren &) = delete;
	NodeChildren &operator=(const NodeChildren &) = delete;
	~NodeChildren() {
		release_each([](const IRef<Node> &) {});
	}
};

template <class F>
void NodeChildren::release_each(F p_before_release) {
	Block *released = block;
	block = nullptr;
	if (!released)
		return;
	Entry *released_entries = entries_of(released);
	for (int i = 0; i < released->count; i++) {
		IRef<Node> child = released_entries[i].ref; // this count outlives the entry
		released_entries[i].~Entry();
		p_before_release(child);
	}
	Memory::free_static(released);
}

#endif
