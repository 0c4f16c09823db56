// Physics profiler areas sharing clock reads.
#include "game3/query_areas.h"

#include "types/error_macros.h"

namespace Zennavold {

void QueryAreas::begin_at(std::initializer_list<Area *> p_areas, Uint64 p_now) {
	for (Area *area : p_areas) {
		// With eight areas open, the next one is reported and dropped, along with the rest of the
		// list.
		ERR_FAIL_COND(open_count == MAX_OPEN);
		PerformanceMetrics::begin_area_at(area, p_now);
		open[open_count++] = area;
	}
}

void QueryAreas::end_at(int p_count, Uint64 p_now) {
	// Pops from the innermost outwards; a count above open_count just empties the stack.
	for (; p_count > 0 && open_count > 0; p_count--)
		PerformanceMetrics::end_area_at(open[--open_count], p_now);
}

void QueryAreas::begin(std::initializer_list<Area *> p_areas) {
	begin_at(p_areas, PerformanceMetrics::now());
}

void QueryAreas::end(int p_count) {
	if (p_count > 0 && open_count > 0)
		end_at(p_count, PerformanceMetrics::now());
}

void QueryAreas::end_and_begin(int p_count, std::initializer_list<Area *> p_areas) {
	// One read serves both, so the new areas start at the instant the old ones stop.
	Uint64 now = PerformanceMetrics::now();
	end_at(p_count, now);
	begin_at(p_areas, now);
}

} // namespace Zennavold
