/*
 * Tests, combines and measures axis-aligned boxes against boxes, planes and segments. Box against
 * box works on the minimum and maximum corners, while edges, projections and plane tests go
 * through the eight numbered corners. The results assume sizes that are not negative, since pos is
 * taken as the minimum corner throughout.
 */
#include "types/math/rect3.h"

#include "types/error_macros.h"

// Closed intervals [a0, a1] and [b0, b1] share at least one point.
static bool ranges_touch(real_t p_a0, real_t p_a1, real_t p_b0, real_t p_b1) {
	return !(p_a0 > p_b1 || p_a1 < p_b0);
}

bool Rect3::intersects(const Rect3 &p_r) const {
	Vector3 end = get_end();
	Vector3 r_end = p_r.get_end();
	return ranges_touch(pos.x, end.x, p_r.pos.x, r_end.x) &&
			ranges_touch(pos.y, end.y, p_r.pos.y, r_end.y) &&
			ranges_touch(pos.z, end.z, p_r.pos.z, r_end.z);
}

bool Rect3::contains(const Rect3 &p_r) const {
	Vector3 end = get_end();
	Vector3 r_end = p_r.get_end();
	return p_r.pos.x >= pos.x && p_r.pos.y >= pos.y && p_r.pos.z >= pos.z &&
			r_end.x <= end.x && r_end.y <= end.y && r_end.z <= end.z;
}

Rect3 Rect3::get_intersection_with(const Rect3 &p_r) const {
	// The overlap runs from the larger minimum to the smaller maximum: on one axis, 0..4 and 3..9
	// give position 3 and size 1. Boxes that merely touch give a flat box that keeps its position.
	Vector3 from = pos;
	from.max(p_r.pos);
	Vector3 to = get_end();
	to.min(p_r.get_end());
	if (to.x < from.x || to.y < from.y || to.z < from.z)
		return Rect3();
	return Rect3(from, to - from);
}

int Rect3::get_intersection_type(const Rect3 &p_r, int p_epsilon) const {
	// Truncated toward zero as a double: volumes past the int range stay defined.
	double v = ::trunc(get_intersection_with(p_r).get_area());
	// The epsilon is a volume, and also the overlap that must be exceeded to count at all. Own
	// volume is compared first, so two equal boxes of volume 8 give INTERSECT_IS_CONTAINED.
	if (v <= p_epsilon)
		return INTERSECT_NONE;
	if (::fabs(v - get_area()) <= p_epsilon)
		return INTERSECT_IS_CONTAINED;
	if (::fabs(v - p_r.get_area()) <= p_epsilon)
		return INTERSECT_CONTAINS;
	return INTERSECT_CROSS;
}

void Rect3::merge_with(const Rect3 &p_r) {
	// The end must be taken before pos moves, because it is derived from pos.
	Vector3 end = get_end();
	end.max(p_r.get_end());
	pos.min(p_r.pos);
	size = end - pos;
}

void Rect3::expand_to(const Vector3 &p_point) {
	// The point is merged as a box of size zero. A default box is not treated as empty, so its
	// corner at the origin stays inside the result.
	merge_with(Rect3(p_point, Vector3()));
}

void Rect3::grow_by(real_t p_amount) {
	// The centre stays put: a side of 4 grown by 1 becomes 6. A negative amount shrinks the box,
	// and beyond half a side it makes the size negative.
	pos -= Vector3(p_amount, p_amount, p_amount);
	size += Vector3(p_amount, p_amount, p_amount) * 2;
}

int Rect3::get_longest_axis_index() const {
	int axis = 0;
	real_t longest = size.x;
	if (size.y > longest) {
		axis = 1;
		longest = size.y;
	}
	if (size.z > longest)
		axis = 2;
	return axis;
}

Vector3 Rect3::get_longest_axis() const {
	static const Vector3 axes[3] = { Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1) };
	return axes[get_longest_axis_index()];
}

real_t Rect3::get_longest_axis_size() const {
	return MAX(size.x, MAX(size.y, size.z));
}

void Rect3::get_edge(int p_edge, Vector3 &r_from, Vector3 &r_to) const {
	ERR_FAIL_INDEX(p_edge, 12);
	// Corner codes (see get_corner) of each edge's two ends.
	static const int edges[12][2] = {
		{ 4, 0 }, { 5, 4 }, { 1, 5 }, { 0, 1 },
		{ 2, 6 }, { 6, 7 }, { 7, 3 }, { 3, 2 },
		{ 1, 3 }, { 0, 2 }, { 4, 6 }, { 5, 7 }
	};
	// The two codes of an edge differ in one bit, which gives its axis: 4 and 0 differ in bit 2,
	// so edge 0 runs along x.
	r_from = get_corner(edges[p_edge][0]);
	r_to = get_corner(edges[p_edge][1]);
}

void Rect3::project_range(const Vector3 &p_axis, real_t &r_min, real_t &r_max) const {
	// The first corner seeds both outputs, so their earlier values do not matter. The range is
	// scaled by the length of the axis.
	for (int i = 0; i < 8; i++) {
		real_t d = p_axis.dot(get_corner(i));
		if (i == 0 || d < r_min)
			r_min = d;
		if (i == 0 || d > r_max)
			r_max = d;
	}
}

bool Rect3::intersects_plane(const Plane &p_plane) const {
	bool over = false;
	bool under = false;
	for (int i = 0; i < 8; i++) {
		if (p_plane.is_point_over(get_corner(i)))
			over = true;
		else
			under = true;
	}
	return over && under;
}

bool Rect3::is_over_plane(const Plane &p_plane) const {
	for (int i = 0; i < 8; i++) {
		if (!p_plane.is_point_over(get_corner(i)))
			return false;
	}
	return true;
}

// Conservative for planes facing outward: a box outside the solid but not wholly over a single
// plane still gives true, as does an empty plane list.
bool Rect3::intersects_convex_poly(const Plane *p_planes, int p_count) const {
	for (int i = 0; i < p_count; i++) {
		if (is_over_plane(p_planes[i]))
			return false;
	}
	return true;
}

bool Rect3::intersect_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 &r_clip, Vector3 &r_normal) const {
	const real_t epsilon = CMP_EPSILON;
	Vector3 end = get_end();
	const Plane faces[6] = {
		Plane(1, 0, 0, end.x), Plane(-1, 0, 0, -pos.x),
		Plane(0, 1, 0, end.y), Plane(0, -1, 0, -pos.y),
		Plane(0, 0, 1, end.z), Plane(0, 0, -1, -pos.z)
	};
	// The outputs are written before the outcome is known, so they may have changed even when the
	// result is false.
	r_clip = p_from;
	r_normal = Vector3();
	Vector3 a = p_from;
	Vector3 b = p_to;
	for (int i = 0; i < 6; i++) {
		const Plane &face = faces[i];
		real_t da = face.distance_to_point(a);
		real_t db = face.distance_to_point(b);
		int side_a = ::fabsf(da) <= epsilon ? 0 : (da > 0 ? 1 : -1);
		int side_b = ::fabsf(db) <= epsilon ? 0 : (db > 0 ? 1 : -1);
		if (side_a == side_b && side_a != -1)
			return false; // both outside this face, or both on it
		Vector3 hit;
		if (side_a == side_b || face.get_intersection_with_segment(a, b, &hit, epsilon) != Plane::INTERSECT_POINT)
			continue;
		// Later faces see only the shortened segment, so the last face entered supplies the entry
		// point and normal. For a box 0..1, going from x = 2 to x = 0.5 moves the start to x = 1
		// with normal (1,0,0).
		if (side_a == 1) {
			a = hit;
			r_clip = hit;
			r_normal = face.normal;
		}
		if (side_b == 1)
			b = hit;
	}
	return true;
}

Rect3 Rect3::with_flat_sides_thickened() const {
	real_t extent = get_longest_axis_size();
	if (!(extent > 0))
		return *this;
	real_t hair = extent * 1e-4;
	Rect3 box = *this;
	for (real_t Vector3::*axis : { &Vector3::x, &Vector3::y, &Vector3::z })
		if (!(box.size.*axis > 0)) {
			// Half the hair goes to each side, keeping the flat side centred: size (10,0,10) gives
			// a hair of 0.001 and lowers pos.y by 0.0005.
			box.pos.*axis -= hair * 0.5;
			box.size.*axis = hair;
		}
	return box;
}
