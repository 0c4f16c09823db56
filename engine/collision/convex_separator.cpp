#include "collision/convex_separator.h"

#include "collision/convex_polygon_volume.h"
#include "collision/separating_axis_search.h"
#include "types/math/inline_array.h"

#include <typeinfo>

bool ConvexSeparator::can_separate(const Volume &p_A, const Volume &p_B) const {
	return p_A.get_volume_type() == Volume::CONVEX_POLYGON && p_B.get_volume_type() == Volume::CONVEX_POLYGON;
}

namespace {

// A script volume may report the convex type without being one. The
// engine's own class, the usual one, is told by its type alone, which
// costs a fraction of a cast through the hierarchy.
const ConvexPolygonVolume *as_convex(const Volume &p_volume) {
	if (typeid(p_volume) == typeid(ConvexPolygonVolume))
		return static_cast<const ConvexPolygonVolume *>(&p_volume);
	return dynamic_cast<const ConvexPolygonVolume *>(&p_volume);
}

Vector3 rotated(const Matrix4 &p_transform, Vector3 p_direction) {
	p_transform.transform_no_translation(p_direction);
	return p_direction;
}

// p_sign -1 turns B's normals into axes from B towards A, as A's are. An
// axis that repeats an earlier one (or its negation) projects to the same
// overlap, which never beats the kept one: it is skipped.
bool test_face_axes(SeparatingAxisSearch &r_search, const ConvexPolygonVolume &p_volume, const Matrix4 &p_transform, float p_sign) {
	for (int i = 0; i < p_volume.get_face_count(); i++)
		if (!p_volume.face_repeats_axis(i) && !r_search.add_axis(rotated(p_transform, p_volume.get_face_plane(i).normal) * p_sign))
			return false;
	return true;
}

// Directions in world space; a box has three.
typedef InlineArray<Vector3, 16> EdgeDirections;

// The volume's edge directions placed by p_transform, each direction once,
// in edge order. False when the pool refused to hold them (it reported).
bool gather_edge_directions(const ConvexPolygonVolume &p_volume, const Matrix4 &p_transform, EdgeDirections &r_directions) {
	for (int i = 0; i < p_volume.get_edge_count(); i++)
		if (!p_volume.edge_repeats_axis(i) && !r_directions.push_back(rotated(p_transform, p_volume.get_edge_normal(i))))
			return false;
	return true;
}

// A pair of edges with a repeated direction comes after the pair of the
// directions' first edges, which gave the same axis up to its sign. B's
// directions are placed once for all of A's edges. The face axes still
// queued are tested first: a failed gather must not report for volumes
// that they part.
bool test_edge_axes(SeparatingAxisSearch &r_search, const ConvexPolygonVolume &p_A, const ConvexPolygonVolume &p_B) {
	if (!r_search.test_queued())
		return false;
	EdgeDirections directions_B;
	if (!gather_edge_directions(p_B, r_search.second_transform, directions_B))
		return false; // no contacts rather than some from an incomplete search
	for (int i = 0; i < p_A.get_edge_count(); i++) {
		if (p_A.edge_repeats_axis(i))
			continue;
		Vector3 dir_A = rotated(r_search.first_transform, p_A.get_edge_normal(i));
		for (int j = 0; j < directions_B.size(); j++)
			if (!r_search.add_derived_axis(dir_A.cross(directions_B[j]), 0.0001))
				return false;
	}
	return r_search.test_queued();
}

} // namespace

void ConvexSeparator::separate(const Volume &p_A, const Matrix4 &p_transform_A, const Volume &p_B, const Matrix4 &p_transform_B, VolumeContactHandler *p_handler) const {
	ERR_FAIL_COND(!can_separate(p_A, p_B));
	const ConvexPolygonVolume *convex_A = as_convex(p_A);
	const ConvexPolygonVolume *convex_B = as_convex(p_B);
	ERR_FAIL_COND(!convex_A || !convex_B);
	const ConvexPolygonVolume &A = *convex_A;
	const ConvexPolygonVolume &B = *convex_B;
	SeparatingAxisSearch search(p_A, p_transform_A, p_B, p_transform_B);
	if (!test_face_axes(search, A, p_transform_A, 1) || !test_face_axes(search, B, p_transform_B, -1) || !test_edge_axes(search, A, B))
		return; // apart
	double best_depth = search.depth_or_seed();
	ERR_FAIL_COND(best_depth==1e15);
	search.solve(p_handler, false);
}
