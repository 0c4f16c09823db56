#ifndef TURNED_THEMES_H
#define TURNED_THEMES_H

// What a level's volume queries work out for its theme volumes, kept from
// one query to the next.

#include "collision/sphere_block_separator.h"
#include "types/math/rect3.h"

#include <deque>

namespace Zennavold {

// Each theme volume's box and block test under the four cell placements,
// worked out the first time a cell needs them. A ConvexPolygonVolume's
// vertices, edges and faces can be changed in place, so what was worked
// out for one is kept across queries only while its change count is the
// one seen then, checked when a query first uses it; any other volume is
// worked out again in each query.
// Invariant: an entry holds its volume, so no other volume takes its
// address while the entry names it. Entries never move: a query made from
// within another (a contact handler that queries) may add some.
class TurnedThemes {
	struct Turned {
		Rect3 box;
		SphereBlockSeparator block;
		bool is_block = false;
	};
	struct Entry {
		IRef<Volume> volume;
		bool kept = false; // a ConvexPolygonVolume, checked by its change count
		Uint64 change_count = 0; // the volume's when the entry was reset
		Uint32 checked_in = 0; // the query that last checked it
		Turned turned[4];
		bool box_known[4] = {};
		bool block_known[4] = {};

		bool still_matches() const;
		void reset(const IRef<Volume> &p_volume);
	};

	std::deque<Entry> entries; // by theme number
	Uint32 query = 0;
	// The entry used last, by far the most likely next: a query's cells
	// mostly share one theme.
	Entry *recent = nullptr;
	int recent_theme = -1;

	Entry &checked_entry(int p_theme, const IRef<Volume> &p_volume) {
		if (recent && recent_theme == p_theme && recent->checked_in == query && recent->volume.ptr() == p_volume.ptr())
			return *recent;
		return check_entry(p_theme, p_volume);
	}
	Entry &check_entry(int p_theme, const IRef<Volume> &p_volume);
	static void work_out_box(Entry &r_entry, int p_orientation, const Matrix4 &p_placement);
	static void work_out_block(Entry &r_entry, int p_orientation, const Matrix4 &p_placement);

public:
	// Starts a query: each entry is checked again at its first use.
	void begin_query() { query++; }
	// The box of theme p_theme's volume p_volume under p_placements[p_orientation].
	const Rect3 &get_box(int p_theme, const IRef<Volume> &p_volume, int p_orientation, const Matrix4 *p_placements) {
		Entry &entry = checked_entry(p_theme, p_volume);
		if (!entry.box_known[p_orientation])
			work_out_box(entry, p_orientation, p_placements[p_orientation]);
		return entry.turned[p_orientation].box;
	}
	// Its block test there, null when it is no block there.
	const SphereBlockSeparator *get_block(int p_theme, const IRef<Volume> &p_volume, int p_orientation, const Matrix4 *p_placements) {
		Entry &entry = checked_entry(p_theme, p_volume);
		if (!entry.block_known[p_orientation])
			work_out_block(entry, p_orientation, p_placements[p_orientation]);
		const Turned &turned = entry.turned[p_orientation];
		return turned.is_block ? &turned.block : nullptr;
	}
};

} // namespace Zennavold

#endif
