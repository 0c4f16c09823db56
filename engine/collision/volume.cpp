/*
 * Derives box inertia from the bounds that the subclass's compute_AABB returns.
 */
#include "collision/volume.h"

Vector3 Volume::get_box_inertia(float p_mass) const {
	Vector3 s = compute_AABB(Matrix4()).size;
	const float k = p_mass * 0.0833333f;
	// Each axis uses the other two sizes: mass 12 and sizes 1, 2, 3 give about 13, 10, 5.
	return Vector3(k * (s.y * s.y + s.z * s.z), k * (s.x * s.x + s.z * s.z), k * (s.x * s.x + s.y * s.y));
}
