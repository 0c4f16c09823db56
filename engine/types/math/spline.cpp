/*
 * Samples a polyline by distance travelled. Edits to the points only mark the cached length and
 * positions as dirty, and the next length query or interpolation rebuilds them, so code that
 * changes points must set the flag.
 */
#include "types/math/spline.h"

#include "types/error_macros.h"

void Spline::set_point_count(int p_count) {
	points.resize(p_count);
	dirty = true;
}

int Spline::add_point(const Vector3 &p_point) {
	points.push_back(p_point);
	dirty = true;
	return points.size() - 1;
}

Vector3 Spline::get_point(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, points.size(), Vector3());
	return points.get(p_idx);
}

void Spline::set_point(int p_idx, const Vector3 &p_point) {
	ERR_FAIL_INDEX(p_idx, points.size());
	points.set(p_idx, p_point);
	dirty = true;
}

void Spline::recompute() {
	int count = points.size();
	positions.resize(count);
	dirty = false;
	length = 0;
	if (count == 0)
		return;
	// The first pass stores raw segment lengths, and the second turns them in place into running
	// fractions. Points at x = 0, 3 and 4 give lengths 3 and 1, then positions 0, 0.75 and 1.
	for (int j = 1; j < count; j++) {
		real_t s = points.get(j).distance_to(points.get(j - 1));
		positions.set(j, s);
		length += s;
	}
	// A path of length 0 has nowhere to spread its points: all sit at 0.
	positions.set(0, 0);
	for (int j = 1; j < count; j++)
		positions.set(j, length == 0 ? 0 : positions.get(j - 1) + positions.get(j) / length);
}

real_t Spline::get_length() {
	if (dirty)
		recompute();
	return length;
}

Vector3 Spline::interpolate(real_t p_t) {
	if (dirty)
		recompute();
	ERR_FAIL_COND_V(p_t < 0 || p_t > 1, Vector3());
	int count = points.size();
	if (count == 0)
		return Vector3();
	if (p_t == 0 || length == 0)
		return get_point(0);
	if (p_t == 1)
		return get_point(count - 1);

	int lo = 0;
	int hi = count - 1;
	int mid;
	do {
		mid = (lo + hi) / 2;
		real_t pos = positions.get(mid);
		if (pos == p_t)
			break;
		if (p_t < pos)
			hi = mid - 1;
		else
			lo = mid + 1;
	} while (hi >= lo);
	// The search may end on a point past t, so step back to the segment's start. With those
	// positions, t = 0.5 ends at segment 0 and x = 2. A nonzero length guarantees two points here.
	int i = p_t < positions.get(mid) ? mid - 1 : mid;
	// Rounding can leave the last position just below t: stay on the last
	// segment.
	i = CLAMP(i, 0, count - 2);

	Vector3 from = points.get(i);
	Vector3 to = points.get(i + 1);
	real_t from_pos = positions.get(i);
	real_t span = positions.get(i + 1) - from_pos;
	if (span == 0) // a segment between coinciding points
		return from;
	return from + (to - from) * ((p_t - from_pos) / span);
}
