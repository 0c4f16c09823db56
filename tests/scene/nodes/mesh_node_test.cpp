/*
 * Checks which mesh, matrix, skeleton and material MeshNode hands to a recording renderer, and
 * what box and properties it shows to the rest of the scene. The drawing tests hang a node under
 * root, draw with render_from and read back what the renderer noted, through drawn_level, world or
 * the returned calls. BoneRidingTest adds a skeleton with one posed bone and places the mesh node
 * below it, with a plain node between them.
 */
#include "scene/drawn_node_test_support.h"
#include "scene/nodes/mesh_node.h"
#include "scene/nodes/skeleton_node.h"

namespace {

const char *const MESH_FILE = "scene/nodes/mesh_node.cpp";

// Counts the emissions of a signal it is connected to.
struct EmissionCounter : public SignalTarget {
	int count = 0;
	void on_emit() { count++; }
};

class MeshNodeTest : public DrawnNodeTest {
protected:

	// Which of p_meshes the last render drew: its index, -1 for none.
	int drawn_level(const std::vector<IRef<Mesh> > &p_meshes) const {
		if (renderer->meshes.empty())
			return -1;
		// Empty levels are skipped so they cannot match a null mesh. A drawn mesh that is not in
		// the list gives -2, which keeps it apart from drawing nothing.
		for (size_t i = 0; i < p_meshes.size(); i++) {
			if (p_meshes[i].ptr() && p_meshes[i].ptr() == renderer->meshes.back().ptr())
				return int(i);
		}
		return -2;
	}
	Matrix4 world() const { return renderer->render_get_matrix(Renderer::MATRIX_WORLD); }
};

void expect_matrix(const Matrix4 &p_actual, const Matrix4 &p_expected) {
	// Compared with a small tolerance, as products of rotations seldom agree to the last bit.
	for (int i = 0; i < 16; i++)
		EXPECT_NEAR(p_actual.m[i], p_expected.m[i], 1e-4) << "element " << i;
}

TEST_F(MeshNodeTest, LevelOfDetailFollowsTheTruncatedCameraDistance) {
	struct Case {
		float distance;
		int levels; // bit per level holding a mesh
		int drawn; // -1: nothing
	};
	// The levels begin at 25, 100 and 225, which is 25 times 1, 4 and 9. An empty level falls back
	// to the nearest lower one that has a mesh, so 225 with only level 2 filled draws 2. It never
	// goes up: 99.9 with only level 2 filled draws nothing.
	const Case cases[] = {
		{ 24.99f, 0b0011, 0 }, { 25.0f, 0b0011, 1 }, { 500.0f, 0b0011, 1 },
		{ 99.9f, 0b0001, 0 }, { 300.0f, 0b0001, 0 },
		{ 99.9f, 0b0100, -1 }, { 100.0f, 0b0100, 2 }, { 225.0f, 0b0100, 2 },
		{ 224.9f, 0b1001, 0 }, { 225.0f, 0b1001, 3 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.distance);
		SCOPED_TRACE(c.levels);
		IRef<MeshNode> node = memnew(MeshNode);
		root->add_child(node);
		// Node and camera share x = 3, so their distance is exactly c.distance. Measured from the
		// world origin, 24.99 would come out near 25.17 and pick level 1.
		node->set_local_matrix(translation(3, 0, 0));
		std::vector<IRef<Mesh> > meshes(MeshNode::MAX_LOD_LEVEL);
		for (int level = 0; level < MeshNode::MAX_LOD_LEVEL; level++) {
			if (c.levels & (1 << level))
				meshes[level] = renderer->create_mesh();
			node->set_mesh(meshes[level], level);
		}
		EmissionCounter about_to_draw;
		Method counter;
		counter.set(&about_to_draw, &EmissionCounter::on_emit);
		node->about_to_draw_signal.connect(counter);
		// A mesh left over from the case before would turn an expected -1 into -2.
		renderer->meshes.clear();
		render_from(translation(3, 0, c.distance));
		// This holds for the case without a mesh to draw as well.
		EXPECT_EQ(about_to_draw.count, 1) << "emitted on every draw";
		EXPECT_EQ(drawn_level(meshes), c.drawn);
		root->remove_child(node);
	}
	expect_no_reports();
}

TEST_F(MeshNodeTest, LevelOutsideTheRangeReportsAndChangesNothing) {
	IRef<MeshNode> node = memnew(MeshNode);
	IRef<Mesh> mesh = renderer->create_mesh();
	node->set_mesh(mesh, 3);
	// Valid levels are 0 to 3, so these are the nearest wrong values on either side. Setting and
	// getting each make a report of their own.
	for (int level : { 4, -1 }) {
		node->set_mesh(renderer->create_mesh(), level);
		expect_single_report(MESH_FILE, "Index lod_level out of size (MAX_LOD_LEVEL).");
		EXPECT_TRUE(node->get_mesh(level).is_null());
		expect_single_report(MESH_FILE, "Index lod_level out of size (MAX_LOD_LEVEL).");
	}
	EXPECT_EQ(node->get_mesh(3).ptr(), mesh.ptr());
	// The property reads the same slot as get_mesh(3).
	EXPECT_EQ(node->get("mesh_lod_3").get_IOBJ().ptr(), mesh.ptr());
}

TEST_F(MeshNodeTest, BoxComesFromLevelZeroOrTheHugeBox) {
	IRef<MeshNode> node = memnew(MeshNode);
	root->add_child(node);
	node->set_local_matrix(translation(10, 0, 0));
	IRef<Mesh> cube = renderer->get_test_cube();
	node->set_mesh(cube, 1);
	// Level 1 alone gives an empty box, since the box ignores the higher levels.
	expect_box(node->get_local_AABB(), Vector3(), Vector3());
	node->set("mesh", IObjRef(cube));
	Rect3 cube_box = cube->get_AABB();
	expect_box(node->get_local_AABB(), cube_box.pos, cube_box.size);
	// The index keeps the box in world space, so the node's offset of 10 is added to the local
	// one.
	expect_box(object_of(node)->box, cube_box.pos + Vector3(10, 0, 0), cube_box.size);
	node->set_huge_AABB(true);
	expect_box(node->get_local_AABB(), Vector3(-50, -50, -50), Vector3(100, 100, 100));
	node->set_huge_AABB(false);
	// The mesh's own box returns, so the huge one only overrides it while switched on.
	expect_box(node->get_local_AABB(), cube_box.pos, cube_box.size);
	expect_no_reports();
}

// Facing the camera: the camera's rotation, the node's scale and place;
// the node's own rotation has no effect.
TEST_F(MeshNodeTest, BillboardFacesTheCameraKeepingScaleAndPlace) {
	IRef<MeshNode> node = memnew(MeshNode);
	root->add_child(node);
	node->set_mesh(renderer->create_mesh());
	node->set_billboard(true);
	Matrix4 turned_camera;
	turned_camera.load_rotate(Vector3(0, 1, 0), 0.5);
	turned_camera.set_translation(Vector3(0, 0, 10));

	// Starting from the camera keeps its rotation; the scale then acts along the turned axes, and
	// the node's place replaces the camera's (0, 0, 10).
	Matrix4 expected = turned_camera;
	expected.scale(2, 3, 4);
	expected.set_translation(Vector3(1, 2, 3));
	for (float spin : { 0.0f, 1.0f, 2.5f }) {
		Matrix4 local = translation(1, 2, 3);
		local.rotate(Vector3(1, 0, 0), spin);
		// Scaling after the rotation keeps the axis lengths at 2, 3 and 4 for every spin, so the
		// expected matrix is the same each time.
		local.scale(2, 3, 4);
		node->set_local_matrix(local);
		render_from(turned_camera);
		expect_matrix(world(), expected);
	}
	// The post matrix comes last, inside the billboard's space, so its 5 is scaled by 3 in y. The
	// rotation about y leaves that direction alone, and the mesh lands at (1, 17, 3).
	Matrix4 post = translation(0, 5, 0);
	node->set_post_matrix(post);
	render_from(turned_camera);
	expect_matrix(world(), expected * post);
	expect_no_reports();
}

TEST_F(MeshNodeTest, PostMatrixAppliesInTheNodesSpaceAndStaysOnOnceSet) {
	IRef<MeshNode> node = memnew(MeshNode);
	root->add_child(node);
	node->set_local_matrix(translation(1, 0, 0));
	Matrix4 spin;
	spin.load_rotate(Vector3(0, 0, 1), 1.0);
	node->set_post_matrix(spin);
	render_from();
	// The spin stands on the right, so the mesh turns about the node's own origin at x = 1 and not
	// about the world's.
	expect_matrix(world(), translation(1, 0, 0) * spin);
	// An identity matrix takes the effect away again: the world matrix is the node's own.
	node->set_post_matrix(Matrix4());
	render_from();
	expect_matrix(world(), translation(1, 0, 0));
	expect_no_reports();
}

// The pieces have distinct transforms, so a wrong factor or order shows in the result: the
// skeleton is moved along z, the bone's rest along y, and its pose turns about z. The middle node
// and the rider keep their own matrices at identity.
class BoneRidingTest : public MeshNodeTest {
protected:
	IRef<SkeletonNode> skeleton;
	IRef<Node> middle;
	IRef<MeshNode> rider;
	Matrix4 rest, pose;

	void SetUp() override {
		MeshNodeTest::SetUp();
		skeleton = memnew(SkeletonNode);
		skeleton->set_name("skeleton");
		root->add_child(skeleton);
		skeleton->set_local_matrix(translation(0, 0, -20));
		skeleton->set_bone_count(1);
		rest = translation(0, 1, 0);
		skeleton->add_bone(0, "hand", rest);
		pose.load_rotate(Vector3(0, 0, 1), 0.5);
		skeleton->set_bone_pose(0, pose);
		skeleton->process();
		middle = make_node("middle"); // riding looks past plain ancestors
		skeleton->add_child(middle);
		rider = memnew(MeshNode);
		rider->set_name("rider");
		middle->add_child(rider);
		rider->set_mesh(renderer->get_test_cube());
		rider->set_bone_name("hand");
	}
	void TearDown() override {
		rider = IRef<MeshNode>();
		middle = IRef<Node>();
		skeleton = IRef<SkeletonNode>();
		MeshNodeTest::TearDown();
	}
};

// The pose matrix set while the index draws moves the node's box in that
// same index, which must take it.
TEST_F(BoneRidingTest, RidesOnTheSkinningMatrixOrTheBonesGlobal) {
	struct Case {
		bool parent_in_place;
		Matrix4 expected_pose;
	};
	// In place, the rest is taken off before the pose and put back after it, so the rider turns
	// about the joint at (0, 1, 0) and an identity pose would not move it. Otherwise the rider is
	// carried to the bone, and its origin lands on (0, 1, 0).
	const Case cases[] = {
		{ true, rest * pose * rest.inverse() },
		{ false, rest * pose },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.parent_in_place);
		rider->set_parent_in_place(c.parent_in_place);
		render_from();
		expect_matrix(rider->get_pose_matrix(), c.expected_pose);
		Matrix4 global = translation(0, 0, -20) * c.expected_pose;
		expect_matrix(rider->get_global_matrix(), global);
		expect_matrix(world(), global);
		Rect3 box = renderer->get_test_cube()->get_AABB();
		// The box is changed in place to the one around its transformed self, which is what the
		// index has to hold after the draw.
		global.transform_aabb(box);
		expect_box(object_of(rider)->box, box.pos, box.size);
	}
	expect_no_reports();
}

TEST_F(BoneRidingTest, UnknownBoneKeepsTheNodesOwnMatrix) {
	rider->set_bone_name("foot");
	rider->set_post_matrix(translation(0, 0, 1));
	render_from();
	EXPECT_TRUE(rider->get_pose_matrix().is_identity());
	// Without a bone only the skeleton's -20 and the post matrix's 1 are left along z.
	expect_matrix(world(), translation(0, 0, -19));
	expect_no_reports();
}

TEST_F(BoneRidingTest, SkinsWithTheAncestorSkeletonOrItsOwn) {
	IRef<Skeleton> own = renderer->create_skeleton();
	rider->set_skeleton(own);
	render_from();
	EXPECT_EQ(renderer->skeletons.back().ptr(), own.ptr());
	rider->set("use_skeleton_node", true);
	render_from();
	// Checked first because two null pointers would also compare equal below.
	ASSERT_TRUE(skeleton->get_skeleton().ptr());
	EXPECT_EQ(renderer->skeletons.back().ptr(), skeleton->get_skeleton().ptr());
	middle->take_child("rider");
	root->add_child(rider); // no SkeletonNode above any more
	render_from();
	// use_skeleton_node is still on, but with no ancestor to ask the node falls back to its own
	// skeleton.
	EXPECT_EQ(renderer->skeletons.back().ptr(), own.ptr());
	expect_no_reports();
}

TEST_F(MeshNodeTest, ExtraMaterialOfAnotherTypeDrawsWithout) {
	IRef<MeshNode> node = memnew(MeshNode);
	root->add_child(node);
	node->set_mesh(renderer->create_mesh());
	// A mesh is accepted here although no material can be made of it; the failed cast makes one
	// report and the draw goes on without a material.
	node->set_extra_material(renderer->create_mesh());
	std::vector<std::string> calls = render_from();
	EXPECT_NE(std::find(calls.begin(), calls.end(), "render_mesh 0"), calls.end());
	expect_single_report("types/iapi/iref.h", "Invalid Type Assignment (safe cast failed)");
	node->set_extra_material(renderer->create_material());
	calls = render_from();
	EXPECT_NE(std::find(calls.begin(), calls.end(), "render_mesh 0 material"), calls.end());
	expect_no_reports();
}

TEST_F(MeshNodeTest, PropertiesInOrderWithTheirHints) {
	IRef<MeshNode> node = memnew(MeshNode);
	List<IAPI::PropertyInfo> list;
	node->get_property_list(&list);
	std::vector<std::string> names;
	for (const List<IAPI::PropertyInfo>::Iterator *e = list.begin(); e; e = e->next())
		names.push_back(str(e->get().path));
	const std::vector<std::string> own = { "visible", "extra_material", "mesh", "mesh_lod_1", "mesh_lod_2", "mesh_lod_3", "skeleton", "use_skeleton_node", "bone_name", "parent_in_place", "billboard" };
	ASSERT_GE(names.size(), own.size());
	// Only the tail is compared, so properties listed ahead of these do not matter, but the order
	// of these does.
	EXPECT_EQ(std::vector<std::string>(names.end() - own.size(), names.end()), own);
	EXPECT_EQ(list.back()->get().usage_flags, int(IAPI::PropertyInfo::USAGE_DEFAULT));
	EXPECT_EQ(str(node->get_property_hint("mesh_lod_2").hint), "Mesh");
	EXPECT_EQ(str(node->get_property_hint("skeleton").hint), "Skeleton");

	node->set("bone_name", "hand");
	node->set("parent_in_place", false);
	node->set("billboard", true);
	EXPECT_EQ(str(node->get("bone_name").get_string()), "hand");
	EXPECT_FALSE(node->get("parent_in_place").get_bool());
	EXPECT_TRUE(node->get("billboard").get_bool());
	node->set("mesh", IObjRef(renderer->create_material()));
	// The failed cast leaves level zero empty instead of storing an object of the wrong type.
	EXPECT_TRUE(node->get_mesh(0).is_null());
	expect_single_report("types/iapi/iref.h", "Invalid Type Assignment (safe cast failed)");

	List<IAPI::MethodInfo> methods;
	node->get_method_list(&methods);
	std::vector<std::string> method_names;
	for (const List<IAPI::MethodInfo>::Iterator *e = methods.begin(); e; e = e->next())
		method_names.push_back(str(e->get().name));
	// The whole list is compared in order, so a newly bound method has to be added here. These are
	// the names by which the editing and collision tools are called.
	EXPECT_EQ(method_names, (std::vector<std::string>{ "make_collision_nodes", "apply_global_matrix", "force_make_trimesh_node", "flip_faces", "merge_surfaces", "add_new_surface", "copy_last_surface" }));
}

} // namespace
