#ifndef ANIMATION_NODE_TEST_SUPPORT_H
#define ANIMATION_NODE_TEST_SUPPORT_H

#include <cmath>
#include <functional>
#include <sstream>

#include "scene/drawn_node_test_support.h"
#include "scene/nodes/animation_node.h"

// A node that logs what the animation node writes into its properties:
// "pose" as "x,y,z" of the matrix's translation, anything else as
// "name=value". A test may hook the next property set to run its own code.
class ProbeNode : public Node {
	void _set(const String &p_path, const Variant &p_value) {
		std::ostringstream line;
		if (p_path == "pose") {
			Vector3 t = p_value.get_matrix4().get_translation();
			line << round3(t.x) << "," << round3(t.y) << "," << round3(t.z);
		} else {
			line << str(p_path) << "=" << p_value.get_int();
		}
		log.push_back(line.str());
		std::function<void(const std::string &)> hook;
		hook.swap(once_on_set); // runs once, and may set another
		if (hook)
			hook(str(p_path));
	}
	static double round3(float p_value) {
		double r = std::round(p_value * 1000.0) / 1000.0;
		return r == 0 ? 0 : r; // no "-0"
	}

public:
	std::vector<std::string> log;
	std::function<void(const std::string &)> once_on_set;

	std::vector<std::string> take() {
		std::vector<std::string> out;
		out.swap(log);
		return out;
	}

	ProbeNode() {
		Method2<const String &, const Variant &> set_method;
		set_method.set(this, &ProbeNode::_set);
		set_signal.connect(set_method);
	}
};

// An animation node "player" below a scene root, beside a plain node "Box"
// and a probe "Probe", playing from its own set.
class AnimationNodeTest : public DrawnNodeTest {
protected:
	IRef<AnimationNode> player;
	IRef<AnimationSet> set;
	IRef<Node> box;
	IRef<ProbeNode> probe;

	void SetUp() override {
		DrawnNodeTest::SetUp();
		set = memnew(AnimationSet);
		player = memnew(AnimationNode);
		player->set_name("player");
		player->set_animation_set(set);
		root->add_child(player);
		box = make_node("Box");
		root->add_child(box);
		probe = memnew(ProbeNode);
		probe->set_name("Probe");
		root->add_child(probe);
	}
	void TearDown() override {
		player = IRef<AnimationNode>();
		set = IRef<AnimationSet>();
		box = IRef<Node>();
		probe = IRef<ProbeNode>();
		DrawnNodeTest::TearDown();
	}

	// An animation whose track p_track moves from x = 0 at 0 to x = p_length
	// at p_length (so the applied x is the applied time), stored as p_name.
	IRef<Animation> add_animation(const char *p_name, float p_length, bool p_loops = false, const char *p_track = "Box") {
		IRef<Animation> anim = memnew(Animation);
		int t = anim->add_track(p_track);
		anim->add_location_key(t, 0, Vector3(0, 0, 0));
		anim->add_location_key(t, p_length, Vector3(p_length, 0, 0));
		anim->set_length(p_length);
		anim->set_loop(p_loops);
		set->add_animation(p_name, anim);
		return anim;
	}
	float box_x() const { return box->get_global_matrix().get_translation().x; }
};

#endif
