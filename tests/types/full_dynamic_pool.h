#ifndef FULL_DYNAMIC_POOL_H
#define FULL_DYNAMIC_POOL_H

#include <vector>

#include "os/memory.h"

// Takes every block the default dynamic pool still has while it lives, so a
// test can see how arrays cope when no new block can be had. The pool
// reports the refusal that ends the filling; the test takes that report.
class FullDynamicPool {
	std::vector<MID> filler;

public:
	FullDynamicPool() {
		for (MID m = Memory::alloc_dynamic(1, "filler"); !m.is_null(); m = Memory::alloc_dynamic(1, "filler"))
			filler.push_back(m);
	}
	// Gives the blocks back before the scope ends.
	void release() {
		for (const MID &m : filler)
			Memory::free_dynamic(m);
		filler.clear();
	}
	~FullDynamicPool() { release(); }
	FullDynamicPool(const FullDynamicPool &) = delete;
	FullDynamicPool &operator=(const FullDynamicPool &) = delete;
};

#endif
