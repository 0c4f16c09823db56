/*
 * Drives the general separator and the concave separator directly, without the registry, and
 * checks the contacts they record. The general one is tried on coincident centres, on plain
 * overlaps and gaps, and on a support function that keeps its search from converging. The concave
 * one is given triangle meshes against spheres, boxes, pills, ellipsoids and another mesh. The
 * tests share the fixture's recorder, which adds up contacts over calls, so it is cleared before a
 * new result is counted.
 */
#include "collision/physics_test_fixture.h"

#include "collision/concave_separator.h"
#include "collision/contact_recorder.h"
#include "collision/convex_polygon_volume.h"
#include "collision/ellipsoid_volume.h"
#include "collision/face_set.h"
#include "collision/gjk_separator.h"
#include "collision/pill_volume.h"
#include "collision/sphere_volume.h"
#include "collision/triangle_mesh_volume.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

class GJKConcaveSeparatorTest : public PhysicsTest {
protected:
	GJK_Separator gjk;
	ConcaveSeparator concave;
	ContactRecorder recorder;
};

// A sphere that remembers the directions it was asked for.
class ProbedSphere : public SphereVolume {
public:
	// Mutable because get_support is const; the first entry shows where the search began.
	mutable std::vector<Vector3> axes;
	void get_support(const Vector3 &p_axis, const Matrix4 &p_transform, Vector3 *r_supports, int &r_amount, int p_max) const override {
		axes.push_back(p_axis);
		SphereVolume::get_support(p_axis, p_transform, r_supports, r_amount, p_max);
	}
};

// A support function that never settles: each answer lies further out
// than the last, so neither portal loop can end on its own.
class EverGrowingVolume : public SphereVolume {
public:
	mutable int calls = 0;
	void get_support(const Vector3 &p_axis, const Matrix4 &p_transform, Vector3 *r_supports, int &r_amount, int p_max) const override {
		calls++;
		// The point ignores p_transform and moves out with the call count: for axis (1, 0, 0) the
		// fourth call gives (4, 0, 1).
		r_supports[0] = p_axis * float(calls) + Vector3(0, 0, calls % 3); // never in line with the centres
		r_amount = 1;
	}
};

TEST_F(GJKConcaveSeparatorTest, CoincidentCentresStartTheSearchJustOffTheOrigin) {
	ProbedSphere sphere;
	PillVolume pill(1, 0.5f);
	// Both centres are at (2, 0, 0), so their difference is zero and gives no direction to start
	// from.
	gjk.separate(sphere, translated(2, 0, 0), pill, translated(2, 0, 0), &recorder);
	ASSERT_FALSE(sphere.axes.empty());
	EXPECT_VEC_NEAR(sphere.axes[0], -1, 0, 0, 1e-6); // away from m0 = (0.00001, 0, 0)
	EXPECT_FALSE(recorder.contacts.empty());
	expect_no_reports();
}

TEST_F(GJKConcaveSeparatorTest, GeneralPairsTouchOnlyWhenTheyOverlap) {
	EllipsoidVolume ellipsoid(Vector3(1, 2, 1));
	SphereVolume sphere(1);
	// The ellipsoid's top is at 2 and the sphere's lowest point at 2.9 - 1 = 1.9, an overlap of
	// 0.1. At 3.1 the sphere ends at 2.1 and the pair is apart.
	gjk.separate(ellipsoid, Matrix4(), sphere, translated(0, 2.9f, 0), &recorder);
	ASSERT_FALSE(recorder.contacts.empty());
	for (const auto &contact : recorder.contacts) {
		EXPECT_NEAR(contact.on_A.y, 2, 1e-3);
		EXPECT_NEAR(contact.on_B.y, 1.9f, 1e-3);
	}
	recorder.contacts.clear();
	gjk.separate(ellipsoid, Matrix4(), sphere, translated(0, 3.1f, 0), &recorder);
	// Nothing is cleared between these two runs, since neither may add a contact and one check
	// covers both.
	gjk.separate(ellipsoid, Matrix4(), ellipsoid, translated(50, 0, 0), &recorder);
	EXPECT_TRUE(recorder.contacts.empty());
	expect_no_reports();
}

TEST_F(GJKConcaveSeparatorTest, ASupportFunctionThatNeverSettlesEndsAtTheIterationCap) {
	std::atomic<bool> finished(false);
	// A loop that never ends would hang this thread before any check could fail, so a second
	// thread aborts the process after 200 waits of 10 ms. The flag is atomic because both threads
	// use it.
	std::thread watchdog([&finished]() {
		for (int i = 0; i < 200 && !finished; i++)
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		if (!finished) {
			fprintf(stderr, "portal refinement did not end within 2 s\n");
			std::abort();
		}
	});
	EverGrowingVolume growing;
	SphereVolume sphere(1);
	gjk.separate(growing, Matrix4(), sphere, translated(0.5f, 0.2f, 0.1f), &recorder);
	// Set before join, or the watchdog would wait out its time and abort. The ASSERT comes after
	// join, because returning early with a joinable std::thread would terminate the program.
	finished = true;
	watchdog.join();
	// Counts calls to this volume only; the cap is allowed twice, once for each portal loop.
	EXPECT_LE(growing.calls, 4 + 2 * GJK_Separator::MAX_PORTAL_ITERATIONS + Volume::MAX_SUPPORTS);
	ASSERT_EQ(reports().size(), 1u);
	EXPECT_EQ(reports()[0].file, "collision/gjk_separator.cpp");
	// The message quotes the condition's source text, so renaming a variable in it makes this
	// check fail.
	EXPECT_NE(reports()[0].message.find("Condition ' iteration==GJK_Separator::MAX_PORTAL_ITERATIONS ' failed."), std::string::npos) << reports()[0].message;
	take_reports();
}

// A large ground triangle at y = 0 whose normal is +y.
TriangleMeshVolume *ground_mesh() {
	// The caller takes over the new mesh; the tests put it straight into an IRef. With size 50 the
	// triangle's edges are far from the partners placed near the origin.
	return memnew(TriangleMeshVolume(faces_of({ flat_triangle(0, 0, 0, 50) })));
}

TEST_F(GJKConcaveSeparatorTest, SpheresTouchAGroundTriangleWithinTheirRadius) {
	IRef<TriangleMeshVolume> mesh = ground_mesh();
	SphereVolume sphere(1);
	// The sphere's lowest point is at 0.8 - 1 = -0.2, straight below the nearest point of the
	// triangle. At 1.2 the centre is further away than the radius.
	concave.separate(*mesh.operator->(), Matrix4(), sphere, translated(0, 0.8f, 0), &recorder);
	ASSERT_EQ(recorder.contacts.size(), 1u);
	EXPECT_VEC_NEAR(recorder.contacts[0].on_A, 0, 0, 0, 1e-6);
	EXPECT_VEC_NEAR(recorder.contacts[0].on_B, 0, -0.2f, 0, 1e-6);
	EXPECT_NEAR(recorder.contacts[0].on_A.distance_to(recorder.contacts[0].on_B), 0.2f, 1e-6);

	recorder.contacts.clear();
	concave.separate(sphere, translated(0, 0.8f, 0), *mesh.operator->(), Matrix4(), &recorder);
	ASSERT_EQ(recorder.contacts.size(), 1u); // the sphere's point first now
	EXPECT_VEC_NEAR(recorder.contacts[0].on_A, 0, -0.2f, 0, 1e-6);

	recorder.contacts.clear();
	concave.separate(*mesh.operator->(), Matrix4(), sphere, translated(0, 1.2f, 0), &recorder);
	EXPECT_TRUE(recorder.contacts.empty());
	expect_no_reports();
}

TEST_F(GJKConcaveSeparatorTest, ASphereBesideAnEdgeTouchesTheEdge) {
	// Wound the opposite way to flat_triangle, so the normal is -y and the sphere lies behind the
	// face, yet it must still touch.
	IRef<TriangleMeshVolume> mesh = memnew(TriangleMeshVolume(faces_of({ Face3(Vector3(0, 0, 0), Vector3(0, 0, 2), Vector3(2, 0, 0)) })));
	SphereVolume sphere(1);
	// The centre projects to z = -0.4, outside the triangle, so the nearest point is (1, 0, 0) on
	// the edge along x, at √(0.3² + 0.4²) = 0.5.
	concave.separate(*mesh.operator->(), Matrix4(), sphere, translated(1, 0.3f, -0.4f), &recorder); // 0.5 from the edge's line
	ASSERT_EQ(recorder.contacts.size(), 1u);
	EXPECT_VEC_NEAR(recorder.contacts[0].on_A, 1, 0, 0, 1e-5);
	expect_no_reports();
}

TEST_F(GJKConcaveSeparatorTest, ConvexAndPillPartnersTouchFromTheFrontOnly) {
	IRef<TriangleMeshVolume> mesh = ground_mesh();
	ConvexPolygonVolume box(Vector3(0.5f, 0.5f, 0.5f));
	concave.separate(*mesh.operator->(), Matrix4(), box, translated(0, 0.45f, 0), &recorder);
	ASSERT_EQ(recorder.contacts.size(), 4u);
	for (const auto &contact : recorder.contacts) {
		EXPECT_NEAR(contact.on_A.y, 0, 1e-5);
		EXPECT_NEAR(contact.on_B.y, -0.05f, 1e-5);
	}
	recorder.contacts.clear();
	// The box spans y from -0.6 to 0.4 and still cuts the triangle's plane; only the side its
	// centre is on rules out contacts.
	concave.separate(*mesh.operator->(), Matrix4(), box, translated(0, -0.1f, 0), &recorder); // centre behind the triangle
	EXPECT_TRUE(recorder.contacts.empty());

	PillVolume pill(2, 0.5f);
	// The pill comes first here, so on_A is its own point, at 0.45 - 0.5 = -0.05, and on_B lies on
	// the mesh.
	concave.separate(pill, rotated_z(Math_PI / 2, Vector3(0, 0.45f, 0)), *mesh.operator->(), Matrix4(), &recorder);
	ASSERT_EQ(recorder.contacts.size(), 2u);
	for (const auto &contact : recorder.contacts) {
		EXPECT_NEAR(contact.on_A.y, -0.05f, 1e-5);
		EXPECT_NEAR(contact.on_B.y, 0, 1e-5);
	}
	expect_no_reports();
}

TEST_F(GJKConcaveSeparatorTest, OtherPartnersGoThroughTheGeneralSeparatorAndMeshesNeverTouch) {
	IRef<TriangleMeshVolume> mesh = ground_mesh();
	EllipsoidVolume ellipsoid(Vector3(1, 0.5f, 1));
	// The ellipsoid reaches down to 0.45 - 0.5 = -0.05. The tolerance is 1e-3, as in the direct
	// test of the general separator, not the 1e-5 used for boxes and pills.
	concave.separate(ellipsoid, translated(0, 0.45f, 0), *mesh.operator->(), Matrix4(), &recorder);
	ASSERT_FALSE(recorder.contacts.empty());
	for (const auto &contact : recorder.contacts)
		EXPECT_NEAR(contact.on_A.y, -0.05f, 1e-3);
	recorder.contacts.clear();
	concave.separate(*mesh.operator->(), Matrix4(), *mesh.operator->(), translated(0, 0.1f, 0), &recorder);
	EXPECT_TRUE(recorder.contacts.empty());
	expect_no_reports();
}

} // namespace
