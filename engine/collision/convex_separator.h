#ifndef CONVEX_SEPARATOR_H
#define CONVEX_SEPARATOR_H

#include "collision/volume_separator.h"

// Two convex polygon volumes: a separating-axis test over both volumes'
// face normals and the cross products of their edge directions; the
// contacts come from the support sets along the axis of least overlap.
class ConvexSeparator : public VolumeSeparator {
public:
	String get_name() const override { return "ConvexSeparator"; }
	bool can_separate(const Volume &p_A, const Volume &p_B) const override;
	void separate(const Volume &p_A, const Matrix4 &p_transform_A, const Volume &p_B, const Matrix4 &p_transform_B, VolumeContactHandler *p_handler) const override;
};

#endif
