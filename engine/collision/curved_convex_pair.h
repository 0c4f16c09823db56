#ifndef CURVED_CONVEX_PAIR_H
#define CURVED_CONVEX_PAIR_H

#include "collision/convex_polygon_volume.h"
#include "collision/separating_axis_search.h"

// A convex polygon volume K and a curved volume S (sphere or pill) of one
// pair, whichever of A and B each is; reversed when K is B. The search
// tests K's interval first, so its best normal points from S towards K.
struct CurvedConvexPair {
	const ConvexPolygonVolume &convex;
	const Matrix4 &convex_transform;
	const Volume &curved;
	const Matrix4 &curved_transform;
	bool reversed;
	SeparatingAxisSearch search;

	Vector3 world_vertex(int p_which) const;
	void world_edge(int p_which, Vector3 &r_from, Vector3 &r_to) const;
	// False when a face normal of K separates the pair.
	bool test_face_axes();
	// False when a direction from one of K's edge lines or vertices towards
	// p_point (the sphere's centre, a pill's end point) separates the pair.
	bool test_point_axes(const Vector3 &p_point);
	// Contacts from both support sets, A's set first.
	void solve(VolumeContactHandler *p_handler) const { search.solve(p_handler, reversed); }

	// Whether exactly one of the two is of the convex class (a script volume
	// may report the convex type without being one).
	static bool fits(const Volume &p_A, const Volume &p_B);

	CurvedConvexPair(const Volume &p_A, const Matrix4 &p_transform_A, const Volume &p_B, const Matrix4 &p_transform_B);
};

#endif
