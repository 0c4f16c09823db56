#ifndef PLANE_SEPARATOR_H
#define PLANE_SEPARATOR_H

#include "collision/volume_separator.h"

// A plane against a volume of any other type: each of the volume's support
// points against the plane at or below it gives a contact with its
// projection on the plane. The engine's own SphereVolume gives its one
// support point directly.
class PlaneSeparator : public VolumeSeparator {
public:
	String get_name() const override { return "PlaneSeparator"; }
	bool can_separate(const Volume &p_A, const Volume &p_B) const override;
	void separate(const Volume &p_A, const Matrix4 &p_transform_A, const Volume &p_B, const Matrix4 &p_transform_B, VolumeContactHandler *p_handler) const override;
};

#endif
