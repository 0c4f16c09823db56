#ifndef PHYSICS_METRICS_AREA_H
#define PHYSICS_METRICS_AREA_H

#include "types/performance_metrics.h"

// A timed scope of the physics section, whose areas the collision and
// physics code finds by name.
class PhysicsMetricsArea : public PerformanceArea {
public:
	typedef PerformanceMetrics::Area Area;

	// The physics area of that name, made when there is none; kept for the
	// life of the process.
	static Area *find(const String &p_name) { return PerformanceMetrics::get_area(PerformanceMetrics::SECTION_PHYSICS, p_name); }

	using PerformanceArea::PerformanceArea;
	explicit PhysicsMetricsArea(const String &p_name) :
			PerformanceArea(find(p_name)) {}
};

// Times the rest of the scope as the physics area m_name (a literal),
// which is found once, at the first pass.
#define PHYSICS_METRICS_AREA(m_var, m_name) PERFORMANCE_AREA(m_var, PerformanceMetrics::SECTION_PHYSICS, m_name)

#endif
