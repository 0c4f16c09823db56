// Theme volumes under the cell placements, kept between level queries.
#include "game3/turned_themes.h"

#include "collision/convex_polygon_volume.h"

#include <typeinfo>

namespace Zennavold {

bool TurnedThemes::Entry::still_matches() const {
	// kept is tested first because the cast holds only for a ConvexPolygonVolume; any other volume
	// never matches.
	return kept && static_cast<const ConvexPolygonVolume &>(*volume.ptr()).get_change_count() == change_count;
}

void TurnedThemes::Entry::reset(const IRef<Volume> &p_volume) {
	volume = p_volume;
	// Compares the exact type, so an object of a derived class is not kept.
	kept = typeid(*volume.ptr()) == typeid(ConvexPolygonVolume);
	change_count = kept ? static_cast<const ConvexPolygonVolume &>(*volume.ptr()).get_change_count() : 0;
	for (int i = 0; i < 4; i++)
		box_known[i] = block_known[i] = false;
}

TurnedThemes::Entry &TurnedThemes::check_entry(int p_theme, const IRef<Volume> &p_volume) {
	// Growing a deque at its end leaves references to its entries valid; theme 5 in an empty one
	// makes entries 0 to 5.
	if (size_t(p_theme) >= entries.size())
		entries.resize(p_theme + 1);
	Entry &entry = entries[p_theme];
	recent = &entry;
	recent_theme = p_theme;
	if (entry.checked_in == query && entry.volume.ptr() == p_volume.ptr())
		return entry;
	// The same volume with an unchanged count keeps its results from earlier queries.
	if (entry.volume.ptr() != p_volume.ptr() || !entry.still_matches())
		entry.reset(p_volume);
	entry.checked_in = query;
	return entry;
}

void TurnedThemes::work_out_box(Entry &r_entry, int p_orientation, const Matrix4 &p_placement) {
	r_entry.turned[p_orientation].box = r_entry.volume->compute_AABB(p_placement);
	r_entry.box_known[p_orientation] = true;
}

void TurnedThemes::work_out_block(Entry &r_entry, int p_orientation, const Matrix4 &p_placement) {
	Turned &turned = r_entry.turned[p_orientation];
	// A negative answer is remembered too, so describe is not run again for this orientation until
	// a reset.
	turned.is_block = turned.block.describe(*r_entry.volume.ptr(), p_placement);
	r_entry.block_known[p_orientation] = true;
}

} // namespace Zennavold
