// Objects the engine lends to scripts.
#include "types/script_lending.h"

#include "os/memory.h"
#include "types/error_macros.h"

namespace {

// A lent object with its lend count.
struct Lent {
	const void *object;
	int count;
};

// The lent objects, each once, in no order: lent[0, lent_count) are in use
// and lent_room entries are allocated. A scene lends every body its nodes
// own, so the array grows with them; it is freed when the last lending
// ends, so an engine lending nothing holds nothing. Plain globals: no
// destructor runs after the pools are gone.
Lent *lent = nullptr;
int lent_count = 0;
int lent_room = 0;

Lent *find(const void *p_object) {
	for (int i = 0; i < lent_count; i++)
		if (lent[i].object == p_object)
			return &lent[i];
	return nullptr;
}

bool make_room() {
	if (lent_count < lent_room)
		return true;
	int room = lent_room ? lent_room * 2 : 16;
	ERR_FAIL_COND_V(size_overflows(size_t(room), sizeof(Lent)), false);
	size_t bytes = size_t(room) * sizeof(Lent);
	Lent *grown = static_cast<Lent *>(lent ? Memory::realloc_static(lent, bytes) : Memory::alloc_static(bytes, "lent objects"));
	ERR_FAIL_COND_V(!grown, false);
	lent = grown;
	lent_room = room;
	return true;
}

void forget(Lent *p_entry) {
	*p_entry = lent[--lent_count];
	if (lent_count > 0)
		return;
	Memory::free_static(lent);
	lent = nullptr;
	lent_room = 0;
}

} // namespace

void script_lend(const void *p_object) {
	Lent *entry = find(p_object);
	if (!entry) {
		if (!make_room())
			return;
		entry = &lent[lent_count++];
		*entry = Lent{ p_object, 0 };
	}
	entry->count++;
}

void script_end_lending(const void *p_object) {
	Lent *entry = find(p_object);
	ERR_FAIL_COND(!entry);
	if (--entry->count == 0)
		forget(entry);
}

bool script_is_lent(const void *p_object) {
	return p_object && find(p_object);
}
