#include "collision/volume_separator.h"

#include "collision/physics_metrics_area.h"

void VolumeSeparatorManager::register_separator(VolumeSeparator *p_separator) {
	ERR_FAIL_COND(volume_separator_count >=MAX_VOLUME_SEPARATORS);
	area_names[volume_separator_count] = String("VolumeSeparatorManager separate ") + p_separator->get_name();
	separators[volume_separator_count++] = p_separator;
}

VolumeSeparator *VolumeSeparatorManager::find_separator(const Volume &p_A, const Volume &p_B) const {
	for (int i = 0; i < volume_separator_count; i++)
		if (separators[i]->can_separate(p_A, p_B))
			return separators[i];
	return nullptr;
}

void VolumeSeparatorManager::separate(const Volume &p_A, const Matrix4 &p_transform_A, const Volume &p_B, const Matrix4 &p_transform_B, VolumeContactHandler *p_handler) const {
	static PhysicsMetricsArea::Area *const outer = PhysicsMetricsArea::find("VolumeSeparatorManager separate");
	PhysicsMetricsArea area(outer);
	for (int i = 0; i < volume_separator_count; i++) {
		if (!separators[i]->can_separate(p_A, p_B))
			continue;
		if (!areas[i])
			areas[i] = PhysicsMetricsArea::find(area_names[i]);
		area.nest(areas[i]);
		separators[i]->separate(p_A, p_transform_A, p_B, p_transform_B, p_handler);
		return;
	}
	ERR_PRINT("No Separator Found");
}

bool test_separation_axis(const Vector3 &p_axis, float p_min_A, float p_max_A, float p_min_B, float p_max_B, float &r_best_depth, Vector3 &r_best_normal) {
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
