/*
 * Checks what a camera hands to the renderer and when the loop draws through it. IndexedRecorder
 * stands in for the renderer: it logs calls in order, and its spatial index adds an entry and
 * reads back both matrices at the moment it is asked to draw. Comparing the log therefore shows
 * that the matrices are set before anything is drawn. The fixture makes the recorder after the
 * scene and deletes it before the scene is torn down.
 */
#include "render/recording_renderer.h"
#include "render/default_indexer.h"
#include "scene/nodes/camera_node.h"
#include "scene/scene_test_support.h"

namespace {

const char *const CAMERA_FILE = "scene/nodes/camera_node.cpp";

// The shared recording renderer with a spatial index that records when it
// draws and the matrices it reads back then.
class IndexedRecorder : public RecordingRenderer {
	class Indexer : public DefaultIndexer {
	public:
		// Not owned: the indexer is a member of the recorder it points to, so the pointer holds as
		// long as the indexer lives.
		IndexedRecorder *owner = nullptr;
		SpatialObject *create_spatial_object() override { return nullptr; }
		void remove_spatial_object(SpatialObject *p_object) override {}
		void render() override {
			owner->calls.push_back("indexer render");
			owner->seen_projection = owner->render_get_matrix(MATRIX_PROJECTION);
			owner->seen_camera = owner->render_get_matrix(MATRIX_CAMERA);
		}
	};
	Indexer indexer;

public:
	// Set to false, it makes the renderer answer with no index, for the test of that failure.
	bool has_indexer = true;
	Matrix4 seen_projection, seen_camera;

	SpatialIndexer *get_spatial_indexer() override { return has_indexer ? &indexer : nullptr; }

	IndexedRecorder() { indexer.owner = this; }
	// Empties the log as it returns it, so the next comparison sees only later calls.
	std::vector<std::string> take() {
		std::vector<std::string> out;
		out.swap(calls);
		return out;
	}
};

class CameraNodeTest : public SceneTest {
protected:
	// Null once a test has deleted the renderer itself; TearDown then skips it.
	IndexedRecorder *renderer = nullptr;

	void SetUp() override {
		SceneTest::SetUp();
		renderer = memnew(IndexedRecorder);
	}
	void TearDown() override {
		if (renderer)
			memdelete(renderer);
		SceneTest::TearDown();
	}
};

// What the loop draws with no current camera: the frame is still opened, cleared and closed.
const std::vector<std::string> CLEAR_ONLY_FRAME = { "frame_begin", "render_clear 3 (80,80,100,255) 1", "frame_end" };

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
	EXPECT_EQ(renderer->take(), (std::vector<std::string>{ "render_set_matrix 0", "render_set_matrix 1", "indexer render" }));
	// The values fit a perspective view of 60 degrees in height, 4:3 in shape, with planes at 0.1
	// and 100: 1 / tan(30°) = 1.732051, 3/4 of that is 1.299038, -100.1 / 99.9 = -1.002002 and -20
	// / 99.9 = -0.2002002.
	const Matrix4 &projection = renderer->seen_projection;
	EXPECT_NEAR(projection.m[0], 1.299038, 1e-5);
	EXPECT_NEAR(projection.m[5], 1.732051, 1e-5);
	EXPECT_NEAR(projection.m[10], -1.002002, 1e-5);
	EXPECT_NEAR(projection.m[11], -1, 1e-6);
	EXPECT_NEAR(projection.m[14], -0.2002002, 1e-6);
	EXPECT_EQ(projection.m[15], 0);
	EXPECT_TRUE(renderer->seen_camera == camera->get_global_matrix()) << "camera to world, not inverted";
	// The camera itself is only turned, so this x of 1 comes from its parent, the rig.
	EXPECT_NEAR(renderer->seen_camera.m[12], 1, 1e-6);
	expect_no_reports();
}

TEST_F(CameraNodeTest, LoopDrawsThroughTheCurrentCameraWhileItLives) {
	IRef<CameraNode> first = memnew(CameraNode);
	IRef<CameraNode> second = memnew(CameraNode);
	loop->draw();
	EXPECT_EQ(renderer->take(), CLEAR_ONLY_FRAME);

	first->set_as_current();
	// Goes through the call by name, which must have the same effect as the direct call above.
	second->call("set_as_current", List<Variant>());
	EXPECT_EQ(loop->get_current_camera().ptr(), second.ptr());
	loop->draw();
	EXPECT_EQ(renderer->take(), (std::vector<std::string>{ "frame_begin", "render_clear 3 (80,80,100,255) 1", "render_set_matrix 0", "render_set_matrix 1", "indexer render", "frame_end" }));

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
	// An empty log shows that the index is checked before any matrix is set.
	EXPECT_TRUE(renderer->take().empty());
	memdelete(renderer);
	// Cleared so that TearDown does not delete the renderer a second time.
	renderer = nullptr;
	camera->render();
	expect_single_report(CAMERA_FILE, "Condition ' !renderer ' failed.");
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

	// A value of the wrong type is not ignored here: reading the INT as a matrix reports and
	// yields a default Matrix4, which replaces the projection.
	camera->set("projection_matrix", 5);
	expect_single_report("types/variant.cpp", "Condition ' _type!=MATRIX4 ' failed. returned: Matrix4()");
	EXPECT_TRUE(camera->get_projection_matrix().is_identity());
}

} // namespace
