/*
 * Checks how a level's cells are merged into bundles, each with a mesh and a bounding box. The
 * tests fill cells with set_cell, call generate_bundles or refresh_bundles, then read the result
 * through get_bundles. Most compare vertex counts: a face is two triangles, or 6 vertices, so a
 * lone block gives 36 and each pair of touching faces left out takes away 12. Play mode groups ten
 * floors into a bundle and edit mode one, so several cases run in both modes.
 */
#include "game3/level_test_support.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <string>

using namespace Zennavold;

namespace {

class MapBundlesTest : public LevelTest {
protected:
	// The highest and lowest y of a bundle's vertices.
	static std::pair<double, double> height_span(const Map::BundleBlock &p_block) {
		// The block must have a mesh, as it is used without a null check. The array is flat, x y z
		// for each vertex, so starting at 1 and stepping by 3 picks out the y values.
		Variant positions = p_block.mesh->get_surface(0)->get_array(Surface::ARRAY_VERTEX);
		double low = 1e9, high = -1e9;
		for (int i = 1; i < positions.size(); i += 3) {
			low = std::min(low, positions.array_get_real(i));
			high = std::max(high, positions.array_get_real(i));
		}
		return { low, high };
	}
};

TEST_F(MapBundlesTest, BundleGridCountsAndIndices) {
	Map map(2, 2, 100, 100, 100);
	map.generate_bundles();
	// A bundle spans 10 cells each way and every axis gets one extra: 100 / 10 + 1 = 11, and 11 *
	// 11 * 11 = 1331.
	EXPECT_EQ(map.get_bundles().size(), 1331);
	// The index runs floor band, then row, then column: row 99 and column 99 fall in bundle 9 of
	// each, so 0 * 121 + 9 * 11 + 9 = 108. The way back gives the bundle's first cell, 90 and 90,
	// not the cell asked for.
	EXPECT_EQ(map.get_bundle_idx(0, 99, 99), 108);
	int floor, row, column;
	map.get_bundle_pos(108, floor, row, column);
	EXPECT_EQ((std::vector<int>{ floor, row, column }), (std::vector<int>{ 0, 90, 90 }));
	EXPECT_EQ(map.get_bundle_idx(10, 0, 0), 121);
	// Far outside the level (a script may pass anything): no bundle, and
	// no overflow on the way.
	EXPECT_EQ(map.get_bundle_idx(INT_MAX, INT_MAX, INT_MAX), -1);
	// Edit mode gives each floor a band of its own, so the array has to be made anew: 101 * 11 *
	// 11 = 12221.
	map.set_edit_mode(true);
	map.refresh_bundles();
	EXPECT_EQ(map.get_bundles().size(), 12221);
	expect_no_reports();
}

TEST_F(MapBundlesTest, TouchingBoxesHideTheirSharedFaces) {
	Map map(2, 2, 3, 10, 10);
	map.set_cell(1, 4, 4, cell_of(Map::TYPE_BOX));
	map.generate_bundles();
	EXPECT_EQ(total_vertices(map), 36);
	// Column 5 touches column 4, so each box loses one side: 12 faces less 2, times 6 vertices, is
	// 60. The second box is turned by 1, so hiding must also work between blocks of different
	// turns.
	map.set_cell(1, 5, 4, cell_of(Map::TYPE_BOX, 1));
	map.refresh_bundles();
	EXPECT_EQ(total_vertices(map), 60);
	const Map::BundleBlock &block = map.get_bundles()[0];
	Variant uvs = block.mesh->get_surface(0)->get_array(Surface::ARRAY_TEX_UV_0);
	// Texture coordinates are inset by 5% of a tile, and a tile is 1/16 = 0.0625 of the atlas
	// wide.
	EXPECT_NEAR(uvs.array_get_real(0), 0.05 * 0.0625, 1e-6); // tile 0 of the atlas
	// Column 4 starts at x 8, floor 1 at y 2 and row 4 at z 8; two boxes side by side are 4 long
	// in x.
	expect_box(block.aabb, Vector3(8, 2, 8), Vector3(4, 2, 2));
	EXPECT_EQ(block.mesh->get_surface(0)->get_material().get_shared(), map.bundle_material.get_shared());
}

// A bundle sees the cells just outside it: boxes touching across a bundle
// border hide their shared faces in both bundles, in play and edit mode.
TEST_F(MapBundlesTest, TouchingBoxesInNeighbourBundlesHideTheirSharedFaces) {
	struct {
		const char *name;
		int second[3]; // floor, column, row; the first box is at 9, 9, 9
	} cases[] = {
		{ "next column", { 9, 10, 9 } },
		{ "next row", { 9, 9, 10 } },
		{ "floor above, next band in play", { 10, 9, 9 } },
	};
	for (bool edit_mode : { false, true }) {
		for (const auto &c : cases) {
			Map map(2, 2, 20, 20, 20);
			map.set_edit_mode(edit_mode);
			map.set_cell(9, 9, 9, cell_of(Map::TYPE_BOX));
			map.set_cell(c.second[0], c.second[1], c.second[2], cell_of(Map::TYPE_BOX));
			map.generate_bundles();
			// set_cell takes floor, column, row, but get_bundle_idx takes floor, row, column,
			// hence the swapped subscripts. If both cells shared a bundle, the case would not test
			// the border at all.
			ASSERT_NE(map.get_bundle_idx(9, 9, 9), map.get_bundle_idx(c.second[0], c.second[2], c.second[1])) << c.name;
			// The editor always shows tops and bottoms.
			int expected = edit_mode && c.second[0] != 9 ? 72 : 60;
			EXPECT_EQ(total_vertices(map), expected) << c.name << (edit_mode ? " in edit mode" : "");
		}
	}
	expect_no_reports();
}

TEST_F(MapBundlesTest, BoxUnderHalfBlockShowsTopAndBottomOnlyInEditMode) {
	Map map(2, 2, 3, 10, 10);
	map.set_cell(0, 2, 2, cell_of(Map::TYPE_BOX));
	map.set_cell(1, 2, 2, cell_of(Map::TYPE_HALF_BLOCK));
	map.generate_bundles();
	EXPECT_EQ(total_vertices(map), 60);
	// The box's top and the half block's bottom come back, 2 faces of 6 vertices: 60 + 12 = 72.
	map.set_edit_mode(true);
	map.refresh_bundles();
	EXPECT_EQ(total_vertices(map), 72);
}

TEST_F(MapBundlesTest, HalfBlocksAndFloorPlatesAreLower) {
	struct {
		int type;
		double top;
	} cases[] = { { Map::TYPE_BOX, 2 }, { Map::TYPE_HALF_BLOCK, 1 }, { Map::TYPE_FLOOR, 0.2 } };
	for (auto &c : cases) {
		Map map(2, 2, 1, 10, 10);
		map.set_cell(0, 0, 0, cell_of(c.type));
		map.generate_bundles();
		std::pair<double, double> span = height_span(map.get_bundles()[0]);
		EXPECT_NEAR(span.first, 0, 1e-6);
		EXPECT_NEAR(span.second, c.top, 1e-6) << "type " << c.type;
	}
	Map none(2, 2, 1, 10, 10);
	none.set_cell(0, 0, 0, cell_of(Map::TYPE_FLOOR_NONE));
	none.generate_bundles();
	// The cell is filled but draws nothing. total_vertices counts a missing mesh as 0, where
	// height_span would need one.
	EXPECT_EQ(total_vertices(none), 0);
}

// A lone block shows six faces whatever its turn: each face's two triangles
// lie on that side of the block (centre x 5, z 7; bottom 0, top by type),
// carry its outward direction, keep one winding and stay in the atlas tile.
TEST_F(MapBundlesTest, EachFaceLiesOnItsSideOfTheBlock) {
	struct {
		int type;
		double top;
	} types[] = { { Map::TYPE_BOX, 2 }, { Map::TYPE_HALF_BLOCK, 1 }, { Map::TYPE_FLOOR, 0.2 } };
	for (const auto &t : types) {
		for (int turn = 0; turn < 4; turn++) {
			SCOPED_TRACE("type " + std::to_string(t.type) + ", turn " + std::to_string(turn));
			Map map(2, 2, 1, 10, 10);
			Cell cell = cell_of(t.type, turn);
			map.set_cell(0, 2, 3, cell);
			map.generate_bundles();
			int tile = data->get_floor(cell.floor_theme).lod_texture_index;
			// The atlas holds 16 tiles in a row, so tile 2 starts at u 0.125, v 0.
			const double tile_u = (tile % 16) * 0.0625, tile_v = (tile / 16) * 0.0625;
			const Map::BundleBlock &block = map.get_bundles()[0];
			ASSERT_EQ(vertex_count(block), 36);
			IRef<Surface> surface = block.mesh->get_surface(0);
			Variant positions = surface->get_array(Surface::ARRAY_VERTEX), normals = surface->get_array(Surface::ARRAY_NORMAL), uvs = surface->get_array(Surface::ARRAY_TEX_UV_0);
			auto vector_at = [](const Variant &p_array, int p_vertex) {
				return Vector3(p_array.array_get_real(3 * p_vertex), p_array.array_get_real(3 * p_vertex + 1), p_array.array_get_real(3 * p_vertex + 2));
			};
			const Vector3 centre(5, t.top / 2, 7), half(1, t.top / 2, 1);
			std::set<std::vector<int> > sides;
			for (int v = 0; v < 36; v += 3) {
				Vector3 n = vector_at(normals, v);
				// Rounding to whole numbers keeps small float errors from counting one side twice
				// in the set.
				sides.insert({ int(std::lround(n.x)), int(std::lround(n.y)), int(std::lround(n.z)) });
				Vector3 a = vector_at(positions, v), b = vector_at(positions, v + 1), c = vector_at(positions, v + 2);
				for (int k = 0; k < 3; k++) {
					EXPECT_TRUE(vector_at(normals, v + k) == n) << "vertex " << v + k;
					Vector3 p = vector_at(positions, v + k);
					// On the side's plane, and inside the block's box.
					EXPECT_NEAR((p - centre).dot(n), std::fabs(n.x) * half.x + std::fabs(n.y) * half.y + std::fabs(n.z) * half.z, 1e-5) << "vertex " << v + k;
					EXPECT_LE(std::fabs(p.x - centre.x), half.x + 1e-5);
					EXPECT_LE(std::fabs(p.y - centre.y), half.y + 1e-5);
					EXPECT_LE(std::fabs(p.z - centre.z), half.z + 1e-5);
					// The bounds are strict, as a coordinate on the tile's edge could pick up
					// colour from the next tile when filtered.
					double u = uvs.array_get_real(2 * (v + k)) - tile_u, w = uvs.array_get_real(2 * (v + k) + 1) - tile_v;
					EXPECT_TRUE(u > 0 && u < 0.0625 && w > 0 && w < 0.0625) << u << ", " << w;
				}
				// A negative product means the corners run clockwise seen from outside; a positive
				// one would turn the triangle's back to the viewer.
				EXPECT_LT((b - a).cross(c - a).dot(n), 0) << "triangle " << v / 3 << " wound against the others";
			}
			EXPECT_EQ(sides.size(), 6u);
		}
	}
	expect_no_reports();
}

// Deleted blocks must not stay drawn.
TEST_F(MapBundlesTest, BundleWhoseCellsAreGoneLosesItsMesh) {
	Map map(2, 2, 3, 30, 30);
	map.set_cell(0, 15, 15, cell_of(Map::TYPE_BOX));
	map.generate_bundles();
	int index = map.get_bundle_idx(0, 15, 15);
	ASSERT_FALSE(map.get_bundles()[index].mesh.is_null());
	// Changing a cell marks its bundle; the refresh below does the rebuilding. With no block left
	// it must clear the mesh, the box and the mark alike.
	map.set_cell(0, 15, 15, Cell());
	EXPECT_TRUE(map.get_bundles()[index].needs_refresh);
	EXPECT_TRUE(map.get_bundles()[map.get_bundle_idx(0, 15, 16)].needs_refresh);
	map.refresh_bundles();
	EXPECT_TRUE(map.get_bundles()[index].mesh.is_null());
	EXPECT_EQ(map.get_bundles()[index].aabb, Rect3());
	EXPECT_FALSE(map.get_bundles()[index].needs_refresh);
}

TEST_F(MapBundlesTest, RefreshRequestsNeedGeneratedBundles) {
	Map map(2, 2, 3, 10, 10);
	map.set_cell(0, 1, 1, cell_of(Map::TYPE_BOX)); // no bundles to mark yet
	EXPECT_EQ(map.get_bundles().size(), 0);
	map.refresh_bundles(); // none yet: all are made
	EXPECT_EQ(total_vertices(map), 36);
	expect_no_reports();
}

// An index outside the array could only write past it; a cell outside the
// grid would name another cell's bundle.
TEST_F(MapBundlesTest, BundlesOutsideTheArrayOrGridAreRefused) {
	Map map(2, 2, 3, 10, 10);
	// No bundles exist yet, so even index 0 is out of range. Asked for directly this is reported,
	// while set_cell before generation stays silent.
	map.request_bundle_refresh(0);
	expect_single_report("game3/map_bundles.cpp", "Index p_index out of size (bundles.size()).");
	map.generate_bundles();
	for (int index : { -1, 1000000 }) {
		map.request_bundle_refresh(index);
		expect_single_report("game3/map_bundles.cpp", "Index p_index out of size (bundles.size()).");
		map.generate_bundle(index);
		expect_single_report("game3/map_bundles.cpp", "Index p_index out of size (bundles.size()).");
	}
	// The arguments are floor, row, column. With 10 / 10 + 1 = 2 bundles in a row, column 30 would
	// work out as index 3, which belongs to row 10, column 10, so checking the index alone would
	// not catch it.
	map.request_bundle_refresh_at(0, 0, 30);
	expect_single_report("game3/map_bundles.cpp", "Index p_column out of size (get_column_count()).");
	map.generate_bundle_at(5, 0, 0);
	expect_single_report("game3/map_bundles.cpp", "Index p_floor out of size (floor_count).");
	for (int i = 0; i < map.get_bundles().size(); i++)
		EXPECT_FALSE(map.get_bundles()[i].needs_refresh) << i;
}

TEST_F(MapBundlesTest, InvalidFloorTypeCountsAsBox) {
	Zennavold::FloorThemeModel odd;
	odd.floor_type = 7;
	int theme = data->add_floor(odd);
	Map map(2, 2, 1, 10, 10);
	map.set_cell(0, 0, 0, cell_of(theme));
	map.set_cell(0, 1, 0, cell_of(Map::TYPE_BOX));
	map.generate_bundles();
	// 60 shows the odd block is drawn as a full box and shares a hidden face with its neighbour;
	// drawn as nothing, it would leave 36.
	EXPECT_EQ(total_vertices(map), 60);
	EXPECT_FALSE(reports().empty());
	for (const std::string &message : report_messages())
		EXPECT_EQ(message, "model has invalid floor type set, FIXME");
	take_reports();
}

} // namespace
