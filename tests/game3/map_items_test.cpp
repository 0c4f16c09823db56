/*
 * Follows items through a map: adding one stores it under its grid place, parents its scene node
 * and counts its points, and replacing or removing it undoes all three. Further tests cover the
 * edit mode, which decides by floor what is drawn and with which material, and clearing a level.
 * The last fixture drives an item scene without a map, to show when it collects the nodes it later
 * switches.
 */
#include "game3/level_test_support.h"

using namespace Zennavold;

namespace {

class MapItemsTest : public LevelTest {
protected:
	IRef<Map> map;
	IRef<Node> items;

	void SetUp() override {
		LevelTest::SetUp();
		map = memnew(Map(2, 2, 12, 10, 10));
		items = make_node("items");
		root->add_child(items);
		// With the parent set here, add_item attaches scenes at once. The test of items without a
		// parent builds its own map for that reason.
		map->set_item_parent(items);
	}
	void TearDown() override {
		// These references are dropped before the base teardown, since as members they would
		// otherwise still hold the map and nodes while it runs.
		map = IRef<Map>();
		items = IRef<Node>();
		LevelTest::TearDown();
	}
	static Variant names(std::vector<const char *> p_names) {
		DVector<String> list;
		for (const char *name : p_names)
			list.push_back(name);
		Variant value;
		value.set_string_array(list);
		return value;
	}
	// Builds an array holding 0 to p_count - 1, so a test can choose a length that does or does
	// not match its names.
	static Variant values(int p_count) {
		Variant value(Variant::VARIANT_ARRAY, p_count);
		for (int i = 0; i < p_count; i++)
			value.array_set(i, i);
		return value;
	}
};

TEST_F(MapItemsTest, PlacingSetsSceneAndPointsReplacingMovesThem) {
	Item first = make_item(5, 1);
	map->add_item(1, 2, 3, first);
	EXPECT_EQ(first.node->get_parent().get_shared(), items.get_shared());
	EXPECT_EQ(first.node->get_map().get_shared(), map.get_shared());
	// Places are passed as floor, column, row, but the stored position reads column, floor, row,
	// so 1, 2, 3 becomes (2, 1, 3).
	EXPECT_EQ(first.node->get_position(), Vector3(2, 1, 3));
	EXPECT_EQ(first.node->get_orientation(), 1);
	EXPECT_EQ(first.node->get_local_matrix(), map->get_position_for_item(1, 2, 3, 1));
	EXPECT_EQ(map->edit_get_total_used_points(), 5);

	Item second = make_item(7);
	// The old item's 5 points are taken off before the new 7 are added, so the total is 7 and not
	// 12.
	map->add_item(1, 2, 3, second);
	EXPECT_TRUE(first.node->get_parent().is_null());
	EXPECT_EQ(items->get_child_count(), 1);
	EXPECT_EQ(map->edit_get_total_used_points(), 7);
	EXPECT_EQ(map->get_item(1, 2, 3).node.get_shared(), second.node.get_shared());

	map->remove_item(0, 0, 0); // nothing there
	EXPECT_EQ(map->edit_get_total_used_points(), 7);
	// The old item is removed before the empty one is refused, so a failed add still empties the
	// place.
	map->add_item(1, 2, 3, Item());
	expect_single_report(MAP_FILE, "Condition ' !p_item.node ' failed.");
	EXPECT_FALSE(map->has_item(1, 2, 3));
	EXPECT_EQ(map->edit_get_total_used_points(), 0);
}

TEST_F(MapItemsTest, BadParametersLeaveTheItemPlacedWithPointsUncounted) {
	// Parameters are checked after the scene is attached but before points are counted, so a
	// mismatch leaves a placed item worth 0.
	struct {
		Variant names, values;
		const char *report; // "" for none
		int points;
	} cases[] = {
		{ names({ "a", "b" }), values(3), "Condition ' p_param_values.size() != p_param_names.size() ' failed.", 0 },
		{ names({ "a" }), Variant(4), "Condition ' p_param_values.get_type() != Variant::VARIANT_ARRAY ' failed.", 0 },
		{ Variant(), Variant(), "", 3 },
		{ Variant("a"), values(1), "", 3 }, // not a list of names: no parameters
	};
	for (auto &c : cases) {
		IRef<Map> level = memnew(Map(2, 2, 1, 4, 4));
		level->set_item_parent(items);
		Item item = make_item(3);
		level->add_item(0, 0, 0, item, c.names, c.values);
		EXPECT_TRUE(level->has_item(0, 0, 0));
		EXPECT_EQ(item.node->get_parent().get_shared(), items.get_shared());
		EXPECT_EQ(level->edit_get_total_used_points(), c.points);
		if (*c.report)
			expect_single_report(MAP_FILE, c.report);
	}
	// The cases with an empty report string are checked here, where a stray message from them
	// would still be waiting.
	expect_no_reports();
}

TEST_F(MapItemsTest, ItemsWithoutAParentAreKeptAndAttachedInKeyOrder) {
	IRef<Map> loaded = memnew(Map(2, 2, 3, 10, 10));
	Item late = make_item(1), early = make_item(2);
	// The row weighs most in the key: 5 * 65536 = 327680 here against 2 + 9 * 256 + 1 * 65536 =
	// 67842 for the next item, which therefore attaches first though it is added second.
	loaded->add_item(0, 0, 5, late);
	loaded->add_item(2, 9, 1, early);
	EXPECT_TRUE(late.node->get_parent().is_null());
	EXPECT_EQ(loaded->edit_get_total_used_points(), 3);
	IRef<Node> parent = make_node("parent");
	loaded->set_item_parent(parent);
	ASSERT_EQ(parent->get_child_count(), 2);
	EXPECT_EQ(parent->get_child_by_index(0).get_shared(), early.node.get_shared());
	EXPECT_EQ(parent->get_child_by_index(1).get_shared(), late.node.get_shared());
	expect_no_reports();
}

TEST_F(MapItemsTest, FindingItemsByObjectId) {
	Item item = make_item(1);
	map->add_item(3, 4, 5, item);
	item.node->set_local_matrix(Matrix4()); // the scene can move; its global place is what is found
	int floor, column, row;
	map->find_item_type(-1, floor, column, row);
	expect_single_report(MAP_FILE, "Condition ' p_object_id == -1 ' failed.");
	EXPECT_EQ((std::vector<int>{ floor, column, row }), (std::vector<int>{ -1, -1, -1 }));
	map->find_item_type(12345, floor, column, row);
	EXPECT_EQ(floor, -1);
	// A missing item gives the origin, so the position alone does not tell whether anything was
	// found. The floor of -1 above does.
	EXPECT_EQ(map->find_item_pos(12345), Vector3(0, 0, 0));
}

TEST_F(MapItemsTest, EditModeTwiceEmptiesTheBundlesOnce) {
	map->set_cell(0, 0, 0, cell_of(0));
	map->refresh_bundles();
	ASSERT_GT(map->get_bundles().size(), 0);
	map->set_edit_mode(true);
	EXPECT_EQ(map->get_bundles().size(), 0);
	// Bundles are rebuilt in edit mode so that the second, unchanged set_edit_mode(true) has
	// something to lose if it cleared them again.
	map->refresh_bundles();
	int edit_bundles = map->get_bundles().size();
	EXPECT_EQ(map->get_bundle_size_floor(), 1);
	map->set_edit_mode(true);
	EXPECT_EQ(map->get_bundles().size(), edit_bundles);
}

TEST_F(MapItemsTest, ActiveLevelShowsNearbyFloorsWithTheirMaterials) {
	IRef<Material> current = renderer->create_material(), below = renderer->create_material(), above = renderer->create_material();
	map->edit_set_current_floor_material(current);
	map->edit_set_floor_materials(below, above);
	std::vector<Item> placed;
	for (int floor = 2; floor <= 9; floor++) {
		placed.push_back(make_item(0));
		map->add_item(floor, 0, 0, placed.back());
	}
	map->edit_set_floors_visible(2, 3);
	map->edit_set_active_level(5);
	map->set_edit_mode(true);
	for (int floor = 2; floor <= 9; floor++) {
		VisualNode *drawn = drawn_node_of(placed[floor - 2]);
		// Two floors below and three above active level 5 are shown, so 5 - 2 = 3 to 5 + 3 = 8.
		// Floors 2 and 9 lie just outside.
		bool shown = floor >= 3 && floor <= 8;
		EXPECT_EQ(drawn->is_visible(), shown) << "floor " << floor;
		const IRef<Material> &expected = !shown ? IRef<Material>() : floor == 5 ? current : floor < 5 ? below : above;
		EXPECT_EQ(drawn->get_extra_material().get_shared(), expected.get_shared()) << "floor " << floor;
	}

	map->set_highlight(false);
	// Index 3 is the item on floor 3 + 2 = 5, the active one, which had the current material until
	// the highlight went off.
	EXPECT_TRUE(drawn_node_of(placed[3])->get_extra_material().is_null());
	map->set_edit_mode(false); // leaving shows everything plainly
	for (const Item &item : placed)
		EXPECT_TRUE(drawn_node_of(item)->is_visible());
	expect_no_reports();
}

TEST_F(MapItemsTest, UnchangedEditorStateTouchesNoNode) {
	Item item = make_item(0);
	map->add_item(4, 0, 0, item);
	map->edit_set_floors_visible(30, 2);
	map->set_edit_mode(true); // floor 4 is too far above active level 0
	VisualNode *drawn = drawn_node_of(item);
	EXPECT_FALSE(drawn->is_visible());
	// Changes the node behind the map's back, so that a repeated hide would be noticed.
	drawn->set_visible(true);
	map->notify_items();
	EXPECT_TRUE(drawn->is_visible()); // no second set_nodes_state
	// Floor 4 is hidden under both ranges, but a changed range makes the map apply its state
	// again, which overwrites the visibility set by hand.
	map->edit_set_floors_visible(30, 1);
	EXPECT_FALSE(drawn->is_visible());
}

TEST_F(MapItemsTest, ClearEmptiesTheLevelButKeepsItsSize) {
	map->set_cell(1, 2, 3, cell_of(0));
	Item item = make_item(4);
	map->add_item(1, 2, 3, item);
	items->add_child(make_node("other"));
	map->set_id(9);
	map->set_next_level_id(10);
	map->set("name", "level");
	map->clear();
	EXPECT_TRUE(map->get_cell(1, 2, 3).is_empty());
	EXPECT_EQ(items->get_child_count(), 0); // every child, not only item scenes
	EXPECT_FALSE(map->has_item(1, 2, 3));
	EXPECT_EQ(map->get_id(), -1);
	// The level's own id goes back to -1, while the link to the next level survives the clear.
	EXPECT_EQ(map->get_next_level_id(), 10);
	EXPECT_EQ(map->edit_get_total_used_points(), 0);
	EXPECT_EQ(str(map->get("name").get_string()), "");
	EXPECT_EQ(map->get_row_count(), 10);
	expect_no_reports();
}

class MapItemSceneTest : public LevelTest {};

TEST_F(MapItemSceneTest, CollectsDrawnAndCollisionNodesOfItsSubtree) {
	IRef<MapItemScene> scene = memnew(MapItemScene);
	IRef<Node> group = make_node("group");
	IRef<TeleportProbe> probe = memnew(TeleportProbe);
	IRef<Node> mesh = memnew(MeshNode);
	scene->add_child(group);
	group->add_child(probe);
	group->add_child(mesh);
	// A floor of -1 records the place but collects nothing, so the mode set next reaches no node.
	scene->set_position(-1, 1, 2, 3);
	EXPECT_EQ(scene->get_position(), Vector3(1, -1, 2));
	scene->set_teleport_mode(true); // nothing collected yet
	EXPECT_FALSE(probe->teleports);

	// A floor of 0 makes the scene gather its nodes, including those below the group. Nodes are
	// found at this call, so the subtree must be complete before it.
	scene->set_position(0, 1, 2, 3);
	scene->set_teleport_mode(true);
	EXPECT_TRUE(probe->teleports);
	List<Variant> params;
	params.push_back(false);
	scene->call("set_nodes_state", params);
	EXPECT_FALSE(dynamic_cast<VisualNode *>(mesh.ptr())->is_visible());
	scene->call("set_nodes_state", List<Variant>());
	expect_single_report(MAP_ITEM_SCENE_FILE, "Condition ' p_params.size() < 1 ' failed.");

	// The scene's list does not keep the mesh alive. Once the group and this test both let go, the
	// entry no longer leads to a node.
	group->remove_child(mesh);
	mesh = IRef<Node>(); // a stale entry stops the pass
	scene->set_nodes_state(true);
	expect_single_report(MAP_ITEM_SCENE_FILE, "Condition ' !vis ' failed.");
	// Drawn and collision nodes are looked up separately, so the probe needs its own check with
	// the other call.
	group->remove_child(probe);
	probe = IRef<TeleportProbe>();
	scene->set_teleport_mode(false);
	expect_single_report(MAP_ITEM_SCENE_FILE, "Condition ' !col ' failed.");
}

} // namespace
