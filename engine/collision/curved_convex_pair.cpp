/*
 * Sorts a mixed pair into its convex and curved members, whichever order they come in, and feeds
 * one shared search with axes taken from the convex side's faces, edges and vertices in world
 * space. A test stops at the first axis that parts the two. The pair keeps references, so the
 * volumes and transforms must outlive it.
 */
#include "collision/curved_convex_pair.h"

namespace {

bool is_convex(const Volume &p_volume) {
	return dynamic_cast<const ConvexPolygonVolume *>(&p_volume) != nullptr;
}

} // namespace

bool CurvedConvexPair::fits(const Volume &p_A, const Volume &p_B) {
	return is_convex(p_A) != is_convex(p_B);
}

// The caller has checked that the pair fits.
CurvedConvexPair::CurvedConvexPair(const Volume &p_A, const Matrix4 &p_transform_A, const Volume &p_B, const Matrix4 &p_transform_B) :
		convex(static_cast<const ConvexPolygonVolume &>(is_convex(p_A) ? p_A : p_B)),
		convex_transform(is_convex(p_A) ? p_transform_A : p_transform_B),
		curved(is_convex(p_A) ? p_B : p_A),
		curved_transform(is_convex(p_A) ? p_transform_B : p_transform_A),
		reversed(!is_convex(p_A)),
		search(convex, convex_transform, curved, curved_transform) {
}

Vector3 CurvedConvexPair::world_vertex(int p_which) const {
	Vector3 v = convex.get_vertex(p_which);
	return convex_transform.transform(v);
}

void CurvedConvexPair::world_edge(int p_which, Vector3 &r_from, Vector3 &r_to) const {
	r_from = world_vertex(convex.get_edge_v1(p_which));
	r_to = world_vertex(convex.get_edge_v2(p_which));
}

bool CurvedConvexPair::test_face_axes() {
	for (int i = 0; i < convex.get_face_count(); i++) {
		Vector3 axis = convex.get_face_plane(i).normal;
		convex_transform.transform_no_translation(axis);
		if (!search.test(axis))
			return false;
	}
	return true;
}

bool CurvedConvexPair::test_point_axes(const Vector3 &p_point) {
	for (int i = 0; i < convex.get_edge_count(); i++) {
		Vector3 w0, w1;
		world_edge(i, w0, w1);
		Vector3 e = w1 - w0;
		// The double product is the perpendicular from the point to the edge's line, times the
		// squared edge length: edge (2,0,0) ending at (2,0,0) with point (1,3,0) gives (0,-12,0).
		// It is zero for a point on that line.
		if (!search.test_derived(e.cross(w1 - p_point).cross(e), 0.0001))
			return false;
	}
	for (int i = 0; i < convex.get_vertex_count(); i++)
		if (!search.test_derived(p_point - world_vertex(i), 0.0001))
			return false;
	return true;
}
