#ifndef BROAD_PHASE_BASIC_H
#define BROAD_PHASE_BASIC_H

#include "physics/broad_phase.h"

// Stand-in: the physics subsystem's index of bodies.
// The broad phase the engine ships. Its index of bodies comes with the
// physics subsystem; for now it is the object that set-up registers.
class BroadPhaseBasic : public BroadPhase {
	static BroadPhase *create_broad_phase_basic();

public:
	// Registers BroadPhaseBasic as what BroadPhase::create() makes.
	static void make_default();
};

#endif
