/*
 * Keeps a hash table of child pointers that answers whether a name is taken. Insertion grows or
 * sweeps the table first, then places the child; erasing leaves a tombstone so later probes still
 * reach entries beyond it.
 */
#include "scene/nodes/child_name_index.h"

#include "os/memory.h"
#include "scene/nodes/node.h"

namespace {

const int FIRST_SIZE = 32;

// The name field, never a script's answer: Node's own get_name.
String name_field(const Node *p_child) {
	return p_child->Node::get_name();
}

} // namespace

void ChildNameIndex::place(Node *p_child, Uint32 p_hash) {
	int i = slot_of(p_hash);
	while (entries[i].child || entries[i].removed)
		i = next_slot(i);
	entries[i].child = p_child;
	entries[i].hash = p_hash;
	used++;
}

bool ChildNameIndex::rebuild(int p_size) {
	Entry *fresh = memnew_arr(Entry, p_size);
	if (!fresh)
		return false;
	Entry *old = entries;
	int old_size = size;
	entries = fresh;
	size = p_size;
	used = 0;
	removed = 0;
	for (int i = 0; i < old_size; i++) {
		// The stored hash is reused, so no name is read; tombstones are not copied.
		if (old[i].child)
			place(old[i].child, old[i].hash);
	}
	if (old)
		memdelete_arr(old);
	return true;
}

bool ChildNameIndex::insert(Node *p_child) {
	// At size 32 the 24th taken slot triggers a rebuild: 23 children give size 64, but 10 children
	// and 13 tombstones stay at 32.
	if ((used + removed + 1) * 4 >= size * 3) {
		// Mostly tombstones: the same size again sweeps them out.
		int wanted = size == 0 ? FIRST_SIZE : ((used + 1) * 2 >= size ? size * 2 : size);
		if (!rebuild(wanted)) {
			clear();
			return false;
		}
	}
	place(p_child, name_field(p_child).hash());
	return true;
}

void ChildNameIndex::erase(const Node *p_child) {
	if (!is_built())
		return;
	for (int i = slot_of(name_field(p_child).hash()); entries[i].child || entries[i].removed; i = next_slot(i)) {
		// Matched by pointer, since siblings may share a name or a hash.
		if (entries[i].child == p_child) {
			entries[i].child = nullptr;
			entries[i].removed = true;
			used--;
			removed++;
			return;
		}
	}
}

bool ChildNameIndex::contains(const String &p_name) const {
	if (!is_built())
		return false;
	Uint32 hash = p_name.hash();
	for (int i = slot_of(hash); entries[i].child || entries[i].removed; i = next_slot(i)) {
		const Entry &entry = entries[i];
		if (entry.child && entry.hash == hash && name_field(entry.child) == p_name)
			return true;
	}
	return false;
}

void ChildNameIndex::clear() {
	if (entries)
		memdelete_arr(entries);
	entries = nullptr;
	size = 0;
	used = 0;
	removed = 0;
}
