#ifndef DRAWN_NODE_TEST_SUPPORT_H
#define DRAWN_NODE_TEST_SUPPORT_H

#include "render/list_indexer.h"
#include "scene/scene_test_support.h"

// A scene test with a recording renderer whose index draws every object it
// holds, and a scene tree to put drawn nodes in. The renderer goes after
// the test body's nodes and before the loop.
class DrawnNodeTest : public SceneTest {
protected:
	IndexedRecordingRenderer *renderer = nullptr;
	IRef<SceneNode> root;

	void SetUp() override {
		SceneTest::SetUp();
		renderer = memnew(IndexedRecordingRenderer);
		root = make_scene("root");
		loop->set_scene_tree(root);
	}
	void TearDown() override {
		loop->set_scene_tree(IRef<SceneNode>());
		root = IRef<SceneNode>();
		memdelete(renderer);
		SceneTest::TearDown();
	}

	ListIndexer &indexer() const { return renderer->indexer; }
	// The index's object of p_node; fails the test when there is none.
	ListIndexer::Object *object_of(const IRef<Node> &p_node) const {
		ListIndexer::Object *object = renderer->indexer.find(p_node.ptr());
		EXPECT_TRUE(object) << "no spatial object for " << name_of(p_node);
		return object;
	}
	// The camera at p_camera, then one indexed render; the calls it made.
	std::vector<std::string> render_from(const Matrix4 &p_camera = Matrix4()) {
		renderer->render_set_matrix(Renderer::MATRIX_CAMERA, p_camera);
		renderer->take();
		renderer->indexer.render();
		return renderer->take();
	}
	static Matrix4 translation(float p_x, float p_y, float p_z) {
		Matrix4 m;
		m.load_translate(p_x, p_y, p_z);
		return m;
	}
};

inline void expect_box(const Rect3 &p_box, const Vector3 &p_pos, const Vector3 &p_size) {
	EXPECT_NEAR(p_box.pos.x, p_pos.x, 1e-5);
	EXPECT_NEAR(p_box.pos.y, p_pos.y, 1e-5);
	EXPECT_NEAR(p_box.pos.z, p_pos.z, 1e-5);
	EXPECT_NEAR(p_box.size.x, p_size.x, 1e-5);
	EXPECT_NEAR(p_box.size.y, p_size.y, 1e-5);
	EXPECT_NEAR(p_box.size.z, p_size.z, 1e-5);
}

#endif
