/*
 * Builds small scenes of rooms and cubes and checks the shell of faces a RoomNode makes around the
 * geometry below it. Each test lays out the nodes, triggers generation through the method name,
 * then looks at the faces, the local box and the recorded render calls. The faces are kept in the
 * room's own space, so they mean something in the world only together with the room's matrix. They
 * are a stored result: they stay as they are until the next generation.
 */
#include "scene/drawn_node_test_support.h"
#include "scene/nodes/room_node.h"

#include <algorithm>

namespace {

// A visual node that offers fixed geometry, as a mesh node offers its mesh.
class GeometryNode : public VisualNode {
public:
	DVector<Face3> geometry;
	DVector<Face3> get_visible_geometry() const override { return geometry; }
	void draw(const SpatialRenderData &p_data) override {}
};

// The twelve triangles of the cube of side 1 centred on the origin.
DVector<Face3> unit_cube() {
	DVector<Face3> faces;
	// Each pass makes the two squares perpendicular to one axis. For axis 2, p[2] holds the side
	// while u goes to p[0] and v to p[1].
	for (int axis = 0; axis < 3; axis++) {
		for (float side : { -0.5f, 0.5f }) {
			Vector3 c[4];
			for (int k = 0; k < 4; k++) {
				// k walks around the square, (-,-), (+,-), (+,+), (-,+), so corners 0 and 2 are
				// opposite and both triangles can share that diagonal.
				float u = (k == 1 || k == 2) ? 0.5f : -0.5f;
				float v = k >= 2 ? 0.5f : -0.5f;
				float p[3];
				p[axis] = side;
				p[(axis + 1) % 3] = u;
				p[(axis + 2) % 3] = v;
				c[k] = Vector3(p[0], p[1], p[2]);
			}
			faces.push_back(Face3(c[0], c[1], c[2]));
			faces.push_back(Face3(c[0], c[2], c[3]));
		}
	}
	return faces;
}

class RoomNodeTest : public DrawnNodeTest {
protected:
	IRef<RoomNode> make_room(const IRef<Node> &p_parent) {
		IRef<RoomNode> room = memnew(RoomNode);
		p_parent->add_child(room);
		return room;
	}
	IRef<GeometryNode> add_cube(const IRef<Node> &p_parent) {
		IRef<GeometryNode> cube = memnew(GeometryNode);
		cube->geometry = unit_cube();
		p_parent->add_child(cube);
		return cube;
	}
	static void generate(const IRef<RoomNode> &p_room) {
		p_room->call("generate_visibility", List<Variant>());
	}
	// The box of the room's faces placed with p_matrix.
	static Rect3 placed_box(const IRef<RoomNode> &p_room, const Matrix4 &p_matrix) {
		// Needs at least one face, because the first corner seeds the box. Seeding with a corner
		// instead of the origin keeps the origin out of the result.
		const DVector<Face3> &faces = p_room->get_faces();
		Vector3 first = faces.get(0).vertex[0];
		p_matrix.transform(first);
		Rect3 box(first, Vector3());
		for (int i = 0; i < faces.size(); i++) {
			for (Vector3 corner : faces.get(i).vertex)
				box.expand_to(p_matrix.transform(corner));
		}
		return box;
	}
};

// The grown box measures 1.02, so each axis has 2 cells of 0.51; all 8
// are touched, and the shell is the 24 outer squares of the grid.
TEST_F(RoomNodeTest, AUnitCubeGetsAShellOfTwoCellsPerAxis) {
	IRef<RoomNode> room = make_room(root);
	add_cube(room);
	List<IAPI::MethodInfo> methods;
	room->get_method_list(&methods);
	EXPECT_EQ(str(methods.back()->get().name), "generate_visibility");
	take_reports();

	generate(room);
	// 24 squares of two triangles each.
	EXPECT_EQ(room->get_faces().size(), 48);
	expect_box(room->get_local_AABB(), Vector3(-0.51f, -0.51f, -0.51f), Vector3(1.02f, 1.02f, 1.02f));
	expect_box(object_of(room)->box, Vector3(-0.51f, -0.51f, -0.51f), Vector3(1.02f, 1.02f, 1.02f));

	std::vector<std::string> calls = render_from();
	// Three edges are drawn for each triangle without merging shared ones, hence 3 * 48 = 144
	// lines.
	long lines = std::count_if(calls.begin(), calls.end(), [](const std::string &c) { return c.find("render_primitive 2 ") == 0; });
	EXPECT_EQ(lines, 3 * 48);
	// The material is set once for the whole shell, not once per line.
	EXPECT_EQ(std::count(calls.begin(), calls.end(), "render_primitive_set_material"), 1);
	expect_no_reports();
}

TEST_F(RoomNodeTest, AMovedRotatedRoomDrawsTheShellOnTheGeometry) {
	IRef<RoomNode> room = make_room(root);
	Matrix4 place = translation(5, 0, -3);
	place.rotate_y(0.7f);
	room->set_local_matrix(place);
	IRef<GeometryNode> cube = add_cube(room);
	// Set after the cube has its parent, so that it ends up unturned at this world position
	// although the room is turned by 0.7.
	cube->set_global_matrix(translation(5, 2, -3));
	generate(room);
	ASSERT_GT(room->get_faces().size(), 0);
	// The shell drawn with the room's matrix lies about the cube in the world.
	Rect3 world = placed_box(room, room->get_global_matrix());
	Vector3 centre = world.pos + world.size * 0.5f;
	EXPECT_NEAR(centre.x, 5, 1e-3);
	EXPECT_NEAR(centre.y, 2, 1e-3);
	EXPECT_NEAR(centre.z, -3, 1e-3);
	EXPECT_GE(world.size.x, 1.0f);
	// Turned by 0.7, a unit cube spans cos 0.7 + sin 0.7, about 1.41, along the room's axes. A box
	// of that size turned back spans about 1.99 in the world, so 2.2 leaves room for the margin.
	EXPECT_LE(world.size.x, 2.2f);
	render_from();
	EXPECT_TRUE(renderer->render_get_matrix(Renderer::MATRIX_WORLD).cmp(room->get_global_matrix()));
}

TEST_F(RoomNodeTest, NestedRoomsAddGeometryButNoShellOfTheirOwn) {
	IRef<RoomNode> outer = make_room(root);
	IRef<RoomNode> inner = make_room(outer);
	IRef<GeometryNode> cube = add_cube(inner);
	// The inner room goes first, so that its shell already exists when the outer room gathers
	// geometry.
	generate(inner);
	generate(outer);
	EXPECT_EQ(inner->get_faces().size(), 48);
	EXPECT_EQ(outer->get_faces().size(), 48) << "the inner shell is not wrapped again";

	// Moving the cube without generating again must leave the faces and the box alone.
	cube->set_local_matrix(translation(10, 0, 0));
	EXPECT_EQ(outer->get_faces().size(), 48);
	expect_box(outer->get_local_AABB(), Vector3(-0.51f, -0.51f, -0.51f), Vector3(1.02f, 1.02f, 1.02f));
	expect_no_reports();
}

TEST_F(RoomNodeTest, AnEmptyRoomKeepsItsBoxAndDrawsNothing) {
	IRef<RoomNode> room = make_room(root);
	// A box set by hand stands in for an earlier one; generation without geometry must not reset
	// it.
	room->set_local_AABB(Rect3(Vector3(1, 1, 1), Vector3(2, 2, 2)));
	take_reports();
	generate(room);
	EXPECT_EQ(room->get_faces().size(), 0);
	expect_box(room->get_local_AABB(), Vector3(1, 1, 1), Vector3(2, 2, 2));
	std::vector<std::string> calls = render_from();
	EXPECT_EQ(std::count(calls.begin(), calls.end(), "render_set_matrix 2"), 0);
}

} // namespace
