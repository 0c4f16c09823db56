/*
 * Checks the static helpers that game code calls: steering and braking bodies, sight and floor
 * probes, a table of nearest nodes, flight round a circle, tints, texture mixes and walks over the
 * scene. Each test places bodies, walls or nodes in the fixture's world, calls a helper and
 * compares the result with numbers worked out by hand. The neighbour table, the circle's values
 * and the open texture mix live in HelpersC, not in the fixture, so they carry over from call to
 * call. Tests that provoke reports check or take them before they go on.
 */
#include "collision/physics_test_fixture.h"
#include "game3/helpers.h"
#include "game3/level_world_test_support.h"
#include "gui/recording_painter.h"

#include <algorithm>

using namespace Zennavold;

namespace {

// Adds neighbour table upkeep and makers of bodies, walls and nodes to the level world. The table
// is emptied at both ends of a test, because its static state would otherwise reach the next one.
class HelpersTest : public LevelWorldTest {
protected:
	void SetUp() override {
		LevelWorldTest::SetUp();
		HelpersC::reset_neighbours();
		// Size and position need setting as well as the entries: the neighbour test, for one,
		// leaves the size at 0, and a table of that size could hold nothing.
		HelpersC::set_neighbour_size(HelpersC::DEFAULT_NEIGHBOUR_SIZE);
		HelpersC::set_neighbour_collector_position(Vector3());
	}
	// The table holds weak references into this test's object records.
	void TearDown() override {
		HelpersC::reset_neighbours();
		LevelWorldTest::TearDown();
	}
	// Owned by a node, as a game's bodies are: the helpers' sight lines
	// skip the body they start from by its owner.
	RigidBody *body_at(const Vector3 &p_at) {
		RigidBody *body = drop_sphere(p_at, 0.25f);
		body->set_owner(node_at("body owner", p_at));
		return body;
	}
	// A 2 × 2 × 2 block centred at p_at.
	StaticBody *wall_at(const Vector3 &p_at) {
		// The vector is half the block's size, so the block reaches 1 from its centre on each
		// axis: one placed at z 5 fills z 4 to 6. The distances in the tests rest on this.
		return add_static(IRef<Volume>(memnew(ConvexPolygonVolume(Vector3(1, 1, 1)))), p_at);
	}
	IRef<Node> node_at(const char *p_name, const Vector3 &p_at) {
		IRef<Node> node = make_node(p_name);
		Matrix4 at;
		node->set_local_matrix(at.load_translate(p_at));
		root->add_child(node);
		return node;
	}
};

// A body facing +Z told to look at a point on +X spins about +Y: its Z and
// X axes both turn a right angle, 10 each; Y is already up.
TEST_F(HelpersTest, LookAtBlendsTheSpinByTheRate) {
	RigidBody *body = body_at(Vector3());
	body->set_angular_velocity(Vector3(1, 0, 0));
	// A rate of 0 must leave the old spin about X as it was.
	HelpersC::rigidbody_look_at(*body, Vector3(10, 0, 0), 0);
	EXPECT_VEC_NEAR(body->get_angular_velocity(), 1, 0, 0, 1e-6);
	// A rate of 2 gives the full target spin of 20, not 40, and nothing of the old spin is left:
	// the blend stops at the whole target.
	HelpersC::rigidbody_look_at(*body, Vector3(10, 0, 0), 2);
	EXPECT_VEC_NEAR(body->get_angular_velocity(), 0, 20, 0, 1e-4);
	// Starts from the spin of 20 left by the call before. Half of 20 plus half of the new target
	// makes 15, so that target is 10: with two of the three last arguments at 0, a single axis
	// adds its share.
	HelpersC::rigidbody_look_at(*body, Vector3(10, 0, 0), 0.5, 0, 0, 10);
	EXPECT_VEC_NEAR(body->get_angular_velocity(), 0, 15, 0, 1e-4);
	// Looking up: the Y axis alone turns toward -gravity (+X), about -Z.
	body->set_angular_velocity(Vector3());
	world()->get_world_settings()->set_gravity(Vector3(-9.8, 0, 0));
	HelpersC::rigidbody_look_up(*body, 1, 10);
	EXPECT_VEC_NEAR(body->get_angular_velocity(), 0, 0, -10, 1e-4);
}

TEST_F(HelpersTest, VelocityRemovalAndAcceleration) {
	RigidBody *body = body_at(Vector3());
	body->set_linear_velocity(Vector3(4, 0, 8));
	// The number is the share taken away: a quarter of (4, 0, 8) goes and (3, 0, 6) stays. The
	// next calls work on what this one leaves.
	HelpersC::rigidbody_remove_linear_velocity(*body, 0.25);
	EXPECT_VEC_NEAR(body->get_linear_velocity(), 3, 0, 6, 1e-6);
	// Half of the sideways speed goes, 3 to 1.5, while the 6 along the body's own Z stays.
	HelpersC::rigidbody_remove_side_velocity(*body, 0.5); // about the body's Z axis
	EXPECT_VEC_NEAR(body->get_linear_velocity(), 1.5, 0, 6, 1e-6);
	// A share above 1 must stop the body. Without a bound, 1 - 3 = -2 would send it backwards at
	// twice the speed.
	HelpersC::rigidbody_remove_linear_velocity(*body, 3);
	EXPECT_VEC_NEAR(body->get_linear_velocity(), 0, 0, 0, 1e-6);

	body->set_angular_velocity(Vector3(0, 0, 4));
	HelpersC::rigidbody_remove_angular_velocity(*body, Vector3(), 0.25);
	EXPECT_VEC_NEAR(body->get_angular_velocity(), 0, 0, 3, 1e-6);
	body->set_angular_velocity(Vector3(0, 0, -4));
	HelpersC::rigidbody_remove_angular_velocity(*body, Vector3(), 0.25);
	EXPECT_VEC_NEAR(body->get_angular_velocity(), 0, 0, 0, 1e-6) << "a negative spin goes entirely";

	// One push toward a target on +X: the speed before, the speed added, the limit, and the speed
	// expected after.
	struct Case {
		float speed, step, limit;
		bool horizontal;
		float expected;
	};
	const Case cases[] = {
		{ 5, 2, 5, false, 5 }, // already at the limit: nothing added
		{ 0, 2, 5, false, 2 },
		{ 4, 2, 5, false, 5 }, // the step is cut to reach the limit
		{ 0, 2, 0, false, 2 }, // no limit
		{ 0, 2, 0, true, 2 },
	};
	for (const Case &c : cases) {
		// Set afresh for each row, so that no row builds on the result of the one before.
		body->set_linear_velocity(Vector3(c.speed, 0, 0));
		// The horizontal row lifts the target by 10, yet expects the whole step of 2 along X. Were
		// the height kept, the step would split into about 1.41 along X and 1.41 along Y.
		HelpersC::rigidbody_accelerate_to(*body, Vector3(10, c.horizontal ? 10 : 0, 0), c.step, c.limit, c.horizontal);
		EXPECT_VEC_NEAR(body->get_linear_velocity(), c.expected, 0, 0, 1e-5) << c.speed << " " << c.step << " " << c.limit;
	}
}

TEST_F(HelpersTest, GravityRelativeVectors) {
	EXPECT_VEC_NEAR(HelpersC::get_gravity_normal(), 0, -1, 0, 1e-6);
	EXPECT_VEC_NEAR(HelpersC::vector_horizontal(Vector3(1, 2, 3)), 1, 0, 3, 1e-6);
	EXPECT_NEAR(HelpersC::vector_height(Vector3(1, 2, 3)), 2, 1e-6);
	// Without gravity there is no direction to normalize. The answer must be exactly zero, not the
	// NaN of a division by zero length.
	world()->get_world_settings()->set_gravity(Vector3());
	EXPECT_VEC_NEAR(HelpersC::get_gravity_normal(), 0, 0, 0, 0);
}

TEST_F(HelpersTest, CanSeePointThroughLimitsAndWalls) {
	RigidBody *body = body_at(Vector3());
	// The near face is at z 4, so the point at z 10 lies behind the wall and the one at z 3 in
	// front of it.
	wall_at(Vector3(0, 0, 5));
	// After the point come the maximum distance, the facing limit, the steepness limit, the
	// minimum distance and the ray's flags. A maximum of 0 means no limit, as this point 10 away
	// is still seen, and a facing limit of -1 lets points behind the body pass.
	EXPECT_TRUE(HelpersC::rigidbody_can_see_point(*body, Vector3(0, 0, 10), 0, -1, 1, 0, 0)) << "flags 0: no ray";
	EXPECT_FALSE(HelpersC::rigidbody_can_see_point(*body, Vector3(0, 0, 10))) << "through the wall";
	EXPECT_TRUE(HelpersC::rigidbody_can_see_point(*body, Vector3(0, 0, 3)));
	EXPECT_FALSE(HelpersC::rigidbody_can_see_point(*body, Vector3(0, 0, 3), 2)) << "beyond the maximum distance";
	EXPECT_FALSE(HelpersC::rigidbody_can_see_point(*body, Vector3(0, 0, -3), 0, 0)) << "behind the body";
	EXPECT_FALSE(HelpersC::rigidbody_can_see_point(*body, Vector3(0, 3, 0.1), 0, -1, 0.5)) << "too steep";
	// Nearer than the minimum distance: seen without a ray.
	wall_at(Vector3(0, 0, -1.5));
	// The new block fills z -2.5 to -0.5, so this point is inside it. At distance 1 it is under
	// the minimum of 2 and no ray is cast; with a minimum of 0.5 the ray runs and meets the face
	// at -0.5.
	EXPECT_TRUE(HelpersC::rigidbody_can_see_point(*body, Vector3(0, 0, -1), 0, -1, 1, 2));
	EXPECT_FALSE(HelpersC::rigidbody_can_see_point(*body, Vector3(0, 0, -1), 0, -1, 1, 0.5));
}

TEST_F(HelpersTest, FloorProbesAlongGravity) {
	wall_at(Vector3(0, -1, 0)); // top at y 0
	// This pair places the default reach of the probe between 0.7 and 0.9.
	EXPECT_TRUE(HelpersC::has_floor_on_location(Vector3(0, 0.7, 0)));
	EXPECT_FALSE(HelpersC::has_floor_on_location(Vector3(0, 0.9, 0)));
	RigidBody *body = body_at(Vector3(0, 1, 0));
	EXPECT_TRUE(HelpersC::rigidbody_finds_floor(*body));
	EXPECT_FALSE(HelpersC::rigidbody_finds_floor(*body, Vector3(), 1.2, 1.0, 0));
	EXPECT_FALSE(HelpersC::rigidbody_finds_floor(*body, Vector3(0, 0, 1), 1.2, 5.0));
	EXPECT_NE(HelpersC::intersect_segment(Vector3(0, 3, 0), Vector3(0, -3, 0)), nullptr);
	EXPECT_EQ(HelpersC::intersect_segment(Vector3(5, 3, 0), Vector3(5, -3, 0)), nullptr);
	// The sphere's lowest point is at 1 - 0.25 = 0.75. Moved by -0.8 along Y it comes to -0.05,
	// just inside the block. With no move it is clear, which also shows that the body does not
	// count as hitting itself.
	EXPECT_TRUE(HelpersC::rigidbody_intersect_volume(*body, -0.8f, Vector3(0, 1, 0)));
	EXPECT_FALSE(HelpersC::rigidbody_intersect_volume(*body, 0));
	expect_no_reports();
}

TEST_F(HelpersTest, NeighbourCollectorKeepsTheNearest) {
	IRef<Node> nodes[4] = { node_at("d1", Vector3(1, 0, 0)), node_at("d2", Vector3(0, 2, 0)), node_at("d3", Vector3(0, 0, 3)), node_at("d4", Vector3(4, 0, 0)) };
	// The order of arrival must not matter. Nearest first, d4 finds the table full; farthest
	// first, d4, d3 and d2 fill it and d1 has to push d4 out.
	const int orders[3][4] = { { 0, 1, 2, 3 }, { 3, 2, 1, 0 }, { 2, 3, 0, 1 } };
	HelpersC::set_neighbour_size(3);
	for (const auto &order : orders) {
		HelpersC::reset_neighbours();
		for (int i : order)
			HelpersC::collect_neighbour(nodes[i]);
		for (int i = 0; i < 4; i++)
			EXPECT_EQ(HelpersC::is_neighbour(nodes[i]), i < 3) << "node " << i;
	}
	// The table still holds d1, d2 and d3 from the last order, and d4 is farther than all of them.
	EXPECT_FALSE(HelpersC::collect_neighbour(nodes[3]));
	EXPECT_TRUE(HelpersC::collect_neighbour(nodes[0])) << "an entry already held";
	EXPECT_EQ(HelpersC::get_neighbour_squared_distance(nodes[2]), 9);
	EXPECT_EQ(HelpersC::get_neighbour_squared_distance(IRef<Node>()), 9999999);
	EXPECT_FALSE(HelpersC::collect_neighbour(make_node("outside the tree")));
	// A node that leaves the tree frees its slot.
	root->remove_child(nodes[1]);
	// The same node was refused a moment ago. The test still holds the removed node, so it is
	// leaving the tree, not being destroyed, that gives up the slot.
	EXPECT_TRUE(HelpersC::collect_neighbour(nodes[3]));

	// Sizes are clamped to 0..64, not refused.
	HelpersC::set_neighbour_size(100);
	EXPECT_EQ(HelpersC::get_neighbour_size(), 64);
	HelpersC::set_neighbour_size(-1);
	EXPECT_EQ(HelpersC::get_neighbour_size(), 0);
}

TEST_F(HelpersTest, CrowFlightFollowsItsCircle) {
	// Sets the circle for the calls that follow: radius 5, turning forward, at height 7.
	HelpersC::crow_set_vars(5, 1, 0, 0, 7, 0, 0, 0, 0);
	EXPECT_VEC_NEAR(HelpersC::crow_circular_movement(0), 5, 7, 0, 1e-5);
	Vector3 quarter = HelpersC::crow_circular_movement(Math_PI / 2);
	// Checks the distance from the axis and the height, but not which way round the circle runs.
	EXPECT_NEAR(Vector3(quarter.x, 0, quarter.z).length(), 5, 1e-4);
	EXPECT_NEAR(quarter.y, 7, 1e-5);
	// With a clear view of the first target the time stays.
	RigidBody *body = body_at(Vector3(0, 7, 0));
	Vector3 target, direction;
	EXPECT_EQ(HelpersC::crow_advance_time(0, Vector3(), *body, target, direction), 0);
	EXPECT_VEC_NEAR(target, 5, 7, 0, 1e-5);
	EXPECT_VEC_NEAR(direction, 1, 0, 0, 1e-5);
}

// A block over x 1.5..3.5, z -1..1 hides the circle's points nearer than
// atan(1 / 1.5) = 0.588 rad to +X from a body at its centre: the time
// steps by 0.06, forward or back as the sign says, to the first point in
// sight, 0.6 rad round, and the target and direction are that point's.
TEST_F(HelpersTest, CrowFlightAdvancesPastAWallInTheWay) {
	RigidBody *body = body_at(Vector3(0, 7, 0));
	wall_at(Vector3(2.5, 7, 0));
	for (float sign : { 1.0f, -1.0f }) {
		HelpersC::crow_set_vars(5, sign, 0, 0, 7, 0, 0, 0, 0);
		Vector3 target, direction;
		float time = HelpersC::crow_advance_time(0, Vector3(), *body, target, direction);
		// Nine steps reach 0.54, still short of 0.588; the tenth reaches 0.6.
		EXPECT_NEAR(time, 0.6f * sign, 1e-4) << "sign " << sign;
		Vector3 seen = HelpersC::crow_circular_movement(time);
		EXPECT_VEC_NEAR(target, seen.x, seen.y, seen.z, 1e-4);
		Vector3 towards = (seen - Vector3(0, 7, 0)).get_normalized();
		EXPECT_VEC_NEAR(direction, towards.x, towards.y, towards.z, 1e-4);
	}
	// A target never more than 1 away: the walk ends after its 20 steps,
	// with the target where the time stopped.
	HelpersC::crow_set_vars(0.5f, 1, 0, 0, 7, 0, 0, 0, 0);
	// The wall is not what keeps this walk going, since its near face is at x 1.5 and the circle
	// ends at 0.5. The bound on steps is what ends it, at 20 × 0.06 = 1.2.
	Vector3 target, direction;
	float time = HelpersC::crow_advance_time(0, Vector3(), *body, target, direction);
	EXPECT_NEAR(time, 20 * 0.06f, 1e-4);
	Vector3 last = HelpersC::crow_circular_movement(time);
	EXPECT_VEC_NEAR(target, last.x, last.y, last.z, 1e-4);
	expect_no_reports();
}

TEST_F(HelpersTest, BitmapAndImageTints) {
	RecordingPainter painter;
	int bitmap = painter.add_bitmap(GUI::Size(2, 1), GUI::Color(255, 255, 255, 10));
	painter.set_bitmap_pixel(bitmap, GUI::Point(1, 0), GUI::Color(128, 128, 128, 10), 10);
	HelpersC::mix_bitmap_color(&painter, bitmap, Color(255, 0, 0, 255));
	GUI::Color white = painter.get_bitmap_pixel(bitmap, GUI::Point(0, 0));
	GUI::Color tinted = painter.get_bitmap_pixel(bitmap, GUI::Point(1, 0));
	// The bitmap is changed in place. Pure white keeps its colour while the grey pixel is tinted,
	// and both alphas go from 10 to 255.
	EXPECT_EQ((std::vector<int>{ white.r, white.g, white.b, white.a }), (std::vector<int>{ 255, 255, 255, 255 }));
	EXPECT_EQ((std::vector<int>{ tinted.r, tinted.g, tinted.b, tinted.a }), (std::vector<int>{ 128, 0, 0, 255 }));

	Image image(2, 1, Image::FORMAT_RGBA);
	image.put_pixel(0, 0, Color(255, 255, 255, 40));
	image.put_pixel(1, 0, Color(30, 60, 90, 50));
	Image mixed = HelpersC::mix_image_color(image, Color(0, 255, 128, 255));
	// Unlike the bitmap tint, this one colours white too and keeps the alpha of 40.
	EXPECT_TRUE(same_color(mixed.get_pixel(0, 0), Color(0, 255, 128, 40))) << "no white exception";
	EXPECT_TRUE(same_color(mixed.get_pixel(1, 0), Color(0, 60, 30, 50)));
	EXPECT_FALSE(HelpersC::is_debug());
}

TEST_F(HelpersTest, TexturesMixIntoOneTintedPicture) {
	IRef<Texture> base = renderer->create_texture();
	Image grey(2, 2, Image::FORMAT_RGBA);
	IRef<Texture> overlay = renderer->create_texture();
	Image half(2, 2, Image::FORMAT_RGBA);
	for (int y = 0; y < 2; y++) {
		for (int x = 0; x < 2; x++) {
			grey.put_pixel(x, y, Color(90, 90, 90, 255));
			// The overlay is opaque on the left and clear on the right, so one picture shows both
			// a covered and an uncovered base.
			half.put_pixel(x, y, Color(255, 255, 255, x == 0 ? 255 : 0));
		}
	}
	ASSERT_EQ(base->load(grey), OK);
	ASSERT_EQ(overlay->load(half), OK);
	HelpersC::mix_textures_begin(2, 2, Color(255, 0, 0, 255));
	HelpersC::mix_textures_add(base);
	HelpersC::mix_textures_add(overlay);
	HelpersC::mix_textures_add(renderer->create_texture()); // no size: ignored
	IRef<Texture> mixed = HelpersC::mix_textures_end();
	ASSERT_FALSE(mixed.is_null());
	EXPECT_EQ(mixed->get_width(), 2);
	Image out;
	mixed->copy_area(0, 0, 2, 2, out, false);
	// The overlay's opaque white comes out untinted; where it is clear, the grey base shows
	// through the red tint as (90, 0, 0).
	EXPECT_TRUE(same_color(out.get_pixel(0, 0), Color(255, 255, 255, 255)));
	EXPECT_TRUE(same_color(out.get_pixel(1, 0), Color(90, 0, 0, 255)));
}

// A mix begins only with a size the image can take; layers and the end
// outside a mix are reported and do nothing.
TEST_F(HelpersTest, TextureMixesNeedAValidBegin) {
	// The report quotes the condition as the helper's source spells it, so rewording that
	// condition means changing this text.
	const std::string refused = "Condition ' p_width < 1 || p_height < 1 || p_width > Image::MAX_WIDTH || p_height > Image::MAX_HEIGHT ' failed.";
	// Each pair breaks one bound by one side only, so every part of the condition is tried alone.
	for (const std::pair<int, int> &size : std::vector<std::pair<int, int> >{ { 0, 4 }, { 4, -1 }, { Image::MAX_WIDTH + 1, 4 }, { 4, Image::MAX_HEIGHT + 1 } }) {
		HelpersC::mix_textures_begin(size.first, size.second);
		EXPECT_EQ(report_messages(), std::vector<std::string>{ refused }) << size.first << "x" << size.second;
		take_reports();
	}
	// None of the refused sizes may have left a mix open, so adding and ending both report here.
	HelpersC::mix_textures_add(renderer->create_texture());
	EXPECT_TRUE(HelpersC::mix_textures_end().is_null());
	EXPECT_EQ(report_messages(), (std::vector<std::string>{ "Condition ' !mixer.begun ' failed.", "Condition ' !mixer.begun ' failed. returned: IRef<Texture>()" }));
	take_reports();
	HelpersC::mix_textures_begin(1, 1);
	// A mix without any layer still gives a texture.
	EXPECT_FALSE(HelpersC::mix_textures_end().is_null());
	EXPECT_TRUE(HelpersC::mix_textures_end().is_null()) << "a mix ends once";
	EXPECT_EQ(report_messages(), std::vector<std::string>{ "Condition ' !mixer.begun ' failed. returned: IRef<Texture>()" });
	take_reports();
}

TEST_F(HelpersTest, SceneWalksFindTheLevel) {
	IRef<Map> map = memnew(Map(2, 2, 1, 3, 3));
	IRef<Node> holder = node_at("holder", Vector3());
	IRef<MapRender> render = memnew(MapRender(map, data));
	render->set_name("level");
	holder->add_child(render);
	EXPECT_EQ(HelpersC::get_map().ptr(), map.ptr());
	// The level hangs under the holder, two steps below the root, so a search of direct children
	// misses it and a deep one finds it.
	EXPECT_EQ(HelpersC::get_child_type(root, "MapRender", false).ptr(), nullptr);
	EXPECT_EQ(HelpersC::get_child_type(root, "MapRender", true).ptr(), render.ptr());
	SceneLog log;
	log.watch(holder);
	log.watch(render);
	HelpersC::process_node(holder, 0.5, Node::CALLBACK_FLAG_PHYSICS);
	// The parent is processed before its child, and both get the same step and flag.
	EXPECT_EQ(log.take(), (std::vector<std::string>{ "holder:process:16:0.500000", "level:process:16:0.500000" }));
}

// The mend: no scene main loop, no world — a report and the neutral answer.
TEST_F(HelpersTest, WithoutALoopHelpersReportAndAnswerNeutrally) {
	// Made while the world still stands, as a body cannot be dropped into it later.
	RigidBody *body = body_at(Vector3());
	root = IRef<SceneNode>();
	loop->set_scene_tree(IRef<SceneNode>());
	memdelete(loop);
	loop = nullptr;
	EXPECT_FALSE(HelpersC::has_floor_on_location(Vector3()));
	EXPECT_EQ(HelpersC::intersect_segment(Vector3(), Vector3(0, -1, 0)), nullptr);
	EXPECT_TRUE(HelpersC::get_map().is_null());
	EXPECT_VEC_NEAR(HelpersC::get_gravity_normal(), 0, 0, 0, 0);
	EXPECT_VEC_NEAR(HelpersC::crow_circular_movement(1), 0, 0, 0, 0);
	EXPECT_FALSE(HelpersC::rigidbody_can_see_point(*body, Vector3(0, 0, 5)));
	EXPECT_FALSE(reports().empty());
	// Each report must come from the helpers themselves: they notice the missing loop before
	// calling deeper code.
	for (const CapturedReport &report : take_reports())
		EXPECT_EQ(report.file, "game3/helpers.cpp");
	loop = memnew(SceneMainLoop); // what the fixture's tear-down expects
}

} // namespace
