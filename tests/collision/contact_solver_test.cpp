#include "collision/physics_test_fixture.h"

#include "collision/contact_recorder.h"
#include "collision/contact_solver.h"

namespace {

class ContactSolverTest : public PhysicsTest {
protected:
	ContactRecorder recorder;

	void solve(const std::vector<Vector3> &p_A, const std::vector<Vector3> &p_B) {
		recorder.contacts.clear();
		ContactSolver::solve(p_A.data(), p_A.size(), p_B.data(), p_B.size(), &recorder);
	}
};

// A 4 × 4 square in the plane y = 0 whose polygon normal is +y.
const std::vector<Vector3> GROUND_SQUARE = { Vector3(-2, 0, -2), Vector3(2, 0, -2), Vector3(2, 0, 2), Vector3(-2, 0, 2) };

std::vector<Vector3> unit_square_at(float p_y) {
	return { Vector3(-0.5f, p_y, -0.5f), Vector3(0.5f, p_y, -0.5f), Vector3(0.5f, p_y, 0.5f), Vector3(-0.5f, p_y, 0.5f) };
}

TEST_F(ContactSolverTest, PointsPairWithTheNearestPointOfTheOtherFeature) {
	const struct {
		std::vector<Vector3> A, B;
		Vector3 on_A, on_B;
	} cases[] = {
		{ { Vector3(1, 2, 3) }, { Vector3(4, 5, 6) }, Vector3(1, 2, 3), Vector3(4, 5, 6) },
		{ { Vector3(0.5f, 1, 0) }, { Vector3(0, 0, 0), Vector3(1, 0, 0) }, Vector3(0.5f, 1, 0), Vector3(0.5f, 0, 0) },
		{ { Vector3(3, 1, 0) }, { Vector3(0, 0, 0), Vector3(1, 0, 0) }, Vector3(3, 1, 0), Vector3(1, 0, 0) }, // beyond the end
		{ { Vector3(3, 1, 0) }, { Vector3(0, 0, 0), Vector3(1e-11f, 0, 0) }, Vector3(3, 1, 0), Vector3(0, 0, 0) }, // too short: its first point
		{ { Vector3(0, 0, 0), Vector3(1, 0, 0) }, { Vector3(0.25f, 1, 0) }, Vector3(0.25f, 0, 0), Vector3(0.25f, 1, 0) }, // swapped
		{ { Vector3(5, 3, 1) }, GROUND_SQUARE, Vector3(5, 3, 1), Vector3(5, 0, 1) }, // projection not limited to the polygon
		{ GROUND_SQUARE, { Vector3(1, -1, 1) }, Vector3(1, 0, 1), Vector3(1, -1, 1) },
		{ { Vector3(0, 1, -1), Vector3(0, 1, 1) }, { Vector3(-1, 0, 0), Vector3(1, 0, 0) }, Vector3(0, 1, 0), Vector3(0, 0, 0) }, // crossing edges
	};
	for (const auto &c : cases) {
		solve(c.A, c.B);
		ASSERT_EQ(recorder.contacts.size(), 1u);
		EXPECT_VEC_NEAR(recorder.contacts[0].on_A, c.on_A.x, c.on_A.y, c.on_A.z, 1e-6);
		EXPECT_VEC_NEAR(recorder.contacts[0].on_B, c.on_B.x, c.on_B.y, c.on_B.z, 1e-6);
	}
	solve({ Vector3(0, 1, 0), Vector3(1, 1, 0) }, { Vector3(0, 0, 0), Vector3(1, 0, 0) });
	EXPECT_TRUE(recorder.contacts.empty()); // parallel edges
	expect_no_reports();
}

TEST_F(ContactSolverTest, APolygonClippedByAnotherGivesItsCornersOnOrBehindThatFace) {
	const struct {
		float height; // of A's square over B's plane, along B's normal
		size_t contacts;
	} cases[] = { { 0, 4 }, { 0.01f, 0 }, { -0.01f, 4 } };
	for (const auto &c : cases) {
		std::vector<Vector3> A = unit_square_at(c.height);
		solve(A, GROUND_SQUARE);
		ASSERT_EQ(recorder.contacts.size(), c.contacts) << c.height;
		for (size_t i = 0; i < c.contacts; i++) {
			EXPECT_VEC_NEAR(recorder.contacts[i].on_A, A[i].x, A[i].y, A[i].z, 1e-6);
			EXPECT_VEC_NEAR(recorder.contacts[i].on_B, A[i].x, 0, A[i].z, 1e-6);
		}
	}
	// B's winding only decides which side yields contacts.
	std::vector<Vector3> reversed(GROUND_SQUARE.rbegin(), GROUND_SQUARE.rend());
	solve(unit_square_at(0.01f), reversed);
	EXPECT_EQ(recorder.contacts.size(), 4u);
	solve(unit_square_at(-0.01f), reversed);
	EXPECT_EQ(recorder.contacts.size(), 0u);

	// Exchanging the sets exchanges the points of every pair.
	solve(GROUND_SQUARE, unit_square_at(0));
	ASSERT_EQ(recorder.contacts.size(), 4u);
	for (const auto &contact : recorder.contacts)
		EXPECT_EQ(contact.on_A, contact.on_B);
	expect_no_reports();
}

TEST_F(ContactSolverTest, AnEdgeCrossingAFaceIsCutToThePartOverIt) {
	// The edge is clipped as a two-point polygon, so its cut ends may come
	// twice; the narrow pair drops duplicates.
	solve({ Vector3(-5, -0.1f, 0), Vector3(5, -0.1f, 0) }, GROUND_SQUARE);
	ASSERT_GE(recorder.contacts.size(), 2u);
	float lowest = 10, highest = -10;
	for (const auto &contact : recorder.contacts) {
		EXPECT_NEAR(fabsf(contact.on_A.x), 2, 1e-5);
		EXPECT_VEC_NEAR(contact.on_B, contact.on_A.x, 0, 0, 1e-6);
		lowest = MIN(lowest, contact.on_A.x);
		highest = MAX(highest, contact.on_A.x);
	}
	EXPECT_LT(lowest, highest);
	// A tilted edge: only its end under the face counts.
	solve({ Vector3(-1, -0.1f, 0), Vector3(1, 0.1f, 0) }, GROUND_SQUARE);
	ASSERT_FALSE(recorder.contacts.empty());
	for (const auto &contact : recorder.contacts)
		EXPECT_VEC_NEAR(contact.on_A, -1, -0.1f, 0, 1e-6);
	expect_no_reports();
}

TEST_F(ContactSolverTest, EmptySetsAreReported) {
	Vector3 point;
	ContactSolver::solve(&point, 0, &point, 1, &recorder);
	expect_single_report("collision/contact_solver.cpp", "Condition ' p_A_count<=0 ' failed.");
	ContactSolver::solve(&point, 1, &point, -1, &recorder);
	expect_single_report("collision/contact_solver.cpp", "Condition ' p_B_count<=0 ' failed.");
	EXPECT_TRUE(recorder.contacts.empty());
}

} // namespace
