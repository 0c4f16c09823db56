/*
 * Finds the separator for a pair of volumes by asking each registered one in turn, and runs it
 * inside nested timing areas.
 */
#include "collision/volume_separator.h"

#include "collision/physics_metrics_area.h"

void VolumeSeparatorManager::register_separator(VolumeSeparator *p_separator) {
	ERR_FAIL_COND(volume_separator_count >=MAX_VOLUME_SEPARATORS);
	// The count moves on only in the next line, so name and separator share one index.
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
	// Static, so looked up once, on the first call, and shared by every manager.
	static PhysicsMetricsArea::Area *const outer = PhysicsMetricsArea::find("VolumeSeparatorManager separate");
	PhysicsMetricsArea area(outer);
	for (int i = 0; i < volume_separator_count; i++) {
		if (!separators[i]->can_separate(p_A, p_B))
			continue;
		if (!areas[i])
			areas[i] = PhysicsMetricsArea::find(area_names[i]);
		area.nest(areas[i]);
		separators[i]->separate(p_A, p_transform_A, p_B, p_transform_B, p_handler);
		// Later separators are not tried, even if this one reported no contact.
		return;
	}
	// The handler has not been called here, so the pair yields no contacts.
	ERR_PRINT("No Separator Found");
}
