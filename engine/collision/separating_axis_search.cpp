/*
 * Searches for the axis on which two placed volumes overlap least, then builds contacts along it.
 * An axis is tested at once by test or waits in a queue that is tested four at a time; either way
 * both volumes are projected and test_separation_axis updates best_depth and best_normal. Vertices
 * are placed on first use and kept, so the transforms must stay unchanged during a search, and
 * test_queued has to run before best_depth or best_normal is read or solve is called.
 */
#include "collision/separating_axis_search.h"

#include "collision/contact_solver.h"
#include "collision/convex_lanes.h"
#include "collision/convex_polygon_volume.h"
#include "collision/volume_separator.h"

#include <typeinfo>

void SeparatingAxisSearch::PlacedVertices::place(const Volume &p_volume, const Matrix4 &p_transform) {
	// Set first, so an early return leaves the mark and place_once does not try again.
	count = NOT_PLACEABLE;
	// Exactly the engine's class: a subclass may project otherwise.
	if (typeid(p_volume) != typeid(ConvexPolygonVolume))
		return;
	const ConvexPolygonVolume &convex = static_cast<const ConvexPolygonVolume &>(p_volume);
	int placed = convex.get_vertex_count();
	if (placed > MAX_PLACED)
		return;
	const Vector3 *vertices = convex.get_vertices();
	LanesTransform lanes(p_transform);
	for (int i = 0; i < placed; i++) {
		Lanes4 p = lanes.transform(vertices[i]);
		xs[i] = p[0];
		ys[i] = p[1];
		zs[i] = p[2];
	}
	count = placed;
	repeat_first_point();
}

void SeparatingAxisSearch::PlacedVertices::set_points(const Vector3 *p_points, int p_count) {
	ERR_FAIL_COND(p_count < 0 || p_count > MAX_PLACED);
	for (int i = 0; i < p_count; i++) {
		xs[i] = p_points[i].x;
		ys[i] = p_points[i].y;
		zs[i] = p_points[i].z;
	}
	count = p_count;
	repeat_first_point();
}

// Fills the last group's unused lanes.
void SeparatingAxisSearch::PlacedVertices::repeat_first_point() {
	// Six vertices fill slots 6 and 7; none or a multiple of four fills nothing. MAX_PLACED is a
	// multiple of 4, so the loop stays inside the arrays.
	for (int i = count; i > 0 && i % 4 != 0; i++) {
		xs[i] = xs[0];
		ys[i] = ys[0];
		zs[i] = zs[0];
	}
}

// The products and comparisons of the polygon's own projection, in its
// vertex order.
void SeparatingAxisSearch::PlacedVertices::project_in_order(const Vector3 &p_axis, float &r_min, float &r_max) const {
	for (int i = 0; i < count; i++) {
		float d = p_axis.x * xs[i] + p_axis.y * ys[i] + p_axis.z * zs[i];
		// Vertex 0 seeds both ends. A NaN there stays, since comparisons with it fail; a later NaN
		// is passed over.
		if (i == 0 || d < r_min)
			r_min = d;
		if (i == 0 || d > r_max)
			r_max = d;
	}
}

// The same products in lanes. A scan in vertex order keeps the first of
// equal values and a NaN only at vertex 0; lanes keep some other. Equal
// floats differ in their bits only as zeros of either sign, so the lanes'
// answer stands unless some product is NaN or some lane ends at a zero.
inline bool SeparatingAxisSearch::PlacedVertices::project_in_lanes(const Vector3 &p_axis, float &r_min, float &r_max) const {
	const LaneMask halves = { 2, 3, 0, 1 }, neighbours = { 1, 0, 3, 2 };
	Lanes4 ax = lanes_splat(p_axis.x), ay = lanes_splat(p_axis.y), az = lanes_splat(p_axis.z);
	auto products = [&](int p_group) { return ax * lanes_load(xs + p_group) + ay * lanes_load(ys + p_group) + az * lanes_load(zs + p_group); };
	// Group 0 is read without a check, so count must be above 0; project sees to that.
	Lanes4 low = products(0), high = low;
	LaneMask unordered = low != low;
	for (int g = 4; g < count; g += 4) {
		Lanes4 d = products(g);
		unordered |= d != d;
		low = d < low ? d : low;
		high = d > high ? d : high;
	}
	LaneMask unsure = unordered | (low == 0) | (high == 0);
	// Two turns spread each lane to all: after the swap of halves and then of neighbours, lane 0
	// holds the OR of the four. The ends are folded the same way below: low = {3, 1, 4, 2} becomes
	// {3, 1, 3, 1}, then {1, 1, 1, 1}.
	unsure |= __builtin_shuffle(unsure, halves);
	unsure |= __builtin_shuffle(unsure, neighbours);
	if (unsure[0])
		return false;
	for (const LaneMask &order : { halves, neighbours }) {
		Lanes4 low_turned = __builtin_shuffle(low, order), high_turned = __builtin_shuffle(high, order);
		low = low_turned < low ? low_turned : low;
		high = high_turned > high ? high_turned : high;
	}
	r_min = low[0];
	r_max = high[0];
	return true;
}

bool SeparatingAxisSearch::PlacedVertices::place_once(const Volume &p_volume, const Matrix4 &p_transform) {
	if (count == UNPLACED)
		place(p_volume, p_transform);
	return count != NOT_PLACEABLE;
}

// The products and comparisons of project_in_order, one axis to a lane.
void SeparatingAxisSearch::PlacedVertices::project_four(const Vector3 *p_axes, float *r_min, float *r_max) const {
	// Turns the four axes on their side, so lane k holds the products for p_axes[k].
	Lanes4 ax = { p_axes[0].x, p_axes[1].x, p_axes[2].x, p_axes[3].x };
	Lanes4 ay = { p_axes[0].y, p_axes[1].y, p_axes[2].y, p_axes[3].y };
	Lanes4 az = { p_axes[0].z, p_axes[1].z, p_axes[2].z, p_axes[3].z };
	auto products = [&](int p_vertex) { return ax * lanes_splat(xs[p_vertex]) + ay * lanes_splat(ys[p_vertex]) + az * lanes_splat(zs[p_vertex]); };
	Lanes4 low = lanes_splat(0), high = low; // an empty volume projects nothing
	if (count > 0)
		low = high = products(0);
	for (int i = 1; i < count; i++) {
		Lanes4 d = products(i);
		low = d < low ? d : low;
		high = d > high ? d : high;
	}
	memcpy(r_min, &low, sizeof(low));
	memcpy(r_max, &high, sizeof(high));
}

void SeparatingAxisSearch::PlacedVertices::project(const Volume &p_volume, const Matrix4 &p_transform, const Vector3 &p_axis, float &r_min, float &r_max) {
	if (!place_once(p_volume, p_transform)) {
		p_volume.project_range(p_axis, p_transform, r_min, r_max);
		return;
	}
	// An empty polygon leaves r_min and r_max as they came, so the caller sets them beforehand, as
	// test does.
	if (count > 0 && !project_in_lanes(p_axis, r_min, r_max))
		project_in_order(p_axis, r_min, r_max);
}

bool SeparatingAxisSearch::test(const Vector3 &p_axis) {
	float min_first = 0, max_first = 0, min_second = 0, max_second = 0; // an empty volume projects nothing
	first_vertices.project(first, first_transform, p_axis, min_first, max_first);
	second_vertices.project(second, second_transform, p_axis, min_second, max_second);
	return test_separation_axis(p_axis, min_first, max_first, min_second, max_second, best_depth, best_normal);
}

bool SeparatingAxisSearch::test_derived(Vector3 p_axis, float p_min_squared) {
	if (p_axis.squared_length() < p_min_squared)
		return true;
	return test(p_axis.normalize());
}

bool SeparatingAxisSearch::add_axis(const Vector3 &p_axis) {
	// The fourth axis empties the queue at once, so a free slot is left on each entry.
	queued[queued_count++] = p_axis;
	return queued_count < 4 || test_queued();
}

bool SeparatingAxisSearch::add_derived_axis(Vector3 p_axis, float p_min_squared) {
	if (p_axis.squared_length() < p_min_squared)
		return true;
	return add_axis(p_axis.normalize());
}

bool SeparatingAxisSearch::test_queued() {
	// Emptied before testing, so the queue is ready again on every return; axes after a separating
	// one are dropped.
	int count = queued_count;
	queued_count = 0;
	if (count == 0)
		return true;
	// One volume that projects itself sends the pair through test, axis by axis; test still uses
	// the placed vertices of the other.
	if (!first_vertices.place_once(first, first_transform) || !second_vertices.place_once(second, second_transform)) {
		for (int i = 0; i < count; i++)
			if (!test(queued[i]))
				return false;
		return true;
	}
	for (int i = count; i < 4; i++)
		queued[i] = Vector3(); // lanes whose ranges go unread
	float min_first[4], max_first[4], min_second[4], max_second[4];
	first_vertices.project_four(queued, min_first, max_first);
	second_vertices.project_four(queued, min_second, max_second);
	for (int i = 0; i < count; i++)
		if (!test_separation_axis(queued[i], min_first[i], max_first[i], min_second[i], max_second[i], best_depth, best_normal))
			return false;
	return true;
}

double SeparatingAxisSearch::depth_or_seed() const {
	// As a float the seed is 999999986991104, so it is compared as a float and given back as the
	// double.
	return best_depth == float(1e15) ? 1e15 : best_depth;
}

void SeparatingAxisSearch::solve(VolumeContactHandler *p_handler, bool p_second_is_A) const {
	Vector3 first_points[Volume::MAX_SUPPORTS] = {};
	Vector3 second_points[Volume::MAX_SUPPORTS] = {};
	int first_count = 0;
	int second_count = 0;
	// With the first volume above the second, best_normal is (0, 1, 0): the first gives its lowest
	// points, the second its highest.
	first.get_support(-best_normal, first_transform, first_points, first_count, Volume::MAX_SUPPORTS);
	second.get_support(best_normal, second_transform, second_points, second_count, Volume::MAX_SUPPORTS);
	if (p_second_is_A)
		ContactSolver::solve(second_points, second_count, first_points, first_count, p_handler);
	else
		ContactSolver::solve(first_points, first_count, second_points, second_count, p_handler);
}
