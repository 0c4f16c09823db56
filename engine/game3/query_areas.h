#ifndef QUERY_AREAS_H
#define QUERY_AREAS_H

// The profiler areas of one level query, timed with few clock reads.

#include "types/performance_metrics.h"

#include <initializer_list>

namespace Zennavold {

// Nested physics areas of a short query. Areas that begin together, or end
// together, share one clock read: a query takes a few microseconds and a
// clock read costs more than the code between such areas. Whatever is still
// open ends at the scope's exit, innermost first, at one read.
// Invariant: open[0..open_count) are the areas begun and not ended, the
// innermost last; each name outlives the scope.
class QueryAreas {
	enum {
		MAX_OPEN = 8
	};
	const String *open[MAX_OPEN];
	int open_count = 0;

	void begin_at(std::initializer_list<const String *> p_names, Uint64 p_now);
	void end_at(int p_count, Uint64 p_now);

public:
	// Begins the areas in order, each within the one before.
	void begin(std::initializer_list<const String *> p_names);
	// Ends the innermost p_count areas.
	void end(int p_count);
	// Ends the innermost p_count areas and begins p_names where they were.
	void end_and_begin(int p_count, std::initializer_list<const String *> p_names);
	int get_open_count() const { return open_count; }

	QueryAreas() {}
	~QueryAreas() { end(open_count); }
	QueryAreas(const QueryAreas &) = delete;
	QueryAreas &operator=(const QueryAreas &) = delete;
};

} // namespace Zennavold

#endif
