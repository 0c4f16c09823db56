#ifndef CONVEX_PILL_SEPARATOR_H
#define CONVEX_PILL_SEPARATOR_H

#include "collision/volume_separator.h"

// A pill against a convex polygon volume: a separating-axis test over the
// convex volume's face normals and directions between its edges and
// vertices and the pill's axis and end points.
class PillConvexSeparator : public VolumeSeparator {
public:
	String get_name() const override { return "PillConvexSeparator"; }
	bool can_separate(const Volume &p_A, const Volume &p_B) const override;
	void separate(const Volume &p_A, const Matrix4 &p_transform_A, const Volume &p_B, const Matrix4 &p_transform_B, VolumeContactHandler *p_handler) const override;
};

#endif
