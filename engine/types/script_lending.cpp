// Objects the engine lends to scripts.
#include "types/script_lending.h"

#include "types/error_macros.h"

namespace {

// The lent objects with their lend counts; a free slot has a null object.
// Few objects are ever lent at once.
struct Lent {
	const void *object;
	int count;
};
const int MAX_LENT = 64;
Lent lent[MAX_LENT];

Lent *find(const void *p_object) {
	for (Lent &entry : lent)
		if (entry.object == p_object)
			return &entry;
	return nullptr;
}

} // namespace

void script_lend(const void *p_object) {
	Lent *entry = find(p_object);
	if (!entry) {
		entry = find(nullptr);
		ERR_FAIL_COND(!entry);
		*entry = Lent{ p_object, 0 };
	}
	entry->count++;
}

void script_end_lending(const void *p_object) {
	Lent *entry = find(p_object);
	ERR_FAIL_COND(!entry);
	if (--entry->count == 0)
		entry->object = nullptr;
}

bool script_is_lent(const void *p_object) {
	return p_object && find(p_object);
}
