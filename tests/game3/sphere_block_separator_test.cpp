#include "collision/contact_recorder.h"
#include "collision/convex_polygon_volume.h"
#include "collision/physics_test_fixture.h"
#include "collision/sphere_block_separator.h"
#include "collision/sphere_convex_separator.h"

#include <random>

namespace {

// A level's block in cell space: 2 × 2 across, y 0..p_height, centred on
// the cell's middle.
IRef<ConvexPolygonVolume> cell_block(float p_height = 2) {
	const Plane planes[6] = {
		Plane(Vector3(1, 0, 0), 1), Plane(Vector3(-1, 0, 0), 1),
		Plane(Vector3(0, 1, 0), p_height), Plane(Vector3(0, -1, 0), 0),
		Plane(Vector3(0, 0, 1), 1), Plane(Vector3(0, 0, -1), 1)
	};
	return IRef<ConvexPolygonVolume>(memnew(ConvexPolygonVolume(planes, 6)));
}

// A level's placement of a cell turned p_turns quarter turns, then moved
// to the cell at p_origin, as the level body builds it.
Matrix4 cell_placement(int p_turns, const Vector3 &p_origin = Vector3()) {
	Matrix4 m;
	m.load_translate(1, 0, 1);
	m.rotate_y(p_turns * Math_PI / 2);
	m.m[12] += p_origin.x;
	m.m[13] += p_origin.y;
	m.m[14] += p_origin.z;
	return m;
}

// A subclass may project otherwise than the engine's class.
class DerivedBox : public ConvexPolygonVolume {
public:
	explicit DerivedBox(const Vector3 &p_extents) :
			ConvexPolygonVolume(p_extents) {}
};

class SphereBlockSeparatorTest : public PhysicsTest {
protected:
	const Vector3 origin = Vector3(4, 2, 6); // the block spans x 4..6, y 2..4, z 6..8
	SphereConvexSeparator general;

	// Runs the block test and the general one for a sphere at p_center.
	SphereBlockSeparator::Outcome compare(const IRef<ConvexPolygonVolume> &p_block, int p_turns, const Vector3 &p_center, float p_radius, ContactRecorder &r_block, ContactRecorder &r_general) {
		SphereBlockSeparator separator;
		EXPECT_TRUE(separator.describe(*p_block.ptr(), cell_placement(p_turns)));
		Matrix4 at = cell_placement(p_turns, origin);
		SphereVolume sphere(p_radius);
		Matrix4 sphere_at;
		sphere_at.load_translate(p_center);
		general.separate(*p_block.ptr(), at, sphere, sphere_at, &r_general);
		return separator.separate(at, sphere, sphere_at, &r_block);
	}
	static ::testing::AssertionResult same_contacts(const ContactRecorder &p_block, const ContactRecorder &p_general) {
		if (p_block.contacts.size() != p_general.contacts.size())
			return ::testing::AssertionFailure() << p_block.contacts.size() << " contacts instead of " << p_general.contacts.size();
		for (size_t i = 0; i < p_block.contacts.size(); i++)
			if (!(p_block.contacts[i].on_A == p_general.contacts[i].on_A) || !(p_block.contacts[i].on_B == p_general.contacts[i].on_B))
				return ::testing::AssertionFailure() << "contact " << i << " differs";
		return ::testing::AssertionSuccess();
	}
};

// Every region around the block, under every quarter turn: where the block
// test decides, its contacts are the general test's, bit for bit; where
// rounding could tell them apart (touching along an edge's axis, an axis
// near the length the general test skips, two axes of the same overlap) it
// leaves the cell to the general test.
TEST_F(SphereBlockSeparatorTest, DecidesAsTheGeneralTestAroundTheBlock) {
	typedef SphereBlockSeparator S;
	const struct {
		const char *where;
		Vector3 center;
		float radius;
		S::Outcome outcome;
		size_t contacts; // from the general test
	} cases[] = {
		{ "sunk into the top face", Vector3(5, 4.4f, 7), 0.5f, S::TOUCHING, 1 },
		{ "sunk into a side face", Vector3(6.3f, 3, 7), 0.5f, S::TOUCHING, 1 },
		{ "on the top face near its edge", Vector3(5.95f, 4.3f, 7.4f), 0.5f, S::TOUCHING, 1 },
		{ "across an edge", Vector3(6.2f, 4.3f, 7), 0.5f, S::TOUCHING, 1 },
		{ "past an edge, within the face's reach", Vector3(6.05f, 4.4f, 7), 0.5f, S::TOUCHING, 1 },
		{ "across a corner", Vector3(6.2f, 4.25f, 8.15f), 0.5f, S::TOUCHING, 1 },
		{ "centre inside", Vector3(5.1f, 3.6f, 7.2f), 0.5f, S::TOUCHING, 1 },
		{ "bigger than the block", Vector3(5.3f, 3.2f, 6.8f), 3, S::TOUCHING, 1 },
		{ "resting exactly on the top face", Vector3(5, 4.5f, 7), 0.5f, S::TOUCHING, 1 },
		{ "centre on the top face", Vector3(5.5f, 4, 7), 0.5f, S::TOUCHING, 1 },
		{ "on the diagonal through two edges", Vector3(6.2f, 4.2f, 7), 0.5f, S::UNDECIDED, 1 },
		{ "centre in a side face's plane", Vector3(6, 4.2f, 7.3f), 0.5f, S::UNDECIDED, 1 },
		{ "touching an edge exactly", Vector3(6.3f, 4.4f, 7), 0.5f, S::UNDECIDED, 1 },
		{ "centre a hair off an edge", Vector3(6.002f, 4.002f, 7), 0.5f, S::UNDECIDED, 1 },
		{ "just above the top face", Vector3(5, 4.6f, 7), 0.5f, S::APART, 0 },
		{ "just off a corner", Vector3(6.3f, 4.3f, 8.3f), 0.5f, S::APART, 0 },
		{ "far away", Vector3(50, -20, 7), 0.5f, S::APART, 0 },
	};
	for (int turns = 0; turns < 4; turns++)
		for (const auto &c : cases) {
			ContactRecorder block, general;
			S::Outcome outcome = compare(cell_block(), turns, c.center, c.radius, block, general);
			EXPECT_EQ(outcome, c.outcome) << c.where << ", turned " << turns;
			EXPECT_EQ(general.contacts.size(), c.contacts) << c.where << ", turned " << turns;
			if (outcome == S::UNDECIDED)
				EXPECT_TRUE(block.contacts.empty()) << c.where;
			else
				EXPECT_TRUE(same_contacts(block, general)) << c.where << ", turned " << turns;
		}
	expect_no_reports();
}

// Random spheres around blocks of two heights: the block test agrees with
// the general test wherever it decides, and decides nearly everywhere.
TEST_F(SphereBlockSeparatorTest, RandomSpheresGiveTheGeneralTestsContacts) {
	std::mt19937 random(11);
	std::uniform_real_distribution<float> across(3, 9), up(1, 6), size(0.05f, 1.5f);
	const IRef<ConvexPolygonVolume> blocks[2] = { cell_block(), cell_block(0.2f) };
	int undecided = 0, touching = 0;
	const int runs = 4000;
	for (int i = 0; i < runs; i++) {
		ContactRecorder block, general;
		Vector3 center(across(random), up(random), across(random));
		SphereBlockSeparator::Outcome outcome = compare(blocks[i % 2], i % 4, center, size(random), block, general);
		undecided += outcome == SphereBlockSeparator::UNDECIDED;
		touching += outcome == SphereBlockSeparator::TOUCHING;
		if (outcome != SphereBlockSeparator::UNDECIDED) {
			ASSERT_TRUE(same_contacts(block, general)) << "at " << center.x << ", " << center.y << ", " << center.z << ", run " << i;
		}
	}
	EXPECT_GT(touching, runs / 10) << "too few spheres reach a block to compare";
	EXPECT_LT(undecided, runs / 25);
	expect_no_reports();
}

// A lattice of centres around the block, on its face planes, edges and
// corners and between them, with radii that reach it only across an edge,
// a corner or a face, under every quarter turn and on blocks of two
// heights: wherever the block test decides, it gives the general test's
// contacts bit for bit, its support sets from each face included. The
// lattice lies on many face planes and diagonals, where rounding could
// decide otherwise and the cell is left to the general test, so only half
// the touching cases must be decided here.
TEST_F(SphereBlockSeparatorTest, LatticeOfCentresGivesTheGeneralTestsContacts) {
	const IRef<ConvexPolygonVolume> blocks[2] = { cell_block(), cell_block(0.5f) };
	const float radii[] = { 0.25f, 0.5f, 1.1f };
	int touching = 0, decided_touching = 0;
	Vector3 normals_seen[6];
	int normal_count = 0;
	for (const IRef<ConvexPolygonVolume> &block : blocks)
		for (int turns = 0; turns < 4; turns++)
			for (float radius : radii)
				for (float x = 3; x <= 7; x += 0.25f)
					for (float y = 1; y <= 5; y += 0.25f)
						for (float z = 5; z <= 9; z += 0.5f) {
							ContactRecorder decided, general;
							SphereBlockSeparator::Outcome outcome = compare(block, turns, Vector3(x, y, z), radius, decided, general);
							touching += !general.contacts.empty();
							if (outcome == SphereBlockSeparator::UNDECIDED) {
								ASSERT_TRUE(decided.contacts.empty());
								continue;
							}
							ASSERT_TRUE(same_contacts(decided, general)) << "at " << x << ", " << y << ", " << z << " radius " << radius << ", turned " << turns;
							if (outcome != SphereBlockSeparator::TOUCHING)
								continue;
							decided_touching++;
							Vector3 towards = (decided.contacts[0].on_B - decided.contacts[0].on_A).get_normalized();
							bool seen = false;
							for (int i = 0; i < normal_count; i++)
								seen = seen || towards.distance_to(normals_seen[i]) < 0.01f;
							if (!seen && normal_count < 6 && (fabsf(towards.x) > 0.999f || fabsf(towards.y) > 0.999f || fabsf(towards.z) > 0.999f))
								normals_seen[normal_count++] = towards;
						}
	EXPECT_GT(decided_touching, touching / 2) << "of " << touching << " touching";
	EXPECT_EQ(normal_count, 6) << "contacts through each of the six faces";
	expect_no_reports();
}

// A centre that is not a number overlaps no axis by a finite amount: the
// block test leaves it to the general test, which reports it.
TEST_F(SphereBlockSeparatorTest, CentresThatAreNotNumbersAreLeftToTheGeneralTest) {
	const float nowhere[] = { NAN, INFINITY };
	for (float coordinate : nowhere) {
		ContactRecorder block, general;
		EXPECT_NE(compare(cell_block(), 0, Vector3(5, coordinate, 7), 0.5f, block, general), SphereBlockSeparator::TOUCHING) << coordinate;
		EXPECT_TRUE(block.contacts.empty());
	}
	take_reports(); // the general test's own
}

// Only a box along the axes where it is placed is a block; every other
// volume stays with the general test.
TEST_F(SphereBlockSeparatorTest, OnlyBoxesAlongTheAxesAreBlocks) {
	Matrix4 slanted;
	slanted.load_rotate(Vector3(0, 1, 0), Math_PI / 4);
	const struct {
		const char *what;
		IRef<Volume> volume;
		Matrix4 placement;
		bool block;
	} cases[] = {
		{ "a block", cell_block(), cell_placement(0), true },
		{ "a block turned a quarter", cell_block(), cell_placement(3), true },
		{ "a thin slab", cell_block(0.01f), cell_placement(1), true },
		{ "a block turned an eighth", cell_block(), slanted, false },
		{ "an eight-sided prism", memnew(ConvexPolygonVolume(8, 1, 1)), Matrix4(), false },
		{ "a sphere", memnew(SphereVolume(1)), Matrix4(), false },
		{ "a subclass of the convex volume", memnew(DerivedBox(Vector3(1, 1, 1))), Matrix4(), false },
	};
	for (const auto &c : cases) {
		SphereBlockSeparator separator;
		EXPECT_EQ(separator.describe(*c.volume.ptr(), c.placement), c.block) << c.what;
	}
	// A sphere left to the general test is no block's to decide.
	SphereBlockSeparator undescribed;
	ContactRecorder recorder;
	Matrix4 at;
	EXPECT_EQ(undescribed.separate(at, SphereVolume(1), at, &recorder), SphereBlockSeparator::UNDECIDED);
	EXPECT_TRUE(recorder.contacts.empty());
	expect_single_report("collision/sphere_block_separator.cpp", "Condition ' !volume ' failed. returned: UNDECIDED");
}

} // namespace
