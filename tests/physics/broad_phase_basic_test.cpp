#include "collision/physics_test_fixture.h"

#include "collision/face_set.h"

#include "collision/convex_polygon_volume.h"
#include "collision/plane_volume.h"
#include "collision/sphere_volume.h"
#include "collision/triangle_mesh_volume.h"
#include "physics/narrow_pair.h"
#include "physics/physics.h"
#include "physics/rigid_body.h"
#include "physics/static_body.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

struct BodyDeleter {
	void operator()(PhysicsBody *p_body) const { memdelete(p_body); }
};
typedef std::unique_ptr<PhysicsBody, BodyDeleter> BodyPtr;

// Bodies live in a world, as they do in the engine: one destroyed while
// registered leaves the world and so the broad phase.
class BroadPhaseBasicTest : public PhysicsTest {
protected:
	Physics world;
	BroadPhase &broad_phase = *world.get_broad_phase();
	int created = 0;

	struct Counter : public SignalTarget {
		int *count;
		void on_created(NarrowPair *p_pair) { (*count)++; }
	} counter;

	void SetUp() override {
		PhysicsTest::SetUp();
		counter.count = &created;
		Method1<NarrowPair *> m;
		m.set(&counter, &Counter::on_created);
		broad_phase.narrow_pair_created_signal.connect(m);
	}

	RigidBody *mover(float p_x, float p_y = 0, float p_radius = 1) {
		RigidBody *body = memnew(RigidBody(1, memnew(SphereVolume(p_radius))));
		body->set_transform(translated(p_x, p_y, 0));
		world.register_body(body);
		return body;
	}

	StaticBody *fixed(const IRef<Volume> &p_volume, const Matrix4 &p_at) {
		StaticBody *body = memnew(StaticBody(p_volume));
		body->teleport(p_at);
		world.register_body(body);
		return body;
	}

	int pair_count() { return broad_phase.get_narrow_pair_list()->size(); }

	// The listed pairs as indices into p_bodies, -1 for a body not there.
	std::vector<std::pair<int, int> > listed_pairs(const std::vector<PhysicsBody *> &p_bodies) {
		auto index_of = [&](PhysicsBody *p_body) {
			for (int i = 0; i < int(p_bodies.size()); i++)
				if (p_bodies[i] == p_body)
					return i;
			return -1;
		};
		std::vector<std::pair<int, int> > pairs;
		for (List<NarrowPair *>::Iterator *e = broad_phase.get_narrow_pair_list()->begin(); e; e = e->next())
			pairs.push_back({ index_of(e->get()->get_body_A()), index_of(e->get()->get_body_B()) });
		return pairs;
	}
};

TEST_F(BroadPhaseBasicTest, OverlappingMoversMakeOnePairAnnouncedOnce) {
	BodyPtr a(mover(0)), b(mover(1.5f));
	BodyPtr s1(fixed(memnew(SphereVolume(1)), translated(20, 0, 0))), s2(fixed(memnew(SphereVolume(1)), translated(20.5f, 0, 0)));
	broad_phase.process(0.1f);
	broad_phase.process(0.1f);
	EXPECT_EQ(pair_count(), 1); // found from both sides, made once; statics never pair
	EXPECT_EQ(created, 1);
	NarrowPair *pair = broad_phase.get_narrow_pair_list()->begin()->get();
	EXPECT_EQ(pair->get_body_A(), a.get());
}

// The engine's own rigid body is read without its calls; a body of a class
// made from it is read through them, whatever they answer: a box elsewhere
// than its transform, or an immovable body's inverse mass.
TEST_F(BroadPhaseBasicTest, ABodyOfADerivedClassIsReadThroughItsOwnMethods) {
	class DerivedBody : public RigidBody {
		Vector3 box_offset;
		bool immovable;

	public:
		DerivedBody(const Vector3 &p_box_offset, bool p_immovable) :
				RigidBody(1, memnew(SphereVolume(1))), box_offset(p_box_offset), immovable(p_immovable) {}
		Rect3 get_aabb() const override {
			Rect3 box = RigidBody::get_aabb();
			box.pos += box_offset;
			return box;
		}
		float get_inv_mass() const override { return immovable ? 0 : RigidBody::get_inv_mass(); }
	};
	const struct Case {
		const char *name;
		std::function<RigidBody *()> make;
		float x; // where the body stands; a fixed ball touches it at 0
		int pairs;
	} cases[] = {
		{ "the engine's body", [] { return memnew(RigidBody(1, memnew(SphereVolume(1)))); }, 0, 1 },
		{ "a derived body answering as the engine's", [] { return memnew(DerivedBody(Vector3(), false)); }, 0, 1 },
		{ "a derived body whose box lies elsewhere", [] { return memnew(DerivedBody(Vector3(100, 0, 0), false)); }, 0, 0 },
		{ "a derived body standing apart, its box at the ball", [] { return memnew(DerivedBody(Vector3(-100, 0, 0), false)); }, 100, 1 },
		{ "a derived body answering immovable", [] { return memnew(DerivedBody(Vector3(), true)); }, 0, 0 },
	};
	BodyPtr ball(fixed(memnew(SphereVolume(1)), translated(1.5f, 0, 0)));
	for (const Case &c : cases) {
		BodyPtr body(c.make());
		body->set_transform(translated(c.x, 0, 0));
		world.register_body(body.get());
		broad_phase.process(0.1f);
		EXPECT_EQ(pair_count(), c.pairs) << c.name;
	}
	expect_no_reports();
}

// The engine's ball is boxed from its centre and its volume's radius as it
// stands, without a call; a ball of a class made from the sphere is boxed by
// its own call, whatever it answers.
TEST_F(BroadPhaseBasicTest, ABallIsBoxedByItsVolumeAsItStands) {
	class WideBall : public SphereVolume {
	public:
		WideBall() :
				SphereVolume(1) {}
		Rect3 compute_AABB(const Matrix4 &p_transform) const override {
			Rect3 box = SphereVolume::compute_AABB(p_transform);
			box.grow_by(1);
			return box;
		}
	};
	class PlainDerivedBall : public SphereVolume {
	public:
		PlainDerivedBall() :
				SphereVolume(1) {}
	};
	const struct Case {
		const char *name;
		std::function<SphereVolume *()> make;
		float radius_later; // 0: left as made
		int pairs;
	} cases[] = {
		{ "the engine's ball, apart", [] { return memnew(SphereVolume(1)); }, 0, 0 },
		{ "the engine's ball, grown to touch after registration", [] { return memnew(SphereVolume(1)); }, 1.6f, 1 },
		{ "a derived ball boxed wider by its call", [] { return memnew(WideBall); }, 0, 1 },
		{ "a derived ball boxed as the engine's", [] { return memnew(PlainDerivedBall); }, 0, 0 },
	};
	BodyPtr fixed_ball(fixed(memnew(SphereVolume(1)), translated(2.5f, 0, 0))); // 0.5 apart from a unit ball at 0
	for (const Case &c : cases) {
		SphereVolume *volume = c.make();
		BodyPtr body(memnew(RigidBody(1, volume)));
		world.register_body(body.get());
		if (c.radius_later != 0)
			volume->set_radius(c.radius_later);
		broad_phase.process(0.1f);
		EXPECT_EQ(pair_count(), c.pairs) << c.name;
	}
	expect_no_reports();
}

// A body of a class made from the rigid body that, as a script body does,
// answers its class's own methods until it overrides some: read without the
// calls only while it overrides nothing, as it stands at each step.
TEST_F(BroadPhaseBasicTest, AScriptLikeBodyIsReadThroughItsCallsWhileItOverridesAny) {
	class ScriptLikeBody : public RigidBody {
	public:
		bool overrides = false; // while set, its box lies 100 further on x
		ScriptLikeBody() :
				RigidBody(1, memnew(SphereVolume(1))) {}
		ImpulseHandling get_impulse_handling() const override { return overrides ? RigidBody::get_impulse_handling() : IMPULSES_ON_COPY; }
		Rect3 get_aabb() const override {
			Rect3 box = RigidBody::get_aabb();
			if (overrides)
				box.pos.x += 100;
			return box;
		}
	};
	const struct Case {
		const char *name;
		bool overrides_when_registered;
		bool overrides_in_step;
		int pairs;
	} cases[] = {
		{ "overriding nothing", false, false, 1 },
		{ "overriding from the start", true, true, 0 },
		{ "overriding from after its registration", false, true, 0 },
		{ "overriding nothing from after its registration", true, false, 1 },
	};
	BodyPtr ball(fixed(memnew(SphereVolume(1)), translated(1.5f, 0, 0)));
	for (const Case &c : cases) {
		ScriptLikeBody *script_like = memnew(ScriptLikeBody);
		BodyPtr body(script_like);
		script_like->overrides = c.overrides_when_registered;
		world.register_body(script_like);
		script_like->overrides = c.overrides_in_step;
		broad_phase.process(0.1f);
		EXPECT_EQ(pair_count(), c.pairs) << c.name;
	}
	expect_no_reports();
}

// A flat floor has a box without volume, which the octree does not store:
// the broad phase files it with a hair of thickness.
TEST_F(BroadPhaseBasicTest, AFlatFloorIsFoundByMoversAndSegments) {
	IRef<Volume> quad = memnew(TriangleMeshVolume(faces_of({ Face3(Vector3(-5, 0, -5), Vector3(-5, 0, 5), Vector3(5, 0, 5)), Face3(Vector3(-5, 0, -5), Vector3(5, 0, 5), Vector3(5, 0, -5)) })));
	BodyPtr floor(fixed(quad, Matrix4()));
	BodyPtr ball(mover(0, 0.9f));
	broad_phase.process(0.1f);
	EXPECT_EQ(pair_count(), 1);
	Vector3 point, normal;
	EXPECT_EQ(broad_phase.intersect_segment(Vector3(2, 5, 2), Vector3(2, -5, 2), point, normal, PhysicsBody::FLAG_STATIC, IRef<IAPI>()), floor.get());
	EXPECT_VEC_NEAR(point, 2, 0, 2, 1e-5);
}

TEST_F(BroadPhaseBasicTest, APairLivesWhileTheBoxesTouch) {
	RigidBody *b = nullptr;
	BodyPtr a(mover(0)), keep_b(b = mover(1.5f));
	broad_phase.process(0.1f);
	ASSERT_EQ(pair_count(), 1);
	Matrix4 apart = translated(5, 0, 0);
	b->set_transform(apart);
	b->transform_changed.call();
	broad_phase.process(0.1f);
	EXPECT_EQ(pair_count(), 0);

	b->set_transform(translated(2, 0, 0)); // boxes touch exactly
	b->transform_changed.call();
	broad_phase.process(0.1f);
	EXPECT_EQ(pair_count(), 1);
	EXPECT_EQ(created, 2);
}

TEST_F(BroadPhaseBasicTest, RemovingABodyEndsItsPairsAndKeepsOtherListeners) {
	RigidBody *b = nullptr;
	BodyPtr a(mover(0)), keep_b(b = mover(1.5f)), c(mover(-1.5f));
	broad_phase.process(0.1f);
	ASSERT_EQ(pair_count(), 2);

	int moved = 0;
	struct Listener : public SignalTarget {
		int *count;
		void on_moved() { (*count)++; }
	} listener;
	listener.count = &moved;
	Method m;
	m.set(&listener, &Listener::on_moved);
	b->transform_changed.connect(m);

	world.remove_body(b);
	EXPECT_EQ(pair_count(), 1);
	NarrowPair *left = broad_phase.get_narrow_pair_list()->begin()->get();
	EXPECT_TRUE(left->get_body_A() != b && left->get_body_B() != b);
	b->transform_changed.call();
	EXPECT_EQ(moved, 1); // a script's own listener survives the removal
}

TEST_F(BroadPhaseBasicTest, AFastBodyIsStoppedJustPastTheSurfaceAhead) {
	RigidBody *bullet = nullptr;
	BodyPtr keep(bullet = mover(0, 0, 0.15f)); // depth 0.3 along its motion
	BodyPtr wall(fixed(memnew(SphereVolume(10)), translated(11.15f, 0, 0))); // surface 1 ahead
	bullet->set_linear_velocity(Vector3(100, 0, 0));
	const float step = 1.0f / 60;
	broad_phase.pre_process(step);
	float support_end = 0.15f + bullet->get_linear_velocity().x * step;
	EXPECT_NEAR(support_end, 1.15f + 0.001f, 1e-4);
	expect_no_reports();
}

// A fast body is cast by what its methods answer: the engine's own body
// from its fields, any other through its calls, to the same bits where the
// answers are the same. Each body flies at the wall from the same place.
TEST_F(BroadPhaseBasicTest, AFastBodyIsCastByWhatItsMethodsAnswer) {
	// Solved by calls, as a subclass changing nothing yet is.
	class ByCalls : public RigidBody {
	public:
		ByCalls() :
				RigidBody(1, memnew(SphereVolume(0.15f))) {}
	};
	// Impulses kept plain, the volume answered otherwise: too deep along
	// its motion to be cast.
	class DeepAnswer : public RigidBody {
		IRef<Volume> deep = memnew(SphereVolume(3));

	public:
		DeepAnswer() :
				RigidBody(1, memnew(SphereVolume(0.15f))) { keep_plain_impulses(); }
		IRef<Volume> get_volume() const override { return deep; }
	};
	// Impulses kept plain, placed by its answer 0.5 further from the wall.
	class PlacedBack : public RigidBody {
	public:
		PlacedBack() :
				RigidBody(1, memnew(SphereVolume(0.15f))) { keep_plain_impulses(); }
		Matrix4 get_transform() const override { return translated(-0.5f, 0, 0); }
	};
	const float step = 1.0f / 60;
	const float own_end = 1.15f + 0.001f; // the support point's end, its own answers
	const struct Case {
		const char *name;
		std::function<RigidBody *()> make;
		float support_end; // 0: not cast, the speed kept
	} cases[] = {
		{ "the engine's body", [] { return memnew(RigidBody(1, memnew(SphereVolume(0.15f)))); }, own_end },
		{ "a subclass solved by calls", [] { return memnew(ByCalls); }, own_end },
		{ "a deeper volume answered", [] { return memnew(DeepAnswer); }, 0 },
		{ "another place answered", [] { return memnew(PlacedBack); }, own_end + 0.5f },
	};
	Vector3 engine_velocity;
	BodyPtr wall(fixed(memnew(SphereVolume(10)), translated(11.15f, 0, 0))); // surface 1 ahead
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		const Case &c = cases[i];
		BodyPtr body(c.make());
		world.register_body(body.get());
		body->set_linear_velocity(Vector3(100, 0, 0));
		broad_phase.pre_process(step);
		Vector3 v = body->get_linear_velocity();
		if (c.support_end == 0) {
			EXPECT_EQ(v, Vector3(100, 0, 0)) << c.name;
		} else {
			EXPECT_NEAR(0.15f + v.x * step, c.support_end, 1e-4) << c.name;
		}
		if (i == 0) {
			engine_velocity = v;
		} else if (c.support_end == own_end) {
			EXPECT_EQ(memcmp(&v, &engine_velocity, sizeof(v)), 0) << c.name; // the same bits by fields and by calls
		}
	}
	expect_no_reports();
}

// Only a body that covers a third of its own depth within the step is cast:
// the engine's ball, whose range is read without a call, and a ball of a
// class made from it, asked through its call, both at speeds just short of
// that and just past it, flying at a wall 0.05 ahead that either would reach;
// the engine's ball also far from the origin, and slow enough that the
// look ahead leaves it without working out its range.
TEST_F(BroadPhaseBasicTest, ABallIsCastOnlyOnceItCoversAThirdOfItsDepth) {
	class DerivedBall : public SphereVolume {
	public:
		DerivedBall() :
				SphereVolume(0.15f) {}
	};
	const float step = 1.0f / 60; // a third of the depth, 0.1, is 6 per second
	const struct Case {
		const char *name;
		std::function<Volume *()> make;
		float x; // where the ball starts, the wall 0.05 ahead of it
		float speed;
		bool cast;
	} cases[] = {
		{ "the engine's ball, short of a third", [] { return memnew(SphereVolume(0.15f)); }, 0, 5.9f, false },
		{ "the engine's ball, past a third", [] { return memnew(SphereVolume(0.15f)); }, 0, 6.1f, true },
		{ "a derived ball, short of a third", [] { return memnew(DerivedBall); }, 0, 5.9f, false },
		{ "a derived ball, past a third", [] { return memnew(DerivedBall); }, 0, 6.1f, true },
		{ "the engine's ball far out, slow", [] { return memnew(SphereVolume(0.15f)); }, 1000, 2.9f, false },
		{ "the engine's ball far out, short of a third", [] { return memnew(SphereVolume(0.15f)); }, 1000, 5.9f, false },
		{ "the engine's ball far out, past a third", [] { return memnew(SphereVolume(0.15f)); }, 1000, 6.1f, true },
	};
	for (const Case &c : cases) {
		BodyPtr wall(fixed(memnew(SphereVolume(10)), translated(c.x + 10.2f, 0, 0))); // surface 0.2 ahead of the centre
		BodyPtr body(memnew(RigidBody(1, c.make())));
		body->set_transform(translated(c.x, 0, 0));
		world.register_body(body.get());
		body->set_linear_velocity(Vector3(c.speed, 0, 0));
		broad_phase.pre_process(step);
		Vector3 v = body->get_linear_velocity();
		if (c.cast) {
			EXPECT_NEAR(0.15f + v.x * step, 0.201f, 1e-4) << c.name; // the support point ends just past the wall
		} else {
			EXPECT_EQ(v, Vector3(c.speed, 0, 0)) << c.name;
		}
		world.remove_body(body.get());
	}
	expect_no_reports();
}

TEST_F(BroadPhaseBasicTest, SegmentsFindTheNearestHitOrNone) {
	BodyPtr near_ball(mover(0, 0)), far_ball(mover(0, -5));
	Vector3 point, normal(7, 7, 7);
	EXPECT_EQ(broad_phase.intersect_segment(Vector3(0, 10, 0), Vector3(0, -10, 0), point, normal, PhysicsBody::FLAGS_ALL, IRef<IAPI>()), near_ball.get());
	EXPECT_VEC_NEAR(point, 0, 1, 0, 1e-5);

	normal = Vector3(7, 7, 7);
	EXPECT_EQ(broad_phase.intersect_segment(Vector3(5, 10, 0), Vector3(5, -10, 0), point, normal, PhysicsBody::FLAGS_ALL, IRef<IAPI>()), nullptr);
	EXPECT_VEC_NEAR(point, 5, -10, 0, 0);
	EXPECT_VEC_NEAR(normal, 7, 7, 7, 0);

	// static-only flags skip the dynamic bodies
	EXPECT_EQ(broad_phase.intersect_segment(Vector3(0, 10, 0), Vector3(0, -10, 0), point, normal, PhysicsBody::FLAG_STATIC, IRef<IAPI>()), nullptr);
}

TEST_F(BroadPhaseBasicTest, VolumeQueriesReportContactsFromTheBodyTowardsTheVolume) {
	BodyPtr floor(fixed(memnew(PlaneVolume), Matrix4()));
	IRef<Volume> probe = memnew(SphereVolume(1));
	BroadPhase::ContactData contacts[4];
	int count = -1;
	broad_phase.intersect_volume_and_fetch_contacts(probe, translated(0, 0.5f, 0), Vector3(), contacts, &count, 4, PhysicsBody::FLAGS_ALL);
	ASSERT_EQ(count, 1);
	EXPECT_EQ(contacts[0].against, floor.get());
	EXPECT_VEC_NEAR(contacts[0].dir, 0, -0.5f, 0, 1e-5);

	broad_phase.intersect_volume_and_fetch_contacts(IRef<Volume>(), Matrix4(), Vector3(), contacts, &count, 4, PhysicsBody::FLAGS_ALL);
	EXPECT_EQ(count, 0);
	expect_single_report("physics/broad_phase_basic.cpp", "Condition ' p_volume.is_null() ' failed.");
	EXPECT_EQ(broad_phase.intersect_volumes_fetch(IRef<Volume>(), Matrix4(), PhysicsBody::FLAGS_ALL), 0);
	expect_single_report("physics/broad_phase_basic.cpp", "Condition ' p_volume.is_null() ' failed. returned: 0");
}

TEST_F(BroadPhaseBasicTest, FetchDeliversAtMostTheTableAndEndsWithNull) {
	const struct {
		int bodies, returned, delivered;
	} cases[] = { { 1100, 1024, 1023 }, { 1024, 1025, 1024 }, { 3, 4, 3 } };
	IRef<Volume> probe = memnew(SphereVolume(1));
	IRef<Volume> shared = memnew(SphereVolume(1));
	for (const auto &c : cases) {
		std::vector<BodyPtr> bodies;
		for (int i = 0; i < c.bodies; i++) {
			bodies.emplace_back(memnew(StaticBody(shared)));
			static_cast<StaticBody *>(bodies.back().get())->teleport(Matrix4());
			world.register_body(bodies.back().get());
		}
		EXPECT_EQ(broad_phase.intersect_volumes_fetch(probe, Matrix4(), PhysicsBody::FLAGS_ALL), c.returned);
		int delivered = 0;
		while (broad_phase.intersect_volumes_next())
			delivered++;
		EXPECT_EQ(delivered, c.delivered);
		EXPECT_EQ(broad_phase.intersect_volumes_next(), nullptr);
		bodies.clear();
	}
}

// A row of twelve movers, each touching its neighbours: eleven pairs. One
// taken out of the row ends its two pairs and rejoins at the far end; the
// surviving pairs keep their creation order and the new one comes last,
// though its key sorts among them. Lookups must find every live pair again,
// so later passes make nothing twice.
TEST_F(BroadPhaseBasicTest, PairsAreFoundAgainAndListedInCreationOrder) {
	std::vector<BodyPtr> row;
	for (int i = 0; i < 12; i++)
		row.emplace_back(mover(1.5f * i));
	broad_phase.process(0.1f);
	ASSERT_EQ(pair_count(), 11);

	row[5]->set_transform(translated(1.5f * 12, 0, 0));
	row[5]->transform_changed.call();
	broad_phase.process(0.1f);
	broad_phase.process(0.1f);
	std::vector<std::pair<int, int> > expected = { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 4 }, { 6, 7 }, { 7, 8 }, { 8, 9 }, { 9, 10 }, { 10, 11 }, { 5, 11 } };
	auto listed = [&]() {
		std::vector<std::pair<int, int> > pairs;
		auto index_of = [&](PhysicsBody *p_body) {
			for (int i = 0; i < int(row.size()); i++)
				if (row[i].get() == p_body)
					return i;
			return -1;
		};
		for (List<NarrowPair *>::Iterator *e = broad_phase.get_narrow_pair_list()->begin(); e; e = e->next())
			pairs.push_back({ index_of(e->get()->get_body_A()), index_of(e->get()->get_body_B()) });
		return pairs;
	};
	EXPECT_EQ(listed(), expected);
	EXPECT_EQ(created, 12);

	world.remove_body(row[11].get());
	expected.erase(expected.begin() + 8, expected.end());
	broad_phase.process(0.1f);
	EXPECT_EQ(listed(), expected);
	EXPECT_EQ(created, 12);
	expect_no_reports();
}

// A script may step the broad phase while the world walks the pair list:
// a pair retired then stays listed, inert, until the walk ends.
TEST_F(BroadPhaseBasicTest, APairRetiredDuringAPairWalkStaysListedUntilTheWalkEnds) {
	RigidBody *b = nullptr;
	BodyPtr a(mover(0)), keep_b(b = mover(1.5f));
	broad_phase.process(0.1f);
	ASSERT_EQ(pair_count(), 1);
	NarrowPair *pair = broad_phase.get_narrow_pair_list()->begin()->get();

	b->set_transform(translated(5, 0, 0));
	b->transform_changed.call();
	broad_phase.lock_pairs();
	broad_phase.process(0.1f);
	ASSERT_EQ(pair_count(), 1);
	EXPECT_TRUE(pair->is_detached());
	pair->collide(0.1f); // the walk in progress reaches it harmlessly
	pair->solve();
	broad_phase.unlock_pairs();
	EXPECT_EQ(pair_count(), 0);

	b->set_transform(translated(1.5f, 0, 0));
	b->transform_changed.call();
	broad_phase.process(0.1f);
	EXPECT_EQ(pair_count(), 1);
	EXPECT_EQ(created, 2);
	expect_no_reports();
}

// A row of touching spheres on an unbounded plane: each mover, in
// registration order, meets the plane before its neighbour.
TEST_F(BroadPhaseBasicTest, MoversOnAPlaneMeetItBeforeTheirNeighbours) {
	BodyPtr plane(fixed(memnew(PlaneVolume), Matrix4()));
	std::vector<BodyPtr> row;
	std::vector<PhysicsBody *> bodies = { plane.get() };
	for (int i = 0; i < 4; i++) {
		row.emplace_back(mover(1.5f * i, 0.9f));
		bodies.push_back(row.back().get());
	}
	broad_phase.process(0.1f);
	broad_phase.process(0.1f);
	const std::vector<std::pair<int, int> > expected = { { 0, 1 }, { 1, 2 }, { 0, 2 }, { 2, 3 }, { 0, 3 }, { 3, 4 }, { 0, 4 } };
	EXPECT_EQ(listed_pairs(bodies), expected);
	EXPECT_EQ(created, 7);
	expect_no_reports();
}

// A listener of the first new pair removes and deletes the mover being
// searched and the neighbour it has yet to reach: the pass goes on with
// the bodies left, and their records are freed once it ends.
TEST_F(BroadPhaseBasicTest, BodiesRemovedByAPairListenerAreSkippedByThePass) {
	BodyPtr plane(fixed(memnew(PlaneVolume), Matrix4()));
	std::vector<PhysicsBody *> bodies = { plane.get() };
	for (int i = 0; i < 4; i++)
		bodies.push_back(mover(1.5f * i, 0.9f));
	struct Remover : public SignalTarget {
		std::vector<PhysicsBody *> *bodies;
		void on_created(NarrowPair *p_pair) {
			for (int i : { 1, 2 }) {
				if (!(*bodies)[i])
					continue;
				memdelete((*bodies)[i]); // leaves the world as it goes
				(*bodies)[i] = nullptr;
			}
		}
	} remover;
	remover.bodies = &bodies;
	Method1<NarrowPair *> m;
	m.set(&remover, &Remover::on_created);
	broad_phase.narrow_pair_created_signal.connect(m);

	broad_phase.process(0.1f);
	const std::vector<std::pair<int, int> > expected = { { 0, 3 }, { 3, 4 }, { 0, 4 } };
	EXPECT_EQ(listed_pairs(bodies), expected);
	EXPECT_EQ(created, 4);
	broad_phase.process(0.1f);
	EXPECT_EQ(listed_pairs(bodies), expected);
	Vector3 point, normal;
	EXPECT_EQ(broad_phase.intersect_segment(Vector3(1.5f, 5, 0), Vector3(1.5f, 0.5f, 0), point, normal, PhysicsBody::FLAGS_ALL, IRef<IAPI>()), nullptr);
	for (int i : { 3, 4 })
		memdelete(bodies[i]);
	expect_no_reports();
}

// A mover at rest among bodies at rest finds the same pairs pass after
// pass; whatever changes around it, the next pass pairs it as a first one
// would. Each case changes one thing after the pairs settled.
TEST_F(BroadPhaseBasicTest, ARestingMoverIsPairedAnewWhateverChangesAroundIt) {
	enum { MOVER, TOUCHING, APART, ADDED };
	const struct Case {
		const char *name;
		std::function<void(std::vector<BodyPtr> &)> change;
		std::vector<std::pair<int, int> > expected;
		int created;
	} cases[] = {
		{ "a static body teleported onto it", [](std::vector<BodyPtr> &r_bodies) {
			 static_cast<StaticBody *>(r_bodies[APART].get())->teleport(translated(1.5f, 0, 0));
		 },
				{ { MOVER, TOUCHING }, { MOVER, APART } }, 2 },
		{ "a static body registered onto it", [this](std::vector<BodyPtr> &r_bodies) {
			 r_bodies.emplace_back(fixed(memnew(SphereVolume(1)), translated(-1.5f, 0, 0)));
		 },
				{ { MOVER, TOUCHING }, { MOVER, ADDED } }, 2 },
		{ "every pair ended", [this](std::vector<BodyPtr> &) {
			 broad_phase.clear_narrow_pair_list();
		 },
				{ { MOVER, TOUCHING } }, 2 },
		{ "its box moved while the broad phase was not told", [](std::vector<BodyPtr> &r_bodies) {
			 r_bodies[MOVER]->set_transform(translated(3.5f, 0, 0));
		 },
				{ { MOVER, APART } }, 2 },
	};
	for (const Case &c : cases) {
		created = 0;
		std::vector<BodyPtr> bodies;
		bodies.emplace_back(mover(0));
		bodies.emplace_back(fixed(memnew(SphereVolume(1)), translated(0, 1.5f, 0)));
		bodies.emplace_back(fixed(memnew(SphereVolume(1)), translated(5, 0, 0)));
		for (int pass = 0; pass < 3; pass++)
			broad_phase.process(0.1f);
		c.change(bodies);
		broad_phase.process(0.1f);
		std::vector<PhysicsBody *> listed_bodies;
		for (const BodyPtr &b : bodies)
			listed_bodies.push_back(b.get());
		EXPECT_EQ(listed_pairs(listed_bodies), c.expected) << c.name;
		EXPECT_EQ(created, c.created) << c.name;
		bodies.clear();
		expect_no_reports();
	}
}

} // namespace

// Random scenes, each stepped through rounds of moves, teleports, removals
// and additions: after each pass the listed pairs are exactly those a
// brute-force pairing finds, whatever the octree's layout and its caches.
// A mover pairs with every body whose filed box (flat sides thickened)
// meets its own box; two static bodies never pair.
TEST_F(BroadPhaseBasicTest, PairsListedAreThoseABruteForcePairingFinds) {
	const struct Scene {
		const char *name;
		unsigned seed;
		float min_radius, max_radius;
		bool level_box; // a large static box among the bodies, listed above their nodes, moved a little each round
		bool plane; // an unbounded ground, kept out of the tree
		float drift; // how far a moved body goes in one round
	} scenes[] = {
		{ "bodies of one size, jittering", 3, 0.5f, 0.5f, false, false, 0.05f },
		{ "bodies of one size under a level's box", 5, 0.5f, 0.5f, true, false, 0.05f },
		{ "mixed sizes under a level's box, drifting", 7, 0.2f, 3, true, false, 1 },
		{ "mixed sizes on a plane, thrown about", 11, 0.2f, 3, false, true, 15 },
		{ "everything at once", 13, 0.1f, 4, true, true, 4 },
	};
	for (const Scene &scene : scenes) {
		std::mt19937 random(scene.seed);
		std::uniform_real_distribution<float> place(-12, 12), unit(0, 1), radius(scene.min_radius, scene.max_radius);
		std::vector<BodyPtr> bodies;
		auto add_sphere = [&](bool p_moving) {
			Vector3 at(place(random), place(random), place(random));
			if (!p_moving) {
				bodies.emplace_back(fixed(memnew(SphereVolume(radius(random))), translated(at.x, at.y, at.z)));
				return;
			}
			bodies.emplace_back(mover(0, 0, radius(random)));
			bodies.back()->set_transform(translated(at.x, at.y, at.z));
			bodies.back()->transform_changed.call();
		};
		StaticBody *level = nullptr;
		if (scene.level_box) {
			level = fixed(memnew(ConvexPolygonVolume(Vector3(8, 8, 8))), Matrix4());
			bodies.emplace_back(level);
		}
		if (scene.plane)
			bodies.emplace_back(fixed(memnew(PlaneVolume), Matrix4()));
		for (int i = 0; i < 50; i++)
			add_sphere(unit(random) < 0.8f);
		for (int round = 0; round < 12; round++) {
			for (size_t i = 0; i < bodies.size(); i++) {
				float what = unit(random);
				PhysicsBody *body = bodies[i].get();
				if (body->get_inv_mass() == 0 || what < 0.3f)
					continue; // static bodies stay; some movers rest
				if (what < 0.35f) {
					world.remove_body(body);
					bodies.erase(bodies.begin() + i--);
					continue;
				}
				Vector3 to = body->get_transform().get_translation() + Vector3(unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.5f) * 2 * scene.drift;
				body->set_transform(translated(to.x, to.y, to.z));
				body->transform_changed.call();
			}
			for (int i = 0; i < 3; i++)
				add_sphere(unit(random) < 0.8f);
			if (level) { // mostly within its margin: its slots change, not its nodes
				Vector3 to = level->get_transform().get_translation() + Vector3(unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.5f);
				level->teleport(translated(to.x, to.y, to.z));
			}
			broad_phase.process(0.1f);

			std::vector<PhysicsBody *> listed_bodies;
			for (const BodyPtr &b : bodies)
				listed_bodies.push_back(b.get());
			std::vector<std::pair<int, int> > listed = listed_pairs(listed_bodies), expected;
			for (std::pair<int, int> &p : listed)
				p = { std::min(p.first, p.second), std::max(p.first, p.second) };
			for (int a = 0; a < int(bodies.size()); a++)
				for (int b = a + 1; b < int(bodies.size()); b++) {
					Rect3 box_a = bodies[a]->get_aabb(), box_b = bodies[b]->get_aabb();
					bool a_finds = bodies[a]->get_inv_mass() != 0 && box_a.intersects(box_b.with_flat_sides_thickened());
					bool b_finds = bodies[b]->get_inv_mass() != 0 && box_b.intersects(box_a.with_flat_sides_thickened());
					if (a_finds || b_finds)
						expected.push_back({ a, b });
				}
			std::sort(listed.begin(), listed.end());
			ASSERT_EQ(listed, expected) << scene.name << ", round " << round;
		}
		for (const BodyPtr &b : bodies)
			world.remove_body(b.get());
	}
	expect_no_reports();
}
