/*
 * Checks how a collision node keeps a static body in step with itself. The node has a body only
 * while it has a volume, and the body is in the physics world only while the node is also in the
 * scene. Settings are kept on the node and passed to the body, so they outlast a change of volume,
 * which brings a new body. The last tests cover the debug display, which is an object in the
 * spatial index apart from the body, and the lending of the body to scripts.
 */
#include "collision/convex_polygon_volume.h"
#include "collision/sphere_volume.h"
#include "physics/physics.h"
#include "physics/static_body.h"
#include "scene/drawn_node_test_support.h"
#include "scene/nodes/collision_node.h"
#include "types/script_lending.h"

namespace {

// The type is compared first, since values of different types, such as 7 and "7", can have the
// same text.
bool same(const Variant &p_a, const Variant &p_b) {
	return p_a.get_type() == p_b.get_type() && p_a.get_string() == p_b.get_string();
}

class CollisionNodeTest : public DrawnNodeTest {
protected:
	static IRef<Volume> box(float p_half = 1) { return IRef<Volume>(memnew(ConvexPolygonVolume(Vector3(p_half, p_half, p_half)))); }
	static IRef<CollisionNode> make_collision(const char *p_name, const IRef<Volume> &p_volume = IRef<Volume>()) {
		IRef<CollisionNode> node = memnew(CollisionNode);
		node->set_name(p_name);
		node->set_volume(p_volume);
		return node;
	}
	Physics *physics() const { return loop->get_physics(); }
	// A body alone is not enough: outside the scene the node keeps its body, but that body belongs
	// to no world.
	bool registered(const IRef<CollisionNode> &p_node) const {
		return p_node->get_static_body() && p_node->get_static_body()->get_physics() == physics();
	}
	// Keeps only calls that begin with "render_primitive ". The space at the end matters, as it
	// leaves out "render_primitive_set_material".
	std::vector<std::string> primitive_calls(const std::vector<std::string> &p_calls) const {
		std::vector<std::string> primitives;
		for (const std::string &call : p_calls)
			if (call.rfind("render_primitive ", 0) == 0)
				primitives.push_back(call);
		return primitives;
	}
};

TEST_F(CollisionNodeTest, ANewNodeHasTheDefaultSettingsAndListsItsProperties) {
	IRef<CollisionNode> node = make_collision("wall");
	EXPECT_EQ(str(node->get_type()), "CollisionNode");
	EXPECT_TRUE(node->is_type("Node"));
	EXPECT_EQ(node->get("friction").get_real(), 1.0);
	EXPECT_EQ(node->get_bounce(), 0.0f);
	EXPECT_EQ(node->get("flags").get_int(), 1);
	EXPECT_TRUE(node->get("collidable").get_bool());
	EXPECT_FALSE(node->get("teleports").get_bool());
	EXPECT_FALSE(node->get("display").get_bool());
	EXPECT_EQ(node->get("user_data").get_type(), Variant::NIL);
	EXPECT_EQ(node->get("volume").get_type(), Variant::IOBJ);
	EXPECT_TRUE(node->get_volume().is_null());
	EXPECT_FALSE(node->get_static_body());

	List<IAPI::PropertyInfo> properties;
	node->get_property_list(&properties);
	// Each entry reads path:type:usage flags. Only the last seven are compared, because the
	// properties a node has anyway come before them.
	std::vector<std::string> tail;
	for (const List<IAPI::PropertyInfo>::Iterator *e = properties.begin(); e; e = e->next())
		tail.push_back(str(e->get().path) + ":" + std::to_string(e->get().type) + ":" + std::to_string(e->get().usage_flags));
	// Must stop the test when it fails, as end() - 7 would otherwise point before the start of the
	// vector.
	ASSERT_GE(tail.size(), 7u);
	tail.erase(tail.begin(), tail.end() - 7);
	EXPECT_EQ(tail, (std::vector<std::string>{ "volume:100:7", "user_data:4:7", "flags:2:7", "friction:3:7", "collidable:1:7", "teleports:1:7", "display:1:4" }));
	IAPI::PropertyHint volume_hint = node->get_property_hint("volume");
	EXPECT_EQ(volume_hint.type, int(IAPI::PropertyHint::HINT_IOBJ_TYPE));
	EXPECT_EQ(str(volume_hint.hint), "Volume");
	IAPI::PropertyHint flags_hint = node->get_property_hint("flags");
	EXPECT_EQ(flags_hint.type, int(IAPI::PropertyHint::HINT_FLAGS));
	// The empty second entry holds its position, so Dynamic stays third and Influence fourth.
	EXPECT_EQ(str(flags_hint.hint), "Static,,Dynamic,Influence");
	EXPECT_EQ(node->get_property_hint("friction").type, int(IAPI::PropertyHint::HINT_NONE));
	expect_no_reports();
}

TEST_F(CollisionNodeTest, TheBodyIsRegisteredExactlyWhileTheNodeIsInTheScene) {
	IRef<CollisionNode> node = make_collision("wall", box());
	ASSERT_TRUE(node->get_static_body());
	EXPECT_FALSE(registered(node)); // outside the tree
	EXPECT_EQ(physics()->get_body_list_count(), 0);
	root->add_child(node);
	EXPECT_TRUE(registered(node));
	EXPECT_EQ(physics()->get_body_list_count(), 1);

	// Changing the volume inside the scene has to swap the bodies in the world: the new one is
	// registered and the old one gone, so the count stays at 1.
	IRef<Volume> larger = box(2);
	node->set("volume", IObjRef(larger));
	EXPECT_EQ(node->get_static_body()->get_volume().ptr(), larger.ptr());
	EXPECT_TRUE(registered(node));
	EXPECT_EQ(physics()->get_body_list_count(), 1);

	root->remove_child(node);
	EXPECT_FALSE(registered(node));
	EXPECT_EQ(physics()->get_body_list_count(), 0);
	// The node goes back in first, so that taking its volume away removes a registered body.
	root->add_child(node);
	node->set_volume(IRef<Volume>());
	EXPECT_FALSE(node->get_static_body());
	EXPECT_EQ(physics()->get_body_list_count(), 0);

	// Something that is no volume counts as none.
	node->set_volume(box());
	// The node holds a box at this point. The failed cast gives a null volume, so the box and its
	// body go too, rather than being kept.
	node->set("volume", IObjRef(IRef<IAPI>(memnew(DummyNode))));
	expect_single_report("types/iapi/iref.h", "Invalid Type Assignment (safe cast failed)");
	EXPECT_FALSE(node->get_static_body());
	EXPECT_EQ(physics()->get_body_list_count(), 0);
}

TEST_F(CollisionNodeTest, SettingsTakeOnlyTheirTypesAndReachTheBody) {
	IRef<CollisionNode> node = make_collision("wall", box());
	root->add_child(node);
	// Valid only until the volume changes; the test fetches the body again after that.
	StaticBody *body = node->get_static_body();
	node->set("friction", Variant(3)); // INT: ignored
	EXPECT_EQ(node->get_friction(), 1.0f);
	node->set("friction", Variant(0.25));
	EXPECT_EQ(node->get_friction(), 0.25f);
	EXPECT_EQ(body->get_friction(), 0.25f); // the body uses what the node says
	node->set_bounce(0.75f);
	EXPECT_EQ(body->get_bounce(), 0.75f);

	// Unlike friction, flags converts a number of the other kind: REAL 5.0 is stored as INT 5. The
	// string "8" below is still ignored and leaves 5.
	node->set("flags", Variant(5.0));
	EXPECT_EQ(node->get("flags").get_type(), Variant::INT);
	EXPECT_EQ(node->get("flags").get_int(), 5);
	EXPECT_EQ(body->get_flags(), 5);
	node->set("flags", Variant("8"));
	EXPECT_EQ(node->get("flags").get_int(), 5);
	node->set("collidable", Variant(false));
	// Switching collidable off shows on the body as FLAG_INFLUENCE added to the node's own flags
	// of 5.
	EXPECT_EQ(body->get_flags(), PhysicsBody::FLAG_INFLUENCE | 5);
	node->set("collidable", Variant(0)); // INT: ignored
	EXPECT_FALSE(node->get("collidable").get_bool());

	for (const Variant &value : { Variant(7), Variant("text"), Variant(Vector3(1, 2, 3)) }) {
		node->set("user_data", value);
		EXPECT_TRUE(same(node->get("user_data"), value));
		EXPECT_TRUE(same(body->get_user_data(), value));
	}

	// A new body starts with every setting of the node, where the node is.
	node->set_global_matrix(translation(0, 3, 0));
	node->set_volume(box(2));
	body = node->get_static_body();
	EXPECT_EQ(body->get_friction(), 0.25f);
	EXPECT_EQ(body->get_bounce(), 0.75f);
	EXPECT_EQ(body->get_flags(), PhysicsBody::FLAG_INFLUENCE | 5);
	EXPECT_TRUE(same(body->get_user_data(), Variant(Vector3(1, 2, 3))));
	// The new body is made at the node's global place, so y reads 3 with no physics step in
	// between.
	EXPECT_EQ(body->get_transform().get_translation().y, 3.0f);
	expect_no_reports();
}

TEST_F(CollisionNodeTest, MovesTeleportOrSweepTheBody) {
	IRef<CollisionNode> node = make_collision("platform", box());
	root->add_child(node);
	StaticBody *body = node->get_static_body();
	// A swept move turns distance into velocity by dividing by the step, so one step has to run
	// before the moves below.
	physics()->process(0.1f); // the world now knows its step

	node->set("teleports", Variant(true));
	// With teleports on, the body is at the new place at once and gains no velocity, so nothing
	// resting on it would be carried along.
	node->set_global_matrix(translation(1, 0, 0));
	EXPECT_EQ(body->get_transform().get_translation().x, 1.0f);
	EXPECT_TRUE(body->get_linear_velocity().is_zero());

	node->set("teleports", Variant(false));
	// With teleports off, the move is only a target for the next step: the body stays at 1, moves
	// at (1.5 - 1) / 0.1 = 5, and arrives at 1.5 when the world is processed.
	node->set_global_matrix(translation(1.5f, 0, 0));
	EXPECT_EQ(body->get_transform().get_translation().x, 1.0f); // not before the step
	EXPECT_NEAR(body->get_linear_velocity().x, 5.0f, 1e-4); // 0.5 over the 0.1 s step
	physics()->process(0.1f);
	EXPECT_EQ(body->get_transform().get_translation().x, 1.5f);
	expect_no_reports();
}

TEST_F(CollisionNodeTest, TheDebugDisplayIsOneObjectDrawingConvexFacesAsFans) {
	IRef<CollisionNode> node = make_collision("crate", box());
	root->add_child(node);
	node->set("display", Variant(true));
	// Setting it again must not add a second object to the index.
	node->set("display", Variant(true));
	EXPECT_EQ(indexer().objects.size(), 1u);
	EXPECT_TRUE(node->get("display").get_bool());
	// The second vector is a size, not a corner: a box with half edges of 1 starts at -1 and
	// measures 2 each way.
	expect_box(object_of(node)->box, Vector3(-1, -1, -1), Vector3(2, 2, 2));

	std::vector<std::string> calls = render_from();
	ASSERT_GE(calls.size(), 3u);
	EXPECT_EQ(calls[1], "render_set_matrix 2");
	EXPECT_EQ(calls[2], "render_primitive_set_material");
	std::vector<std::string> primitives = primitive_calls(calls);
	// A fan over a face of n corners gives n - 2 triangles, each its own call, so a box makes 6 *
	// 2 = 12.
	EXPECT_EQ(primitives.size(), 12u); // six quads, two triangles each
	EXPECT_NE(primitives[0].find("(60,100,150,100) (60,100,150,100) (60,100,150,100)"), std::string::npos);

	// The sphere has no faces to fan out, so its object is still visited and its matrix set, but
	// no material or primitive follows.
	node->set_volume(IRef<Volume>(memnew(SphereVolume(1))));
	calls = render_from();
	EXPECT_EQ(calls, (std::vector<std::string>{ "render_scene_begin", "render_set_matrix 2", "render_scene_end" }));

	root->remove_child(node);
	// Leaving the scene keeps the display object but empties its box; only switching the display
	// off removes the object.
	expect_box(object_of(node)->box, Vector3(), Vector3());
	// An INT works here, while collidable ignored one above.
	node->set("display", Variant(0));
	EXPECT_TRUE(indexer().objects.empty());
	EXPECT_FALSE(node->get("display").get_bool());
	expect_no_reports();
}

TEST_F(CollisionNodeTest, ADisplayWithoutVolumeOrIndexHasNoBoxOrReports) {
	IRef<CollisionNode> node = make_collision("empty");
	// Switched on before the node enters the scene, so the object exists without a tree or a
	// volume to give it a size.
	node->set("display", Variant(true));
	root->add_child(node);
	expect_box(object_of(node)->box, Vector3(), Vector3());
	expect_no_reports();

	IRef<CollisionNode> refused = make_collision("refused", box());
	// Makes the index hand out no object. The node then reports once, and display reads false
	// since there is nothing to show.
	indexer().refuse_objects = true;
	refused->set("display", Variant(true));
	expect_single_report("scene/nodes/collision_node.cpp", "Condition ' !visual_debug ' failed.");
	EXPECT_FALSE(refused->get("display").get_bool());
}

// Scripts reach the body through the node, which alone frees it: a
// script's delete of it is refused until the node lets it go.
TEST_F(CollisionNodeTest, TheBodyIsLentToScriptsWhileTheNodeOwnsIt) {
	IRef<CollisionNode> node = make_collision("wall", box());
	// Kept as a plain address because the body behind it is gone after the next set_volume; it may
	// be compared but not followed.
	const void *first = script_lending_address(node->get_static_body());
	EXPECT_TRUE(script_is_lent(first));
	node->set_volume(box(2));
	EXPECT_TRUE(script_is_lent(script_lending_address(node->get_static_body())));
	node->set_volume(IRef<Volume>());
	// Asked only once the node has no body at all, since a new body may be given the address of a
	// freed one and the address would then be lent again.
	EXPECT_FALSE(script_is_lent(first));
	expect_no_reports();
}

} // namespace
