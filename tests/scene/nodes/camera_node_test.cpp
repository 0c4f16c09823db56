#include "render/renderer.h"
#include "render/spatial_indexer.h"
#include "scene/nodes/camera_node.h"
#include "scene/scene_test_support.h"

namespace {

const char *const CAMERA_FILE = "scene/nodes/camera_node.cpp";

// The smallest recorder the camera needs, until the shared recording
// renderer of the render tests replaces it: every call in order, with the
// matrices it was given and an indexer that records when it draws.
class CameraTestRecorder : public Renderer {
	class Indexer : public SpatialIndexer {
	public:
		CameraTestRecorder *owner = nullptr;
		void render() override { owner->calls.push_back("indexer_render"); }
	};
	Indexer indexer;

public:
	std::vector<std::string> calls;
	std::vector<Matrix4> matrices; // of each render_set_matrix, in order
	bool has_indexer = true;

	void frame_begin() override { calls.push_back("frame_begin"); }
	void frame_end() override { calls.push_back("frame_end"); }
	void render_clear(Uint32 p_flags, const Color &p_color, float p_depth) override {
		calls.push_back("clear:" + std::to_string(p_flags) + ":" + std::to_string(p_color.r) + "," + std::to_string(p_color.g) + "," + std::to_string(p_color.b) + "," + std::to_string(p_color.a) + ":" + std::to_string(p_depth));
	}
	void render_set_matrix(int p_matrix_mode, const Matrix4 &p_matrix) override {
		calls.push_back("matrix:" + std::to_string(p_matrix_mode));
		matrices.push_back(p_matrix);
	}
	Color read_pixel(int p_x, int p_y) override { return Color(); }
	bool can_render() override { return true; }
	void set_viewport(int p_x, int p_y, int p_width, int p_height) override {}
	String get_name() override { return "camera test recorder"; }
	SpatialIndexer *get_spatial_indexer() override { return has_indexer ? &indexer : nullptr; }

	CameraTestRecorder() { indexer.owner = this; }
	std::vector<std::string> take() {
		std::vector<std::string> out;
		out.swap(calls);
		return out;
	}
};

class CameraNodeTest : public SceneTest {
protected:
	CameraTestRecorder *renderer = nullptr;

	void SetUp() override {
		SceneTest::SetUp();
		renderer = memnew(CameraTestRecorder);
	}
	void TearDown() override {
		memdelete(renderer);
		SceneTest::TearDown();
	}
};

const std::vector<std::string> CLEAR_ONLY_FRAME = { "frame_begin", "clear:3:80,80,100,255:1.000000", "frame_end" };

TEST_F(CameraNodeTest, RenderHandsProjectionAndGlobalMatrixToTheRenderer) {
	IRef<Node> rig = make_node("rig");
	IRef<CameraNode> camera = memnew(CameraNode);
	rig->add_child(camera);
	Matrix4 move;
	move.load_translate(1, 2, 3);
	rig->set_local_matrix(move);
	Matrix4 turn;
	turn.load_rotate(Vector3(0, 1, 0), 0.7);
	camera->set_local_matrix(turn);

	camera->render();
	EXPECT_EQ(renderer->take(), (std::vector<std::string>{ "matrix:0", "matrix:1", "indexer_render" }));
	ASSERT_EQ(renderer->matrices.size(), 2u);
	const Matrix4 &projection = renderer->matrices[0];
	EXPECT_NEAR(projection.m[0], 1.299038, 1e-5);
	EXPECT_NEAR(projection.m[5], 1.732051, 1e-5);
	EXPECT_NEAR(projection.m[10], -1.002002, 1e-5);
	EXPECT_NEAR(projection.m[11], -1, 1e-6);
	EXPECT_NEAR(projection.m[14], -0.2002002, 1e-6);
	EXPECT_EQ(projection.m[15], 0);
	EXPECT_TRUE(renderer->matrices[1] == camera->get_global_matrix()) << "camera to world, not inverted";
	EXPECT_NEAR(renderer->matrices[1].m[12], 1, 1e-6);
	expect_no_reports();
}

TEST_F(CameraNodeTest, LoopDrawsThroughTheCurrentCameraWhileItLives) {
	IRef<CameraNode> first = memnew(CameraNode);
	IRef<CameraNode> second = memnew(CameraNode);
	loop->draw();
	EXPECT_EQ(renderer->take(), CLEAR_ONLY_FRAME);

	first->set_as_current();
	second->call("set_as_current", List<Variant>());
	EXPECT_EQ(loop->get_current_camera().ptr(), second.ptr());
	loop->draw();
	EXPECT_EQ(renderer->take(), (std::vector<std::string>{ "frame_begin", "clear:3:80,80,100,255:1.000000", "matrix:0", "matrix:1", "indexer_render", "frame_end" }));

	second = IRef<CameraNode>();
	EXPECT_TRUE(loop->get_current_camera().is_null()) << "the loop does not keep it alive, nor bring the first back";
	loop->draw();
	EXPECT_EQ(renderer->take(), CLEAR_ONLY_FRAME);
	expect_no_reports();
}

TEST_F(CameraNodeTest, RenderWithoutRendererOrIndexerDrawsNothing) {
	IRef<CameraNode> camera = memnew(CameraNode);
	renderer->has_indexer = false;
	camera->render();
	expect_single_report(CAMERA_FILE, "Condition ' !indexer ' failed.");
	EXPECT_TRUE(renderer->take().empty());
	memdelete(renderer);
	renderer = nullptr;
	camera->render();
	expect_single_report(CAMERA_FILE, "Condition ' !renderer ' failed.");
	renderer = memnew(CameraTestRecorder);
}

TEST_F(CameraNodeTest, ProjectionPropertyAndMethodFollowNodes) {
	IRef<CameraNode> camera = memnew(CameraNode);
	Variant value = camera->get("projection_matrix");
	ASSERT_EQ(value.get_type(), Variant::MATRIX4);
	EXPECT_TRUE(value.get_matrix4() == camera->get_projection_matrix());

	List<IAPI::PropertyInfo> properties;
	camera->get_property_list(&properties);
	ASSERT_EQ(properties.size(), 8);
	EXPECT_EQ(str(properties.back()->get().path), "projection_matrix");
	List<IAPI::MethodInfo> methods;
	camera->get_method_list(&methods);
	ASSERT_EQ(methods.size(), 1);
	EXPECT_EQ(str(methods.back()->get().name), "set_as_current");

	camera->set("projection_matrix", 5);
	expect_single_report("types/variant.cpp", "Condition ' _type!=MATRIX4 ' failed. returned: Matrix4()");
	EXPECT_TRUE(camera->get_projection_matrix().is_identity());
}

} // namespace
