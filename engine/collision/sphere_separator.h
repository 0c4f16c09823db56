#ifndef SPHERE_SEPARATOR_H
#define SPHERE_SEPARATOR_H

#include "collision/volume_separator.h"

// Two spheres: one contact along the line of their centres while their
// projections on it overlap (touching included). Two of the engine's own
// SphereVolumes are asked directly, with their queries' own arithmetic;
// any other volume of the sphere type (a script's) through its queries.
class SphereSeparator : public VolumeSeparator {
public:
	String get_name() const override { return "SphereSeparator"; }
	bool can_separate(const Volume &p_A, const Volume &p_B) const override;
	void separate(const Volume &p_A, const Matrix4 &p_transform_A, const Volume &p_B, const Matrix4 &p_transform_B, VolumeContactHandler *p_handler) const override;
};

#endif
