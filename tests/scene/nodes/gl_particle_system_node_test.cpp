#include "drivers/posix/time_posix.h"
#include "physics/broad_phase_basic.h"
#include "render/gl_render_test_support.h"
#include "scene/main/scene_main_loop.h"
#include "scene/nodes/camera_node.h"
#include "scene/nodes/particle_system_node.h"
#include "scene/nodes/scene_node.h"

namespace {

const Color CLEAR(80, 80, 100, 255); // what the scene loop clears to

// Particles through the scene loop and the OpenGL renderer: a red column
// rising from the origin, seen by a camera in front of it, for a second of
// frames; hidden, only the clear colour is left.
class GLParticles : public GLRenderTest {
protected:
	TimePosix time; // the frame profiler's clock
	SceneMainLoop *loop = nullptr;
	IRef<SceneNode> root;

	void SetUp() override {
		GLRenderTest::SetUp();
		if (IsSkipped() || HasFatalFailure())
			return;
		gl->set_viewport(0, 0, 64, 64);
		BroadPhaseBasic::make_default();
		loop = memnew(SceneMainLoop);
		loop->set_process_flags(Node::MODE_FLAG_GAME);
		root = IRef<SceneNode>(memnew(SceneNode));
		loop->set_scene_tree(root);
	}
	void TearDown() override {
		if (loop) {
			loop->set_scene_tree(IRef<SceneNode>());
			root = IRef<SceneNode>();
			memdelete(loop);
		}
		GLRenderTest::TearDown();
	}
	// How many pixels of the 16 x 16 block at the centre differ from the clear colour.
	int changed_near_centre() {
		int changed = 0;
		for (int y = 24; y < 40; y++) {
			for (int x = 24; x < 40; x++) {
				Color c = gl->read_pixel(x, y);
				changed += (c.r != CLEAR.r || c.g != CLEAR.g || c.b != CLEAR.b) ? 1 : 0;
			}
		}
		return changed;
	}
};

TEST_F(GLParticles, AColumnOfParticlesShowsUntilTheNodeIsHidden) {
	IRef<CameraNode> camera = memnew(CameraNode);
	root->add_child(camera);
	camera->set_global_matrix(Matrix4().load_translate(0, 1.5f, 8));
	loop->set_current_camera(camera);
	IRef<ParticleSystemNode> particles = memnew(ParticleSystemNode);
	root->add_child(particles);
	particles->set("systems/0/color_start", Color(255, 0, 0, 255));
	particles->set("systems/0/color_end", Color(255, 0, 0, 255));
	particles->set("systems/0/emission_rate", 30.0);

	for (int frame = 0; frame < 20; frame++)
		loop->iteration(0.05f);
	EXPECT_GE(particles->get_particle_count(), 25);
	loop->draw_current_camera();
	EXPECT_GT(changed_near_centre(), 0);

	particles->set("visible", false);
	loop->draw_current_camera();
	EXPECT_EQ(changed_near_centre(), 0);
	expect_no_reports();
}

} // namespace
