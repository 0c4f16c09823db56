/*
 * Checks the node tree that an import builds: names, parents, shared meshes, transforms, axis and
 * unit conversion, and skeletons. Each test assembles a document, imports it and looks up children
 * by name. The second concern is failure, where the tests tell apart a document that cannot be
 * loaded, one that loads without a scene, and one whose single references do not resolve. The
 * first two give a null root, while the third still gives a scene.
 */
#include "collada_test_support.h"

#include "scene/nodes/skeleton_node.h"

using namespace Dae;

namespace {

// The last of the two reports raised when a document cannot be loaded; the one before it gives the
// particular reason.
const char *LOAD_FAILED = "Condition ' !load_success ' failed. returned: IRef<SceneNode>()";

Matrix4 translation(float p_x, float p_y, float p_z) {
	Matrix4 m;
	m.load_translate(p_x, p_y, p_z);
	return m;
}

// Returns x, y, z for each vertex in the order the surface stores them, not in index order.
std::vector<double> surface_positions(const IRef<Mesh> &p_mesh, int p_surface = 0) {
	return reals_of(p_mesh->get_surface(p_surface)->get_array(Surface::ARRAY_VERTEX));
}

} // namespace

// Box and Box2 instance the same geometry and must share one mesh object, while "cube" gets its
// own although its triangle is built the same way. Group has no geometry, so it is dropped and its
// transform moves into its child: (0, 2, 0) followed by (0, 0, 3) puts Cube at (0, 2, 3).
TEST_F(ColladaTest, NodesBecomeMeshNodesWithSharedMeshesAndCollapsedGroups) {
	DaeDocument doc;
	doc.geometries = triangle_geometry("box") + triangle_geometry("cube");
	doc.nodes = node("Box", "<translate>1 0 0</translate>" + instance_geometry("box")) +
			node("Box2", instance_geometry("box")) +
			node("Group", "<translate>0 2 0</translate>" + node("Cube", "<translate>0 0 3</translate>" + instance_geometry("cube"))) +
			node("Lamp", "<instance_light url=\"#nowhere\"/>");
	IRef<SceneNode> root = import(doc);
	ASSERT_FALSE(root.is_null()) << ::testing::PrintToString(report_messages());
	expect_no_reports();
	EXPECT_EQ(str(root->get_name()), "Scene");
	ASSERT_EQ(root->get_child_count(), 3); // Box, Box2, Cube; Group and Lamp give no node
	IRef<MeshNode> box = child_named(root, "Box");
	IRef<MeshNode> box2 = child_named(root, "Box2");
	IRef<MeshNode> cube = child_named(root, "Cube");
	ASSERT_FALSE(box.is_null() || box2.is_null() || cube.is_null());
	EXPECT_FALSE(box->get_mesh().is_null());
	EXPECT_EQ(box->get_mesh().ptr(), box2->get_mesh().ptr());
	EXPECT_NE(box->get_mesh().ptr(), cube->get_mesh().ptr());
	EXPECT_TRUE(box->get_global_matrix() == translation(1, 0, 0));
	EXPECT_TRUE(cube->get_global_matrix() == translation(0, 2, 3));
	// With the group gone, the scene root owns the node.
	EXPECT_EQ(cube->get_owner().ptr(), root.ptr());
}

TEST_F(ColladaTest, ImportIntoAGivenRootRenamesItAndKeepsItsChildren) {
	DaeDocument doc;
	doc.geometries = triangle_geometry("g");
	doc.nodes = node("A", instance_geometry("g"));
	IRef<SceneNode> root = IRef<SceneNode>(memnew(SceneNode));
	root->set_name("Old");
	// The child that was there before and the imported "A" make the two children expected below.
	root->add_child(IRef<Node>(memnew(MeshNode)));
	EXPECT_EQ(Collada::import_scene(write(doc), root).ptr(), root.ptr());
	EXPECT_EQ(str(root->get_name()), "Scene");
	EXPECT_EQ(root->get_child_count(), 2);
}

// The conversion maps (x, y, z) in centimetres to (x, z, -y) / 100. It has to reach both the
// vertices and the node's translation: (0, 0, 100) becomes (0, 1, 0) in either place. Converting
// just one of them would tear the mesh away from its node.
TEST_F(ColladaTest, ZUpCentimetresComeOutYUpInMetres) {
	DaeDocument doc;
	doc.up_axis = "Z_UP";
	doc.meter = 0.01;
	doc.geometries = geometry("g", source("g-pos", { 0, 0, 100, 100, 0, 0, 0, 100, 0 }, 3), triangles(1, vertex_input("g"), "0 1 2"));
	doc.nodes = node("A", "<translate>0 0 100</translate>" + instance_geometry("g"));
	IRef<SceneNode> root = import(doc);
	IRef<MeshNode> a = child_named(root, "A");
	ASSERT_FALSE(a.is_null() || a->get_mesh().is_null());
	std::vector<double> p = surface_positions(a->get_mesh());
	ASSERT_EQ(p.size(), 9u);
	// Positions are snapped to 0.0001 by the surface tool.
	EXPECT_NEAR(p[1], 1.0, 2e-4); // (0, 0, 100) cm, Z up
	EXPECT_NEAR(p[2], 0.0, 2e-4);
	// Corners (0, 1, 2) come as (0, 2, 1): (0, 100, 0), the document's
	// forward, is one metre along -z.
	EXPECT_NEAR(p[4], 0.0, 2e-4);
	EXPECT_NEAR(p[5], -1.0, 2e-4);
	EXPECT_NEAR(p[6], 1.0, 2e-4); // (100, 0, 0) stays along x
	Vector3 t = a->get_global_matrix().get_translation();
	EXPECT_NEAR(t.x, 0, 1e-6);
	EXPECT_NEAR(t.y, 1, 1e-6);
	EXPECT_NEAR(t.z, 0, 1e-6);
}

// In row-major text the translation stands at the end of the first three rows, as the 4th, 8th and
// 12th numbers. Reading the text by columns would leave 5, 6 and 7 in the bottom row, and the node
// would not move.
TEST_F(ColladaTest, MatrixTextIsRowMajor) {
	DaeDocument doc;
	doc.geometries = triangle_geometry("g");
	doc.nodes = node("A", matrix_rows({ 1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1 }) + instance_geometry("g"));
	IRef<MeshNode> a = child_named(import(doc), "A");
	ASSERT_FALSE(a.is_null());
	EXPECT_TRUE(a->get_global_matrix() == translation(5, 6, 7));
}

// One file has mismatched tags and the other is never written. The root passed in must keep its
// name and stay empty, so the importer may not touch it before the document has loaded.
TEST_F(ColladaTest, UnreadableDocumentsReportAndLeaveTheRootAlone) {
	std::string bad = tmp / "bad.dae";
	write_text(bad, "<COLLADA><library_geometries></COLLADA>");
	struct Case {
		std::string path;
		std::string libxml_text;
	} cases[] = {
		{ bad, "Opening and ending tag mismatch" },
		{ tmp / "missing.dae", "failed to load" },
	};
	for (const Case &c : cases) {
		IRef<SceneNode> root = IRef<SceneNode>(memnew(SceneNode));
		root->set_name("Kept");
		EXPECT_TRUE(Collada::import_scene(String::from_utf8(c.path.c_str()), root).is_null());
		std::vector<std::string> messages = report_messages();
		ASSERT_EQ(messages.size(), 2u) << c.path;
		// Searched for as a part of the message, as libxml adds details of its own around it.
		EXPECT_NE(messages[0].find(c.libxml_text), std::string::npos) << messages[0];
		EXPECT_EQ(messages[1], LOAD_FAILED);
		EXPECT_EQ(str(root->get_name()), "Kept");
		EXPECT_EQ(root->get_child_count(), 0);
		take_reports();
	}
}

// Each document is refused while loading, before any scene is built. The deep one closes its 300
// nested elements properly, so it is well-formed and nothing but the depth limit can stop it. The
// last is good XML with the wrong root element.
TEST_F(ColladaTest, HostileDocumentsAreRefused) {
	std::string deep = "<?xml version=\"1.0\"?><COLLADA>";
	for (int i = 0; i < 300; i++)
		deep += "<node>";
	for (int i = 0; i < 300; i++)
		deep += "</node>";
	deep += "</COLLADA>";
	struct Case {
		const char *name;
		std::string text;
		const char *first_report;
	} cases[] = {
		{ "entity", "<?xml version=\"1.0\"?><!DOCTYPE COLLADA [<!ENTITY x \"y\">]><COLLADA>&x;</COLLADA>", "document type declarations are not accepted" },
		{ "external", "<?xml version=\"1.0\"?><!DOCTYPE COLLADA SYSTEM \"http://127.0.0.1:1/x.dtd\"><COLLADA/>", "document type declarations are not accepted" },
		{ "deep", deep, "Condition ' p_depth >= MAX_DEPTH ' failed. returned: false" },
		{ "other", "<?xml version=\"1.0\"?><svg/>", "not a COLLADA document" },
	};
	for (const Case &c : cases) {
		std::string path = tmp / (std::string(c.name) + ".dae");
		write_text(path, c.text);
		EXPECT_TRUE(Collada::import_scene(String::from_utf8(path.c_str())).is_null()) << c.name;
		std::vector<std::string> messages = report_messages();
		ASSERT_EQ(messages.size(), 2u) << c.name;
		EXPECT_EQ(messages[0], c.first_report);
		EXPECT_EQ(messages[1], LOAD_FAILED);
		take_reports();
	}
}

TEST_F(ColladaTest, ADocumentWithoutAVisualSceneGivesNull) {
	DaeDocument doc;
	// The document loads, so this is not the load failure above: the single report comes from the
	// later step that looks for the scene.
	doc.instance_scene = false;
	IRef<SceneNode> root = IRef<SceneNode>(memnew(SceneNode));
	EXPECT_TRUE(Collada::import_scene(write(doc), root).is_null());
	expect_single_report("tools/collada.cpp", "Condition ' !root ' failed. returned: IRef<SceneNode>()");
}

// One URL names an id that does not exist and the other points into a different document. Each
// gives one report, in the order of the nodes, and the import goes on: "Missing" still becomes a
// node, with a null mesh, and "Good" gets its geometry.
TEST_F(ColladaTest, UnresolvedUrlsAreSkippedWithAReport) {
	DaeDocument doc;
	doc.geometries = triangle_geometry("g");
	doc.nodes = node("Missing", instance_geometry("nope")) +
			node("Outside", "<instance_geometry url=\"other.dae#g\"/>") + node("Good", instance_geometry("g"));
	IRef<SceneNode> root = import(doc);
	ASSERT_FALSE(root.is_null());
	std::vector<CapturedReport> got = take_reports();
	ASSERT_EQ(got.size(), 2u);
	EXPECT_EQ(got[0].message, "Condition ' !found || !is(*found, p_element) ' failed. returned: nullptr");
	EXPECT_EQ(got[1].message, "Condition ' !local ' failed. returned: nullptr");
	EXPECT_TRUE(IRef<MeshNode>(child_named(root, "Missing"))->get_mesh().is_null());
	EXPECT_FALSE(IRef<MeshNode>(child_named(root, "Good"))->get_mesh().is_null());
}

// The controller's node becomes a skeleton node, with a mesh node of the same name below it, so
// "Rig" is looked up twice: first under the root, then under the skeleton. The weights are pairs
// of joint and weight index, and the three pairs of zeros tie each vertex to "Bone" with a weight
// of 1.
TEST_F(ColladaTest, ControllerInstancesGiveASkeletonOverASkinnedMeshNode) {
	DaeDocument doc;
	doc.geometries = triangle_geometry("g");
	doc.controllers = "<controller id=\"skin\"><skin source=\"#g\">" + source("skin-binds", { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 }, 16) +
			"<source id=\"skin-joints\"><Name_array id=\"skin-joints-array\" count=\"1\">Bone</Name_array><technique_common><accessor source=\"#skin-joints-array\" count=\"1\"><param type=\"name\"/></accessor></technique_common></source>" +
			source("skin-weights", { 1 }, 1) +
			"<joints><input semantic=\"JOINT\" source=\"#skin-joints\"/><input semantic=\"INV_BIND_MATRIX\" source=\"#skin-binds\"/></joints>"
			"<vertex_weights count=\"3\"><input semantic=\"JOINT\" source=\"#skin-joints\" offset=\"0\"/><input semantic=\"WEIGHT\" source=\"#skin-weights\" offset=\"1\"/>"
			"<vcount>1 1 1</vcount><v>0 0 0 0 0 0</v></vertex_weights></skin></controller>";
	doc.nodes = joint("Bone", "") + node("Rig", "<instance_controller url=\"#skin\"><skeleton>#Bone</skeleton></instance_controller>" + node("Hat", instance_geometry("g")));
	IRef<SceneNode> root = import(doc);
	expect_no_reports();
	IRef<SkeletonNode> rig = child_named(root, "Rig");
	ASSERT_FALSE(rig.is_null());
	EXPECT_EQ(rig->get_bone_count(), 1);
	EXPECT_EQ(str(rig->get_bone_name(0)), "Bone");
	IRef<MeshNode> skinned = child_named(rig, "Rig");
	ASSERT_FALSE(skinned.is_null());
	EXPECT_TRUE(skinned->get_use_skeleton_node());
	ASSERT_FALSE(skinned->get_mesh().is_null());
	EXPECT_TRUE(skinned->get_mesh()->get_surface(0)->get_format() & Surface::FORMAT_ARRAY_WEIGHTS);
	EXPECT_FALSE(child_named(skinned, "Hat").is_null()); // COLLADA children hang below the skinned mesh
}
