#include "physics/physics.h"

// Stand-in: a world without bodies has nothing to step.
Physics::Physics(int p_max_iterations) {}

void Physics::process(float p_step) {}
