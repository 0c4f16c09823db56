// Physics profiler areas sharing clock reads.
#include "game3/query_areas.h"

#include "types/error_macros.h"

namespace Zennavold {

void QueryAreas::begin_at(std::initializer_list<const String *> p_names, Uint64 p_now) {
	for (const String *name : p_names) {
		ERR_FAIL_COND(open_count == MAX_OPEN);
		PerformanceMetrics::begin_area_at(PerformanceMetrics::SECTION_PHYSICS, *name, p_now);
		open[open_count++] = name;
	}
}

void QueryAreas::end_at(int p_count, Uint64 p_now) {
	for (; p_count > 0 && open_count > 0; p_count--)
		PerformanceMetrics::end_area_at(PerformanceMetrics::SECTION_PHYSICS, *open[--open_count], p_now);
}

void QueryAreas::begin(std::initializer_list<const String *> p_names) {
	begin_at(p_names, PerformanceMetrics::now());
}

void QueryAreas::end(int p_count) {
	if (p_count > 0 && open_count > 0)
		end_at(p_count, PerformanceMetrics::now());
}

void QueryAreas::end_and_begin(int p_count, std::initializer_list<const String *> p_names) {
	Uint64 now = PerformanceMetrics::now();
	end_at(p_count, now);
	begin_at(p_names, now);
}

} // namespace Zennavold
