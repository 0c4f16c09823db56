#ifndef SCENE_TEST_SUPPORT_H
#define SCENE_TEST_SUPPORT_H

#include <string>
#include <vector>

#include "drivers/posix/time_posix.h"
#include "os/file_test_support.h"
#include "physics/broad_phase_basic.h"
#include "scene/main/scene_main_loop.h"
#include "scene/nodes/dummy_node.h"
#include "scene/nodes/scene_node.h"
#include "types/iapi/iapi_test_support.h"

// What the nodes of a test announce, one line each: "name:event" for node
// events, "name:process:flag:step" for frame callbacks, "enter:name" and
// "exit:name" for the loop's scene signals.
class SceneLog : public SignalTarget {
	struct Watch : public SignalTarget {
		SceneLog *log;
		std::string name;
		void on_event(Node::EventType p_type) { log->lines.push_back(name + ":" + std::to_string(int(p_type))); }
		void on_process(Uint32 p_flag, float p_step) {
			log->lines.push_back(name + ":process:" + std::to_string(p_flag) + ":" + std::to_string(p_step));
		}
	};
	std::vector<Watch *> watches;

	void on_enter(IRef<Node> p_node) { lines.push_back("enter:" + str(p_node->get_name())); }
	void on_exit(IRef<Node> p_node) { lines.push_back("exit:" + str(p_node->get_name())); }

public:
	std::vector<std::string> lines;

	void watch(const IRef<Node> &p_node) {
		Watch *w = memnew(Watch);
		w->log = this;
		w->name = str(p_node->get_name());
		Method1<Node::EventType> event_method;
		event_method.set(w, &Watch::on_event);
		p_node->event_signal.connect(event_method);
		Method2<Uint32, float> process_method;
		process_method.set(w, &Watch::on_process);
		p_node->process_signal.connect(process_method);
		watches.push_back(w);
	}
	void watch_loop(SceneMainLoop *p_loop) {
		Method1<IRef<Node> > enter_method;
		enter_method.set(this, &SceneLog::on_enter);
		p_loop->node_enter_scene_signal.connect(enter_method);
		Method1<IRef<Node> > exit_method;
		exit_method.set(this, &SceneLog::on_exit);
		p_loop->node_exit_scene_signal.connect(exit_method);
	}
	std::vector<std::string> take() {
		std::vector<std::string> out;
		out.swap(lines);
		return out;
	}
	~SceneLog() {
		for (Watch *w : watches)
			memdelete(w);
	}
};

// A scene test has the object owner, the clock the frame profiler reads and
// one scene main loop (with the physics world it makes over the basic broad
// phase, as at start-up), destroyed after the test body released its nodes.
class SceneTest : public PersistTest {
protected:
	TimePosix time;
	SceneMainLoop *loop = nullptr;

	void SetUp() override {
		PersistTest::SetUp();
		BroadPhaseBasic::make_default();
		loop = memnew(SceneMainLoop);
	}
	void TearDown() override {
		if (loop)
			memdelete(loop);
		PersistTest::TearDown();
	}

	static IRef<Node> make_node(const char *p_name) {
		IRef<Node> node = memnew(DummyNode);
		node->set_name(p_name);
		return node;
	}
	static IRef<SceneNode> make_scene(const char *p_name) {
		IRef<SceneNode> node = memnew(SceneNode);
		node->set_name(p_name);
		return node;
	}
	static std::string name_of(const IRef<Node> &p_node) {
		return p_node.is_null() ? "(null)" : str(p_node->get_name());
	}
};

#endif
