#ifndef PHYSICS_TEST_FIXTURE_H
#define PHYSICS_TEST_FIXTURE_H

#include "os/time.h"
#include "physics/broad_phase_basic.h"
#include "types/iapi/iapi_test_support.h"
#include "types/math/matrix4.h"

#include <cmath>

// Collision and physics code times itself through the frame profiler, which
// reads the Time singleton; this clock stands still (at a non-zero tick, so
// an area's start is never mistaken for "not started").
class StillClock : public Time {
public:
	void delay_usec(Uint32 p_usec) override {}
	Uint64 get_ticks_usec() override { return 1000; }
};

// Volumes and owners are engine objects, so the record owner comes too;
// worlds get the broad phase the engine ships.
class PhysicsTest : public PersistTest {
	StillClock clock;

public:
	PhysicsTest() { BroadPhaseBasic::make_default(); }
};

inline Matrix4 translated(float p_x, float p_y, float p_z) {
	Matrix4 m;
	return m.load_translate(p_x, p_y, p_z);
}

inline Matrix4 rotated_z(float p_angle, const Vector3 &p_origin = Vector3()) {
	Matrix4 m;
	m.load_translate(p_origin);
	return m.rotate_z(p_angle);
}

inline ::testing::AssertionResult vec_near(const Vector3 &p_v, float p_x, float p_y, float p_z, float p_tolerance) {
	if (fabsf(p_v.x - p_x) <= p_tolerance && fabsf(p_v.y - p_y) <= p_tolerance && fabsf(p_v.z - p_z) <= p_tolerance)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << "(" << p_v.x << ", " << p_v.y << ", " << p_v.z << ") is not (" << p_x << ", " << p_y << ", " << p_z << ") within " << p_tolerance;
}

#define EXPECT_VEC_NEAR(m_v, m_x, m_y, m_z, m_tol) EXPECT_TRUE(vec_near((m_v), (m_x), (m_y), (m_z), (m_tol)))

#endif
