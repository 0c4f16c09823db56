/*
 * Calls the geometry queries of the sphere, pill, ellipsoid and plane volumes directly and
 * compares the answers with values worked out by hand. Placement is passed in as a matrix with
 * each query that depends on it. Many results come back through output arguments, which several
 * tests fill with marker values first to show whether a call wrote to them. Refused calls are
 * matched against the exact error report.
 */
#include "collision/physics_test_fixture.h"

#include "collision/ellipsoid_volume.h"
#include "collision/pill_volume.h"
#include "collision/plane_volume.h"
#include "collision/sphere_volume.h"

namespace {

class VolumeTest : public PhysicsTest {};

TEST_F(VolumeTest, SphereSupportUsesTheAxisAsGivenAndRefusesNoRoom) {
	SphereVolume sphere(1.5f);
	Matrix4 at = translated(1, 2, 3);
	Vector3 points[2] = { Vector3(7, 7, 7), Vector3(7, 7, 7) };
	int count = -1;
	// The axis is multiplied by the radius without being normalised: 2 * 1.5 = 3 above the centre
	// at y = 2 gives y = 5.
	sphere.get_support(Vector3(0, 2, 0), at, points, count, 1);
	EXPECT_EQ(count, 1);
	EXPECT_VEC_NEAR(points[0], 1, 5, 3, 1e-6); // twice the radius up

	count = -1;
	// With room for no points the call must report and leave both the count and the array alone,
	// which the -1 and the 7s reveal.
	sphere.get_support(Vector3(0, 1, 0), at, points + 1, count, 0);
	expect_single_report("collision/sphere_volume.cpp", "Condition ' p_max<1 ' failed.");
	EXPECT_EQ(count, -1);
	EXPECT_VEC_NEAR(points[1], 7, 7, 7, 0);

	float lo, hi;
	sphere.project_range(Vector3(1, 0, 0), at, lo, hi);
	EXPECT_FLOAT_EQ(lo, -0.5f);
	EXPECT_FLOAT_EQ(hi, 2.5f);
}

TEST_F(VolumeTest, SphereBoxIgnoresRotationAndInertiaIsTwoFifthsMR2) {
	SphereVolume sphere(2);
	Rect3 box = sphere.compute_AABB(rotated_z(0.7f, Vector3(1, 0, 0)));
	EXPECT_VEC_NEAR(box.pos, -1, -2, -2, 1e-6);
	EXPECT_VEC_NEAR(box.size, 4, 4, 4, 1e-6);
	// 2/5 * 3 * 2 * 2 = 4.8, the same about each axis.
	EXPECT_VEC_NEAR(sphere.get_local_inertia(3), 4.8, 4.8, 4.8, 1e-5);
	EXPECT_VEC_NEAR(sphere.get_center(translated(4, 5, 6)), 4, 5, 6, 0);
}

TEST_F(VolumeTest, SphereSegmentHitsEntersAndExits) {
	const struct {
		Vector3 from, to;
		bool hit;
		Vector3 point, normal;
	} cases[] = {
		{ Vector3(-5, 0, 0), Vector3(5, 0, 0), true, Vector3(-1, 0, 0), Vector3(-1, 0, 0) },
		{ Vector3(0, 5, 0), Vector3(0, -5, 0), true, Vector3(0, 1, 0), Vector3(0, 1, 0) },
		// starts inside: the exit point, the normal facing inwards
		{ Vector3(0, 0, 0), Vector3(3, 0, 0), true, Vector3(1, 0, 0), Vector3(-1, 0, 0) },
		{ Vector3(-5, 2, 0), Vector3(5, 2, 0), false, Vector3(), Vector3() },
		{ Vector3(-5, 0, 0), Vector3(-2, 0, 0), false, Vector3(), Vector3() }, // stops short
		{ Vector3(3, 0, 0), Vector3(5, 0, 0), false, Vector3(), Vector3() }, // points away
		{ Vector3(0.5f, 0, 0), Vector3(0.5f, 0, 0), false, Vector3(), Vector3() }, // zero length
	};
	SphereVolume sphere(1);
	for (const auto &c : cases) {
		Vector3 point(9, 9, 9), normal(9, 9, 9);
		// The cases are written for a unit sphere at the origin, then sphere and segment are
		// shifted by 10 along x. The hit point must shift with them while the normal must not, so
		// a transform missing on the way in or out shows up.
		Matrix4 at = translated(10, 0, 0);
		bool hit = sphere.intersect_segment(at, c.from + Vector3(10, 0, 0), c.to + Vector3(10, 0, 0), point, normal);
		EXPECT_EQ(hit, c.hit) << c.from.x << "," << c.from.y;
		if (!c.hit) {
			EXPECT_VEC_NEAR(point, 9, 9, 9, 0); // untouched on a miss
			continue;
		}
		EXPECT_VEC_NEAR(point, c.point.x + 10, c.point.y, c.point.z, 1e-5);
		EXPECT_VEC_NEAR(normal, c.normal.x, c.normal.y, c.normal.z, 1e-5);
	}
	expect_no_reports();
}

TEST_F(VolumeTest, PillSupportGivesOnePointOrBothEndBalls) {
	PillVolume pill(2, 0.5f); // end balls at y = ±1
	Matrix4 at = translated(0, 10, 0);
	Vector3 points[Volume::MAX_SUPPORTS];
	int count = 0;

	// exactly perpendicular with room for one: g = 0 counts as down
	pill.get_support(Vector3(1, 0, 0), at, points, count, 1);
	ASSERT_EQ(count, 1);
	EXPECT_VEC_NEAR(points[0], 0.5, 9, 0, 1e-6);

	// one degree off perpendicular with room for 32: one point per end ball
	float a = 1 * Math_PI / 180;
	// The small tilt is dropped from the points: they sit at 0.5 sideways and at the ball heights
	// 10 + 1 and 10 - 1. Using the tilted axis would give x = 0.49992 and y = 11.0087, outside the
	// tolerance.
	pill.get_support(Vector3(cosf(a), sinf(a), 0), at, points, count, Volume::MAX_SUPPORTS);
	ASSERT_EQ(count, 2);
	EXPECT_VEC_NEAR(points[0], 0.5, 11, 0, 1e-6);
	EXPECT_VEC_NEAR(points[1], 0.5, 9, 0, 1e-6);

	// well off perpendicular: the upper ball alone
	pill.get_support(Vector3(1, 1, 0), at, points, count, Volume::MAX_SUPPORTS);
	ASSERT_EQ(count, 1);
	EXPECT_VEC_NEAR(points[0], 0.5f * M_SQRT1_2, 11 + 0.5f * M_SQRT1_2, 0, 1e-6);

	count = -1;
	pill.get_support(Vector3(1, 0, 0), at, points, count, 0);
	expect_single_report("collision/pill_volume.cpp", "Condition ' p_max==0 ' failed.");
	EXPECT_EQ(count, -1);

	float lo, hi;
	pill.project_range(Vector3(0, 2, 0), at, lo, hi); // the axis is normalised here
	// From the centre at y = 10 it is 1 to an end ball's centre plus the radius 0.5, so the range
	// is 10 - 1.5 to 10 + 1.5.
	EXPECT_NEAR(lo, 8.5, 1e-5);
	EXPECT_NEAR(hi, 11.5, 1e-5);
}

TEST_F(VolumeTest, PillBoxHasAMarginAndTheBoxInertiaUsesTheEnginesTwelfth) {
	PillVolume pill(2, 0.5f);
	Rect3 box = pill.compute_AABB(translated(1, 0, 0));
	// Each half extent is 0.2 larger than the pill itself: 0.5 + 0.2 = 0.7 across and 1 + 0.5 +
	// 0.2 = 1.7 along y.
	EXPECT_VEC_NEAR(box.pos, 1 - 0.7f, -1.7f, -0.7f, 1e-6);
	EXPECT_VEC_NEAR(box.size, 1.4f, 3.4f, 1.4f, 1e-6);

	// The inertia is that of a solid box with the enlarged sides, margin included. About x it is
	// close to 6 / 12 * (3.4 * 3.4 + 1.4 * 1.4) = 6.76.
	float x = 1.4f, y = 3.4f, z = 1.4f, m = 6;
	Vector3 inertia = pill.get_local_inertia(m);
	EXPECT_FLOAT_EQ(inertia.x, m * 0.0833333f * (y * y + z * z));
	EXPECT_FLOAT_EQ(inertia.y, m * 0.0833333f * (x * x + z * z));
	EXPECT_FLOAT_EQ(inertia.z, m * 0.0833333f * (x * x + y * y));
	EXPECT_NE(inertia.y, m / 12.0 * (x * x + z * z)); // not the exact twelfth

	// the box follows a rotation: lying along x it is long in x
	Rect3 lying = pill.compute_AABB(rotated_z(Math_PI / 2));
	EXPECT_NEAR(lying.size.x, 3.4f, 1e-5);
	EXPECT_NEAR(lying.size.y, 1.4f, 1e-5);
}

// The pill is untransformed: its sides run from y = -1 to 1 and its caps reach y = ±1.5. For the
// bottom cap at x = 0.1, the ball around y = -1 gives 0.1 * 0.1 + dy * dy = 0.5 * 0.5, so dy =
// sqrt(0.24) = 0.49 and the hit is at y = -1.49. A segment that starts inside gets its exit point
// and a normal facing inwards.
TEST_F(VolumeTest, PillSegmentHitsSidesCapsAndLeavesFromInside) {
	const struct {
		const char *name;
		Vector3 from, to;
		bool hit;
		Vector3 point, normal;
	} cases[] = {
		{ "side", Vector3(-5, 0.5f, 0), Vector3(5, 0.5f, 0), true, Vector3(-0.5f, 0.5f, 0), Vector3(-1, 0, 0) },
		{ "top cap", Vector3(0, 5, 0), Vector3(0, -5, 0), true, Vector3(0, 1.5f, 0), Vector3(0, 1, 0) },
		{ "bottom cap from below the end", Vector3(0.1f, -5, 0), Vector3(0.1f, 0, 0), true, Vector3(0.1f, -1 - sqrtf(0.24f), 0), Vector3(0.2f, -2 * sqrtf(0.24f), 0).normalize() },
		{ "side from inside", Vector3(0, 0, 0), Vector3(0, 0, 5), true, Vector3(0, 0, 0.5f), Vector3(0, 0, -1) },
		{ "parallel from inside, downwards", Vector3(0, 0.5f, 0), Vector3(0, -5, 0), true, Vector3(0, -1.5f, 0), Vector3(0, 1, 0) },
		{ "parallel from inside, upwards", Vector3(0, -0.5f, 0), Vector3(0, 5, 0), true, Vector3(0, 1.5f, 0), Vector3(0, -1, 0) },
		{ "parallel outside", Vector3(2, -5, 0), Vector3(2, 5, 0), false, Vector3(), Vector3() },
		{ "miss", Vector3(-5, 0, 2), Vector3(5, 0, 2), false, Vector3(), Vector3() },
		{ "zero length", Vector3(0, 0, 0), Vector3(0, 0, 0), false, Vector3(), Vector3() },
	};
	PillVolume pill(2, 0.5f);
	for (const auto &c : cases) {
		Vector3 point(9, 9, 9), normal(9, 9, 9);
		bool hit = pill.intersect_segment(Matrix4(), c.from, c.to, point, normal);
		EXPECT_EQ(hit, c.hit) << c.name;
		if (!c.hit || !hit)
			continue;
		EXPECT_VEC_NEAR(point, c.point.x, c.point.y, c.point.z, 1e-5);
		EXPECT_VEC_NEAR(normal, c.normal.x, c.normal.y, c.normal.z, 1e-5);
	}
}

TEST_F(VolumeTest, PillSegmentFollowsThePillsTransform) {
	PillVolume pill(2, 0.5f);
	Matrix4 lying = rotated_z(Math_PI / 2, Vector3(0, 3, 0)); // axis along -x
	Vector3 point, normal;
	// The quarter turn lays the pill along x with its centre at y = 3, so a segment running along
	// its axis meets the cap at x = -(1 + 0.5).
	ASSERT_TRUE(pill.intersect_segment(lying, Vector3(-5, 3, 0), Vector3(5, 3, 0), point, normal));
	EXPECT_VEC_NEAR(point, -1.5f, 3, 0, 1e-5);
	EXPECT_VEC_NEAR(normal, -1, 0, 0, 1e-5);
}

TEST_F(VolumeTest, EllipsoidSupportIsTheSurfacePointInTheDirection) {
	EllipsoidVolume ellipsoid(Vector3(2, 1, 1));
	Vector3 point;
	int count = 0;
	ellipsoid.get_support(Vector3(1, 1, 0), translated(0, 5, 0), &point, count, 1);
	EXPECT_EQ(count, 1);
	EXPECT_VEC_NEAR(point, 2 * M_SQRT1_2, 5 + M_SQRT1_2, 0, 1e-6);

	float lo, hi;
	ellipsoid.project_range(Vector3(2, 0, 0), Matrix4(), lo, hi); // not normalised
	// An axis of length 2 doubles the range: 2 * 2 = 4 each way, unlike the pill, which
	// normalises.
	EXPECT_FLOAT_EQ(lo, -4);
	EXPECT_FLOAT_EQ(hi, 4);
	// For a solid ellipsoid this is mass / 5 times the sum of the other two squared radii: 10 / 5
	// * (1 + 1) = 4 about x and 10 / 5 * (4 + 1) = 10 about y and z.
	EXPECT_VEC_NEAR(ellipsoid.get_local_inertia(10), 4, 10, 10, 1e-5);
	Rect3 box = ellipsoid.compute_AABB(translated(1, 0, 0));
	EXPECT_VEC_NEAR(box.pos, -1, -1, -1, 1e-6);
	EXPECT_VEC_NEAR(box.size, 4, 2, 2, 1e-6);
}

TEST_F(VolumeTest, EllipsoidSegmentRunsInTheScaledSpace) {
	EllipsoidVolume ellipsoid(Vector3(2, 1, 1));
	Vector3 point, normal;
	// Dividing by the radii turns the ellipsoid into a unit sphere: the start x = -5 becomes -2.5,
	// the hit there is at -1, and scaling back by 2 gives -2.
	ASSERT_TRUE(ellipsoid.intersect_segment(translated(0, 1, 0), Vector3(-5, 1, 0), Vector3(5, 1, 0), point, normal));
	EXPECT_VEC_NEAR(point, -2, 1, 0, 1e-5);
	EXPECT_VEC_NEAR(normal, -1, 0, 0, 1e-5);
	ASSERT_TRUE(ellipsoid.intersect_segment(Matrix4(), Vector3(0, 0, 0), Vector3(0, 5, 0), point, normal));
	EXPECT_VEC_NEAR(point, 0, 1, 0, 1e-5);
	EXPECT_VEC_NEAR(normal, 0, -1, 0, 1e-5);
	// At y = 1.5 the line passes above the y radius of 1, and the longer x radius must not turn
	// that into a hit.
	EXPECT_FALSE(ellipsoid.intersect_segment(Matrix4(), Vector3(-5, 1.5f, 0), Vector3(5, 1.5f, 0), point, normal));
	EXPECT_FALSE(ellipsoid.intersect_segment(Matrix4(), Vector3(1, 0, 0), Vector3(1, 0, 0), point, normal));
}

// An unbounded shape has no natural box, support point or range, so the plane gives fixed answers:
// a box starting at -1e10 and 2e10 long, a large inertia that ignores the mass, no support points
// and a range of 0 to 0.
TEST_F(VolumeTest, PlaneAnswersNeutrallyWhereverItIsPlaced) {
	PlaneVolume plane(Plane(Vector3(0, 1, 0), 2));
	Rect3 still = plane.compute_AABB(Matrix4());
	Rect3 moved = plane.compute_AABB(rotated_z(1.2f, Vector3(100, -50, 3)));
	EXPECT_TRUE(still == moved);
	EXPECT_FLOAT_EQ(still.pos.x, -10000000000.0f);
	EXPECT_FLOAT_EQ(still.size.y, 20000000000.0f);
	EXPECT_TRUE(plane.get_local_inertia(1) == plane.get_local_inertia(1000));
	EXPECT_FLOAT_EQ(plane.get_local_inertia(1).x, 100000000);

	Vector3 points[2];
	int count = 5;
	plane.get_support(Vector3(0, -1, 0), Matrix4(), points, count, 2);
	EXPECT_EQ(count, 0);
	float lo = 3, hi = 3;
	plane.project_range(Vector3(0, 1, 0), translated(0, 7, 0), lo, hi);
	EXPECT_EQ(lo, 0);
	EXPECT_EQ(hi, 0);
	Vector3 p, n;
	// The segment crosses the plane's surface, yet the answer is false: this call does not find
	// planes.
	EXPECT_FALSE(plane.intersect_segment(Matrix4(), Vector3(0, 5, 0), Vector3(0, -5, 0), p, n));
	EXPECT_VEC_NEAR(plane.get_center(translated(1, 2, 3)), 1, 2, 3, 0);
}

TEST_F(VolumeTest, TypesPropertiesAndRadiusChecks) {
	const struct {
		IRef<Volume> volume;
		const char *type;
		int volume_type;
	} cases[] = {
		{ memnew(SphereVolume), "SphereVolume", Volume::SPHERE },
		{ memnew(PillVolume), "PillVolume", Volume::PILL },
		{ memnew(EllipsoidVolume), "EllipsoidVolume", Volume::ELLIPSOID },
		{ memnew(PlaneVolume), "PlaneVolume", Volume::PLANE },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(c.volume->get_type(), c.type);
		EXPECT_EQ(c.volume->persist_as(), c.type);
		EXPECT_TRUE(c.volume->is_type("Volume"));
		EXPECT_TRUE(c.volume->is_type("IAPI"));
		EXPECT_FALSE(c.volume->is_concave());
		EXPECT_EQ(c.volume->get_volume_type(), c.volume_type);
		List<IAPI::PropertyInfo> list;
		c.volume->get_property_list(&list);
		for (const List<IAPI::PropertyInfo>::Iterator *e = list.begin(); e; e = e->next()) {
			EXPECT_EQ(e->get().usage_flags, IAPI::PropertyInfo::USAGE_CREATION_PARAM);
			c.volume->set(e->get().path, Variant(12345)); // creation parameters only: ignored
			EXPECT_NE(c.volume->get(e->get().path).get_type(), Variant::NIL);
		}
		EXPECT_EQ(c.volume->get("nothing").get_type(), Variant::NIL);
	}

	PillVolume pill(3, 0.25f);
	List<IAPI::PropertyInfo> list;
	pill.get_property_list(&list);
	ASSERT_EQ(list.size(), 2);
	EXPECT_EQ(list.begin()->get().path, "radius");
	EXPECT_EQ(list.begin()->next()->get().path, "height");
	EXPECT_FLOAT_EQ(pill.get("height").get_real(), 3);
	EXPECT_FLOAT_EQ(pill.get("radius").get_real(), 0.25f);

	SphereVolume sphere(2);
	sphere.set_radius(0);
	expect_single_report("collision/sphere_volume.cpp", "Condition ' p_radius <=0.0 ' failed.");
	// NaN compares false with 0, so the "<= 0" check lets it through and the finiteness check has
	// to catch it. Both refusals keep the earlier radius of 2.
	sphere.set_radius(NAN);
	expect_single_report("collision/sphere_volume.cpp", "Condition ' !std::isfinite(p_radius) ' failed.");
	EXPECT_EQ(sphere.get_radius(), 2);
	sphere.set_radius(0.5f);
	EXPECT_EQ(sphere.get_radius(), 0.5f);
	expect_no_reports();
}

} // namespace
