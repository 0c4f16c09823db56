/*
 * Checks how PrimitiveListNode turns a list of small primitives into a bounding box and into
 * renderer calls. A test fills Primitive records, adds them to a node in the tree, then reads the
 * box or the calls that render_from() returns. ArrayRecorder takes the renderer's place and also
 * notes which optional arrays came as non-null pointers. It is installed in SetUp, before a test
 * asks the renderer for a material or texture.
 */
#include "scene/drawn_node_test_support.h"
#include "scene/nodes/primitive_list_node.h"

namespace {

const char *const PRIMITIVE_FILE = "scene/nodes/primitive_list_node.cpp";

// The recording renderer, noting which optional arrays each primitive got.
class ArrayRecorder : public IndexedRecordingRenderer {
public:
	// One entry for each render_primitive call, so the size counts the draws. Tangents add a "t"
	// after the "n"; a call with vertices alone adds an empty string.
	std::vector<std::string> arrays; // "n", "c", "u" for normals, colours, UVs
	// Copied from the latest call that had UVs; calls without them leave it as it was.
	std::vector<float> first_uvs;

	void render_primitive(int p_points, const Vector3 *p_vertices, const Vector3 *p_normals, const Vector3 *p_tangents, const Color *p_colors, const float *p_uvs) override {
		std::string given = std::string(p_normals ? "n" : "") + (p_tangents ? "t" : "") + (p_colors ? "c" : "") + (p_uvs ? "u" : "");
		arrays.push_back(given);
		// Two floats belong to each point, so a line of 2 points copies 4 values.
		if (p_uvs)
			first_uvs.assign(p_uvs, p_uvs + 2 * p_points);
		RecordingRenderer::render_primitive(p_points, p_vertices, p_normals, p_tangents, p_colors, p_uvs);
	}
};

class PrimitiveListNodeTest : public DrawnNodeTest {
protected:
	void SetUp() override {
		DrawnNodeTest::SetUp();
		// The base SetUp already made a renderer, which must go before its pointer is overwritten.
		// Afterwards renderer and recorder name one object, so it may be deleted only once.
		memdelete(renderer);
		recorder = memnew(ArrayRecorder);
		renderer = recorder;
	}
	ArrayRecorder *recorder = nullptr;

	// Fills two corners and leaves the rest of the record, such as the flags and the texture, at
	// its defaults.
	static PrimitiveListNode::Primitive line(const Vector3 &p_a, const Vector3 &p_b) {
		PrimitiveListNode::Primitive p;
		p.points = 2;
		p.vertices[0] = p_a;
		p.vertices[1] = p_b;
		return p;
	}
};

TEST_F(PrimitiveListNodeTest, BoxHoldsEveryUsedCorner) {
	IRef<PrimitiveListNode> node = memnew(PrimitiveListNode);
	root->add_child(node);
	node->set_local_matrix(translation(0, 10, 0));
	node->add_primitive(line(Vector3(5, 5, 5), Vector3(6, 6, 6)));
	// Boxes are given as position and size: corners 5 and 6 make position 5, size 1. The node's
	// own box ignores its matrix, while the drawn object's box is moved by it, so y becomes 5 + 10
	// = 15.
	expect_box(node->get_local_AABB(), Vector3(5, 5, 5), Vector3(1, 1, 1));
	expect_box(object_of(node)->box, Vector3(5, 15, 5), Vector3(1, 1, 1));

	PrimitiveListNode::Primitive unused = line(Vector3(-9, -9, -9), Vector3(9, 9, 9));
	unused.points = 1; // its second corner is not part of it
	node->add_primitive(unused);
	// The box now runs from -9 to the first line's 6, which is size 15. Had the unused corner at 9
	// counted, the size would be 18.
	expect_box(node->get_local_AABB(), Vector3(-9, -9, -9), Vector3(15, 15, 15));

	node->clear_primitive_list();
	expect_box(node->get_local_AABB(), Vector3(), Vector3());
	PrimitiveListNode::Primitive seed = line(Vector3(1, 2, 3), Vector3(7, 7, 7));
	seed.points = 0; // seeds the box, draws nothing
	// Corner 0 is read even with no points, so the box starts at (1,2,3) and not at the origin.
	// The next line stretches it to (2,4,3), giving size (1,2,0); the seed's corner at 7 stays
	// out.
	node->add_primitive(seed);
	node->add_primitive(line(Vector3(2, 2, 3), Vector3(2, 4, 3)));
	expect_box(node->get_local_AABB(), Vector3(1, 2, 3), Vector3(1, 2, 0));
	std::vector<std::string> calls = render_from();
	EXPECT_EQ(recorder->arrays.size(), 1u) << "the seed draws nothing";
	expect_no_reports();
}

TEST_F(PrimitiveListNodeTest, CornerCountsPastTheRecordAreRefused) {
	IRef<PrimitiveListNode> node = memnew(PrimitiveListNode);
	root->add_child(node);
	// Two counts above the upper limit and one below zero. The refusal comes before the box or the
	// list is touched, or the corner at x = 100 would show in the box.
	for (int points : { 5, 7, -1 }) {
		PrimitiveListNode::Primitive p = line(Vector3(100, 0, 0), Vector3());
		p.points = points;
		node->add_primitive(p);
		expect_single_report(PRIMITIVE_FILE, "Condition ' p_primitive.points<0 || p_primitive.points>MAX_POINTS ' failed.");
	}
	expect_box(node->get_local_AABB(), Vector3(), Vector3());
	render_from();
	EXPECT_TRUE(recorder->arrays.empty());
}

// Optional arrays go to the renderer only when the primitive asks for them;
// texture coordinates only with a texture, which then stays selected.
TEST_F(PrimitiveListNodeTest, OptionalArraysArePassedOnlyWhenFlagged) {
	IRef<PrimitiveListNode> node = memnew(PrimitiveListNode);
	root->add_child(node);
	IRef<Material> material = renderer->create_material();
	node->set("material", IObjRef(material));
	EXPECT_EQ(node->get_material().ptr(), material.ptr());

	// Carries a colour and a normal but sets neither flag, so the renderer must get null for both.
	PrimitiveListNode::Primitive plain = line(Vector3(), Vector3(1, 0, 0));
	plain.colors[0] = Color(255, 0, 0);
	plain.normals[0] = Vector3(0, 1, 0);
	node->add_primitive(plain);
	PrimitiveListNode::Primitive dressed = plain;
	dressed.use_colors = true;
	dressed.use_normals = true;
	node->add_primitive(dressed);
	PrimitiveListNode::Primitive textured = plain;
	// UVs have no flag of their own here; setting a texture is enough to have them passed.
	textured.texture = renderer->create_texture();
	// Index 2 is the first coordinate of the second point, hence { 0, 0, 0.5, 0 } below.
	textured.uvs[2] = 0.5f;
	node->add_primitive(textured);
	// An untouched record must start with zero UVs and opaque colours; the last UV index, 7, and
	// colour 3 both belong to the fourth corner.
	PrimitiveListNode::Primitive zeroed;
	EXPECT_EQ(zeroed.uvs[7], 0.0f);
	EXPECT_EQ(zeroed.colors[3].a, 255);

	std::vector<std::string> calls = render_from();
	EXPECT_EQ(recorder->arrays, (std::vector<std::string>{ "", "nc", "u" }));
	EXPECT_EQ(recorder->first_uvs, (std::vector<float>{ 0, 0, 0.5f, 0 }));
	// Matrix and material are set once for the whole list, and the texture changes just before the
	// primitive that has one. The second line's end colour was never set, so it shows the default
	// (0,0,0,255).
	const std::vector<std::string> expected = {
		"render_scene_begin",
		"render_set_matrix 2",
		"render_primitive_set_material",
		"render_primitive 2 (0,0,0) (1,0,0)",
		"render_primitive 2 (0,0,0) (1,0,0) (255,0,0,255) (0,0,0,255)",
		"render_primitive_change_texture",
		"render_primitive 2 (0,0,0) (1,0,0)",
		"render_scene_end",
	};
	EXPECT_EQ(calls, expected);
	expect_no_reports();
}

TEST_F(PrimitiveListNodeTest, AnEmptyListStillSetsMatrixAndMaterial) {
	IRef<PrimitiveListNode> node = memnew(PrimitiveListNode);
	root->add_child(node);
	EXPECT_EQ(render_from(), (std::vector<std::string>{ "render_scene_begin", "render_set_matrix 2", "render_primitive_set_material null", "render_scene_end" }));
	List<IAPI::PropertyInfo> list;
	node->get_property_list(&list);
	EXPECT_EQ(str(list.back()->get().path), "material");
	EXPECT_EQ(str(node->get_property_hint("material").hint), "Material");
	expect_no_reports();
}

} // namespace
