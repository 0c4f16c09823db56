#ifndef QUERY_AREAS_H
#define QUERY_AREAS_H

// The profiler areas of one level query, timed with few clock reads.

#include "types/performance_metrics.h"

#include <initializer_list>

namespace Zennavold {

// Nested physics areas of a short query. Areas that begin together, or end
// together, share one clock read: a query takes a few microseconds and a
// clock read costs more than the code between such areas. The areas come
// as kept pointers (PerformanceMetrics::get_area), so that a query looks
// up no names. Whatever is still open ends at the scope's exit, innermost
// first, at one read.
// Invariant: open[0..open_count) are the areas begun and not ended, the
// innermost last.
class QueryAreas {
public:
	typedef PerformanceMetrics::Area Area;

private:
	enum {
		MAX_OPEN = 8
	};
	Area *open[MAX_OPEN];
	int open_count = 0;

	void begin_at(std::initializer_list<Area *> p_areas, Uint64 p_now);
	void end_at(int p_count, Uint64 p_now);

public:
	// The physics area of that name, to keep for begin(); made once per name
	// by the caller, usually into a function's static.
	static Area *physics_area(const String &p_name) { return PerformanceMetrics::get_area(PerformanceMetrics::SECTION_PHYSICS, p_name); }
	// Begins the areas in order, each within the one before.
	void begin(std::initializer_list<Area *> p_areas);
	// Ends the innermost p_count areas.
	void end(int p_count);
	// Ends the innermost p_count areas and begins p_areas where they were.
	void end_and_begin(int p_count, std::initializer_list<Area *> p_areas);
	int get_open_count() const { return open_count; }

	QueryAreas() {}
	~QueryAreas() { end(open_count); }
	QueryAreas(const QueryAreas &) = delete;
	QueryAreas &operator=(const QueryAreas &) = delete;
};

} // namespace Zennavold

#endif
