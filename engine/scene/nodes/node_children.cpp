// A node's children, an array of references.
#include "scene/nodes/node_children.h"

#include "scene/nodes/node.h"

#include <cstring>
#include <new>

namespace {

const int FIRST_CAPACITY = 4;

} // namespace

bool NodeChildren::grow() {
	int capacity = block ? block->capacity * 2 : FIRST_CAPACITY;
	ERR_FAIL_COND_V(capacity < 0 || size_overflows(size_t(capacity), sizeof(Entry), sizeof(Block)), false);
	size_t bytes = sizeof(Block) + size_t(capacity) * sizeof(Entry);
	Block *grown = static_cast<Block *>(block ? Memory::realloc_static(block, bytes) : Memory::alloc_static(bytes, "NodeChildren"));
	if (!grown)
		return false;
	if (!block)
		grown->count = 0;
	grown->capacity = capacity;
	block = grown;
	return true;
}

int NodeChildren::find(const Node *p_child) const {
	int count = size();
	for (int i = 0; i < count; i++) {
		if (entries()[i].node == p_child)
			return i;
	}
	return -1;
}

bool NodeChildren::push_back(const IRef<Node> &p_child) {
	if ((!block || block->count == block->capacity) && !grow())
		return false;
	new (&entries()[block->count]) Entry{ p_child.ptr(), p_child };
	block->count++;
	return true;
}

// The child is let go once the list is whole again: its release may run
// code that reads the list.
void NodeChildren::remove(int p_index) {
	Entry *removed = &entries()[p_index];
	IRef<Node> child = removed->ref; // released after the list is whole again
	removed->~Entry();
	int after = block->count - p_index - 1;
	std::memmove(static_cast<void *>(removed), removed + 1, size_t(after) * sizeof(Entry));
	if (--block->count > 0)
		return;
	Memory::free_static(block);
	block = nullptr;
}
