#ifndef PHYSICS_METRICS_AREA_H
#define PHYSICS_METRICS_AREA_H

#include "types/performance_metrics.h"

// Times one area of the physics section for the life of the scope, so
// every exit path (early returns included) closes what it opened. The area
// is kept by pointer from the start, so the end looks up no name; hot paths
// pass an area found once (PHYSICS_METRICS_AREA), so timing costs two
// clock reads and no text handling per call.
// Invariant: inner is null, or an area begun at `from` within this one,
// which ends first, at the same clock read.
class PhysicsMetricsArea {
public:
	typedef PerformanceMetrics::Area Area;

private:
	Area *const area;
	Area *inner = nullptr;
	const Uint64 from;

public:
	// The physics area of that name, made when there is none; kept for the
	// life of the process.
	static Area *find(const String &p_name) { return PerformanceMetrics::get_area(PerformanceMetrics::SECTION_PHYSICS, p_name); }

	explicit PhysicsMetricsArea(Area *p_area) :
			area(p_area), from(PerformanceMetrics::now()) { PerformanceMetrics::begin_area_at(area, from); }
	explicit PhysicsMetricsArea(const String &p_name) :
			PhysicsMetricsArea(find(p_name)) {}
	~PhysicsMetricsArea() {
		Uint64 now = PerformanceMetrics::now();
		if (inner)
			PerformanceMetrics::end_area_at(inner, now);
		PerformanceMetrics::end_area_at(area, now);
	}

	// Times p_inner within this area from this area's start to its end.
	// Areas that begin and end at one point of the code share the clock
	// reads, which cost more than the code between them. Once per scope.
	void nest(Area *p_inner) {
		PerformanceMetrics::begin_area_at(p_inner, from);
		inner = p_inner;
	}

	PhysicsMetricsArea(const PhysicsMetricsArea &) = delete;
	PhysicsMetricsArea &operator=(const PhysicsMetricsArea &) = delete;
};

// Times the rest of the scope as the area m_name (a literal), which is
// found once, at the first pass.
#define PHYSICS_METRICS_AREA(m_var, m_name)                                            \
	static PhysicsMetricsArea::Area *const m_var##_area = PhysicsMetricsArea::find(m_name); \
	PhysicsMetricsArea m_var(m_var##_area)

#endif
