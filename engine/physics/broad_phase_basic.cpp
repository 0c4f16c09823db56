#include "physics/broad_phase_basic.h"

#include "os/memory.h"

BroadPhase *BroadPhaseBasic::create_broad_phase_basic() {
	return memnew(BroadPhaseBasic);
}

void BroadPhaseBasic::make_default() {
	create_func = create_broad_phase_basic;
}
