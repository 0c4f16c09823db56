#include "os/memory_pool_static.h"

MemoryPoolStatic *MemoryPoolStatic::singleton = nullptr;

MemoryPoolStatic::MemoryPoolStatic() :
		replaced(singleton) {
	singleton = this;
}

MemoryPoolStatic::~MemoryPoolStatic() {
	// Unlink this pool wherever it stands in the chain of replaced pools, so
	// pools destroyed out of order never leave a freed one reachable.
	for (MemoryPoolStatic **link = &singleton; *link; link = &(*link)->replaced) {
		if (*link == this) {
			*link = replaced;
			return;
		}
	}
}
