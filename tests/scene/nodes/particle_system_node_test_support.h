#ifndef PARTICLE_SYSTEM_NODE_TEST_SUPPORT_H
#define PARTICLE_SYSTEM_NODE_TEST_SUPPORT_H

#include "scene/drawn_node_test_support.h"
#include "scene/nodes/camera_node.h"
#include "scene/nodes/particle_system_node.h"
#include "types/math/math_funcs.h"

// Particle nodes in a drawn scene with a seeded generator, so every run
// emits the same particles.
class ParticleTest : public DrawnNodeTest {
protected:
	static constexpr const char *PROPERTIES_FILE = "scene/nodes/particle_system_node_properties.cpp";
	static constexpr const char *NODE_FILE = "scene/nodes/particle_system_node.cpp";

	void SetUp() override {
		DrawnNodeTest::SetUp();
		Math::seed(1234);
	}

	IRef<ParticleSystemNode> make_particles() {
		IRef<ParticleSystemNode> node = memnew(ParticleSystemNode);
		root->add_child(node);
		return node;
	}
	// p_steps steps of p_time each.
	static void run(const IRef<ParticleSystemNode> &p_node, int p_steps, float p_time) {
		for (int i = 0; i < p_steps; i++)
			p_node->process(p_time);
	}
	// The descriptors' particle counts, in particle order.
	static std::vector<int> descriptors_of(const IRef<ParticleSystemNode> &p_node) {
		std::vector<int> out;
		for (int i = 0; i < p_node->get_particle_count(); i++)
			out.push_back(p_node->get_particle(i).descriptor);
		return out;
	}
	IRef<CameraNode> make_current_camera(const Matrix4 &p_place) {
		IRef<CameraNode> camera = memnew(CameraNode);
		root->add_child(camera);
		camera->set_global_matrix(p_place);
		loop->set_current_camera(camera);
		return camera;
	}
};

#endif
