#ifndef CONCAVE_SEPARATOR_H
#define CONCAVE_SEPARATOR_H

#include "collision/volume_separator.h"

// A concave volume (a triangle mesh) against any other: the mesh hands over
// the triangles that meet the partner's world box, and each is tested on
// its own, by a sphere, convex or pill test of its own or by the general
// separator on a one-triangle volume. Two concave volumes never touch.
// Each call keeps its state in its own frame, so calls may nest.
class ConcaveSeparator : public VolumeSeparator {
public:
	String get_name() const override { return "ConcaveSeparator"; }
	bool can_separate(const Volume &p_A, const Volume &p_B) const override { return p_A.is_concave() || p_B.is_concave(); }
	void separate(const Volume &p_A, const Matrix4 &p_transform_A, const Volume &p_B, const Matrix4 &p_transform_B, VolumeContactHandler *p_handler) const override;
};

#endif
