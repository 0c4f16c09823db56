#ifndef CONTACT_SOLVER_H
#define CONTACT_SOLVER_H

#include "collision/volume_contact_handler.h"

// Turns the support sets of two volumes along their separating direction
// into contact pairs (point on A, point on B). A set of 1 point is a vertex,
// 2 an edge, 3 or more a polygon; the two counts alone choose the case.
// Polygon cases clip with a clipper of their own call, so solve may run
// inside another solve's handler.
class ContactSolver {
public:
	static void solve(const Vector3 *p_A, int p_A_count, const Vector3 *p_B, int p_B_count, VolumeContactHandler *p_handler);
};

#endif
