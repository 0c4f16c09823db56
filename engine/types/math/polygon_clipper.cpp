#include "types/math/polygon_clipper.h"

#include "types/error_macros.h"

enum {
	SIDE_CUT = -1,
	SIDE_ON = 0,
	SIDE_KEPT = 1
};

PolygonClipper::PolygonClipper() :
		current(0), polygon_len(0), polygon_max(MAX_POINTS) {}

void PolygonClipper::add_point(const Vector3 &p_point) {
	ERR_FAIL_COND(polygon_len>=polygon_max);
	buffers[current][polygon_len++] = p_point;
}

bool PolygonClipper::append(const Vector3 &p_point) {
	int before = polygon_len;
	add_point(p_point);
	return polygon_len != before;
}

Vector3 PolygonClipper::get_point(int p_which) const {
	ERR_FAIL_INDEX_V(p_which, polygon_len, Vector3());
	return buffers[current][p_which];
}

// Where the edge from the kept point a to the cut point b meets the plane.
static Vector3 crossing_point(const Plane &p_plane, const Vector3 &p_a, const Vector3 &p_b) {
	Vector3 diff = p_a - p_b;
	real_t t = -p_plane.distance_to_point(p_a) / p_plane.normal.dot(diff);
	return p_a + diff * t;
}

void PolygonClipper::clip(const Plane &p_plane) {
	const Vector3 *src = buffers[current];
	int len = polygon_len;
	int kept = 0;
	int cut = 0;
	for (int i = 0; i < len; i++) {
		real_t s = p_plane.distance_to_point(src[i]);
		sides[i] = s < -0.00001 ? SIDE_KEPT : (s > 0.00001 ? SIDE_CUT : SIDE_ON);
		kept += sides[i] == SIDE_KEPT;
		cut += sides[i] == SIDE_CUT;
	}
	if (cut == 0)
		return; // wholly kept, or lying in the plane
	if (kept == 0) {
		polygon_len = 0;
		return;
	}

	// Rebuild into the other buffer through add_point, which stops a
	// polygon that would outgrow the capacity (only a non-convex one can).
	current = 1 - current;
	polygon_len = 0;
	for (int m = 0; m < len; m++) {
		int q = (m + len - 1) % len;
		bool ok = true;
		if (sides[m] != SIDE_CUT) {
			if (sides[m] == SIDE_KEPT && sides[q] == SIDE_CUT)
				ok = append(crossing_point(p_plane, src[m], src[q]));
			ok = ok && append(src[m]);
		} else if (sides[q] == SIDE_KEPT) {
			ok = append(crossing_point(p_plane, src[q], src[m]));
		}
		if (!ok)
			break;
	}
}
