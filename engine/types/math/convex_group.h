#ifndef CONVEX_GROUP_H
#define CONVEX_GROUP_H

#include "types/dvector.h"
#include "types/math/matrix4.h"
#include "types/math/rect3.h"

// Convex volume bounded by planes whose normals point outwards: a point is
// inside when it is over none of them (a view frustum, for instance).
class ConvexGroup : public DVector<Plane> {
public:
	// Replaces the planes with the six of the projection's view volume.
	void create_from_projection(const Matrix4 &p_matrix);
	bool intersects_with_aabb(const Rect3 &p_aabb) const;
	// False when all p_count points (read consecutively from p_points) are
	// over one plane; so a count of 0 answers false once there is a plane.
	bool intersects(const Vector3 *p_points, int p_count) const;
};

#endif
