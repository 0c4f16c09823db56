#include "physics/broad_phase.h"

#include "types/error_macros.h"

BroadPhase::CreateFunc BroadPhase::create_func = nullptr;

BroadPhase *BroadPhase::create() {
	ERR_FAIL_COND_V(!create_func, 0);
	return create_func();
}

BroadPhase::~BroadPhase() {
}
