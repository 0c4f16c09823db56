#ifndef VOLUME_SEPARATOR_H
#define VOLUME_SEPARATOR_H

#include "collision/volume.h"
#include "collision/volume_contact_handler.h"
#include "types/performance_metrics.h"

// The narrow-phase test of one combination of volume types. can_separate
// answers the same with A and B swapped; separate reports each contact to
// the handler, the first point on A.
class VolumeSeparator : public SignalTarget {
public:
	virtual String get_name() const = 0;
	virtual bool can_separate(const Volume &p_A, const Volume &p_B) const = 0;
	virtual void separate(const Volume &p_A, const Matrix4 &p_transform_A, const Volume &p_B, const Matrix4 &p_transform_B, VolumeContactHandler *p_handler) const = 0;
	virtual ~VolumeSeparator() {}
};

// The registry of separators, asked in registration order: the first that
// accepts a pair handles it, so the order is part of the behaviour. The
// separators are not owned; they live in the object that embeds the
// registry (the broad phase) and as long as it.
struct VolumeSeparatorManager {
	enum {
		MAX_VOLUME_SEPARATORS = 8
	};

	VolumeSeparator *separators[MAX_VOLUME_SEPARATORS] = {};
	int volume_separator_count = 0; // entries [0, count) are filled
	// The timing area of each separator's runs: the name made when it
	// registers, the area found at its first run (so the profiler lists
	// only areas that ran) and kept from then on.
	String area_names[MAX_VOLUME_SEPARATORS];
	mutable PerformanceMetrics::Area *areas[MAX_VOLUME_SEPARATORS] = {};

	// A ninth separator is refused with a report.
	void register_separator(VolumeSeparator *p_separator);
	// Null, silently, when no separator accepts the pair.
	VolumeSeparator *find_separator(const Volume &p_A, const Volume &p_B) const;
	// Runs the separator of the pair; "No Separator Found" when none.
	void separate(const Volume &p_A, const Matrix4 &p_transform_A, const Volume &p_B, const Matrix4 &p_transform_B, VolumeContactHandler *p_handler) const;
};

// The overlap of A's and B's projections on one axis. False when they are
// apart (touching counts as overlap). Otherwise the smaller push that
// separates them, -axis for A moving down the axis or +axis for up (ties go
// to -axis), replaces r_best_depth and r_best_normal when strictly smaller.
// The differences are rounded to single precision at every step. Inline:
// separators try it on every axis, and it costs less than a call.
inline bool test_separation_axis(const Vector3 &p_axis, float p_min_A, float p_max_A, float p_min_B, float p_max_B, float &r_best_depth, Vector3 &r_best_normal) {
	float half = (p_max_A - p_min_A) * 0.5f;
	float mid = (p_min_A + p_max_A) * 0.5f;
	float d1 = p_min_B - half;
	d1 = d1 - mid; // min_B - max_A
	float d2 = half + p_max_B;
	d2 = d2 - mid; // max_B - min_A
	if (d1 > 0 || d2 < 0)
		return false;
	float a = fabsf(d1);
	if (a <= d2) {
		if (a < r_best_depth) {
			r_best_depth = a;
			r_best_normal = -p_axis;
		}
	} else if (d2 < r_best_depth) {
		r_best_depth = d2;
		r_best_normal = p_axis;
	}
	return true;
}

#endif
