/*
 * Answers collision queries for a ball, taking only the translation from a transform. The virtual
 * queries forward to the inline ball helpers or the static segment test, so direct callers of
 * those get the same arithmetic. create and set_radius check the radius; the constructor takes it
 * as given.
 */
#include "collision/sphere_volume.h"

#include <cmath>

IAPIRef SphereVolume::create(const String &p_type, const Table<String, Variant> &p_params) {
	ERR_FAIL_COND_V(!p_params.has("radius"), IRef<IAPI>());
	ERR_FAIL_COND_V(p_params["radius"].get_type()!=Variant::REAL, IRef<IAPI>());
	ERR_FAIL_COND_V(p_params.get("radius").get_real()<=0.0, IRef<IAPI>());
	// NaN passes the comparison above, since NaN <= 0 is false, and is stopped here.
	ERR_FAIL_COND_V(!std::isfinite(p_params.get("radius").get_real()), IRef<IAPI>());
	return IAPIRef(memnew(SphereVolume(p_params.get("radius").get_real())));
}

bool SphereVolume::intersect_ball_segment(const Vector3 &p_center, float p_radius, const Vector3 &p_from, const Vector3 &p_to, Vector3 &r_point, Vector3 &r_normal) {
	float len = p_from.distance_to(p_to);
	if (len == 0)
		return false;
	Vector3 dir = (p_to - p_from) / len;
	Vector3 rel = p_from - p_center;
	float b = rel.dot(dir);
	float c = rel.squared_length() - p_radius * p_radius;
	float disc = b * b - c;
	if (disc < 0)
		return false;
	float s = sqrtf(disc);
	// dir has unit length, so t is a distance along the segment. From (-3,0,0) to (3,0,0) against
	// a unit ball at the origin, b = -3, c = 8, disc = 1 and t = 2, which gives the point
	// (-1,0,0).
	float t = -b - s;
	// The near root lies behind the start, so the far one is tried: from the ball's centre with
	// radius 1, -1 becomes 1.
	if (t < 0)
		t = s - b;
	if (t < 0 || len < t)
		return false;
	r_point = p_from + dir * t;
	r_normal = r_point - p_center;
	if (c < 0)
		r_normal = -r_normal; // started inside: the normal faces inwards
	r_normal.normalize();
	return true;
}

void SphereVolume::set_radius(float p_radius) {
	ERR_FAIL_COND(p_radius <=0.0);
	ERR_FAIL_COND(!std::isfinite(p_radius));
	radius = p_radius;
}

void SphereVolume::project_range(const Vector3 &p_axis, const Matrix4 &p_transform, float &r_min, float &r_max) const {
	ball_range(p_axis, p_transform.get_translation(), r_min, r_max);
}

// The axis is used as given, not normalised.
void SphereVolume::get_support(const Vector3 &p_axis, const Matrix4 &p_transform, Vector3 *r_supports, int &r_amount, int p_max) const {
	ERR_FAIL_COND(p_max<1);
	r_supports[0] = ball_support(p_axis, p_transform.get_translation());
	r_amount = 1;
}

bool SphereVolume::intersect_segment(const Matrix4 &p_transform, const Vector3 &p_from, const Vector3 &p_to, Vector3 &r_point, Vector3 &r_normal) const {
	return intersect_ball_segment(p_transform.get_translation(), radius, p_from, p_to, r_point, r_normal);
}

Vector3 SphereVolume::get_local_inertia(float p_mass) const {
	// A solid ball's inertia, equal about each axis: mass 10 and radius 2 give 16.
	float k = 0.4 * p_mass * radius * radius;
	return Vector3(k, k, k);
}

Rect3 SphereVolume::compute_AABB(const Matrix4 &p_transform) const {
	return ball_box(p_transform.get_translation());
}

Variant SphereVolume::get(String p_path) const {
	if (p_path == "radius")
		return radius;
	return Variant();
}

void SphereVolume::get_property_list(List<PropertyInfo> *p_list) const {
	ERR_FAIL_COND(!p_list);
	p_list->push_back(PropertyInfo(Variant::REAL, "radius", PropertyInfo::USAGE_CREATION_PARAM));
}

SphereVolume::SphereVolume(float p_radius) :
		radius(p_radius) {
}
