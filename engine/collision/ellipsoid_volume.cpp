/*
 * Treats the ellipsoid as a unit ball stretched by its semi-axes: queries move into local space,
 * work there and return to world space. Projection is built on the support point, so the two agree
 * on how far the volume reaches.
 */
#include "collision/ellipsoid_volume.h"

#include "collision/sphere_volume.h"

IAPIRef EllipsoidVolume::create(const String &p_type, const Table<String, Variant> &p_params) {
	ERR_FAIL_COND_V(!p_params.has("radius"), IRef<IAPI>());
	ERR_FAIL_COND_V(p_params["radius"].get_type()!=Variant::VECTOR3, IRef<IAPI>());
	Vector3 r = p_params.get("radius").get_vector3();
	// A zero semi-axis must not get through, since intersect_segment divides by each of them.
	ERR_FAIL_COND_V(!is_positive_finite(r.x) || !is_positive_finite(r.y) || !is_positive_finite(r.z), IRef<IAPI>());
	return IAPIRef(memnew(EllipsoidVolume(r)));
}

// The axis is not normalised for the projection itself.
void EllipsoidVolume::project_range(const Vector3 &p_axis, const Matrix4 &p_transform, float &r_min, float &r_max) const {
	Vector3 top, bottom;
	int count;
	get_support(p_axis, p_transform, &top, count, 1);
	get_support(-p_axis, p_transform, &bottom, count, 1);
	// The support points do not depend on the axis length but these products do, so the interval
	// scales with it.
	r_max = p_axis.dot(top);
	r_min = p_axis.dot(bottom);
}

void EllipsoidVolume::get_support(const Vector3 &p_axis, const Matrix4 &p_transform, Vector3 *r_supports, int &r_amount, int p_max) const {
	Vector3 n = p_axis;
	p_transform.inverse_transform_no_translation(n);
	// With radius (2,1,1) and local direction (1,0,0) this gives (2,0,0). One point is written
	// whatever p_max says.
	r_supports[0] = radius * n.normalize();
	p_transform.transform(r_supports[0]);
	r_amount = 1;
}

// Runs the ball test on the unit sphere in the space scaled by 1/radius.
// The normal is scaled back by the radius (not its inverse), as the engine
// always has.
bool EllipsoidVolume::intersect_segment(const Matrix4 &p_transform, const Vector3 &p_from, const Vector3 &p_to, Vector3 &r_point, Vector3 &r_normal) const {
	Vector3 from = p_from, to = p_to;
	p_transform.inverse_transform(from);
	p_transform.inverse_transform(to);
	Vector3 point, normal;
	// Dividing both ends by the radius keeps the segment straight: for radius (2,1,1), a start at
	// (4,0,0) becomes (2,0,0), and a hit at (1,0,0) scales back to (2,0,0). On a miss the outputs
	// stay untouched.
	if (!SphereVolume::intersect_ball_segment(Vector3(), 1, from / radius, to / radius, point, normal))
		return false;
	r_point = point * radius;
	p_transform.transform(r_point);
	r_normal = normal * radius;
	p_transform.transform_no_translation(r_normal);
	r_normal.normalize();
	return true;
}

Vector3 EllipsoidVolume::get_local_inertia(float p_mass) const {
	// A fifth of the mass times the other two squared semi-axes: mass 5 and radius (1,2,3) give
	// (13,10,5).
	const float k = p_mass * 0.2f;
	return Vector3(k * (radius.y * radius.y + radius.z * radius.z), k * (radius.x * radius.x + radius.z * radius.z), k * (radius.x * radius.x + radius.y * radius.y));
}

Rect3 EllipsoidVolume::compute_AABB(const Matrix4 &p_transform) const {
	Rect3 box(-radius, radius * 2);
	p_transform.transform_aabb(box);
	return box;
}

Variant EllipsoidVolume::get(String p_path) const {
	if (p_path == "radius")
		return radius;
	return Variant();
}

void EllipsoidVolume::get_property_list(List<PropertyInfo> *p_list) const {
	ERR_FAIL_COND(!p_list);
	// Name and type match what create requires.
	p_list->push_back(PropertyInfo(Variant::VECTOR3, "radius", PropertyInfo::USAGE_CREATION_PARAM));
}
