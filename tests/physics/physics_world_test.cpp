/*
 * Runs whole worlds step by step and checks where bodies settle, which reports come out and what
 * owners are told. Bodies are built by small helpers, registered in a Physics and moved by
 * process(), while a recording owner keeps the notices its body gets and can delete bodies from
 * inside them. A pair is made in one step and collided in the next, so the tests about notices
 * step twice before they look. Worlds are mostly declared before their bodies, so a body is
 * destroyed while its world still lives and can take itself out.
 */
#include "collision/physics_test_fixture.h"

#include "collision/plane_volume.h"
#include "collision/sphere_volume.h"
#include "physics/narrow_pair.h"
#include "physics/physics.h"
#include "physics/rigid_body.h"
#include "physics/static_body.h"
#include "types/script_lending.h"

#include <functional>
#include <memory>

namespace {

// An owner that records its "collision_notify" calls and may act on them.
class RecordingOwner : public IAPI {
public:
	struct Call {
		// Points from the peer towards the body being told: with the peer at +x of it, this is -x.
		Vector3 normal;
		const IObjShared *other_owner; // not held: owners would hold each other
		int other_flags;
		Variant own_data, other_data;
	};
	std::vector<Call> calls;
	// Runs after the call is stored, so a callback that deletes bodies still leaves its own notice
	// counted.
	std::function<void()> on_notify;

	void set(String p_path, const Variant &p_value) override {}
	Variant get(String p_path) const override { return Variant(); }
	void get_property_list(List<PropertyInfo> *p_list) const override {}
	std::function<void()> on_avoid_penetration;

	Variant call(String p_method, const List<Variant> &p_params) override {
		// This notice isn't stored in calls: it only runs its callback, then leaves through the
		// check below.
		if (p_method == "avoid_penetration_notify" && on_avoid_penetration)
			on_avoid_penetration();
		if (p_method != "collision_notify" || p_params.size() != 5)
			return Variant();
		// The five parameters are read in a fixed order: normal, peer's owner, peer's flags, own
		// data, peer's data. The size check above keeps the walk from running past the end. The
		// list is only read, although its const is cast away.
		const List<Variant>::Iterator *e = const_cast<List<Variant> &>(p_params).begin();
		Call c;
		c.normal = e->get().get_vector3();
		// Kept for comparing identity; it is null when the peer has no owner.
		c.other_owner = (e = e->next())->get().get_IOBJ().get_shared();
		c.other_flags = (e = e->next())->get().get_int();
		c.own_data = (e = e->next())->get();
		c.other_data = e->next()->get();
		calls.push_back(c);
		if (on_notify)
			on_notify();
		return Variant();
	}
};

// Level geometry that wants to hear of collisions with ownerless bodies.
class EagerBody : public RigidBody {
public:
	EagerBody() :
			RigidBody(1, memnew(SphereVolume(1))) {}
	bool needs_collision_notify_even_if_peer_is_null() const override { return true; }
};

// A body that keeps itself out of the ground, as walking characters do.
class Walker : public RigidBody {
public:
	Walker() :
			RigidBody(1, memnew(SphereVolume(1))) {}
	// With this answer the owner gets "avoid_penetration_notify" when the body is pushed out of
	// the ground.
	bool must_avoid_penetration() const override { return true; }
};

// Bodies come from memnew, so they must be freed with memdelete and not with the plain delete that
// unique_ptr uses by default.
struct BodyDeleter {
	void operator()(PhysicsBody *p_body) const { memdelete(p_body); }
};
typedef std::unique_ptr<PhysicsBody, BodyDeleter> BodyPtr;

class PhysicsWorldTest : public PhysicsTest {
protected:
	// The caller owns the returned body and must register it. With the identity transform the
	// surface lies at y = 0, which the resting heights below count on.
	static StaticBody *ground() {
		StaticBody *body = memnew(StaticBody(memnew(PlaneVolume)));
		body->teleport(Matrix4());
		return body;
	}

	// The sphere has radius 1, so a ball resting on the ground has its centre at y = 1. The caller
	// owns it and registers it.
	static RigidBody *ball(float p_x, float p_y, float p_z) {
		RigidBody *body = memnew(RigidBody(1, memnew(SphereVolume(1))));
		body->set_transform(translated(p_x, p_y, p_z));
		return body;
	}

	static void run(Physics &p_world, float p_seconds) {
		// Adding 0.5 rounds to the nearest step, so a product that falls just short of a whole
		// number in float doesn't lose one: 3 s gives int(180.5) = 180 steps.
		for (int i = 0; i < int(p_seconds * 60 + 0.5f); i++)
			p_world.process(1.0f / 60);
	}

	// The ground and one ball above its origin at height p_y, both
	// registered in a world; the bodies are freed with the scene.
	struct BallOnGround {
		BodyPtr floor;
		BodyPtr owned_ball;
		// Must stay declared after owned_ball: members are initialized in declaration order, and
		// this one reads that pointer.
		RigidBody *const ball;
		// The helper is named with its class because the member ball hides it inside this struct.
		BallOnGround(Physics &p_world, float p_y) :
				floor(ground()), owned_ball(PhysicsWorldTest::ball(0, p_y, 0)), ball(static_cast<RigidBody *>(owned_ball.get())) {
			p_world.register_body(floor.get());
			p_world.register_body(ball);
		}
	};
};

TEST_F(PhysicsWorldTest, ADroppedSphereComesToRestOnAPlane) {
	Physics world;
	BallOnGround scene(world, 5);
	RigidBody *dropped = scene.ball;
	run(world, 3);
	EXPECT_NEAR(dropped->get_transform().get_translation().y, 1, 0.01);
	EXPECT_NEAR(dropped->get_linear_velocity().y, 0, 0.05);
	expect_no_reports();
}

TEST_F(PhysicsWorldTest, WithoutSolverPassesASphereSinks) {
	Physics world(0);
	BallOnGround scene(world, 5);
	RigidBody *dropped = scene.ball;
	run(world, 3);
	// Below 0.5 the sphere is more than half its radius deep, far outside the 0.01 allowed where
	// the solver runs.
	EXPECT_LT(dropped->get_transform().get_translation().y, 0.5f);
}

TEST_F(PhysicsWorldTest, AGridOfSpheresRestsWithoutNaN) {
	Physics world;
	BodyPtr floor(ground());
	world.register_body(floor.get());
	std::vector<BodyPtr> balls;
	for (int i = 0; i < 100; i++) {
		// Ten columns by ten rows: i = 37 lands at x = 17.5, z = 7.5. Spacing of 2.5 leaves 0.5
		// between spheres of radius 1, so each should meet only the floor, 0.5 below its start.
		balls.emplace_back(ball((i % 10) * 2.5f, 1.5f, (i / 10) * 2.5f));
		world.register_body(balls.back().get());
	}
	run(world, 5);
	for (const BodyPtr &b : balls) {
		Vector3 at = b->get_transform().get_translation();
		ASSERT_FALSE(std::isnan(at.x) || std::isnan(at.y) || std::isnan(at.z));
		EXPECT_NEAR(at.y, 1, 0.01);
	}
}

// A resting body touches the ground in every step, and every contact wakes
// it: it sleeps through the rest of one step each time its rest passes
// 0.2 s, that is one step in twelve at 60 Hz, never for its 2 to 3 s.
TEST_F(PhysicsWorldTest, ARestingSphereSleepsOneStepInTwelve) {
	Physics world;
	BallOnGround scene(world, 1);
	RigidBody *resting = scene.ball;
	// One second lets the rhythm of rest and sleep set in before steps are counted.
	run(world, 1);
	std::vector<int> asleep_at;
	for (int step = 0; step < 120; step++) {
		world.process(1.0f / 60);
		if (resting->is_freezen())
			asleep_at.push_back(step);
	}
	// 120 steps hold exactly ten periods of twelve, so the count is ten wherever in a period the
	// counting begins.
	ASSERT_EQ(asleep_at.size(), 10u);
	for (size_t i = 1; i < asleep_at.size(); i++)
		EXPECT_EQ(asleep_at[i] - asleep_at[i - 1], 12) << "sleep " << i;
	EXPECT_NEAR(resting->get_transform().get_translation().y, 1, 0.01);
}

TEST_F(PhysicsWorldTest, RegistrationKeepsABodyInOneWorld) {
	Physics world;
	EXPECT_EQ(world.get_body_list_count(), 0);
	BodyPtr b(ball(0, 0, 0));
	world.register_body(b.get());
	// Registering again in the same world is accepted silently and adds no second entry.
	world.register_body(b.get());
	EXPECT_EQ(world.get_body_list_count(), 1);
	expect_no_reports();
	{
		// The second world ends with this block, so the check after it also shows that the end of
		// a world that refused the body leaves its registration alone.
		Physics second;
		second.register_body(b.get());
		expect_single_report("physics/physics.cpp", "Condition ' p_body->_ps != 0 && p_body->_ps != this ' failed.");
		EXPECT_EQ(second.get_body_list_count(), 0);
	}
	EXPECT_EQ(b->get_physics(), &world);

	// A body without a volume is refused unless it is a pure collision body, which this one is
	// not.
	RigidBody bare(1, IRef<Volume>());
	world.register_body(&bare);
	expect_single_report("physics/physics.cpp", "Condition ' !p_body->is_pure_collision() && p_body->get_volume().is_null() ' failed.");
	EXPECT_EQ(world.get_body_list_count(), 1);
}

// Scripts can hand the world nil where the engine takes a body or a volume.
TEST_F(PhysicsWorldTest, NullBodiesAndVolumesAreReportedAndChangeNothing) {
	Physics world;
	BodyPtr b(ball(0, 0, 0));
	world.register_body(b.get());
	for (auto call : { &Physics::register_body, &Physics::remove_body }) {
		(world.*call)(nullptr);
		expect_single_report("physics/physics.cpp", "Condition ' !p_body ' failed.");
	}
	EXPECT_EQ(world.get_body_list_count(), 1);
	BroadPhase::ContactData contact;
	// Starts at a value the call can't leave by accident: reading 0 afterwards proves that the
	// refused call still wrote the count.
	int count = 7;
	world.intersect_volume_and_fetch_contacts(IRef<Volume>(), Matrix4(), Vector3(), &contact, &count, 1);
	expect_single_report("physics/physics.cpp", "Condition ' p_volume.is_null() ' failed.");
	EXPECT_EQ(count, 0);
	EXPECT_EQ(contact.against, nullptr);
}

// The settings record and the broad phase live inside the world: while it
// lives a script's delete of either is refused, and the world's end lets go.
TEST_F(PhysicsWorldTest, TheWorldLendsItsPartsToScriptsForItsLife) {
	Physics *world = memnew(Physics);
	// The addresses are taken while the world lives, because after memdelete it can no longer be
	// asked for its parts.
	const void *settings = script_lending_address(world->get_world_settings());
	const void *broad_phase = script_lending_address(world->get_broad_phase());
	EXPECT_TRUE(script_is_lent(settings));
	EXPECT_TRUE(script_is_lent(broad_phase));
	EXPECT_FALSE(script_is_lent(script_lending_address(world)));
	memdelete(world);
	EXPECT_FALSE(script_is_lent(settings));
	EXPECT_FALSE(script_is_lent(broad_phase));
}

TEST_F(PhysicsWorldTest, DestroyingAWorldUnregistersItsBodiesAndTheSingletonMovesBack) {
	BodyPtr b(ball(0, 0, 0));
	Physics *first = memnew(Physics);
	Physics *second = memnew(Physics);
	Physics *third = memnew(Physics);
	EXPECT_EQ(Physics::get_singleton(), third);
	second->register_body(b.get());
	// Ending a world that isn't the newest leaves the singleton as it is. When the third goes, the
	// singleton must skip this ended one and fall back to the first.
	memdelete(second);
	EXPECT_EQ(b->get_physics(), nullptr);
	EXPECT_EQ(Physics::get_singleton(), third);
	memdelete(third);
	EXPECT_EQ(Physics::get_singleton(), first);
	memdelete(first);
	EXPECT_EQ(Physics::get_singleton(), nullptr);
}

TEST_F(PhysicsWorldTest, AWorldWithoutABroadPhaseRunsNoPhase) {
	// Derives from the broad phase only to reach create_func and clear it.
	struct NoBroadPhase : public BroadPhaseBasic {
		static void install() { create_func = nullptr; }
	};
	NoBroadPhase::install();
	Physics world;
	// Put back as soon as the world is built: create_func is shared static state, and worlds made
	// later would lack a broad phase too.
	BroadPhaseBasic::make_default();
	EXPECT_EQ(report_messages(), (std::vector<std::string>{ "Condition ' !create_func ' failed. returned: 0", "Condition ' !broad_phase ' failed." }));
	// Clears the two construction reports, so that the step below is checked for its own report
	// alone.
	take_reports();
	BodyPtr b(ball(0, 5, 0));
	world.register_body(b.get());
	world.process(0.1f);
	expect_single_report("physics/physics.cpp", "Condition ' !broad_phase ' failed.");
	// Not even gravity moved the ball: the step was given up as a whole.
	EXPECT_FLOAT_EQ(b->get_transform().get_translation().y, 5);
}

TEST_F(PhysicsWorldTest, OwnersHearOfEachCollisionWithTheirPeer) {
	Physics world;
	IRef<RecordingOwner> owner_a = memnew(RecordingOwner), owner_b = memnew(RecordingOwner);
	// Centres 1.5 apart with radii of 1 overlap by 0.5, and without gravity no other force acts on
	// the pair.
	RigidBody *a = ball(0, 0, 0), *b = ball(1.5f, 0, 0);
	BodyPtr keep_a(a), keep_b(b);
	a->set_owner(owner_a);
	b->set_owner(owner_b);
	a->set_user_data(Variant("a"));
	b->set_user_data(Variant("b"));
	world.get_world_settings()->set_gravity(Vector3());
	world.register_body(a);
	world.register_body(b);
	world.process(1.0f / 60); // makes the pair
	world.process(1.0f / 60); // collides
	ASSERT_EQ(owner_a->calls.size(), 1u);
	ASSERT_EQ(owner_b->calls.size(), 1u);
	const RecordingOwner::Call &to_a = owner_a->calls[0], &to_b = owner_b->calls[0];
	EXPECT_VEC_NEAR(to_a.normal, -1, 0, 0, 1e-5); // the pair's normal (A into B) negated
	EXPECT_VEC_NEAR(to_b.normal, 1, 0, 0, 1e-5);
	EXPECT_EQ(to_a.other_owner, owner_b.get_shared());
	EXPECT_EQ(to_b.other_owner, owner_a.get_shared());
	// The flags describe the peer, not the body whose owner is told.
	EXPECT_EQ(to_a.other_flags, PhysicsBody::FLAG_DYNAMIC);
	EXPECT_EQ(to_a.own_data.get_string(), "a");
	EXPECT_EQ(to_a.other_data.get_string(), "b");
	EXPECT_EQ(to_b.own_data.get_string(), "b");
	EXPECT_EQ(to_b.other_data.get_string(), "a");
}

TEST_F(PhysicsWorldTest, OwnerlessPeersAreHeardOnlyWhenTheBodyAsks) {
	Physics world;
	world.get_world_settings()->set_gravity(Vector3());
	IRef<RecordingOwner> plain_owner = memnew(RecordingOwner), eager_owner = memnew(RecordingOwner);
	RigidBody *plain = ball(0, 0, 0);
	EagerBody *eager = memnew(EagerBody);
	// Ten units up, so the eager body and its peer can't touch the plain pair and each owner hears
	// only of its own.
	eager->set_transform(translated(0, 10, 0));
	RigidBody *peer1 = ball(1.5f, 0, 0), *peer2 = ball(1.5f, 10, 0);
	BodyPtr k1(plain), k2(eager), k3(peer1), k4(peer2);
	plain->set_owner(plain_owner);
	eager->set_owner(eager_owner);
	for (PhysicsBody *b : { (PhysicsBody *)plain, (PhysicsBody *)eager, (PhysicsBody *)peer1, (PhysicsBody *)peer2 })
		world.register_body(b);
	world.process(1.0f / 60);
	world.process(1.0f / 60);
	EXPECT_TRUE(plain_owner->calls.empty());
	ASSERT_EQ(eager_owner->calls.size(), 1u);
	EXPECT_EQ(eager_owner->calls[0].other_owner, nullptr);
}

TEST_F(PhysicsWorldTest, AnOwnerMayDeleteBodiesWhileItIsTold) {
	Physics world;
	world.get_world_settings()->set_gravity(Vector3());
	IRef<RecordingOwner> owner_a = memnew(RecordingOwner), owner_b = memnew(RecordingOwner);
	// b gets no BodyPtr because the callback frees it; a second owner would free it twice.
	RigidBody *a = ball(0, 0, 0), *b = ball(1.5f, 0, 0);
	BodyPtr keep_a(a);
	a->set_owner(owner_a);
	b->set_owner(owner_b);
	world.register_body(a);
	world.register_body(b);
	owner_a->on_notify = [&]() {
		// Captured by reference and cleared after the delete, so another notice would find null
		// and do nothing.
		if (b) {
			world.remove_body(b);
			memdelete(b);
			b = nullptr;
		}
	};
	world.process(1.0f / 60);
	world.process(1.0f / 60);
	EXPECT_EQ(owner_a->calls.size(), 1u);
	EXPECT_TRUE(owner_b->calls.empty()); // its body went before its turn
	EXPECT_EQ(world.get_body_list_count(), 1);
	world.process(1.0f / 60);
	// The pair that held the deleted body must have left the list as well.
	EXPECT_TRUE(world.get_broad_phase()->get_narrow_pair_list()->empty());
}

TEST_F(PhysicsWorldTest, AnOwnerMayDeleteItsBodyWhenItIsPushedOut) {
	Physics world;
	BodyPtr floor(ground());
	world.register_body(floor.get());
	IRef<RecordingOwner> owner = memnew(RecordingOwner);
	// Left without a BodyPtr, since its owner's callback deletes it.
	Walker *walker = memnew(Walker);
	walker->set_transform(translated(0, 0.9f, 0)); // 0.1 deep: pushed out
	walker->set_owner(owner);
	world.register_body(walker);
	RigidBody *bystander = ball(0.5f, 0.9f, 0); // its pair with the floor comes later
	BodyPtr keep(bystander);
	world.register_body(bystander);
	int deleted = 0;
	owner->on_avoid_penetration = [&]() {
		// Counts every notice but deletes on the first only; a further one would show as deleted
		// above 1.
		if (deleted++)
			return;
		// No remove_body first: destroying the body takes it out of its world, which leaves the
		// floor and the bystander.
		memdelete(walker);
		walker = nullptr;
	};
	world.process(1.0f / 60); // makes the pairs
	world.process(1.0f / 60); // the owner deletes its body in the middle of the pairs
	EXPECT_EQ(deleted, 1);
	EXPECT_EQ(world.get_body_list_count(), 2);
	for (List<NarrowPair *>::Iterator *e = world.get_broad_phase()->get_narrow_pair_list()->begin(); e; e = e->next())
		EXPECT_FALSE(e->get()->is_detached()); // the ended pairs went after the walk
	world.process(1.0f / 60);
	EXPECT_FALSE(std::isnan(bystander->get_transform().get_translation().y));
}

} // namespace
