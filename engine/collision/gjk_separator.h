#ifndef GJK_SEPARATOR_H
#define GJK_SEPARATOR_H

#include "collision/volume_separator.h"

// The general separator for any two volumes that are not concave: Minkowski
// portal refinement on the support points of A − B finds the penetration
// direction, which is then measured as a separating axis; the contacts come
// from the two support sets along it. Holds nothing between calls.
class GJK_Separator : public VolumeSeparator {
public:
	// Each search loop stops here, reports, and answers what it has: a
	// degenerate support function must not hold the physics step.
	enum {
		MAX_PORTAL_ITERATIONS = 64
	};

	String get_name() const override { return "GJK_Separator"; }
	bool can_separate(const Volume &p_A, const Volume &p_B) const override;
	void separate(const Volume &p_A, const Matrix4 &p_transform_A, const Volume &p_B, const Matrix4 &p_transform_B, VolumeContactHandler *p_handler) const override;
};

#endif
