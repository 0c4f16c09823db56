#ifndef VOLUME_H
#define VOLUME_H

#include "types/iapi/iapi.h"
#include "types/math/face3.h"
#include "types/math/matrix4.h"
#include "types/math/rect3.h"
#include "types/signals/method.h"

#include <cmath>
#include <typeinfo>

// A collision shape in its own frame. It keeps no placement: every query
// takes the transform that places it in the world, and every point,
// direction and box that goes in or out is in world space. Separators pick
// their pair by the two volume types.
class Volume : public IAPI {
public:
	enum VolumeType {
		SPHERE,
		CONVEX_POLYGON,
		PLANE,
		TRIANGLE,
		PILL,
		ELLIPSOID,
		TRIANGLE_MESH,
	};

	enum {
		MAX_SUPPORTS = 32, // the most support points any caller asks for
		SUPPORT_TYPE_CIRCLE = -1, // exported only; no volume reports it
	};

	IOBJ_TYPE(Volume, IAPI)

	virtual bool is_concave() const { return false; }
	virtual VolumeType get_volume_type() const = 0;
	// Least and greatest axis·p over the placed volume.
	virtual void project_range(const Vector3 &p_axis, const Matrix4 &p_transform, float &r_min, float &r_max) const = 0;
	// The points of the feature furthest along the axis: 1 for a vertex or
	// a curved surface, 2 for an edge, 3 or more for a face; r_supports
	// holds at least p_max points.
	virtual void get_support(const Vector3 &p_axis, const Matrix4 &p_transform, Vector3 *r_supports, int &r_amount, int p_max) const = 0;
	// The outputs are written only on a hit.
	virtual bool intersect_segment(const Matrix4 &p_transform, const Vector3 &p_from, const Vector3 &p_to, Vector3 &r_point, Vector3 &r_normal) const = 0;
	// Diagonal of the inertia tensor in the local frame.
	virtual Vector3 get_local_inertia(float p_mass) const = 0;
	virtual Rect3 compute_AABB(const Matrix4 &p_transform) const = 0;
	virtual Vector3 get_center(const Matrix4 &p_transform) const = 0;
	// A concave volume hands over each triangle (and its unit normal) whose
	// tree box overlaps p_aabb.
	virtual void intersect_AABB_with_faces(const Matrix4 &p_transform, const Rect3 &p_aabb, const Method2<const Face3 &, const Vector3 &> &p_method) const {}

protected:
	// A radius or other extent a volume can be built with.
	static bool is_positive_finite(double p_value) { return p_value > 0 && std::isfinite(p_value); }

	// Inertia of a solid box with the sizes of the volume's own box at the
	// identity transform. 0.0833333f is the single-precision constant the
	// engine has always used, not the exact twelfth.
	Vector3 get_box_inertia(float p_mass) const;
};

// The volume as the engine's class T, or as a class made from it (a
// script's); null when it is neither, as for a script volume that only
// reports T's type. The exact class, the common case, is told by one
// comparison instead of a walk of the class tree.
template <class T>
const T *volume_cast(const Volume &p_volume) {
	if (typeid(p_volume) == typeid(T))
		return static_cast<const T *>(&p_volume);
	return dynamic_cast<const T *>(&p_volume);
}

#endif
