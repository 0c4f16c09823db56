// A sphere against a block: the general test's axes worked out on the box.
#include "collision/sphere_block_separator.h"

#include "collision/contact_solver.h"
#include "collision/convex_polygon_volume.h"
#include "collision/separating_axis_search.h"
#include "collision/volume_separator.h"

#include <cmath>
#include <typeinfo>

namespace {

// The general test skips a derived axis shorter than this (squared); one
// within a factor of two of it might be skipped there and not here.
const float DERIVED_MIN_SQUARED = 0.0001f;

float component(const Vector3 &p_v, int p_axis) {
	return p_axis == 0 ? p_v.x : (p_axis == 1 ? p_v.y : p_v.z);
}

// The world axis p_axis is exactly (+1 for x, +2 for y, +3 for z, negated
// for the opposite direction), 0 when it is none.
int exact_world_axis(const Vector3 &p_axis) {
	for (int axis = 0; axis < 3; axis++) {
		float along = component(p_axis, axis);
		if ((along == 1 || along == -1) && component(p_axis, (axis + 1) % 3) == 0 && component(p_axis, (axis + 2) % 3) == 0)
			return along > 0 ? axis + 1 : -(axis + 1);
	}
	return 0;
}

float largest_magnitude(const Vector3 &p_v) {
	return MAX(fabsf(p_v.x), MAX(fabsf(p_v.y), fabsf(p_v.z)));
}

// The corner of [p_low, p_high] that p_mask picks: bit 0 high x, bit 1
// high y, bit 2 high z.
Vector3 corner(const Vector3 &p_low, const Vector3 &p_high, int p_mask) {
	return Vector3(p_mask & 1 ? p_high.x : p_low.x, p_mask & 2 ? p_high.y : p_low.y, p_mask & 4 ? p_high.z : p_low.z);
}

// The box and the sphere in world space, and how far the general test's
// rounding may move an overlap.
struct PlacedPair {
	Vector3 low, high, center;
	float radius;
	Vector3 box_center, half;
	float margin; // an overlap's rounding, whatever the axis
	float turn_error; // an overlap's error per unit of 1 / (distance a derived axis spans)

	PlacedPair(const Vector3 &p_low, const Vector3 &p_high, const Vector3 &p_center, float p_radius) :
			low(p_low), high(p_high), center(p_center), radius(p_radius) {
		box_center = (low + high) * 0.5f;
		half = (high - low) * 0.5f;
		float scale = 1 + MAX(largest_magnitude(center), MAX(largest_magnitude(low), largest_magnitude(high)));
		margin = 1e-5f * (scale + radius);
		// A derived axis turns by about its ends' rounding over its length;
		// the overlap moves by that turn times the reach of the two shapes.
		turn_error = 1e-6f * scale * ((center - box_center).length() + half.length() + radius);
	}
};

} // namespace

// The general test's search for the axis of least overlap among the
// derived axes (from the box's edges and corners to the sphere's centre),
// with each overlap known only to within a margin: it names the least one
// only when no rounding could change which it is.
class SphereBlockSeparator::DerivedContest {
	float others_low = INFINITY; // the least overlap less its margin among the other axes
	bool best_side_sure = true;

	void crown(int p_index, float p_margin, float p_depth, bool p_side_sure) {
		others_low = MIN(others_low, best_low());
		best_depth = p_depth;
		best_margin = p_margin;
		index = p_index;
		best_side_sure = p_side_sure;
	}

public:
	float best_depth = INFINITY;
	float best_margin = 0;
	int index = -1; // edges first, then corners
	bool undecided = false;

	float best_low() const { return best_depth - best_margin; }
	// Whether the least overlap is surely below p_depth and every other one.
	bool surely_least(float p_depth) const { return !undecided && index != -1 && best_side_sure && best_depth + best_margin < MIN(others_low, p_depth); }
	// Whether every overlap is surely above p_depth.
	bool surely_above(float p_depth) const { return !undecided && best_low() > p_depth && others_low > p_depth; }
	// False when the axis surely separates the two, as the general test's
	// projections would.
	bool enter(int p_index, float p_margin, float p_box_min, float p_box_max, float p_sphere_min, float p_sphere_max) {
		float below = p_sphere_min - p_box_max; // > 0: apart
		float above = p_sphere_max - p_box_min; // < 0: apart
		if (below > p_margin || above < -p_margin)
			return false;
		if (below >= -p_margin || above <= p_margin) {
			undecided = true; // touching, or nearly apart
			return true;
		}
		float depth = MIN(-below, above);
		if (depth < best_depth)
			crown(p_index, p_margin, depth, fabsf(-below - above) > 2 * p_margin);
		else
			others_low = MIN(others_low, depth - p_margin);
		return true;
	}
	// Enters one derived axis (a direction between a feature of the box
	// and the sphere's centre, p_span its length in distance units); false
	// when it surely separates.
	bool enter_derived(const PlacedPair &p_pair, int p_index, const Vector3 &p_axis, float p_span) {
		float squared = p_axis.squared_length();
		if (squared < 2 * DERIVED_MIN_SQUARED && squared >= DERIVED_MIN_SQUARED / 2) {
			undecided = true;
			return true;
		}
		if (squared < DERIVED_MIN_SQUARED)
			return true; // skipped there too
		Vector3 u = p_axis / sqrtf(squared);
		float box_mid = u.dot(p_pair.box_center);
		float box_reach = p_pair.half.x * fabsf(u.x) + p_pair.half.y * fabsf(u.y) + p_pair.half.z * fabsf(u.z);
		float sphere_mid = u.dot(p_pair.center);
		float margin = p_pair.margin + p_pair.turn_error / p_span;
		return enter(p_index, margin, box_mid - box_reach, box_mid + box_reach, sphere_mid - p_pair.radius, sphere_mid + p_pair.radius);
	}
};

bool SphereBlockSeparator::place_vertices(const Matrix4 &p_placement) {
	Vector3 *placed = turned;
	for (int i = 0; i < VERTICES; i++) {
		placed[i] = volume->get_vertex(i);
		p_placement.transform_no_translation(placed[i]);
	}
	low = high = placed[0];
	for (int i = 0; i < VERTICES; i++) {
		const Vector3 &p = placed[i];
		low.set(MIN(low.x, p.x), MIN(low.y, p.y), MIN(low.z, p.z));
		high.set(MAX(high.x, p.x), MAX(high.y, p.y), MAX(high.z, p.z));
	}
	float tolerance = 1e-5f * (1 + MAX(largest_magnitude(low), largest_magnitude(high)));
	int seen = 0;
	for (int i = 0; i < VERTICES; i++) {
		int mask = 0;
		for (int axis = 0; axis < 3; axis++) {
			float at = component(placed[i], axis), from = component(low, axis), to = component(high, axis);
			if (to - from <= 4 * tolerance)
				return false; // flat
			if (fabsf(at - to) <= tolerance)
				mask |= 1 << axis;
			else if (fabsf(at - from) > tolerance)
				return false; // not on a corner
		}
		vertex_corner[i] = mask;
		seen |= 1 << mask;
	}
	return seen == 0xff; // every corner once
}

bool SphereBlockSeparator::take_edges() {
	for (int i = 0; i < EDGES; i++) {
		edge_ends[i][0] = volume->get_edge_v1(i);
		edge_ends[i][1] = volume->get_edge_v2(i);
		for (int end : edge_ends[i])
			if (end < 0 || end >= VERTICES)
				return false; // the general test reports these
	}
	return true;
}

// The general support set along p_direction, as vertex numbers: each point
// it gives is matched to the one vertex whose placed position it is.
bool SphereBlockSeparator::take_support(const Vector3 &p_direction, const Matrix4 &p_placement, Support &r_support) const {
	Vector3 points[Volume::MAX_SUPPORTS];
	int count = 0;
	volume->get_support(p_direction, p_placement, points, count, Volume::MAX_SUPPORTS);
	if (count < 1 || count > VERTICES)
		return false;
	Vector3 origin = p_placement.get_translation();
	for (int k = 0; k < count; k++) {
		int found = -1;
		for (int i = 0; i < VERTICES; i++) {
			if (!(turned[i] + origin == points[k]))
				continue;
			if (found != -1)
				return false; // two vertices placed on one point
			found = i;
		}
		if (found == -1)
			return false;
		r_support.vertices[k] = found;
	}
	r_support.count = count;
	return true;
}

bool SphereBlockSeparator::take_faces(const Matrix4 &p_placement) {
	// Faces the general test would report on are left to it.
	for (int f = 0; f < FACES; f++) {
		int count = volume->get_face_index_count(f);
		if (count < 3 || count > VERTICES)
			return false;
		for (int k = 0; k < count; k++) {
			int vertex = volume->get_face_index(f, k);
			if (vertex < 0 || vertex >= VERTICES)
				return false;
		}
	}
	for (int f = 0; f < FACES; f++) {
		face_axis[f] = volume->get_face_plane(f).normal;
		p_placement.transform_no_translation(face_axis[f]);
		if (!take_support(face_axis[f], p_placement, face_support[f][0]) || !take_support(-face_axis[f], p_placement, face_support[f][1]))
			return false;
	}
	plan_face_projections();
	return true;
}

void SphereBlockSeparator::plan_face_projections() {
	faces_need_vertices = false;
	for (int f = 0; f < FACES; f++) {
		FaceProjection &how = face_projection[f];
		how = FaceProjection();
		if (int world = exact_world_axis(face_axis[f])) {
			how.kind = FaceProjection::WORLD_AXIS;
			how.index = (world > 0 ? world : -world) - 1;
			how.negative = world < 0;
			continue;
		}
		for (int g = 0; g < f && how.kind == FaceProjection::VERTICES_PLACED; g++)
			if (face_axis[g] == -face_axis[f]) {
				how.kind = FaceProjection::NEGATED;
				how.index = g;
			}
		faces_need_vertices = faces_need_vertices || how.kind == FaceProjection::VERTICES_PLACED;
	}
}

bool SphereBlockSeparator::describe(const Volume &p_volume, const Matrix4 &p_placement) {
	volume = nullptr;
	// Exactly the engine's class: a subclass may project otherwise.
	if (typeid(p_volume) != typeid(ConvexPolygonVolume))
		return false;
	const ConvexPolygonVolume &convex = static_cast<const ConvexPolygonVolume &>(p_volume);
	if (convex.get_vertex_count() != VERTICES || convex.get_edge_count() != EDGES || convex.get_face_count() != FACES)
		return false;
	volume = &convex;
	if (!place_vertices(p_placement) || !take_edges() || !take_faces(p_placement))
		volume = nullptr;
	return volume != nullptr;
}

// The general test's axis from edge p_index (below EDGES) or from the corner
// p_index - EDGES, from the vertices it places, with the same arithmetic.
Vector3 SphereBlockSeparator::general_derived_axis(int p_index, const Vector3 *p_world_vertices, const Vector3 &p_center) const {
	if (p_index >= EDGES)
		return p_center - p_world_vertices[p_index - EDGES];
	Vector3 w0 = p_world_vertices[edge_ends[p_index][0]];
	Vector3 w1 = p_world_vertices[edge_ends[p_index][1]];
	Vector3 e = w1 - w0;
	return e.cross(w1 - p_center).cross(e);
}

// False when a derived axis surely separates the two.
bool SphereBlockSeparator::contest_derived_axes(const Vector3 &p_origin, const Vector3 &p_center, float p_radius, DerivedContest &r_contest) const {
	PlacedPair pair(low + p_origin, high + p_origin, p_center, p_radius);
	for (int i = 0; i < EDGES; i++) {
		Vector3 w0 = corner(pair.low, pair.high, vertex_corner[edge_ends[i][0]]);
		Vector3 w1 = corner(pair.low, pair.high, vertex_corner[edge_ends[i][1]]);
		Vector3 e = w1 - w0;
		Vector3 axis = e.cross(w1 - p_center).cross(e);
		float span = axis.length() / MAX(e.squared_length(), 1e-12f);
		if (!r_contest.enter_derived(pair, i, axis, span))
			return false;
	}
	for (int i = 0; i < VERTICES; i++) {
		Vector3 axis = p_center - corner(pair.low, pair.high, vertex_corner[i]);
		if (!r_contest.enter_derived(pair, EDGES + i, axis, axis.length()))
			return false;
	}
	return true;
}

// Along any unit axis u the two overlap by at least r - Σ g_i |u_i|, where
// g_i is how far the centre lies beyond the box's faces across axis i
// (negative within them), and the best face overlaps by r - max g_i. With
// the centre over face k, inside the other faces by at least d, every
// derived axis leans off axis k by at least d / (the distance to the far
// corner), so it overlaps by d² / that distance more than the face: when
// that beats the rounding, no derived axis wins, separates or touches.
bool SphereBlockSeparator::derived_axes_surely_lose(const Vector3 &p_origin, const Vector3 &p_center, float p_radius) const {
	PlacedPair pair(low + p_origin, high + p_origin, p_center, p_radius);
	Vector3 offset = p_center - pair.box_center;
	offset.abs();
	Vector3 beyond = offset - pair.half;
	float g[3] = { beyond.x, beyond.y, beyond.z };
	int over = g[0] >= g[1] ? (g[0] >= g[2] ? 0 : 2) : (g[1] >= g[2] ? 1 : 2);
	float inside = INFINITY;
	for (int axis = 0; axis < 3; axis++)
		if (axis != over)
			inside = MIN(inside, -g[axis]);
	if (!(inside > 0))
		return false;
	float far_corner = (offset + pair.half).length();
	float lead = inside * inside / far_corner - MAX(0.0f, -g[over]);
	return lead > 3 * pair.margin + 2 * pair.turn_error / inside;
}

void SphereBlockSeparator::place(const Vector3 &p_origin, Vector3 *r_points) const {
	for (int i = 0; i < VERTICES; i++)
		r_points[i] = turned[i] + p_origin;
}

// A world axis gives each vertex's coordinate exactly (the other products
// are zeros), so the least projection is the least corner's coordinate
// plus the translation; a negated axis gives each projection negated. Both
// are the general test's floats but for the sign of a zero end, which its
// comparisons never see.
void SphereBlockSeparator::project_face(int p_face, const Vector3 &p_origin, const Vector3 *p_points, float *r_min, float *r_max) const {
	const FaceProjection &how = face_projection[p_face];
	if (how.kind == FaceProjection::WORLD_AXIS) {
		float low_end = component(low, how.index) + component(p_origin, how.index);
		float high_end = component(high, how.index) + component(p_origin, how.index);
		r_min[p_face] = how.negative ? -high_end : low_end;
		r_max[p_face] = how.negative ? -low_end : high_end;
		return;
	}
	if (how.kind == FaceProjection::NEGATED) {
		r_min[p_face] = -r_max[how.index];
		r_max[p_face] = -r_min[how.index];
		return;
	}
	// The general test's loop over the placed vertices, same products and
	// comparisons in the same order.
	const Vector3 &axis = face_axis[p_face];
	float box_min = axis.dot(p_points[0]), box_max = box_min;
	for (int i = 1; i < VERTICES; i++) {
		float d = axis.dot(p_points[i]);
		if (d < box_min)
			box_min = d;
		if (d > box_max)
			box_max = d;
	}
	r_min[p_face] = box_min;
	r_max[p_face] = box_max;
}

bool SphereBlockSeparator::test_face_axes(const Vector3 &p_origin, const Vector3 &p_center, float p_radius, float &r_best_depth, Vector3 &r_best_normal) const {
	Vector3 points[VERTICES];
	if (faces_need_vertices)
		place(p_origin, points);
	float box_min[FACES], box_max[FACES];
	for (int f = 0; f < FACES; f++) {
		project_face(f, p_origin, points, box_min, box_max);
		float d = face_axis[f].dot(p_center);
		if (!test_separation_axis(face_axis[f], box_min[f], box_max[f], d - p_radius, d + p_radius, r_best_depth, r_best_normal))
			return false;
	}
	return true;
}

// The general test takes the box's support set along -best_normal; a face
// axis won as itself or as its opposite.
const SphereBlockSeparator::Support *SphereBlockSeparator::face_support_against(const Vector3 &p_normal) const {
	for (int f = 0; f < FACES; f++) {
		if (p_normal == -face_axis[f])
			return &face_support[f][0];
		if (p_normal == face_axis[f])
			return &face_support[f][1];
	}
	return nullptr;
}

void SphereBlockSeparator::solve(const Vector3 &p_normal, const Matrix4 &p_transform, const SphereVolume &p_sphere, const Matrix4 &p_sphere_transform, VolumeContactHandler *p_handler) const {
	const Support *support = face_support_against(p_normal);
	if (!support) {
		SeparatingAxisSearch search(*volume, p_transform, p_sphere, p_sphere_transform);
		search.best_normal = p_normal;
		search.solve(p_handler, false);
		return;
	}
	Vector3 origin = p_transform.get_translation();
	Vector3 box_points[VERTICES];
	for (int k = 0; k < support->count; k++)
		box_points[k] = turned[support->vertices[k]] + origin;
	Vector3 sphere_points[Volume::MAX_SUPPORTS];
	int sphere_count = 0;
	p_sphere.get_support(p_normal, p_sphere_transform, sphere_points, sphere_count, Volume::MAX_SUPPORTS);
	ContactSolver::solve(box_points, support->count, sphere_points, sphere_count, p_handler);
}

SphereBlockSeparator::Outcome SphereBlockSeparator::separate(const Matrix4 &p_transform, const SphereVolume &p_sphere, const Matrix4 &p_sphere_transform, VolumeContactHandler *p_handler) const {
	ERR_FAIL_COND_V(!volume, UNDECIDED);
	Vector3 origin = p_transform.get_translation();
	Vector3 center = p_sphere_transform.get_translation();
	float radius = p_sphere.get_radius();
	// The face axes exactly as the general test tries them, with its seed.
	float best_depth = 1e15;
	Vector3 best_normal;
	if (!test_face_axes(origin, center, radius, best_depth, best_normal))
		return APART;
	if (best_depth == float(1e15))
		return UNDECIDED; // no face overlapped by a finite amount: the general test reports it
	if (!derived_axes_surely_lose(origin, center, radius)) {
		DerivedContest contest;
		if (!contest_derived_axes(origin, center, radius, contest))
			return APART;
		if (contest.surely_least(best_depth)) { // the general test's winner: its own axis
			SeparatingAxisSearch search(*volume, p_transform, p_sphere, p_sphere_transform);
			search.best_depth = best_depth;
			search.best_normal = best_normal;
			Vector3 placed[VERTICES];
			place(origin, placed);
			search.first_vertices.set_points(placed, VERTICES);
			search.second_vertices.count = SeparatingAxisSearch::PlacedVertices::NOT_PLACEABLE; // a sphere projects itself
			search.test_derived(general_derived_axis(contest.index, placed, center), DERIVED_MIN_SQUARED);
			best_normal = search.best_normal;
		} else if (!contest.surely_above(best_depth))
			return UNDECIDED;
	}
	solve(best_normal, p_transform, p_sphere, p_sphere_transform, p_handler);
	return TOUCHING;
}
