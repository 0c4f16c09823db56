#include "collision/physics_test_fixture.h"

#include "collision/contact_recorder.h"
#include "collision/pill_pill_separator.h"
#include "collision/pill_volume.h"
#include "collision/plane_separator.h"
#include "collision/plane_volume.h"
#include "collision/sphere_separator.h"
#include "collision/sphere_volume.h"
#include "collision/ellipsoid_volume.h"

namespace {

class SeparatorTest : public PhysicsTest {
protected:
	SphereSeparator sphere_separator;
	PillPillSeparator pill_separator;
	PlaneSeparator plane_separator;
	VolumeSeparatorManager manager;

	void SetUp() override {
		PhysicsTest::SetUp();
		manager.register_separator(&pill_separator);
		manager.register_separator(&plane_separator);
		manager.register_separator(&sphere_separator);
	}
};

TEST_F(SeparatorTest, UnitSpheresTouchWhileTheirCentresAreAtMostTwoApart) {
	const struct {
		float distance;
		int contacts;
		float on_A, on_B;
	} cases[] = {
		{ 1.5f, 1, 1.0f, 0.5f },
		{ 2.5f, 0, 0, 0 },
		{ 2.0f, 1, 1.0f, 1.0f }, // touching counts, both points equal
	};
	SphereVolume a(1), b(1);
	for (const auto &c : cases) {
		ContactRecorder recorder;
		manager.separate(a, Matrix4(), b, translated(c.distance, 0, 0), &recorder);
		ASSERT_EQ(int(recorder.contacts.size()), c.contacts) << c.distance;
		if (!c.contacts)
			continue;
		EXPECT_VEC_NEAR(recorder.contacts[0].on_A, c.on_A, 0, 0, 1e-6);
		EXPECT_VEC_NEAR(recorder.contacts[0].on_B, c.on_B, 0, 0, 1e-6);
	}
	expect_no_reports();
}

TEST_F(SeparatorTest, APillLyingOnAPlaneTouchesWithBothEndBalls) {
	PlaneVolume ground;
	PillVolume pill(2, 0.5f);
	Matrix4 lying = rotated_z(Math_PI / 2, Vector3(0, 0.45f, 0)); // 0.05 deep

	ContactRecorder plane_first;
	manager.separate(ground, Matrix4(), pill, lying, &plane_first);
	ASSERT_EQ(plane_first.contacts.size(), 2u);
	for (const auto &c : plane_first.contacts) {
		EXPECT_NEAR(c.on_A.y, 0, 1e-6); // on the plane
		EXPECT_NEAR(c.on_B.y, -0.05f, 1e-5); // the pill's lowest points
		EXPECT_NEAR(c.on_A.x, c.on_B.x, 1e-6);
	}
	EXPECT_NEAR(fabsf(plane_first.contacts[0].on_A.x), 1, 1e-5);
	EXPECT_NEAR(plane_first.contacts[0].on_A.x, -plane_first.contacts[1].on_A.x, 1e-5);

	ContactRecorder plane_second; // the pair reversed: the pill's points come first
	manager.separate(pill, lying, ground, Matrix4(), &plane_second);
	ASSERT_EQ(plane_second.contacts.size(), 2u);
	EXPECT_NEAR(plane_second.contacts[0].on_A.y, -0.05f, 1e-5);
	EXPECT_NEAR(plane_second.contacts[0].on_B.y, 0, 1e-6);

	ContactRecorder above;
	manager.separate(ground, Matrix4(), pill, rotated_z(Math_PI / 2, Vector3(0, 0.501f, 0)), &above);
	EXPECT_TRUE(above.contacts.empty());
	expect_no_reports();
}

TEST_F(SeparatorTest, APlaneTakesTheTransformOfItsVolume) {
	PlaneVolume wall(Plane(Vector3(0, 1, 0), 1)); // y = 1, turned to x = -1 below
	SphereVolume ball(1);
	ContactRecorder recorder;
	manager.separate(wall, rotated_z(-Math_PI / 2), ball, translated(1.5f, 0, 0), &recorder);
	ASSERT_EQ(recorder.contacts.size(), 1u);
	EXPECT_VEC_NEAR(recorder.contacts[0].on_A, 1, 0, 0, 1e-5);
	EXPECT_VEC_NEAR(recorder.contacts[0].on_B, 0.5f, 0, 0, 1e-5);
}

TEST_F(SeparatorTest, PillPairsMeetAtTheirClosestCorePoints) {
	const struct {
		const char *name;
		Matrix4 at_B;
		Vector3 on_A, on_B;
	} cases[] = {
		// parallel, overlapping along the axis over y in [0, 1]: the middle
		{ "side by side", translated(0.8f, 1, 0), Vector3(0.5f, 0.5f, 0), Vector3(0.3f, 0.5f, 0) },
		// antiparallel axes behave the same
		{ "side by side, reversed", rotated_z(Math_PI, Vector3(0.8f, 1, 0)), Vector3(0.5f, 0.5f, 0), Vector3(0.3f, 0.5f, 0) },
		// crossing at right angles, B lying along x above A
		{ "crossed", rotated_z(Math_PI / 2, Vector3(0, 1.9f, 0)), Vector3(0, 1.5f, 0), Vector3(0, 1.4f, 0) },
		// end to end on one line: the near ends meet
		{ "stacked", translated(0, 2.9f, 0), Vector3(0, 1.5f, 0), Vector3(0, 1.4f, 0) },
		// coincident core points: the normal falls back to x
		{ "coincident", translated(0, 0, 0), Vector3(-0.5f, 0, 0), Vector3(0.5f, 0, 0) },
	};
	PillVolume a(2, 0.5f), b(2, 0.5f);
	for (const auto &c : cases) {
		ContactRecorder recorder;
		manager.separate(a, Matrix4(), b, c.at_B, &recorder);
		ASSERT_EQ(recorder.contacts.size(), 1u) << c.name;
		EXPECT_VEC_NEAR(recorder.contacts[0].on_A, c.on_A.x, c.on_A.y, c.on_A.z, 1e-5) << c.name;
		EXPECT_VEC_NEAR(recorder.contacts[0].on_B, c.on_B.x, c.on_B.y, c.on_B.z, 1e-5) << c.name;
	}
	ContactRecorder apart;
	manager.separate(a, Matrix4(), b, translated(1.01f, 0, 0), &apart);
	EXPECT_TRUE(apart.contacts.empty());
	expect_no_reports();
}

TEST_F(SeparatorTest, TheFirstSeparatorThatAcceptsAPairRunsIt) {
	SphereVolume sphere;
	PillVolume pill;
	PlaneVolume plane;
	EllipsoidVolume ellipsoid;
	const struct {
		const Volume *a, *b;
		const char *name; // null: none accepts
	} cases[] = {
		{ &sphere, &sphere, "SphereSeparator" },
		{ &pill, &pill, "PillPillSeparator" },
		{ &plane, &sphere, "PlaneSeparator" },
		{ &ellipsoid, &plane, "PlaneSeparator" },
		{ &plane, &plane, nullptr }, // same type: not the plane separator's
		{ &sphere, &pill, nullptr },
	};
	for (const auto &c : cases) {
		for (int swap = 0; swap < 2; swap++) {
			const VolumeSeparator *found = swap ? manager.find_separator(*c.b, *c.a) : manager.find_separator(*c.a, *c.b);
			if (!c.name) {
				EXPECT_EQ(found, nullptr);
				continue;
			}
			ASSERT_NE(found, nullptr) << c.name;
			EXPECT_EQ(found->get_name(), c.name);
		}
	}
	expect_no_reports();

	ContactRecorder recorder;
	manager.separate(sphere, Matrix4(), pill, Matrix4(), &recorder);
	expect_single_report("collision/volume_separator.cpp", "No Separator Found");
	EXPECT_TRUE(recorder.contacts.empty());
}

TEST_F(SeparatorTest, ANinthSeparatorIsRefused) {
	SphereSeparator extra[6];
	for (SphereSeparator &s : extra)
		manager.register_separator(&s);
	EXPECT_EQ(manager.volume_separator_count, 8);
	expect_single_report("collision/volume_separator.cpp", "Condition ' volume_separator_count >=MAX_VOLUME_SEPARATORS ' failed.");
	EXPECT_EQ(manager.separators[7], &extra[4]);
}

TEST_F(SeparatorTest, SeparatorsRefuseTypesThatAreNotTheirs) {
	SphereVolume sphere;
	PillVolume pill;
	ContactRecorder recorder;
	sphere_separator.separate(sphere, Matrix4(), pill, Matrix4(), &recorder);
	expect_single_report("collision/sphere_separator.cpp", "Condition ' p_A.get_volume_type()!=Volume::SPHERE || p_B.get_volume_type()!=Volume::SPHERE ' failed.");
	plane_separator.separate(sphere, Matrix4(), pill, Matrix4(), &recorder);
	expect_single_report("collision/plane_separator.cpp", "Condition ' !(( p_A.get_volume_type()==Volume::PLANE || p_B.get_volume_type()==Volume::PLANE ) && p_A.get_volume_type()!=p_B.get_volume_type()) ' failed.");
	EXPECT_TRUE(recorder.contacts.empty());
}

TEST_F(SeparatorTest, SeparationAxisKeepsTheSmallestPush) {
	const Vector3 axis(0, 1, 0);
	const struct {
		float min_A, max_A, min_B, max_B;
		bool overlap;
		float depth;
		float normal_y;
	} cases[] = {
		{ 0, 1, 1, 2, true, 0, -1 }, // touching: 0 along -axis
		{ 0, 1, 1.5f, 2, false, 1e15f, 0 }, // apart: nothing kept
		{ 0, 1, -0.2f, 0.3f, true, 0.3f, 1 }, // 0.3 along +axis
		{ 0, 1, 0, 1, true, 1, -1 }, // a tie goes to -axis
		{ 0, 1, -2, -0.1f, false, 1e15f, 0 },
	};
	for (const auto &c : cases) {
		float depth = 1e15f;
		Vector3 normal;
		EXPECT_EQ(test_separation_axis(axis, c.min_A, c.max_A, c.min_B, c.max_B, depth, normal), c.overlap);
		EXPECT_FLOAT_EQ(depth, c.depth);
		EXPECT_VEC_NEAR(normal, 0, c.normal_y, 0, 0);
	}
	float depth = 0.1f; // a candidate not below the best keeps the best
	Vector3 normal(1, 0, 0);
	EXPECT_TRUE(test_separation_axis(axis, 0, 1, 0.8f, 2, depth, normal));
	EXPECT_FLOAT_EQ(depth, 0.1f);
	EXPECT_VEC_NEAR(normal, 1, 0, 0, 0);
}

} // namespace
