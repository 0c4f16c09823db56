#ifndef SPHERE_CONVEX_SEPARATOR_H
#define SPHERE_CONVEX_SEPARATOR_H

#include "collision/volume_separator.h"

// A sphere against a convex polygon volume: a separating-axis test over
// the convex volume's face normals and the directions from its edges and
// vertices towards the sphere's centre.
class SphereConvexSeparator : public VolumeSeparator {
public:
	String get_name() const override { return "SphereConvexSeparator"; }
	bool can_separate(const Volume &p_A, const Volume &p_B) const override;
	void separate(const Volume &p_A, const Matrix4 &p_transform_A, const Volume &p_B, const Matrix4 &p_transform_B, VolumeContactHandler *p_handler) const override;
};

#endif
