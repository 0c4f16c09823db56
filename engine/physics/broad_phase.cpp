#include "physics/broad_phase.h"

#include "types/error_macros.h"
#include "types/script_detach.h"

BroadPhase::CreateFunc BroadPhase::create_func = nullptr;

BroadPhase *BroadPhase::create() {
	ERR_FAIL_COND_V(!create_func, 0);
	return create_func();
}

// A script still holding the broad phase or its signal gets "invalid
// 'self'" from then on.
BroadPhase::~BroadPhase() {
	script_detach(this);
}
