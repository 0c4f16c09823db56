#ifndef PHYSICS_METRICS_AREA_H
#define PHYSICS_METRICS_AREA_H

#include "types/performance_metrics.h"

// Times one named area of the physics section for the life of the scope,
// so every exit path (early returns included) closes what it opened.
class PhysicsMetricsArea {
	String name;

public:
	explicit PhysicsMetricsArea(const String &p_name) :
			name(p_name) { PerformanceMetrics::begin_area(PerformanceMetrics::SECTION_PHYSICS, name); }
	~PhysicsMetricsArea() { PerformanceMetrics::end_area(PerformanceMetrics::SECTION_PHYSICS, name); }

	PhysicsMetricsArea(const PhysicsMetricsArea &) = delete;
	PhysicsMetricsArea &operator=(const PhysicsMetricsArea &) = delete;
};

#endif
