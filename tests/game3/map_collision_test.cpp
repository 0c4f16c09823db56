#include "collision/contact_recorder.h"
#include "collision/plane_volume.h"
#include "collision/sphere_convex_separator.h"
#include "collision/volume_separator.h"
#include "os/time.h"
#include "types/performance_metrics.h"
#include "game3/level_world_test_support.h"
#include "physics/broad_phase.h"

#include <functional>
#include <random>
#include <typeinfo>

using namespace Zennavold;

namespace {

class MapCollisionTest : public LevelWorldTest {
protected:
	// 2 × 2 cells, 2 high: 3 floors of 5 × 5.
	IRef<Map> make_map() { return IRef<Map>(memnew(Map(2, 2, 3, 5, 5))); }
	// Fills every cell of the level with p_theme.
	static void fill(const IRef<Map> &p_map, int p_theme) {
		for (int f = 0; f < p_map->get_floor_count(); f++)
			for (int c = 0; c < p_map->get_column_count(); c++)
				for (int r = 0; r < p_map->get_row_count(); r++)
					p_map->set_cell(f, c, r, cell_of(p_theme));
	}
	// A slab along the cell's x axis, thin along z.
	int slab_theme() {
		const Plane planes[6] = {
			Plane(Vector3(1, 0, 0), 1), Plane(Vector3(-1, 0, 0), 1),
			Plane(Vector3(0, 1, 0), 2), Plane(Vector3(0, -1, 0), 0),
			Plane(Vector3(0, 0, 1), 0.2), Plane(Vector3(0, 0, -1), 0.2)
		};
		return add_theme(Map::TYPE_BOX, IRef<Volume>(memnew(ConvexPolygonVolume(planes, 6))));
	}
};

TEST_F(MapCollisionTest, SpheresRestOnBoxCellsOrFallThroughEmptyOnes) {
	IRef<Map> map = make_map();
	int box = add_theme(Map::TYPE_BOX, cell_block(2, 2));
	map->set_cell(1, 2, 2, cell_of(box)); // spans y 2..4 over x 4..6
	map->set_cell(0, 3, 2, cell_of(box)); // spans y 0..2 over x 6..8; empty above
	add_render(map);
	RigidBody *on_box = drop_sphere(Vector3(5, 6, 5));
	RigidBody *over_gap = drop_sphere(Vector3(7, 6, 5));
	run(3);
	EXPECT_NEAR(on_box->get_transform().get_translation().y, 4.5, 0.01);
	EXPECT_NEAR(over_gap->get_transform().get_translation().y, 2.5, 0.01);
	expect_no_reports();
}

// A sphere of radius 0.5 at (3, 1, 3) visits columns 0..2, floors 0..1 and
// rows 0..2: with every cell holding a sphere big enough to reach it, each
// visited cell gives one contact, the level's point first.
TEST_F(MapCollisionTest, VisitsTheCellsAroundTheQueryBoxOnly) {
	IRef<Map> map = make_map();
	fill(map, add_theme(Map::TYPE_BOX, IRef<Volume>(memnew(SphereVolume(20)))));
	add_render(map);
	MapCollision *body = static_cast<MapRender *>(root->get_child_by_index(0).ptr())->get_collision_body();
	ContactRecorder recorder;
	float friction = 0.5f, bounce = 0.25f;
	Matrix4 at;
	body->collide_volume(IRef<Volume>(memnew(SphereVolume(0.5))), at.load_translate(3, 1, 3), &recorder, friction, bounce);
	EXPECT_EQ(recorder.contacts.size(), 3u * 2u * 3u);
	EXPECT_EQ(friction, 0.5f);
	EXPECT_EQ(bounce, 0.25f);
	for (const ContactRecorder::Contact &contact : recorder.contacts)
		EXPECT_GT(contact.on_A.distance_to(Vector3(3, 1, 3)), 10) << "the level's point comes first";
	expect_no_reports();
}

// A clock that moves one microsecond at each read, so that an area's time
// counts how often it was timed.
class CountingClock : public Time {
public:
	Uint64 now = 1000;
	void delay_usec(Uint32 p_usec) override { now += p_usec; }
	Uint64 get_ticks_usec() override { return ++now; }
};

// The profiler shows the walk's cell reads and separations as areas of
// their own; the cell reads are timed once per query however many cells
// the query visits (a clock read per cell cost more than reading the cell).
TEST_F(MapCollisionTest, ProfilerTimesCellReadsAndSeparationsOncePerQuery) {
	IRef<Map> map = make_map();
	fill(map, add_theme(Map::TYPE_BOX, cell_block(2, 2)));
	add_render(map);
	MapCollision *body = static_cast<MapRender *>(root->get_child_by_index(0).ptr())->get_collision_body();
	typedef PerformanceMetrics PM;
	const String reading("MapCollision collide_volume get_cell"), separating("MapCollision collide_volume separate");
	auto query = [&](const Vector3 &p_at) {
		ContactRecorder recorder;
		float friction = 1, bounce = 0;
		Matrix4 at;
		body->collide_volume(IRef<Volume>(memnew(SphereVolume(0.5))), at.load_translate(p_at), &recorder, friction, bounce);
		return recorder.contacts.size();
	};
	PM::begin_section_frame(PM::SECTION_PHYSICS); // the areas exist from here on
	query(Vector3(3, 6.5, 3));
	PM::end_section_frame(PM::SECTION_PHYSICS);
	CountingClock clock;
	const Uint64 read_before = PM::get_area_total_time(PM::SECTION_PHYSICS, reading);
	const Uint64 separate_before = PM::get_area_total_time(PM::SECTION_PHYSICS, separating);
	const Vector3 places[] = { Vector3(3, 6.5, 3), Vector3(3, 20, 3), Vector3(5, 6.5, 5) }; // on the top floor's blocks, above the level, on a corner of four blocks
	PM::begin_section_frame(PM::SECTION_PHYSICS);
	for (const Vector3 &place : places)
		EXPECT_EQ(query(place) == 0, place.y > 10) << place.x;
	PM::end_section_frame(PM::SECTION_PHYSICS);
	EXPECT_EQ(PM::get_area_total_time(PM::SECTION_PHYSICS, reading) - read_before, 3u);
	// The separators time areas of their own within this one.
	EXPECT_GE(PM::get_area_total_time(PM::SECTION_PHYSICS, separating) - separate_before, 2u);
	expect_no_reports();
}

// A sphere on blocks is settled by the block test, which times itself as
// the separators would: the profiler shows the same areas as before.
TEST_F(MapCollisionTest, BlockCellsShowTheSeparatorsAreas) {
	IRef<Map> map = make_map();
	fill(map, add_theme(Map::TYPE_BOX, cell_block(2, 2)));
	add_render(map);
	MapCollision *body = static_cast<MapRender *>(root->get_child_by_index(0).ptr())->get_collision_body();
	typedef PerformanceMetrics PM;
	const char *const areas[] = { "MapCollision collide_volume separate", "VolumeSeparatorManager separate", "VolumeSeparatorManager separate SphereConvexSeparator" };
	ContactRecorder recorder;
	auto query = [&]() {
		float friction = 1, bounce = 0;
		Matrix4 at;
		PM::begin_section_frame(PM::SECTION_PHYSICS);
		// Sunk into block (1, 2, 1) and across the edge of block (2, 2, 1).
		body->collide_volume(IRef<Volume>(memnew(SphereVolume(1.2f))), at.load_translate(3.9f, 7, 3), &recorder, friction, bounce);
		PM::end_section_frame(PM::SECTION_PHYSICS);
	};
	query(); // the areas exist from here on
	CountingClock clock;
	Uint64 before[3];
	for (int i = 0; i < 3; i++)
		before[i] = PM::get_area_total_time(PM::SECTION_PHYSICS, areas[i]);
	recorder.contacts.clear();
	query();
	EXPECT_EQ(recorder.contacts.size(), 2u);
	for (int i = 0; i < 3; i++)
		EXPECT_GT(PM::get_area_total_time(PM::SECTION_PHYSICS, areas[i]), before[i]) << areas[i];
	expect_no_reports();
}

// A clock read costs more than the code between the query's areas, so
// areas that begin or end together share one: a query that separates a run
// of blocks reads the clock three times (the cell reads end, and the
// separations begin, where the run begins), one that reaches no cell twice. The
// contact solver times each contact it builds with two reads of its own.
TEST_F(MapCollisionTest, AQueryReadsTheClockOnceForAreasBegunOrEndedTogether) {
	IRef<Map> map = make_map();
	fill(map, add_theme(Map::TYPE_BOX, cell_block(2, 2)));
	add_render(map);
	MapCollision *body = static_cast<MapRender *>(root->get_child_by_index(0).ptr())->get_collision_body();
	typedef PerformanceMetrics PM;
	const struct {
		const char *where;
		Vector3 center;
		float radius;
		size_t contacts;
		Uint64 reads; // the query's own
	} cases[] = {
		{ "sunk into one block", Vector3(3, 6.4f, 3), 0.5f, 1, 3 },
		{ "across two blocks", Vector3(3.9f, 7, 3), 1.2f, 2, 3 },
		{ "above the level", Vector3(3, 20, 3), 0.5f, 0, 2 },
	};
	for (const auto &c : cases) {
		ContactRecorder recorder;
		float friction = 1, bounce = 0;
		Matrix4 at;
		PM::begin_section_frame(PM::SECTION_PHYSICS);
		CountingClock clock;
		const Uint64 before = clock.now;
		body->collide_volume(IRef<Volume>(memnew(SphereVolume(c.radius))), at.load_translate(c.center), &recorder, friction, bounce);
		EXPECT_EQ(clock.now - before, c.reads + 2 * recorder.contacts.size()) << c.where;
		PM::end_section_frame(PM::SECTION_PHYSICS);
		EXPECT_EQ(recorder.contacts.size(), c.contacts) << c.where;
	}
	expect_no_reports();
}

// A handler that, at the first contact, queries the same level for a
// second volume, as a script reacting to a touch might.
class QueryingRecorder : public ContactRecorder {
public:
	MapCollision *body = nullptr;
	IRef<Volume> second;
	Matrix4 second_at;
	ContactRecorder nested;

	void add_contact(const Vector3 *p_points, bool p_valid) override {
		ContactRecorder::add_contact(p_points, p_valid);
		if (contacts.size() != 1 || second.is_null())
			return;
		float friction = 1, bounce = 0;
		IRef<Volume> volume = second;
		second = IRef<Volume>();
		body->collide_volume(volume, second_at, &nested, friction, bounce);
	}
};

// A query made from within another's contacts gets its own cells and
// leaves the outer query's cells as they were.
TEST_F(MapCollisionTest, QueryFromWithinAContactLeavesTheOuterQueryWhole) {
	IRef<Map> map = make_map();
	fill(map, add_theme(Map::TYPE_BOX, IRef<Volume>(memnew(SphereVolume(20)))));
	add_render(map);
	QueryingRecorder recorder;
	recorder.body = static_cast<MapRender *>(root->get_child_by_index(0).ptr())->get_collision_body();
	recorder.second = memnew(SphereVolume(0.5));
	recorder.second_at.load_translate(9, 5, 9); // columns 3..4, floors 1..2, rows 3..4
	float friction = 1, bounce = 0;
	Matrix4 at;
	recorder.body->collide_volume(IRef<Volume>(memnew(SphereVolume(0.5))), at.load_translate(3, 1, 3), &recorder, friction, bounce);
	EXPECT_EQ(recorder.contacts.size(), 3u * 2u * 3u);
	EXPECT_EQ(recorder.nested.contacts.size(), 2u * 2u * 2u);
	for (const ContactRecorder::Contact &contact : recorder.contacts)
		EXPECT_GT(contact.on_A.distance_to(Vector3(3, 1, 3)), 10) << "only the outer query's volume";
	// The profiler refuses to open an area that is already running.
	for (const CapturedReport &report : take_reports())
		EXPECT_EQ(report.file, "types/performance_metrics.cpp") << report.message;
}

// A plane's box reaches ±1e10: the ranges are clamped to the level before
// the walk, which then visits each of its 75 cells once.
TEST_F(MapCollisionTest, UnboundedQueryBoxesVisitEachCellOnce) {
	IRef<Map> map = make_map();
	fill(map, add_theme(Map::TYPE_BOX, IRef<Volume>(memnew(SphereVolume(20)))));
	add_render(map);
	MapCollision *body = static_cast<MapRender *>(root->get_child_by_index(0).ptr())->get_collision_body();
	ContactRecorder recorder;
	float friction = 1, bounce = 0;
	body->collide_volume(IRef<Volume>(memnew(PlaneVolume(Plane(Vector3(0, 1, 0), 0)))), Matrix4(), &recorder, friction, bounce);
	EXPECT_EQ(recorder.contacts.size(), 75u);
}

// Cells whose volume lies apart from the query's box are not separated:
// against separating every filled cell of the level in walk order, random
// placements of a sphere and a turned box, and volumes that just touch a
// block, give the same contacts in the same order.
TEST_F(MapCollisionTest, CellsApartFromTheQueryAddNoContacts) {
	IRef<Map> map = make_map();
	int box = add_theme(Map::TYPE_BOX, cell_block(2, 2));
	int slab = slab_theme();
	for (int c = 0; c < 5; c++)
		for (int r = 0; r < 5; r++)
			if ((c + r) % 3 != 2)
				map->set_cell((c * r) % 2, c, r, cell_of((c + r) % 2 ? slab : box, (c + 2 * r) % 4));
	add_render(map);
	MapCollision *body = static_cast<MapRender *>(root->get_child_by_index(0).ptr())->get_collision_body();
	VolumeSeparatorManager *separators = world()->get_broad_phase()->get_volume_separator_manager();
	auto every_cell = [&](const IRef<Volume> &p_volume, const Matrix4 &p_at, ContactRecorder &r_recorder) {
		for (int c = 0; c < 5; c++)
			for (int f = 0; f < 3; f++)
				for (int r = 0; r < 5; r++) {
					Cell cell = map->get_cell(f, c, r);
					if (cell.is_empty())
						continue;
					Matrix4 m;
					m.load_translate(1, 0, 1);
					m.rotate_y(cell.floor_orientation * Math_PI / 2);
					m.m[12] += c * 2;
					m.m[13] += f * 2;
					m.m[14] += r * 2;
					separators->separate(*data->get_floor(cell.floor_theme).volume.ptr(), m, *p_volume.ptr(), p_at, &r_recorder);
				}
	};
	const IRef<Volume> volumes[2] = { memnew(SphereVolume(0.5)), memnew(ConvexPolygonVolume(Vector3(0.4f, 0.6f, 0.3f))) };
	std::vector<Matrix4> placements;
	Matrix4 at;
	placements.push_back(at.load_translate(1, 2.5, 1)); // the sphere on block (0, 0, 0), depth 0
	placements.push_back(at.load_translate(2.5, 1, 1)); // beside it
	std::mt19937 random(7);
	std::uniform_real_distribution<float> across(-1, 11), up(-1, 7), turn(0, 6.3f);
	for (int i = 0; i < 300; i++) {
		at.load_rotate(Vector3(1, 2, 3).get_normalized(), turn(random));
		at.set_translation(Vector3(across(random), up(random), across(random)));
		placements.push_back(at);
	}
	int touching = 0;
	for (const Matrix4 &placement : placements)
		for (const IRef<Volume> &volume : volumes) {
			ContactRecorder walked, all;
			float friction = 1, bounce = 0;
			body->collide_volume(volume, placement, &walked, friction, bounce);
			every_cell(volume, placement, all);
			ASSERT_EQ(walked.contacts.size(), all.contacts.size()) << "at " << placement.get_translation().x << ", " << placement.get_translation().y << ", " << placement.get_translation().z;
			for (size_t i = 0; i < all.contacts.size(); i++) {
				EXPECT_EQ(walked.contacts[i].on_A, all.contacts[i].on_A);
				EXPECT_EQ(walked.contacts[i].on_B, all.contacts[i].on_B);
			}
			touching += !all.contacts.empty();
		}
	EXPECT_GT(touching, 60) << "too few placements reach a block to compare";
	expect_no_reports();
}

// A level subclass: the solver goes through its calls for each pass.
class CalledLevel : public MapCollision {
public:
	using MapCollision::MapCollision;
};

// The solver reads the level once per step and skips its impulses. Spheres
// resting, landing on edges and corners and rolling across cells move bit
// for bit as they do when every pass goes through the level's calls.
TEST_F(MapCollisionTest, SolvingWithoutTheLevelsCallsMovesBodiesTheSame) {
	IRef<Map> map = make_map();
	int box = add_theme(Map::TYPE_BOX, cell_block(2, 2));
	int slab = slab_theme();
	for (int c = 0; c < 5; c++)
		for (int r = 0; r < 5; r++)
			if ((c + r) % 4 != 3)
				map->set_cell(0, c, r, cell_of((c * r) % 3 ? box : slab, (c + r) % 4));
	MapCollision plain(data, map);
	CalledLevel called(data, map);
	ASSERT_EQ(plain.get_impulse_handling(), PhysicsBody::IMPULSES_IGNORED);
	ASSERT_EQ(called.get_impulse_handling(), PhysicsBody::IMPULSES_BY_CALL);
	struct Drop {
		Vector3 at, velocity;
		float radius;
	};
	const Drop drops[] = {
		{ Vector3(1, 2.5f, 1), Vector3(), 0.5f }, // resting on a block
		{ Vector3(4, 4, 3.9f), Vector3(), 0.5f }, // onto an edge between cells
		{ Vector3(6, 3, 6), Vector3(0.3f, 0, -0.2f), 0.7f }, // onto a corner
		{ Vector3(3, 2.4f, 7), Vector3(4, 0, 1), 0.4f }, // rolling across cells and gaps
	};
	auto trajectory = [&](MapCollision &p_level) {
		Physics steps(10);
		steps.register_body(&p_level);
		std::vector<std::unique_ptr<RigidBody, void (*)(RigidBody *)> > spheres;
		for (const Drop &drop : drops) {
			spheres.emplace_back(memnew(RigidBody(1, IRef<Volume>(memnew(SphereVolume(drop.radius))))), [](RigidBody *p_body) { memdelete(p_body); });
			Matrix4 at;
			spheres.back()->set_transform(at.load_translate(drop.at));
			spheres.back()->set_linear_velocity(drop.velocity);
			steps.register_body(spheres.back().get());
		}
		std::vector<float> values;
		for (int i = 0; i < 120; i++) {
			steps.process(1.0f / 60);
			for (const auto &sphere : spheres) {
				Matrix4 m = sphere->get_transform();
				values.insert(values.end(), m.m, m.m + 16);
				Vector3 v = sphere->get_linear_velocity(), w = sphere->get_angular_velocity();
				values.insert(values.end(), { v.x, v.y, v.z, w.x, w.y, w.z });
			}
		}
		for (const auto &sphere : spheres)
			steps.remove_body(sphere.get());
		steps.remove_body(&p_level);
		return values;
	};
	std::vector<float> by_call = trajectory(called);
	EXPECT_EQ(trajectory(plain), by_call);
	// The last step's values: the first sphere rests, the last one rolled
	// from column 1 (x 2..4) into the next.
	const size_t last_step = by_call.size() - 4 * 22;
	EXPECT_NEAR(by_call[last_step + 13], 2.5f, 0.01f);
	EXPECT_GT(by_call[last_step + 3 * 22 + 12], 4.0f);
	expect_no_reports();
}

// The contacts of a sphere of radius 0.7 at p_at, as pairs of points.
std::vector<Vector3> sphere_contacts(MapCollision &p_body, const Vector3 &p_at) {
	ContactRecorder recorder;
	float friction = 1, bounce = 0;
	Matrix4 at;
	p_body.collide_volume(IRef<Volume>(memnew(SphereVolume(0.7f))), at.load_translate(p_at), &recorder, friction, bounce);
	std::vector<Vector3> points;
	for (const ContactRecorder::Contact &contact : recorder.contacts)
		points.insert(points.end(), { contact.on_A, contact.on_B });
	return points;
}

// A body keeps what it worked out for its theme volumes from one query to
// the next. After each change below, a body that queried the level before
// gives the same contacts, in the same order, as one made afterwards.
TEST_F(MapCollisionTest, ChangesAfterAQueryShowInTheNextOne) {
	struct Level {
		IRef<Map> map;
		IRef<Volume> block;
		int box, slab;
	};
	struct Case {
		const char *change;
		std::function<void(Level &)> make;
		Vector3 after_at;
	};
	const Vector3 corner(2, 2.5f, 2); // over the corner of four blocks
	auto block_vertices = [](Level &p_level, const std::function<void(Vector3 &)> &p_move) {
		ConvexPolygonVolume &convex = static_cast<ConvexPolygonVolume &>(*p_level.block.ptr());
		for (int i = 0; i < convex.get_vertex_count(); i++) {
			Vector3 v = convex.get_vertex(i);
			p_move(v);
			convex.set_vertex(i, v);
		}
	};
	const Case cases[] = {
		{ "a reached cell turned into a slab", [](Level &p_level) { p_level.map->set_cell(0, 1, 1, cell_of(p_level.slab, 1)); }, corner },
		{ "a reached cell emptied", [](Level &p_level) { p_level.map->set_cell(0, 0, 0, Cell()); }, corner },
		{ "a block added above", [](Level &p_level) { p_level.map->set_cell(1, 1, 1, cell_of(p_level.box, 3)); }, corner },
		{ "the level resized and refilled", [](Level &p_level) {
			 p_level.map->set_map_size(2, 4, 4);
			 p_level.map->set_cell(0, 1, 1, cell_of(p_level.slab, 2));
			 p_level.map->set_cell(0, 0, 0, cell_of(p_level.box)); },
				corner },
		{ "the sphere moved across cells", [](Level &) {}, Vector3(6.5f, 2.4f, 5) },
		{ "the block's top lowered in place", [&](Level &p_level) { block_vertices(p_level, [](Vector3 &r_v) { r_v.y = r_v.y > 1 ? 1.8f : r_v.y; }); }, corner },
		{ "the blocks widened past their cells in place", [&](Level &p_level) { block_vertices(p_level, [](Vector3 &r_v) { r_v.x *= 1.5f; r_v.z *= 1.5f; }); }, Vector3(5, 1, 3) }, // in an empty cell
		{ "the block sheared into no block", [&](Level &p_level) { block_vertices(p_level, [](Vector3 &r_v) { r_v.x += r_v.y > 1 ? 0.3f : 0; }); }, corner },
		{ "the top face given a bottom corner in place", [](Level &p_level) {
			 ConvexPolygonVolume &convex = static_cast<ConvexPolygonVolume &>(*p_level.block.ptr());
			 for (int f = 0; f < convex.get_face_count(); f++) {
				 if (convex.get_face_plane(f).normal.y < 0.9f)
					 continue;
				 for (int v = 0; v < convex.get_vertex_count(); v++)
					 if (convex.get_vertex(v).y < 1) {
						 convex.set_face_index(f, 0, v);
						 return;
					 }
			 } },
				corner },
		{ "the catalogue rebuilt with a slab for the box", [this](Level &p_level) {
			 data->clear();
			 while (slab_theme() < p_level.box) {
			 } },
				Vector3(3, 2.5f, 3) },
	};
	for (const Case &test : cases) {
		SCOPED_TRACE(test.change);
		data->clear();
		Level level{ make_map(), cell_block(2, 2), 0, 0 };
		level.box = add_theme(Map::TYPE_BOX, level.block);
		level.slab = slab_theme();
		for (int c = 0; c < 5; c++)
			for (int r = 0; r < 5; r++)
				if ((c + r) % 4 != 3)
					level.map->set_cell(0, c, r, cell_of(level.box, (c + r) % 4));
		MapCollision warm(data, level.map);
		world()->register_body(&warm);
		std::vector<Vector3> before = sphere_contacts(warm, corner);
		EXPECT_EQ(before.size(), 8u) << "a contact with each of four blocks";
		test.make(level);
		MapCollision fresh(data, level.map);
		world()->register_body(&fresh);
		std::vector<Vector3> after = sphere_contacts(fresh, test.after_at);
		EXPECT_FALSE(after.empty());
		EXPECT_NE(after, before) << "the change should show";
		EXPECT_EQ(sphere_contacts(warm, test.after_at), after);
		world()->remove_body(&fresh);
		world()->remove_body(&warm);
	}
	expect_no_reports();
}

// Stands in the registry for the sphere-convex separator: reports one
// contact of its own for each pair it is given.
class MarkingSeparator : public VolumeSeparator {
public:
	mutable int separated = 0;
	String get_name() const override { return "MarkingSeparator"; }
	bool can_separate(const Volume &p_A, const Volume &p_B) const override {
		return p_A.get_volume_type() == Volume::CONVEX_POLYGON && p_B.get_volume_type() == Volume::SPHERE;
	}
	void separate(const Volume &, const Matrix4 &, const Volume &, const Matrix4 &, VolumeContactHandler *p_handler) const override {
		separated++;
		const Vector3 points[2] = { Vector3(-1, -2, -3), Vector3(-4, -5, -6) };
		p_handler->add_contact(points, true);
	}
};

// A body keeps which separator takes blocks and spheres from one query to
// the next, for the registry that answered: once the registry holds
// another separator in that place, the next query goes to it, and once the
// separator is back, the block test answers again.
TEST_F(MapCollisionTest, ASeparatorReplacedAfterAQueryTakesTheNextOne) {
	IRef<Map> map = make_map();
	fill(map, add_theme(Map::TYPE_BOX, cell_block(2, 2)));
	MapCollision body(data, map);
	world()->register_body(&body);
	VolumeSeparatorManager &registry = *world()->get_broad_phase()->get_volume_separator_manager();
	int place = 0;
	while (place < registry.volume_separator_count && typeid(*registry.separators[place]) != typeid(SphereConvexSeparator))
		place++;
	ASSERT_LT(place, registry.volume_separator_count);
	const Vector3 on_block(3, 6.4f, 3);
	std::vector<Vector3> settled = sphere_contacts(body, on_block);
	ASSERT_EQ(settled.size(), 2u);

	MarkingSeparator marking;
	VolumeSeparator *kept = registry.separators[place];
	registry.separators[place] = &marking;
	EXPECT_EQ(sphere_contacts(body, on_block), (std::vector<Vector3>{ Vector3(-1, -2, -3), Vector3(-4, -5, -6) }));
	EXPECT_EQ(marking.separated, 1);
	registry.separators[place] = kept;
	EXPECT_EQ(sphere_contacts(body, on_block), settled);
	EXPECT_EQ(marking.separated, 1);
	world()->remove_body(&body);
	expect_no_reports();
}

TEST_F(MapCollisionTest, EmptyCellsAndThemesWithoutVolumeGiveNoContacts) {
	IRef<Map> map = make_map();
	map->set_cell(0, 1, 1, cell_of(Map::TYPE_BOX)); // the catalogue's box theme has no volume
	add_render(map);
	MapCollision *body = static_cast<MapRender *>(root->get_child_by_index(0).ptr())->get_collision_body();
	ContactRecorder recorder;
	float friction = 1, bounce = 0;
	Matrix4 at;
	body->collide_volume(IRef<Volume>(memnew(SphereVolume(3))), at.load_translate(3, 1, 3), &recorder, friction, bounce);
	EXPECT_TRUE(recorder.contacts.empty());
}

TEST_F(MapCollisionTest, OrientationTurnsTheThemeVolumeAboutTheCellCentre) {
	IRef<Map> map = make_map();
	int slab = slab_theme();
	map->set_cell(0, 2, 2, cell_of(slab, 0));
	map->set_cell(0, 2, 3, cell_of(slab, 1));
	MapCollision body(data, map);
	Vector3 point, normal;
	// Cell (2, 2) is centred at x 5, z 5; cell (2, 3) at x 5, z 7.
	EXPECT_TRUE(body.intersect_segment(Vector3(5.8, 1.9, 5), Vector3(5.8, 0.5, 5), point, normal));
	EXPECT_FALSE(body.intersect_segment(Vector3(5, 1.9, 5.8), Vector3(5, 0.5, 5.8), point, normal));
	EXPECT_FALSE(body.intersect_segment(Vector3(5.8, 1.9, 7), Vector3(5.8, 0.5, 7), point, normal));
	EXPECT_TRUE(body.intersect_segment(Vector3(5, 1.9, 7.8), Vector3(5, 0.5, 7.8), point, normal));
}

// The walk reuses what it found for the cell before when the next one has
// the same theme and turn: a neighbour of the same theme turned otherwise
// reaches by its own turn. The sphere touches only the second slab, where
// the first one's turn would put it out of reach.
TEST_F(MapCollisionTest, ANeighbourTurnedOtherwiseReachesByItsOwnTurn) {
	const struct {
		int first_turn, second_turn;
		Vector3 center; // on the second slab (column 2, row 2: x 4..6, z 4..6)
	} cases[] = {
		{ 0, 1, Vector3(5, 1, 5.9f) }, // across z, near its far end
		{ 1, 0, Vector3(5.9f, 1, 5) }, // along x, near its far end
	};
	for (const auto &c : cases) {
		IRef<Map> map = make_map();
		int slab = slab_theme();
		map->set_cell(0, 1, 2, cell_of(slab, c.first_turn));
		map->set_cell(0, 2, 2, cell_of(slab, c.second_turn));
		MapCollision body(data, map);
		world()->register_body(&body);
		ContactRecorder recorder;
		float friction = 1, bounce = 0;
		Matrix4 at;
		body.collide_volume(IRef<Volume>(memnew(SphereVolume(0.3f))), at.load_translate(c.center), &recorder, friction, bounce);
		world()->remove_body(&body);
		EXPECT_FALSE(recorder.contacts.empty()) << c.second_turn;
		for (const ContactRecorder::Contact &contact : recorder.contacts)
			EXPECT_LT(contact.on_A.distance_to(c.center), 0.5f) << c.second_turn;
	}
	expect_no_reports();
}

TEST_F(MapCollisionTest, SegmentCastsHitTheFirstFilledCell) {
	IRef<Map> map = make_map();
	int box = add_theme(Map::TYPE_BOX, cell_block(2, 2));
	map->set_cell(1, 2, 2, cell_of(box));
	map->set_cell(0, 2, 2, cell_of(box));
	MapCollision body(data, map);
	Vector3 point, normal;
	ASSERT_TRUE(body.intersect_segment(Vector3(5, 5.9, 5), Vector3(5, 0.1, 5), point, normal));
	EXPECT_NEAR(point.y, 4, 1e-4);
	EXPECT_NEAR(normal.y, 1, 1e-4);
	// Sideways through a row: the walk crosses empty cells to the block.
	ASSERT_TRUE(body.intersect_segment(Vector3(0.5, 3, 5), Vector3(9.5, 3, 5), point, normal));
	EXPECT_NEAR(point.x, 4, 1e-4);
	EXPECT_NEAR(normal.x, -1, 1e-4);
	// Starting a cell outside the level, or missing every block.
	EXPECT_FALSE(body.intersect_segment(Vector3(-3, 3, 5), Vector3(9.5, 3, 5), point, normal));
	EXPECT_FALSE(body.intersect_segment(Vector3(0.5, 3, 0.5), Vector3(9.5, 3, 0.5), point, normal));
	// Coordinates just below 0 are walked as cell 0.
	map->set_cell(1, 0, 2, cell_of(box));
	EXPECT_TRUE(body.intersect_segment(Vector3(-0.5, 3, 5), Vector3(1, 3, 5), point, normal));
	expect_no_reports();
}

TEST_F(MapCollisionTest, AnUnregisteredBodyReportsAndGivesNoContacts) {
	IRef<Map> map = make_map();
	fill(map, add_theme(Map::TYPE_BOX, IRef<Volume>(memnew(SphereVolume(20)))));
	MapCollision body(data, map);
	ContactRecorder recorder;
	float friction = 1, bounce = 0;
	body.collide_volume(IRef<Volume>(memnew(SphereVolume(0.5))), Matrix4(), &recorder, friction, bounce);
	EXPECT_TRUE(recorder.contacts.empty());
	expect_single_report(MAP_COLLISION_FILE, "Condition ' !vs ' failed.");
	MapCollision no_level(data, IRef<Map>());
	no_level.collide_volume(IRef<Volume>(memnew(SphereVolume(0.5))), Matrix4(), &recorder, friction, bounce);
	expect_single_report(MAP_COLLISION_FILE, "Condition ' !map ' failed.");
}

TEST_F(MapCollisionTest, BodyIsRegisteredWhileTheRendererIsInTheScene) {
	IRef<Map> map = make_map();
	int before = world()->get_body_list_count();
	IRef<MapRender> render = add_render(map);
	EXPECT_EQ(render->get_collision_body()->get_physics(), world());
	EXPECT_EQ(world()->get_body_list_count(), before + 1);
	root->remove_child(render);
	EXPECT_EQ(render->get_collision_body()->get_physics(), nullptr);
	EXPECT_EQ(world()->get_body_list_count(), before);
	root->add_child(render);
	EXPECT_EQ(world()->get_body_list_count(), before + 1);
	expect_box(render->get_collision_body()->get_aabb(), Vector3(), Vector3(10, 6, 10));
	EXPECT_EQ(render->get_collision_body()->get_flags(), int(PhysicsBody::FLAG_STATIC));
	expect_no_reports();
}

} // namespace
