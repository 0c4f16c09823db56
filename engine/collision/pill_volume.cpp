/*
 * Answers support, range, segment and box queries for a capsule placed by a matrix. Support points
 * are picked in the pill's own frame and moved to world space, and the range comes from two such
 * queries. Segments are tested in world space, first against the side, then against an end ball
 * where one is concerned; this relies on the matrix's Y axis having unit length. Sizes are checked
 * in create, not in the constructor.
 */
#include "collision/pill_volume.h"

namespace {

// Divides by the largest component before the length, so tiny vectors keep
// their direction; a zero vector becomes (1, 0, 0).
Vector3 safe_normalized(const Vector3 &p_v) {
	float largest = MAX(MAX(fabsf(p_v.x), fabsf(p_v.y)), fabsf(p_v.z));
	if (largest == 0)
		return Vector3(1, 0, 0);
	Vector3 v = p_v / largest;
	return v / v.length();
}

// The axis in the pill's frame, of unit length (a zero axis stays zero).
Vector3 local_direction(const Matrix4 &p_transform, const Vector3 &p_axis) {
	Vector3 n = p_axis;
	p_transform.inverse_transform_no_translation(n);
	return n.normalize();
}

} // namespace

IAPIRef PillVolume::create(const String &p_type, const Table<String, Variant> &p_params) {
	ERR_FAIL_COND_V(!p_params.has("radius"), IRef<IAPI>());
	ERR_FAIL_COND_V(!p_params.has("height"), IRef<IAPI>());
	ERR_FAIL_COND_V(p_params["radius"].get_type()!=Variant::REAL, IRef<IAPI>());
	ERR_FAIL_COND_V(p_params["height"].get_type()!=Variant::REAL, IRef<IAPI>());
	ERR_FAIL_COND_V(!is_positive_finite(p_params.get("radius").get_real()), IRef<IAPI>());
	// Zero is allowed and leaves a ball. A NaN passes this comparison, so the finite check below
	// is what refuses it.
	ERR_FAIL_COND_V(p_params.get("height").get_real()<0.0, IRef<IAPI>());
	ERR_FAIL_COND_V(!std::isfinite(p_params.get("height").get_real()), IRef<IAPI>());
	return IAPIRef(memnew(PillVolume(p_params.get("height").get_real(), p_params.get("radius").get_real())));
}

void PillVolume::project_range(const Vector3 &p_axis, const Matrix4 &p_transform, float &r_min, float &r_max) const {
	Vector3 n = p_axis.get_normalized();
	Vector3 top, bottom;
	int count;
	// Asking for one point rules out the two-point branch, so one Vector3 is room enough. With
	// radius 1, height 2, an identity transform and axis (0, 3, 0), the range is -2 to 2.
	get_support(p_axis, p_transform, &top, count, 1);
	get_support(-p_axis, p_transform, &bottom, count, 1);
	r_max = n.dot(top);
	r_min = n.dot(bottom);
}

void PillVolume::get_support(const Vector3 &p_axis, const Matrix4 &p_transform, Vector3 *r_supports, int &r_amount, int p_max) const {
	ERR_FAIL_COND(p_max==0);
	Vector3 n = local_direction(p_transform, p_axis);
	Vector3 half(0, height * 0.5f, 0);
	float g = n.y;
	// g is the sine of the axis's tilt from perpendicular, so 0.02 is about 1.1 degrees. Within it
	// a single point would jump from end to end as g changes sign; two points hold both ends.
	if (p_max > 1 && fabsf(g) < 0.02) {
		Vector3 q = (n - Vector3(0, g, 0)).normalize() * radius;
		r_supports[0] = q + half;
		r_supports[1] = q - half;
		p_transform.transform(r_supports[0]);
		p_transform.transform(r_supports[1]);
		r_amount = 2;
		return;
	}
	r_supports[0] = n * radius + (g > 0 ? half : -half); // g = 0 counts as down
	p_transform.transform(r_supports[0]);
	r_amount = 1;
}

// The side is a cylinder about the axis line through G along A; a hit
// outside [-h, h] along the axis, a start beyond the ends, and a segment
// with no side crossing from inside go on to the end ball concerned.
bool PillVolume::intersect_segment(const Matrix4 &p_transform, const Vector3 &p_from, const Vector3 &p_to, Vector3 &r_point, Vector3 &r_normal) const {
	Ray ray = { p_from, Vector3(), p_from.distance_to(p_to) };
	if (ray.length == 0)
		return false;
	ray.dir = (p_to - p_from) / ray.length;
	Vector3 center = p_transform.get_translation();
	Vector3 axis = p_transform.get_y();
	float h = height * 0.5f;
	Vector3 rel = ray.origin - center;
	float w = rel.dot(axis);
	Vector3 to_axis = axis * w - rel;
	float c = to_axis.squared_length() - radius * radius;
	bool inside = false;
	if (c < 0) {
		float clamped = CLAMP(w, -h, h);
		// Inside the cylinder but at least a radius from the core segment means beyond an end,
		// where the segment can enter the pill through that end's ball alone.
		if ((ray.origin - (center + axis * clamped)).squared_length() >= radius * radius)
			return intersect_cap(p_transform, clamped < 0 ? -h : h, false, ray, r_point, r_normal);
		inside = true;
	}
	float f = axis.dot(ray.dir);
	// At distance t the vector to the axis line is to_axis + v * t; setting its length to the
	// radius gives qa t² + qb t + c = 0. With radius 1, an upright pill at the origin and a start
	// at (-3, 0, 0) going along +x: c = 8, qa = 1, qb = -6, disc = 4, t = 2.
	Vector3 v = axis * f - ray.dir;
	float qa = v.squared_length();
	float qb = 2 * v.dot(to_axis);
	float disc = qb * qb - 4 * qa * c;
	if (disc < 0 || qa == 0) { // parallel to the axis: the sides are never crossed
		if (!inside)
			return false;
		return intersect_cap(p_transform, f < 0 ? -h : h, true, ray, r_point, r_normal);
	}
	float s = sqrtf(disc);
	// The near crossing comes first. When it lies behind the start, the far one is the exit for a
	// start inside, and lies behind as well for one outside.
	float t = (-qb - s) / (2 * qa);
	if (t < 0)
		t = (s - qb) / (2 * qa);
	if (t < 0 || ray.length < t)
		return false;
	Vector3 hit = ray.origin + ray.dir * t;
	float p = (hit - center).dot(axis);
	if (p < -h || p > h)
		return intersect_cap(p_transform, p < 0 ? -h : h, inside, ray, r_point, r_normal);
	Vector3 normal = hit - (center + axis * p);
	r_normal = safe_normalized(inside ? -normal : normal);
	r_point = hit;
	return true;
}

bool PillVolume::intersect_cap(const Matrix4 &p_transform, float p_end, bool p_inside, const Ray &p_ray, Vector3 &r_point, Vector3 &r_normal) const {
	Vector3 ball = p_transform.get_translation() + p_transform.get_y() * p_end;
	Vector3 rel = p_ray.origin - ball;
	float b = p_ray.dir.dot(rel);
	float c = rel.squared_length() - radius * radius;
	float disc = b * b - c;
	if (disc < 0)
		return false;
	float s = sqrtf(disc);
	float t;
	// From inside the pill but outside this ball, the near crossing is still within the pill, so
	// the far one is the exit. With radius 1 and height 4, going up from the centre, b = -2 and c
	// = 3 give crossings at 1 and 3; 3 is the tip.
	if (p_inside && c >= 0)
		t = s - b;
	else {
		t = -b - s;
		if (t < 0)
			t = s - b;
	}
	if (t < 0 || p_ray.length < t)
		return false;
	Vector3 hit = p_ray.origin + p_ray.dir * t;
	Vector3 normal = hit - ball;
	r_normal = safe_normalized((c < 0 || p_inside) ? -normal : normal);
	r_point = hit;
	return true;
}

Rect3 PillVolume::compute_AABB(const Matrix4 &p_transform) const {
	float half_length = radius + height / 2;
	Rect3 box(Vector3(-radius - 0.2f, -half_length - 0.2f, -radius - 0.2f),
			Vector3(2 * radius + 0.4f, 2 * half_length + 0.4f, 2 * radius + 0.4f));
	p_transform.transform_aabb(box);
	return box;
}

Variant PillVolume::get(String p_path) const {
	if (p_path == "radius")
		return radius;
	if (p_path == "height")
		return height;
	return Variant();
}

void PillVolume::get_property_list(List<PropertyInfo> *p_list) const {
	ERR_FAIL_COND(!p_list);
	p_list->push_back(PropertyInfo(Variant::REAL, "radius", PropertyInfo::USAGE_CREATION_PARAM));
	p_list->push_back(PropertyInfo(Variant::REAL, "height", PropertyInfo::USAGE_CREATION_PARAM));
}

PillVolume::PillVolume(float p_height, float p_radius) :
		height(p_height), radius(p_radius) {
}
