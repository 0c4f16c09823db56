/*
 * Runs one sphere-convex query through a CurvedConvexPair: face axes first, then the axes towards
 * the sphere's centre. The first separating axis ends the query with no contact reported;
 * otherwise the pair's own search state carries the result from the tests to solve, so the order
 * matters.
 */
#include "collision/sphere_convex_separator.h"

#include "collision/curved_convex_pair.h"

bool SphereConvexSeparator::can_separate(const Volume &p_A, const Volume &p_B) const {
	Volume::VolumeType a = p_A.get_volume_type();
	Volume::VolumeType b = p_B.get_volume_type();
	return (a == Volume::CONVEX_POLYGON && b == Volume::SPHERE) || (a == Volume::SPHERE && b == Volume::CONVEX_POLYGON);
}

void SphereConvexSeparator::separate(const Volume &p_A, const Matrix4 &p_transform_A, const Volume &p_B, const Matrix4 &p_transform_B, VolumeContactHandler *p_handler) const {
	ERR_FAIL_COND(!can_separate(p_A, p_B));
	ERR_FAIL_COND(!CurvedConvexPair::fits(p_A, p_B));
	CurvedConvexPair pair(p_A, p_transform_A, p_B, p_transform_B);
	if (!pair.test_face_axes() || !pair.test_point_axes(pair.curved_transform.get_translation()))
		return; // apart
	double best_depth = pair.search.depth_or_seed();
	ERR_FAIL_COND(best_depth==1e15);
	pair.solve(p_handler);
}
