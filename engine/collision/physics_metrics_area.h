#ifndef PHYSICS_METRICS_AREA_H
#define PHYSICS_METRICS_AREA_H

#include "types/performance_metrics.h"

// Times one named area of the physics section for the life of the scope,
// so every exit path (early returns included) closes what it opened. The
// name must outlive the scope: hot paths pass names made once, so timing
// costs no text building per call.
class PhysicsMetricsArea {
	const String &name;

public:
	explicit PhysicsMetricsArea(const String &p_name) :
			name(p_name) { PerformanceMetrics::begin_area(PerformanceMetrics::SECTION_PHYSICS, name); }
	~PhysicsMetricsArea() { PerformanceMetrics::end_area(PerformanceMetrics::SECTION_PHYSICS, name); }

	PhysicsMetricsArea(const PhysicsMetricsArea &) = delete;
	PhysicsMetricsArea(String &&) = delete; // a temporary would die first
	PhysicsMetricsArea &operator=(const PhysicsMetricsArea &) = delete;
};

// Times the rest of the scope as the area m_name (a literal), whose name
// is made once.
#define PHYSICS_METRICS_AREA(m_var, m_name)      \
	static const String m_var##_area_name(m_name); \
	PhysicsMetricsArea m_var(m_var##_area_name)

#endif
