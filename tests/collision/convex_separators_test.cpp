/*
 * Checks the contact points that pairs of convex volumes give when run through the broad phase's
 * registry, and which separator the registry picks for a pair. Volumes of known size are placed at
 * chosen poses, and the recorded points are compared with positions worked out by hand or with a
 * reference search over every axis. Each run gathers its contacts in a new recorder, so no result
 * carries over into the next.
 */
#include "collision/physics_test_fixture.h"

#include "collision/contact_recorder.h"
#include "collision/convex_polygon_volume.h"
#include "collision/ellipsoid_volume.h"
#include "collision/pill_volume.h"
#include "collision/plane_volume.h"
#include "collision/separating_axis_search.h"
#include "collision/sphere_volume.h"
#include "collision/triangle_mesh_volume.h"
#include "collision/triangle_volume.h"

#include <random>

namespace {

// Runs pairs through the registry the broad phase fills, in its order.
class ConvexSeparatorsTest : public PhysicsTest {
protected:
	BroadPhaseBasic broad_phase;

	std::vector<ContactRecorder::Contact> separate(const Volume &p_A, const Matrix4 &p_transform_A, const Volume &p_B, const Matrix4 &p_transform_B) {
		ContactRecorder recorder;
		broad_phase.get_volume_separator_manager()->separate(p_A, p_transform_A, p_B, p_transform_B, &recorder);
		return recorder.contacts;
	}

	// The pair both ways round: the second run must give the same contacts
	// with their points exchanged.
	std::vector<ContactRecorder::Contact> separate_both_ways(const Volume &p_A, const Matrix4 &p_transform_A, const Volume &p_B, const Matrix4 &p_transform_B) {
		// Only the forward contacts are returned, so for callers on_A belongs to p_A. Contacts are
		// matched by position rather than by index, since the swapped run may list them in another
		// order. The checks are EXPECT because gtest's ASSERT macros need a function returning
		// void.
		std::vector<ContactRecorder::Contact> forward = separate(p_A, p_transform_A, p_B, p_transform_B);
		std::vector<ContactRecorder::Contact> backward = separate(p_B, p_transform_B, p_A, p_transform_A);
		EXPECT_EQ(forward.size(), backward.size());
		for (size_t i = 0; i < forward.size() && i < backward.size(); i++) {
			bool found = false;
			for (const auto &b : backward)
				found = found || (b.on_A.distance_to(forward[i].on_B) < 1e-5 && b.on_B.distance_to(forward[i].on_A) < 1e-5);
			EXPECT_TRUE(found) << "contact " << i;
		}
		return forward;
	}
};

// Depth and normal as the narrow pair derives them: the normal from B's
// point towards A's, pushing A out.
float depth_of(const ContactRecorder::Contact &p_contact) {
	// A distance has no sign, so a gap and an overlap of the same size look alike; the tests also
	// check where the points lie.
	return p_contact.on_A.distance_to(p_contact.on_B);
}

TEST_F(ConvexSeparatorsTest, StackedCubesTouchWithTheirFaces) {
	ConvexPolygonVolume a(Vector3(0.5f, 0.5f, 0.5f)), b(Vector3(0.5f, 0.5f, 0.5f));
	// A's top face is at 0.5 and B's bottom face at height - 0.5. At 0.9 that is 0.4, an overlap
	// of 0.1; at 1.1 it is 0.6, a gap. At 1.0 the faces just meet, which still counts as touching,
	// with four contacts of zero depth.
	const struct {
		float height;
		size_t contacts;
		float depth;
	} cases[] = { { 0.9f, 4, 0.1f }, { 1.1f, 0, 0 }, { 1.0f, 4, 0 } };
	for (const auto &c : cases) {
		std::vector<ContactRecorder::Contact> contacts = separate_both_ways(a, Matrix4(), b, translated(0, c.height, 0));
		ASSERT_EQ(contacts.size(), c.contacts) << c.height;
		for (const auto &contact : contacts) {
			EXPECT_NEAR(depth_of(contact), c.depth, 1e-5);
			EXPECT_NEAR(contact.on_A.y, 0.5f, 1e-5); // A's top corners
			EXPECT_NEAR(fabsf(contact.on_A.x), 0.5f, 1e-5);
			// At zero depth the two points coincide and their difference has no direction to
			// check.
			if (c.depth > 0) {
				EXPECT_VEC_NEAR((contact.on_B - contact.on_A).normalize(), 0, -1, 0, 1e-5);
			}
		}
	}
	expect_no_reports();
}

TEST_F(ConvexSeparatorsTest, CubesTurnedAboutCrossingAxesTouchEdgeToEdge) {
	ConvexPolygonVolume a(Vector3(0.5f, 0.5f, 0.5f)), b(Vector3(0.5f, 0.5f, 0.5f));
	// With both cubes turned by 45 degrees, neither has a face normal along y. The axis that
	// matters here comes only from crossing A's edge along z with B's edge along x.
	Matrix4 edge_up = rotated_z(Math_PI / 4); // top edge along z at y = √2/2
	Matrix4 edge_down;
	edge_down.load_translate(0, 1.4f, 0);
	edge_down.rotate_x(Math_PI / 4); // bottom edge along x
	std::vector<ContactRecorder::Contact> contacts = separate_both_ways(a, edge_up, b, edge_down);
	ASSERT_EQ(contacts.size(), 1u);
	EXPECT_VEC_NEAR(contacts[0].on_A, 0, 0.70711f, 0, 1e-4);
	// Half the diagonal of a unit square is 0.70711, so B's lowest edge lies at 0.69289, about
	// 0.014 below A's top edge.
	EXPECT_VEC_NEAR(contacts[0].on_B, 0, 1.4f - 0.70711f, 0, 1e-4);
	expect_no_reports();
}

Vector3 rotated(const Matrix4 &p_transform, Vector3 p_direction) {
	// Works in place on the by-value copy, so the caller's direction stays as it was. Translation
	// is left out because a normal is a direction, not a point.
	p_transform.transform_no_translation(p_direction);
	return p_direction;
}

// The search over every face normal and every pair of edges, repeats
// included: what the convex separator must reproduce bit for bit.
std::vector<ContactRecorder::Contact> search_every_axis(const ConvexPolygonVolume &p_A, const Matrix4 &p_transform_A, const ConvexPolygonVolume &p_B, const Matrix4 &p_transform_B) {
	// A false from either test means the axis separates the pair, so the search ends without
	// contacts. The order is A's faces, B's faces, then edge pairs, and solve runs only once every
	// axis has passed.
	SeparatingAxisSearch search(p_A, p_transform_A, p_B, p_transform_B);
	for (int i = 0; i < p_A.get_face_count(); i++)
		if (!search.test(rotated(p_transform_A, p_A.get_face_plane(i).normal)))
			return {};
	// Faces that meet have opposite normals, so B's are reversed to point the same way as A's.
	for (int i = 0; i < p_B.get_face_count(); i++)
		if (!search.test(rotated(p_transform_B, p_B.get_face_plane(i).normal) * -1))
			return {};
	// Parallel edges occur here too, and their cross product has practically no length.
	for (int i = 0; i < p_A.get_edge_count(); i++)
		for (int j = 0; j < p_B.get_edge_count(); j++)
			if (!search.test_derived(rotated(p_transform_A, p_A.get_edge_normal(i)).cross(rotated(p_transform_B, p_B.get_edge_normal(j))), 0.0001))
				return {};
	ContactRecorder recorder;
	search.solve(&recorder, false);
	return recorder.contacts;
}

// Skipping the axes that repeat an earlier one must change nothing: over
// resting, touching, apart, edge-to-edge and random overlapping poses of
// boxes and prisms, the separator's contacts equal the full search's.
TEST_F(ConvexSeparatorsTest, SkippedRepeatedAxesLeaveEveryContactAsTheFullSearch) {
	// A box repeats many axes, as opposite faces share a line and its edges run in only three
	// directions. The three-sided prism has side faces with no parallel partner, so its axes
	// repeat less.
	ConvexPolygonVolume cube(Vector3(0.5f, 0.5f, 0.5f)), slab(Vector3(0.25f, 2, 1)), prism(3, 0.6f, 0.4f), hexagon(6, 0.5f, 0.5f);
	struct Pose {
		const ConvexPolygonVolume *A, *B;
		Matrix4 at_A, at_B;
	};
	Matrix4 edge_down;
	edge_down.load_translate(0, 1.4f, 0);
	edge_down.rotate_x(Math_PI / 4);
	std::vector<Pose> poses = {
		{ &cube, &cube, Matrix4(), translated(0, 0.9f, 0) },
		{ &cube, &cube, Matrix4(), translated(0, 1, 0) },
		{ &cube, &cube, Matrix4(), translated(0, 1.1f, 0) },
		{ &cube, &cube, rotated_z(Math_PI / 4), edge_down },
		{ &slab, &cube, Matrix4(), translated(0.3f, 0.6f, -0.2f) },
		{ &prism, &hexagon, Matrix4(), translated(0.1f, 0.8f, 0) },
	};
	const ConvexPolygonVolume *shapes[] = { &cube, &slab, &prism, &hexagon };
	// The fixed seed gives the same poses on each run of one build. Another compiler or standard
	// library may draw others, as neither the distribution's algorithm nor the order of evaluating
	// arguments is fixed by the standard.
	std::mt19937 random(29);
	std::uniform_real_distribution<float> unit(-1, 1);
	for (int i = 0; i < 200; i++) {
		// Sixteen steps go through all ordered pairs of the four shapes; i = 6, for example, gives
		// prism against slab.
		Pose pose = { shapes[i % 4], shapes[(i / 4) % 4], Matrix4(), Matrix4() };
		for (Matrix4 *at : { &pose.at_A, &pose.at_B }) {
			// Adding 2 keeps the z component at 1 or more, so the axis can't have zero length when
			// it is normalized.
			at->load_rotate(Vector3(unit(random), unit(random), unit(random) + 2).get_normalized(), unit(random) * 3);
			at->set_translation(Vector3(unit(random), unit(random), unit(random)) * 0.8f);
		}
		poses.push_back(pose);
	}
	int touching = 0;
	for (size_t p = 0; p < poses.size(); p++) {
		const Pose &pose = poses[p];
		std::vector<ContactRecorder::Contact> expected = search_every_axis(*pose.A, pose.at_A, *pose.B, pose.at_B);
		std::vector<ContactRecorder::Contact> contacts = separate(*pose.A, pose.at_A, *pose.B, pose.at_B);
		// Equal sizes are needed before the loop below may index both lists. Unlike
		// separate_both_ways, it compares contact by contact, so their order counts as well.
		ASSERT_EQ(contacts.size(), expected.size()) << "pose " << p;
		for (size_t c = 0; c < contacts.size(); c++) {
			EXPECT_TRUE(contacts[c].on_A == expected[c].on_A && contacts[c].on_B == expected[c].on_B) << "pose " << p << ", contact " << c;
		}
		touching += !contacts.empty();
	}
	// Two empty lists also compare equal, so without this count the test could pass on poses that
	// never touch.
	EXPECT_GT(touching, 150); // the random poses mostly overlap
	expect_no_reports();
}

TEST_F(ConvexSeparatorsTest, CurvedVolumesRestOnBoxes) {
	ConvexPolygonVolume box(Vector3(1, 1, 1));
	SphereVolume sphere(1);
	// The sphere's lowest point is at 1.95 - 1 = 0.95, which is 0.05 below the box's top at 1.
	std::vector<ContactRecorder::Contact> contacts = separate_both_ways(sphere, translated(0.2f, 1.95f, 0.1f), box, Matrix4());
	ASSERT_EQ(contacts.size(), 1u);
	EXPECT_VEC_NEAR(contacts[0].on_A, 0.2f, 0.95f, 0.1f, 1e-5); // the sphere's lowest point
	EXPECT_VEC_NEAR(contacts[0].on_B, 0.2f, 1, 0.1f, 1e-5);

	// Just off a corner: every face axis overlaps, the vertex axis does not.
	Vector3 off_corner = Vector3(1, 1, 1) + Vector3(1, 1, 1).normalize() * 1.05f;
	// Each coordinate of the centre is 1 + 1.05/√3, about 1.606, so along a face axis the sphere
	// reaches down to 0.606 and overlaps the box. The corner itself is 1.05 away, more than the
	// radius of 1.
	EXPECT_TRUE(separate_both_ways(sphere, translated(off_corner.x, off_corner.y, off_corner.z), box, Matrix4()).empty());

	PillVolume pill(2, 0.5f);
	// Lying down, the pill's underside is at 1.45 - 0.5 = 0.95 along its length, which gives two
	// contacts instead of one.
	Matrix4 lying = rotated_z(Math_PI / 2, Vector3(0, 1.45f, 0));
	contacts = separate_both_ways(box, Matrix4(), pill, lying);
	ASSERT_EQ(contacts.size(), 2u);
	for (const auto &contact : contacts) {
		EXPECT_NEAR(depth_of(contact), 0.05f, 1e-4);
		EXPECT_NEAR(contact.on_A.y, 1, 1e-5);
	}
	// The length of 2 doesn't include the round ends: the lowest point is 2.45 - 2/2 - 0.5 = 0.95.
	// At 2.6 it is 1.1, clear of the box.
	Matrix4 standing = translated(0, 2.45f, 0);
	contacts = separate_both_ways(pill, standing, box, Matrix4());
	ASSERT_EQ(contacts.size(), 1u);
	EXPECT_VEC_NEAR(contacts[0].on_A, 0, 0.95f, 0, 1e-5);
	EXPECT_TRUE(separate(pill, translated(0, 2.6f, 0), box, Matrix4()).empty());
	expect_no_reports();
}

TEST_F(ConvexSeparatorsTest, TheRegistryAsksTheSeparatorsInOrder) {
	SphereVolume sphere(1);
	PillVolume pill(1, 1);
	EllipsoidVolume ellipsoid(Vector3(1, 2, 3));
	PlaneVolume plane;
	ConvexPolygonVolume box(Vector3(1, 1, 1));
	TriangleVolume triangle;
	TriangleMeshVolume mesh;
	// Only the lookup runs here, so the volumes need no poses. The table names each of the eight
	// separators at least once; a new one needs a case here and a higher count below.
	const struct {
		const Volume *A, *B;
		const char *separator;
	} cases[] = {
		{ &pill, &pill, "PillPillSeparator" },
		{ &plane, &box, "PlaneSeparator" },
		{ &plane, &mesh, "PlaneSeparator" },
		{ &pill, &box, "PillConvexSeparator" },
		{ &box, &box, "ConvexSeparator" },
		{ &sphere, &sphere, "SphereSeparator" },
		{ &box, &sphere, "SphereConvexSeparator" },
		{ &sphere, &pill, "GJK_Separator" },
		{ &ellipsoid, &box, "GJK_Separator" },
		{ &plane, &plane, "GJK_Separator" },
		{ &triangle, &sphere, "GJK_Separator" },
		{ &mesh, &sphere, "ConcaveSeparator" },
		{ &mesh, &mesh, "ConcaveSeparator" },
	};
	VolumeSeparatorManager *manager = broad_phase.get_volume_separator_manager();
	ASSERT_EQ(manager->volume_separator_count, 8);
	for (const auto &c : cases)
		for (bool swap : { false, true }) {
			// Both orders of a pair must lead to the same separator.
			VolumeSeparator *found = swap ? manager->find_separator(*c.B, *c.A) : manager->find_separator(*c.A, *c.B);
			ASSERT_TRUE(found) << c.separator;
			EXPECT_EQ(found->get_name(), String(c.separator));
		}
	expect_no_reports();
}

} // namespace
