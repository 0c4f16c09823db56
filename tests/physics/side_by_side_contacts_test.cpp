#include "collision/physics_test_fixture.h"

#include "collision/convex_polygon_volume.h"
#include "collision/plane_separator.h"
#include "collision/plane_volume.h"
#include "collision/sphere_separator.h"
#include "collision/sphere_volume.h"
#include "physics/narrow_pair.h"
#include "physics/rigid_body.h"
#include "physics/static_body.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

// One pair of a run: a body on the shared ground, placed in the ground's
// frame.
struct Lane {
	const char *name;
	bool box; // 1.4 × 1 × 0.7, so it turns unevenly; else a ball of radius 0.5
	Matrix4 at; // in the ground's frame
	Vector3 linear, angular;
	float mass; // negative: immovable
	float friction;
	bool before_ground; // made first, so it is body A of its pair
	bool ended;
	bool on_ball; // paired with a ball of its own that rests under it, not with the ground
};

// The ground is turned, so that normals and offsets have no zero
// components and every rounding of the solve shows in the results.
Matrix4 ground_placement() {
	Matrix4 m;
	m.load_translate(0.3f, -0.2f, 0.1f);
	return m.rotate_z(0.2f).rotate_x(0.13f);
}

// The bodies and pairs of one run, made in the same order every time.
struct PairRun {
	std::vector<std::unique_ptr<RigidBody> > bodies; // one per lane
	std::vector<std::unique_ptr<RigidBody> > balls_under; // of the lanes on a ball, else null
	std::unique_ptr<StaticBody> ground;
	std::vector<std::unique_ptr<NarrowPair> > pairs;

	PairRun(const std::vector<Lane> &p_lanes, const VolumeSeparatorManager *p_manager) {
		bodies.resize(p_lanes.size());
		for (bool early : { true, false }) {
			for (size_t i = 0; i < p_lanes.size(); i++)
				if (p_lanes[i].before_ground == early)
					bodies[i] = make_body(p_lanes[i]);
			if (early) {
				ground.reset(new StaticBody(memnew(PlaneVolume)));
				ground->teleport(ground_placement());
			}
		}
		for (size_t i = 0; i < p_lanes.size(); i++) {
			balls_under.emplace_back(p_lanes[i].on_ball ? make_ball_under(p_lanes[i]) : nullptr);
			PhysicsBody *under = p_lanes[i].on_ball ? static_cast<PhysicsBody *>(balls_under.back().get()) : ground.get();
			pairs.emplace_back(new NarrowPair(under, bodies[i].get(), p_manager));
			pairs.back()->collide(1.0f / 60);
			if (p_lanes[i].ended)
				pairs.back()->detach();
		}
	}

	static std::unique_ptr<RigidBody> make_body(const Lane &p_lane) {
		IRef<Volume> volume = p_lane.box ? IRef<Volume>(memnew(ConvexPolygonVolume(Vector3(0.7f, 0.5f, 0.35f)))) : IRef<Volume>(memnew(SphereVolume(0.5f)));
		std::unique_ptr<RigidBody> body(new RigidBody(p_lane.mass, volume));
		body->set_transform(ground_placement() * p_lane.at);
		body->set_mass(p_lane.mass); // the inertia turned with it: no zeros off the diagonal
		body->set_linear_velocity(p_lane.linear);
		body->set_angular_velocity(p_lane.angular);
		body->set_friction(p_lane.friction);
		return body;
	}

	// Just under p_lane's ball, drifting the other way.
	static std::unique_ptr<RigidBody> make_ball_under(const Lane &p_lane) {
		std::unique_ptr<RigidBody> ball(new RigidBody(3, memnew(SphereVolume(0.5f))));
		ball->set_transform(ground_placement() * translated(0.1f, -0.97f, -0.05f) * p_lane.at);
		ball->set_linear_velocity(-p_lane.linear * 0.5f);
		ball->set_angular_velocity(p_lane.angular * 0.3f);
		return ball;
	}

	std::vector<NarrowPair *> pair_list() const {
		std::vector<NarrowPair *> out;
		for (const auto &p : pairs)
			out.push_back(p.get());
		return out;
	}
};

Uint32 bits_of(float p_value) {
	Uint32 bits;
	memcpy(&bits, &p_value, sizeof(bits));
	return bits;
}

::testing::AssertionResult same_bits(const Vector3 &p_a, const Vector3 &p_b) {
	if (bits_of(p_a.x) == bits_of(p_b.x) && bits_of(p_a.y) == bits_of(p_b.y) && bits_of(p_a.z) == bits_of(p_b.z))
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << "(" << p_a.x << ", " << p_a.y << ", " << p_a.z << ") is not bit for bit (" << p_b.x << ", " << p_b.y << ", " << p_b.z << ")";
}

Matrix4 resting_at(float p_x, float p_y, float p_z) {
	return translated(p_x, p_y, p_z);
}

Matrix4 tipped(float p_x, float p_y, float p_z, float p_angle) {
	Matrix4 m = translated(p_x, p_y, p_z);
	return m.rotate_z(p_angle).rotate_x(p_angle / 3);
}

class SideBySideContactsTest : public PhysicsTest {
protected:
	PlaneSeparator plane_separator;
	SphereSeparator sphere_separator;
	VolumeSeparatorManager manager;

	void SetUp() override {
		PhysicsTest::SetUp();
		manager.register_separator(&plane_separator);
		manager.register_separator(&sphere_separator);
	}
};

// Pairs solved side by side, one per lane, end with the very velocities and
// impulses of the same pairs solved one after the other, whichever branch
// of the solve each lane takes.
TEST_F(SideBySideContactsTest, LanesEndAsPairsSolvedOneAfterTheOther) {
	const Vector3 none;
	const struct {
		const char *name;
		int passes;
		bool rubs; // friction acts in some lane
		std::vector<Lane> lanes;
	} runs[] = {
		{ "four pairs, ten passes",
				10,
				true,
				{
						{ "box at rest settles at once", true, resting_at(0, 0.5f, 0), none, none, 1, 1, false, false, false },
						{ "tipped box sliding and spinning", true, tipped(3, 0.45f, 0, 0.4f), Vector3(1, -1, 0.5f), Vector3(0, 2, 1), 1, 1, false, false, false },
						{ "sunk box sliding, low friction", true, resting_at(6, 0.48f, 1), Vector3(2, -0.5f, 0.3f), Vector3(0.2f, 0, 0), 1, 0.3f, false, false, false },
						{ "ball made first, body A", false, resting_at(-3, 0.45f, 2), Vector3(-1, -2, 0.1f), Vector3(3, 0, -1), 2, 0.8f, true, false, false },
				} },
		{ "four pairs, three passes, one ended",
				3,
				true,
				{
						{ "frictionless box", true, tipped(0, 0.47f, 0, 0.05f), Vector3(1, -1, 1), Vector3(0, 1, 0), 1, 0, false, false, false },
						{ "immovable box", true, resting_at(3, 0.45f, 0), Vector3(1, -1, 0), none, -1, 1, false, false, false },
						{ "ball on a ball", false, resting_at(-4, 0.5f, 0), Vector3(0.5f, -1, 0.2f), Vector3(1, 0, 2), 1, 0.9f, false, false, true },
						{ "ended pair", true, resting_at(6, 0.45f, 0), Vector3(1, -1, 0), none, 1, 1, false, true, false },
				} },
		{ "two pairs, ten passes",
				10,
				true,
				{
						{ "ball on a ball", false, resting_at(-4, 0.5f, 0), Vector3(-0.5f, -1, 0.7f), Vector3(0, 1, 2), 1, 0.5f, false, false, true },
						{ "tipped box sliding and spinning", true, tipped(3, 0.45f, 0, 0.4f), Vector3(1, -1, 0.5f), Vector3(0, 2, 1), 1, 1, false, false, false },
				} },
	};
	for (const auto &run : runs) {
		PairRun beside(run.lanes, &manager), apart(run.lanes, &manager);
		std::vector<NarrowPair *> beside_pairs = beside.pair_list();
		bool beside_changed = NarrowPair::solve_side_by_side(beside_pairs.data(), int(beside_pairs.size()), run.passes);
		bool apart_changed = false;
		for (NarrowPair *pair : apart.pair_list())
			apart_changed |= pair->solve(run.passes);
		EXPECT_EQ(beside_changed, apart_changed) << run.name;
		bool turned = false, rubbed = false; // else a weak case
		for (size_t i = 0; i < run.lanes.size(); i++) {
			const char *lane = run.lanes[i].name;
			const RigidBody &b = *beside.bodies[i], &a = *apart.bodies[i];
			EXPECT_TRUE(same_bits(b.get_linear_velocity(), a.get_linear_velocity())) << lane;
			EXPECT_TRUE(same_bits(b.get_angular_velocity(), a.get_angular_velocity())) << lane;
			if (run.lanes[i].on_ball) {
				EXPECT_TRUE(same_bits(beside.balls_under[i]->get_linear_velocity(), apart.balls_under[i]->get_linear_velocity())) << lane;
				EXPECT_TRUE(same_bits(beside.balls_under[i]->get_angular_velocity(), apart.balls_under[i]->get_angular_velocity())) << lane;
			}
			const NarrowPair &pb = *beside.pairs[i], &pa = *apart.pairs[i];
			ASSERT_EQ(pb.get_contact_count(), pa.get_contact_count()) << lane;
			EXPECT_EQ(pa.get_contact_count() == 0, run.lanes[i].ended) << lane;
			turned |= !(a.get_angular_velocity() == run.lanes[i].angular);
			for (int c = 0; c < pb.get_contact_count(); c++) {
				rubbed |= pa.get_contact(c).tangent_impulse != 0;
				EXPECT_EQ(bits_of(pb.get_contact(c).normal_impulse), bits_of(pa.get_contact(c).normal_impulse)) << lane << " contact " << c;
				EXPECT_EQ(bits_of(pb.get_contact(c).tangent_impulse), bits_of(pa.get_contact(c).tangent_impulse)) << lane << " contact " << c;
			}
		}
		EXPECT_TRUE(turned) << run.name;
		EXPECT_EQ(rubbed, run.rubs) << run.name;
	}
}

} // namespace
