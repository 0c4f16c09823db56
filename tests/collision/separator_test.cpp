#include "collision/physics_test_fixture.h"

#include "collision/contact_recorder.h"
#include "collision/pill_pill_separator.h"
#include "collision/pill_volume.h"
#include "collision/plane_separator.h"
#include "collision/plane_volume.h"
#include "collision/sphere_separator.h"
#include "collision/sphere_volume.h"
#include "collision/ellipsoid_volume.h"
#include "os/time.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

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

// One separator serves every pair of a world, and may keep what it worked
// out for the last plane: each separation in turn must still give what a
// separator never used before gives, down to the bit.
TEST_F(SeparatorTest, APlaneSeparatedAgainTakesItsNewPlacement) {
	PlaneVolume ground, raised(Plane(Vector3(0, 1, 0), 0.25f));
	SphereVolume ball(0.5f);
	const struct {
		const PlaneVolume *plane;
		Matrix4 at;
		const char *what;
	} turns[] = {
		{ &ground, Matrix4(), "first" },
		{ &ground, Matrix4(), "same again" },
		{ &ground, translated(0, 0.2f, 0), "moved up" },
		{ &ground, rotated_z(0.3f), "turned" },
		{ &raised, rotated_z(0.3f), "another plane, same transform" },
		{ &ground, Matrix4(), "back" },
	};
	Matrix4 at_ball = translated(0.1f, 0.45f, 0);
	for (const auto &t : turns) {
		ContactRecorder kept, fresh;
		plane_separator.separate(*t.plane, t.at, ball, at_ball, &kept);
		PlaneSeparator().separate(*t.plane, t.at, ball, at_ball, &fresh);
		ASSERT_EQ(fresh.contacts.size(), 1u) << t.what; // every turn touches
		ASSERT_EQ(kept.contacts.size(), 1u) << t.what;
		EXPECT_EQ(memcmp(&kept.contacts[0], &fresh.contacts[0], sizeof(ContactRecorder::Contact)), 0) << t.what;
	}
}

// A handler told of a contact may run the same separator on another plane
// before the first separation has reported all its contacts.
TEST_F(SeparatorTest, AHandlerSeparatingAgainLeavesTheRestOfTheContactsOnTheirPlane) {
	class SeparatesAgain : public ContactRecorder {
	public:
		const PlaneSeparator *separator = nullptr;
		void add_contact(const Vector3 *p_points, bool p_valid) override {
			ContactRecorder::add_contact(p_points, p_valid);
			PlaneVolume wall(Plane(Vector3(1, 0, 0), 5));
			SphereVolume far_ball(0.5f);
			ContactRecorder ignored;
			separator->separate(wall, Matrix4(), far_ball, translated(5, 0, 0), &ignored);
		}
	};
	PlaneVolume ground;
	PillVolume pill(2, 0.5f);
	Matrix4 lying = rotated_z(Math_PI / 2, Vector3(0, 0.45f, 0));
	SeparatesAgain handler;
	handler.separator = &plane_separator;
	plane_separator.separate(ground, Matrix4(), pill, lying, &handler);
	ASSERT_EQ(handler.contacts.size(), 2u);
	for (const auto &c : handler.contacts)
		EXPECT_NEAR(c.on_A.y, 0, 1e-6) << c.on_A.x; // both on the ground, none on the wall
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

// Either volume of the wrong type is refused, also when the other is one
// of the engine's own volumes of the right type (which the separators take
// without asking its type).
TEST_F(SeparatorTest, SeparatorsRefuseTypesThatAreNotTheirs) {
	SphereVolume sphere;
	PillVolume pill;
	ContactRecorder recorder;
	const char *const not_spheres = "Condition ' p_A.get_volume_type()!=Volume::SPHERE || p_B.get_volume_type()!=Volume::SPHERE ' failed.";
	const char *const not_pills = "Condition ' p_A.get_volume_type()!=Volume::PILL || p_B.get_volume_type()!=Volume::PILL ' failed.";
	const struct {
		const VolumeSeparator *separator;
		const Volume *a, *b;
		const char *file, *message;
	} cases[] = {
		{ &sphere_separator, &sphere, &pill, "collision/sphere_separator.cpp", not_spheres },
		{ &sphere_separator, &pill, &sphere, "collision/sphere_separator.cpp", not_spheres },
		{ &pill_separator, &pill, &sphere, "collision/pill_pill_separator.cpp", not_pills },
		{ &pill_separator, &sphere, &pill, "collision/pill_pill_separator.cpp", not_pills },
	};
	for (const auto &c : cases) {
		// Placed to touch, so that a pair taken for its type gives a contact.
		c.separator->separate(*c.a, Matrix4(), *c.b, translated(0.5f, 0, 0), &recorder);
		expect_single_report(c.file, c.message);
	}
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

// Classes made from the engine's volumes, as a script's are: the separators
// ask them through the general queries, not the shortcuts they take for the
// engine's own classes.
class MadeSphere : public SphereVolume {
public:
	using SphereVolume::SphereVolume;
};
class MadePill : public PillVolume {
public:
	using PillVolume::PillVolume;
};
class MadePlane : public PlaneVolume {
public:
	using PlaneVolume::PlaneVolume;
};

// Contacts and reports of one separation. Coordinates compare bit for bit,
// except that any two NaNs are alike: the shortcuts may give a NaN the
// other sign.
struct Outcome {
	std::vector<ContactRecorder::Contact> contacts;
	std::vector<std::string> reports;

	static bool same(float p_a, float p_b) { return (std::isnan(p_a) && std::isnan(p_b)) || memcmp(&p_a, &p_b, sizeof(float)) == 0; }
	static bool same(const Vector3 &p_a, const Vector3 &p_b) { return same(p_a.x, p_b.x) && same(p_a.y, p_b.y) && same(p_a.z, p_b.z); }

	bool operator==(const Outcome &p_other) const {
		if (reports != p_other.reports || contacts.size() != p_other.contacts.size())
			return false;
		for (size_t i = 0; i < contacts.size(); i++)
			if (!same(contacts[i].on_A, p_other.contacts[i].on_A) || !same(contacts[i].on_B, p_other.contacts[i].on_B))
				return false;
		return true;
	}
};

::std::ostream &operator<<(::std::ostream &p_out, const Outcome &p_outcome) {
	for (const ContactRecorder::Contact &c : p_outcome.contacts)
		p_out << "(" << c.on_A.x << " " << c.on_A.y << " " << c.on_A.z << " / " << c.on_B.x << " " << c.on_B.y << " " << c.on_B.z << ") ";
	for (const std::string &r : p_outcome.reports)
		p_out << "[" << r << "] ";
	return p_out;
}

class SeparatorShortcutTest : public SeparatorTest {
protected:
	Outcome separate(const Volume &p_A, const Matrix4 &p_at_A, const Volume &p_B, const Matrix4 &p_at_B) {
		ContactRecorder recorder;
		manager.separate(p_A, p_at_A, p_B, p_at_B, &recorder);
		Outcome outcome{ recorder.contacts, report_messages() };
		take_reports();
		return outcome;
	}
};

const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
const float JUST_PAST_TWO = nextafterf(2, 3);

// The places of B's centre the shortcut tables share: overlapping,
// touching, a float's step apart, coincident centres, and values past any
// world (not a number, infinite, squares that overflow).
const Vector3 CENTRES[] = {
	Vector3(1.5f, 0, 0),
	Vector3(2, 0, 0),
	Vector3(JUST_PAST_TWO, 0, 0),
	Vector3(0.9f, -1.1f, 0.7f),
	Vector3(0, 0, 0),
	Vector3(NOT_A_NUMBER, 0, 0),
	Vector3(INFINITY, 0, 0),
	Vector3(1e20f, -1e20f, 1e20f),
	Vector3(FLT_MAX, FLT_MAX, 0),
};

TEST_F(SeparatorShortcutTest, EngineSpheresGiveTheContactsOfTheGeneralQueries) {
	SphereVolume unit(1), half(0.5f);
	MadeSphere made_unit(1), made_half(0.5f);
	for (const Vector3 &centre : CENTRES) {
		Matrix4 at_B = translated(centre.x, centre.y, centre.z);
		Matrix4 at_A = translated(0.25f, 0, 0); // A off the origin, so its centre counts
		Outcome general = separate(made_unit, at_A, made_half, at_B);
		EXPECT_EQ(separate(unit, at_A, half, at_B), general) << centre.x;
		EXPECT_EQ(separate(unit, at_A, made_half, at_B), general) << centre.x; // one of each
		EXPECT_EQ(separate(half, at_B, unit, at_A), separate(made_half, at_B, made_unit, at_A)) << centre.x;
	}
	// The cases still mean what they say: overlap, touching, just apart.
	EXPECT_EQ(separate(unit, Matrix4(), unit, translated(1.5f, 0, 0)).contacts.size(), 1u);
	EXPECT_EQ(separate(unit, Matrix4(), unit, translated(2, 0, 0)).contacts.size(), 1u);
	EXPECT_EQ(separate(unit, Matrix4(), unit, translated(JUST_PAST_TWO, 0, 0)).contacts.size(), 0u);
}

TEST_F(SeparatorShortcutTest, EnginePlanesAndSpheresGiveTheContactsOfTheGeneralQueries) {
	PlaneVolume ground, wall(Plane(Vector3(0, 1, 0), 1));
	MadePlane made_ground, made_wall(Plane(Vector3(0, 1, 0), 1));
	SphereVolume ball(0.5f);
	MadeSphere made_ball(0.5f);
	const struct {
		const PlaneVolume *plane, *made;
		Matrix4 at;
	} planes[] = {
		{ &ground, &made_ground, Matrix4() },
		{ &wall, &made_wall, rotated_z(-Math_PI / 3, Vector3(0.5f, 0.25f, 0)) },
	};
	const float heights[] = { 0.2f, 0.5f, nextafterf(0.5f, 1), -3, NOT_A_NUMBER, INFINITY, 1e30f };
	for (const auto &p : planes) {
		for (float height : heights) {
			for (const Vector3 &centre : CENTRES) {
				Matrix4 at_ball = translated(centre.y, height, centre.z);
				Outcome general = separate(*p.made, p.at, made_ball, at_ball);
				EXPECT_EQ(separate(*p.plane, p.at, ball, at_ball), general) << height << " " << centre.y;
				EXPECT_EQ(separate(ball, at_ball, *p.plane, p.at), separate(made_ball, at_ball, *p.made, p.at)) << height << " " << centre.y;
			}
		}
	}
	EXPECT_EQ(separate(ground, Matrix4(), ball, translated(0, 0.5f, 0)).contacts.size(), 1u); // touching
	EXPECT_EQ(separate(ground, Matrix4(), ball, translated(0, nextafterf(0.5f, 1), 0)).contacts.size(), 0u);
}

TEST_F(SeparatorShortcutTest, EnginePillsGiveTheContactsOfPillsMadeFromThem) {
	PillVolume pill(2, 0.5f);
	MadePill made(2, 0.5f);
	const float turns[] = { 0, 0.5f, Math_PI / 2, Math_PI };
	for (float turn : turns) {
		for (const Vector3 &centre : CENTRES) {
			Matrix4 at_B = rotated_z(turn, centre * 0.5f);
			Outcome general = separate(made, Matrix4(), made, at_B);
			EXPECT_EQ(separate(pill, Matrix4(), pill, at_B), general) << turn << " " << centre.x;
			EXPECT_EQ(separate(made, Matrix4(), pill, at_B), general) << turn << " " << centre.x;
		}
	}
}

// A script volume may report a type without being of that class: the
// separators then refuse it, as before the shortcut.
TEST_F(SeparatorShortcutTest, VolumesOfOtherClassesAreNotTakenForTheEnginesOwn) {
	SphereVolume sphere;
	PillVolume pill;
	MadePill made_pill;
	PlaneVolume plane;
	MadePlane made_plane;
	EXPECT_EQ(volume_cast<PillVolume>(pill), &pill);
	EXPECT_EQ(volume_cast<PillVolume>(made_pill), &made_pill);
	EXPECT_EQ(volume_cast<PillVolume>(sphere), nullptr);
	EXPECT_EQ(volume_cast<PlaneVolume>(made_plane), &made_plane);
	EXPECT_EQ(volume_cast<PlaneVolume>(pill), nullptr);
	EXPECT_EQ(volume_cast<SphereVolume>(plane), nullptr);
}

// A clock that moves one microsecond at each read.
class SteppingClock : public Time {
public:
	Uint64 now = 5000;
	void delay_usec(Uint32 p_usec) override { now += p_usec; }
	Uint64 get_ticks_usec() override { return ++now; }
};

// The registry's area and the separator's within it begin and end at one
// read each; a contact is timed with two reads of its own, inside them.
TEST_F(SeparatorTest, ASeparationTimesTheRegistrysAreaTheSeparatorsAndEachContact) {
	typedef PerformanceMetrics PM;
	SphereVolume sphere(1);
	PillVolume pill(2, 0.5f);
	PlaneVolume ground;
	const char *const contact = "ContactSolver solve point-point";
	const struct {
		const Volume *a, *b;
		Matrix4 at_B;
		const char *separator; // the area of the separator's runs
		size_t contacts;
		Uint64 reads;
		Uint64 contact_time;
	} cases[] = {
		{ &sphere, &sphere, translated(1.5f, 0, 0), "VolumeSeparatorManager separate SphereSeparator", 1, 4, 1 },
		{ &sphere, &sphere, translated(3, 0, 0), "VolumeSeparatorManager separate SphereSeparator", 0, 2, 0 },
		{ &pill, &pill, translated(0.8f, 0, 0), "VolumeSeparatorManager separate PillPillSeparator", 1, 4, 1 },
		{ &ground, &sphere, translated(0, 0.5f, 0), "VolumeSeparatorManager separate PlaneSeparator", 1, 2, 0 }, // times no contact
	};
	ContactRecorder warm_up; // makes every area
	for (const auto &c : cases)
		manager.separate(*c.a, Matrix4(), *c.b, c.at_B, &warm_up);
	for (const auto &c : cases) {
		SteppingClock clock;
		auto total = [](const char *p_name) { return PM::get_area_total_time(PM::SECTION_PHYSICS, p_name); };
		const Uint64 outer_before = total("VolumeSeparatorManager separate"), inner_before = total(c.separator), contact_before = total(contact);
		PM::begin_section_frame(PM::SECTION_PHYSICS);
		const Uint64 start = clock.now;
		ContactRecorder recorder;
		manager.separate(*c.a, Matrix4(), *c.b, c.at_B, &recorder);
		EXPECT_EQ(clock.now - start, c.reads) << c.separator;
		PM::end_section_frame(PM::SECTION_PHYSICS);
		EXPECT_EQ(total("VolumeSeparatorManager separate") - outer_before, c.reads - 1) << c.separator;
		EXPECT_EQ(total(c.separator) - inner_before, c.reads - 1) << c.separator;
		EXPECT_EQ(total(contact) - contact_before, c.contact_time) << c.separator;
		EXPECT_EQ(recorder.contacts.size(), c.contacts) << c.separator;
	}
	expect_no_reports();
}

} // namespace
