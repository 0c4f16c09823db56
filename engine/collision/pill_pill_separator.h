#ifndef PILL_PILL_SEPARATOR_H
#define PILL_PILL_SEPARATOR_H

#include "collision/volume_separator.h"

// Two pills: the closest points of their core segments, tested as two
// balls. Parallel pills sharing an axial range touch at the middle of it.
class PillPillSeparator : public VolumeSeparator {
public:
	String get_name() const override { return "PillPillSeparator"; }
	bool can_separate(const Volume &p_A, const Volume &p_B) const override;
	void separate(const Volume &p_A, const Matrix4 &p_transform_A, const Volume &p_B, const Matrix4 &p_transform_B, VolumeContactHandler *p_handler) const override;
};

#endif
