/*
 * Answers geometric questions about one triangle: its bounds, which side of a plane things lie on,
 * how a plane cuts it, and whether rays, segments or boxes meet it. Ray and segment tests share
 * one routine and differ only in the allowed range of the ray parameter. The box test combines the
 * plane, the bounds and projections onto edge-derived axes, and get_support picks contact vertices
 * in the triangle's own space before transforming them.
 */
#include "types/math/face3.h"

#include "types/error_macros.h"

Rect3 Face3::get_aabb() const {
	Rect3 aabb(vertex[0], Vector3());
	aabb.expand_to(vertex[1]);
	aabb.expand_to(vertex[2]);
	return aabb;
}

bool Face3::has_area(double p_epsilon) const {
	Vector3 a = (vertex[2] - vertex[0]).normalize();
	Vector3 b = (vertex[1] - vertex[0]).normalize();
	return a.cross(b).length() > p_epsilon;
}

// The answer depends on the side of the triangle's plane on which the origin lies: (0,0,5),
// (1,0,5), (0,1,5) gives a dot product of 5 and CLOCKWISE, while the same triangle at z = -5 gives
// COUNTERCLOCKWISE. A plane through the origin counts as CLOCKWISE.
ClockDirection Face3::get_clock_dir() const {
	Vector3 normal = (vertex[0] - vertex[1]).cross(vertex[0] - vertex[2]);
	return vertex[0].dot(normal) < 0 ? COUNTERCLOCKWISE : CLOCKWISE;
}

Face3::Side Face3::get_side_of(const Face3 &p_face, double p_epsilon, ClockDirection p_dir) const {
	Plane plane = get_plane(p_dir);
	bool over = false;
	bool under = false;
	for (int i = 0; i < 3; i++) {
		real_t d = plane.distance_to_point(p_face.vertex[i]);
		if (::fabs(d) <= p_epsilon)
			continue;
		if (d > 0)
			over = true;
		else
			under = true;
	}
	if (over && under)
		return SIDE_SPANNING;
	if (over)
		return SIDE_OVER;
	return under ? SIDE_UNDER : SIDE_COPLANAR;
}

// Walks the edges, collecting each side's corners in order. With distances 1, -1, -1, above gets
// v0 and the two crossings, and below gets crossing, v1, v2, crossing: one face over and two
// under, so 3 is returned.
int Face3::split_by_plane(const Plane &p_plane, Face3 *r_res, bool *r_is_point_over, double _epsilon) const {
	ERR_FAIL_COND_V(!has_area(_epsilon), 0);

	// A vertex on the plane and each crossing point belong to both sides.
	// A vertex on the plane is also found as the end of the edge before it,
	// so it can appear twice.
	Vector3 above[4];
	Vector3 below[4];
	int above_count = 0;
	int below_count = 0;
	for (int i = 0; i < 3; i++) {
		const Vector3 &v = vertex[i];
		real_t s = p_plane.distance_to_point(v);
		bool on_plane = ::fabs(s) <= _epsilon;
		if (on_plane || s > 0) {
			ERR_FAIL_COND_V(above_count>=4, 0);
			above[above_count++] = v;
		}
		if (on_plane || s <= 0) {
			ERR_FAIL_COND_V(below_count>=4, 0);
			below[below_count++] = v;
		}
		if (on_plane)
			continue;
		Vector3 hit;
		if (p_plane.get_intersection_with_segment(v, vertex[(i + 1) % 3], &hit, _epsilon) == Plane::INTERSECT_NONE)
			continue;
		ERR_FAIL_COND_V(above_count>=4, 0);
		above[above_count++] = hit;
		ERR_FAIL_COND_V(below_count>=4, 0);
		below[below_count++] = hit;
	}
	// Two lists of four would make four faces, one more than the three the caller is told to
	// expect.
	ERR_FAIL_COND_V(above_count>=4 && below_count>=4, 0);

	int count = 0;
	const Vector3 *sides[2] = { above, below };
	const int side_counts[2] = { above_count, below_count };
	for (int s = 0; s < 2; s++) {
		const Vector3 *p = sides[s];
		if (side_counts[s] >= 3) {
			r_res[count] = Face3(p[0], p[1], p[2]);
			r_is_point_over[count++] = s == 0;
		}
		if (side_counts[s] == 4) {
			// The corners run around the quad in order, so this triangle fills the other side of
			// the diagonal p[0]-p[2].
			r_res[count] = Face3(p[2], p[3], p[0]);
			r_is_point_over[count++] = s == 0;
		}
	}
	return count;
}

// Ray-triangle test; the ray parameter of a hit must lie in (0.00001, p_max_t].
static bool intersects_ray_range(const Face3 &p_face, const Vector3 &p_from, const Vector3 &p_dir, real_t p_max_t, Vector3 *r_result) {
	const Vector3 *v = p_face.vertex;
	Vector3 e1 = v[1] - v[0];
	Vector3 e2 = v[2] - v[0];
	Vector3 p = p_dir.cross(e2);
	real_t det = e1.dot(p);
	// A determinant near zero means the ray runs almost parallel to the triangle; dividing by it
	// would blow up.
	if (det > -0.00001 && det < 0.00001)
		return false;
	real_t f = 1 / det;
	Vector3 s = p_from - v[0];
	// u and w are the weights of v[1] and v[2] at the hit; both must be at least 0 and their sum
	// at most 1.
	real_t u = f * s.dot(p);
	if (u < 0 || u > 1)
		return false;
	Vector3 q = s.cross(e1);
	real_t w = f * p_dir.dot(q);
	if (w < 0 || u + w > 1)
		return false;
	real_t t = f * e2.dot(q);
	// Written as a negated range so that a NaN parameter is refused too.
	if (!(t > 0.00001 && t <= p_max_t))
		return false;
	if (r_result)
		*r_result = p_from + p_dir * t;
	return true;
}

bool Face3::intersects_ray(const Vector3 &p_from, const Vector3 &p_dir, Vector3 *r_result) const {
	return intersects_ray_range(*this, p_from, p_dir, INFINITY, r_result);
}

bool Face3::intersects_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 *r_result) const {
	// The direction spans the whole segment, so parameter 1 is p_to: from z = -1 to z = 3, a
	// triangle at z = 0 is hit at 0.25.
	return intersects_ray_range(*this, p_from, p_to - p_from, 1, r_result);
}

// Closed intervals that do not touch.
static bool ranges_apart(real_t p_min_a, real_t p_max_a, real_t p_min_b, real_t p_max_b) {
	return p_max_a < p_min_b || p_max_b < p_min_a;
}

bool Face3::intersects_aabb(const Rect3 &p_aabb) const {
	if (!p_aabb.intersects_plane(get_plane()))
		return false;
	// The coordinate axes: the two boxes must overlap.
	if (!get_aabb().intersects(p_aabb))
		return false;
	const Vector3 face_edges[3] = { vertex[0] - vertex[1], vertex[1] - vertex[2], vertex[2] - vertex[0] };
	// The box's 12 edges have three directions, so with three face edges this covers the nine
	// cross-product axes, some repeatedly. One axis with a gap proves separation.
	for (int i = 0; i < 12; i++) {
		Vector3 from, to;
		p_aabb.get_edge(i, from, to);
		Vector3 box_edge = to - from;
		for (int j = 0; j < 3; j++) {
			Vector3 axis = face_edges[j].cross(box_edge);
			// Parallel edges give a cross product near zero, which has no usable direction.
			if (axis.squared_length() < 0.0001)
				continue;
			axis.normalize();
			real_t face_min, face_max, box_min, box_max;
			project_range(axis, Matrix4::IDENTITY, face_min, face_max);
			p_aabb.project_range(axis, box_min, box_max);
			if (ranges_apart(face_min, face_max, box_min, box_max))
				return false;
		}
	}
	return true;
}

void Face3::project_range(const Vector3 &p_axis, const Matrix4 &p_transform, real_t &r_min, real_t &r_max) const {
	for (int i = 0; i < 3; i++) {
		// A copy, because transform changes its argument in place.
		Vector3 v = vertex[i];
		real_t d = p_axis.dot(p_transform.transform(v));
		if (i == 0 || d < r_min)
			r_min = d;
		if (i == 0 || d > r_max)
			r_max = d;
	}
}

void Face3::get_support(const Vector3 &p_normal, const Matrix4 &p_transform, Vector3 *r_vertices, int *r_count, int p_max) const {
	if (p_max <= 0)
		return;
	Vector3 n = p_normal;
	// The direction goes into the face's space, so only the chosen vertices need transforming.
	p_transform.inverse_transform_no_translation(n);

	// The face itself when it faces the direction.
	if (p_max >= 2 && get_plane().normal.dot(n) > 0.95) {
		*r_count = MIN(p_max, 3);
		// With p_max 2, only vertices 0 and 1 are written.
		for (int i = 0; i < *r_count; i++) {
			r_vertices[i] = vertex[i];
			p_transform.transform(r_vertices[i]);
		}
		return;
	}

	int furthest = 0;
	real_t furthest_d = vertex[0].dot(n);
	for (int i = 1; i < 3; i++) {
		real_t d = vertex[i].dot(n);
		if (d > furthest_d) {
			furthest = i;
			furthest_d = d;
		}
	}

	// Else the edge through that vertex lying flattest across the direction.
	int edge = -1;
	if (p_max >= 2) {
		real_t best = 1e10;
		for (int h = 0; h < 3; h++) {
			int next = (h + 1) % 3;
			if (h != furthest && next != furthest)
				continue;
			real_t score = ::fabsf((vertex[next] - vertex[h]).normalize().dot(n));
			// For a unit direction the score is the cosine of the angle to the edge; 0.05 admits
			// edges within about 3 degrees of perpendicular.
			if (score <= 0.05 && score <= best) {
				best = score;
				edge = h;
			}
		}
	}
	if (edge < 0) {
		*r_count = 1;
		r_vertices[0] = vertex[furthest];
		p_transform.transform(r_vertices[0]);
		return;
	}
	*r_count = 2;
	r_vertices[0] = vertex[edge];
	r_vertices[1] = vertex[(edge + 1) % 3];
	p_transform.transform(r_vertices[0]);
	p_transform.transform(r_vertices[1]);
}
