/*
 * Looks for a direction that separates a pill from a convex polygon volume, and solves for
 * contacts when none is found. Both shapes go into one CurvedConvexPair, whose search is read for
 * a depth after the face, edge and end point tests. The first test to answer false ends the work
 * without calling the handler's solve step.
 */
#include "collision/convex_pill_separator.h"

#include "collision/curved_convex_pair.h"
#include "collision/pill_volume.h"

bool PillConvexSeparator::can_separate(const Volume &p_A, const Volume &p_B) const {
	Volume::VolumeType a = p_A.get_volume_type();
	Volume::VolumeType b = p_B.get_volume_type();
	return (a == Volume::CONVEX_POLYGON && b == Volume::PILL) || (a == Volume::PILL && b == Volume::CONVEX_POLYGON);
}

namespace {

// Directions across K's edges and the pill's half axis p_half.
bool test_edge_axis_axes(CurvedConvexPair &r_pair, const Vector3 &p_half) {
	for (int i = 0; i < r_pair.convex.get_edge_count(); i++) {
		Vector3 w0, w1;
		r_pair.world_edge(i, w0, w1);
		Vector3 e = w1 - w0;
		// The double product is p_half with its part along e removed, scaled by |e|²: e = (2, 0,
		// 0) and p_half = (1, 3, 0) give (0, 12, 0).
		if (!r_pair.search.test_derived(e.cross(p_half).cross(e), 0.0001))
			return false;
	}
	return true;
}

} // namespace

void PillConvexSeparator::separate(const Volume &p_A, const Matrix4 &p_transform_A, const Volume &p_B, const Matrix4 &p_transform_B, VolumeContactHandler *p_handler) const {
	ERR_FAIL_COND(!can_separate(p_A, p_B));
	ERR_FAIL_COND(!CurvedConvexPair::fits(p_A, p_B));
	CurvedConvexPair pair(p_A, p_transform_A, p_B, p_transform_B);
	const PillVolume *capsule = dynamic_cast<const PillVolume *>(&pair.curved);
	ERR_FAIL_COND(!capsule);
	const PillVolume &pill = *capsule;
	Vector3 center = pair.curved_transform.get_translation();
	Vector3 half(0, pill.get_height() * 0.5f, 0);
	pair.curved_transform.transform_no_translation(half);
	if (!pair.test_face_axes() || !test_edge_axis_axes(pair, half) || !pair.test_point_axes(center + half) || !pair.test_point_axes(center - half))
		return; // apart
	double best_depth = pair.search.depth_or_seed();
	ERR_FAIL_COND(best_depth==1e15);
	pair.solve(p_handler);
}
