#ifndef LEVEL_TEST_SUPPORT_H
#define LEVEL_TEST_SUPPORT_H

#include <string>
#include <vector>

#include "game3/map.h"
#include "scene/drawn_node_test_support.h"
#include "render/render_test_support.h"
#include "scene/nodes/mesh_node.h"

const char *const MAP_GRID_FILE = "game3/map_grid.cpp";
const char *const MAP_FILE = "game3/map.cpp";
const char *const MAP_BUNDLES_FILE = "game3/map_bundles.cpp";
const char *const MAP_PROPERTIES_FILE = "game3/map_properties.cpp";
const char *const MAP_GAMEPLAY_FILE = "game3/map_gameplay.cpp";
const char *const MAP_DATA_FILE = "game3/map_data.cpp";
const char *const MAP_ITEM_SCENE_FILE = "game3/map_item_scene.cpp";

// Vertex count of a bundle's mesh; 0 without one.
inline int vertex_count(const Zennavold::Map::BundleBlock &p_block) {
	return p_block.mesh.is_null() ? 0 : p_block.mesh->get_surface(0)->get_array_len();
}

inline int total_vertices(const Zennavold::Map &p_map) {
	int total = 0;
	for (int i = 0; i < p_map.get_bundles().size(); i++)
		total += vertex_count(p_map.get_bundles()[i]);
	return total;
}

// A node that declares itself a collision node and keeps what it is told
// through its "teleports" property.
class TeleportProbe : public DummyNode {
public:
	bool teleports = false;

	String get_type() const override { return "CollisionNode"; }
	bool is_type(String p_type) const override { return p_type == "CollisionNode" || DummyNode::is_type(p_type); }
	void set(String p_path, const Variant &p_value) override {
		if (p_path == "teleports")
			teleports = p_value.get_bool();
		DummyNode::set(p_path, p_value);
	}
};

// A level test: a scene tree with a recording renderer whose index holds
// the drawn nodes, and the theme catalogue with one theme of each floor
// type (theme number = floor type: box, half block, floor plate, none).
class LevelTest : public DrawnNodeTest {
protected:
	Zennavold::MapData *data = nullptr;

	void SetUp() override {
		DrawnNodeTest::SetUp();
		data = memnew(Zennavold::MapData);
		for (int type = 0; type < Zennavold::Map::FLOOR_TYPE_MAX; type++) {
			Zennavold::FloorThemeModel theme;
			theme.floor_type = type;
			theme.lod_texture_index = type;
			data->add_floor(theme);
		}
		take_reports(); // no floor LOD picture here
	}
	void TearDown() override {
		memdelete(data);
		DrawnNodeTest::TearDown();
	}

	static Zennavold::Cell cell_of(int p_theme, int p_orientation = 0) {
		Zennavold::Cell cell;
		cell.floor_theme = Uint16(p_theme);
		cell.floor_orientation = p_orientation;
		return cell;
	}
	// An item whose scene holds one drawn node.
	static Zennavold::Item make_item(int p_points, int p_orientation = 0) {
		Zennavold::Item item;
		item.node = memnew(Zennavold::MapItemScene);
		item.node->add_child(IRef<Node>(memnew(MeshNode)));
		item.points = p_points;
		item.orientation = p_orientation;
		return item;
	}
	static VisualNode *drawn_node_of(const Zennavold::Item &p_item) {
		return dynamic_cast<VisualNode *>(p_item.node->get_child_by_index(0).ptr());
	}
};

#endif
