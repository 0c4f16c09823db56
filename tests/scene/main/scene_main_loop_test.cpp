#include <cfloat>
#include <cmath>

#include "scene/main/scene_network.h"
#include "scene/scene_test_support.h"

namespace {

const char *const LOOP_FILE = "scene/main/scene_main_loop.cpp";

// Keeps what reaches its hooks and what the three phases announce.
class RecordingLoop : public SceneMainLoop {
public:
	std::vector<int> events; // the scancode of each delivered key event
	std::vector<std::string> calls;

	void event_user(const InputEvent &p_event) override { events.push_back(p_event.key.scancode); }
	bool iteration_user(float p_time) override {
		calls.push_back("user:" + std::to_string(p_time));
		return false;
	}
	void on_frame(float p_step) { calls.push_back("frame:" + std::to_string(p_step)); }
	void on_physics(float p_step) { calls.push_back("physics:" + std::to_string(p_step)); }
	void on_post(float p_step) { calls.push_back("post:" + std::to_string(p_step)); }

	RecordingLoop() {
		Method1<float> m;
		m.set(this, &RecordingLoop::on_frame);
		frame_process_signal.connect(m);
		m.set(this, &RecordingLoop::on_physics);
		physics_process_signal.connect(m);
		m.set(this, &RecordingLoop::on_post);
		post_frame_process_signal.connect(m);
	}
	std::vector<std::string> take() {
		std::vector<std::string> out;
		out.swap(calls);
		return out;
	}
};

// The fixture's loop is replaced by a recording one.
class SceneMainLoopTest : public SceneTest {
protected:
	RecordingLoop *recording = nullptr;

	void SetUp() override {
		SceneTest::SetUp();
		memdelete(loop);
		recording = memnew(RecordingLoop);
		loop = recording;
	}
};

InputEvent key_event(int p_code) {
	InputEvent event;
	event.type = InputEvent::KEY;
	event.key.scancode = p_code;
	return event;
}

TEST_F(SceneMainLoopTest, QueueKeepsTheFirst512EventsInOrder) {
	for (int i = 0; i < 600; i++)
		loop->event(key_event(i));
	EXPECT_TRUE(recording->events.empty()) << "nothing before the iteration";
	EXPECT_FALSE(loop->iteration(0.01));
	ASSERT_EQ(recording->events.size(), 512u);
	for (int i = 0; i < 512; i++)
		ASSERT_EQ(recording->events[i], i);
	loop->iteration(0.01);
	EXPECT_EQ(recording->events.size(), 512u) << "the queue was emptied";
}

TEST_F(SceneMainLoopTest, StepsOver0_2WaitForTheNextFrame) {
	const float nearest_to_0_2 = 0.2f;
	ASSERT_GT(double(nearest_to_0_2), 0.2);
	loop->set_process_flags(Node::MODE_FLAG_GAME);
	loop->event(key_event(7));
	for (float step : { 0.25f, nearest_to_0_2 }) {
		EXPECT_FALSE(loop->iteration(step));
		EXPECT_TRUE(recording->events.empty());
		EXPECT_TRUE(recording->calls.empty());
	}
	loop->iteration(0.016f);
	EXPECT_EQ(recording->events, std::vector<int>{ 7 });
	EXPECT_EQ(recording->take(), (std::vector<std::string>{ "frame:0.016000", "physics:0.016000", "post:0.016000", "user:0.016000" }));
	expect_no_reports();
}

TEST_F(SceneMainLoopTest, PhysicsRunsOnlyInGameModeWithoutPause) {
	struct Case {
		int flags;
		float step;
		std::vector<std::string> calls;
	} cases[] = {
		{ 0, 0.125f, { "frame:0.125000", "post:0.125000", "user:0.125000" } },
		{ Node::MODE_FLAG_GAME | Node::MODE_FLAG_PAUSE, 0.125f, { "frame:0.125000", "post:0.125000", "user:0.125000" } },
		{ Node::MODE_FLAG_GAME, 0.125f, { "frame:0.125000", "physics:0.125000", "post:0.125000", "user:0.125000" } },
		{ Node::MODE_FLAG_GAME, 0, { "frame:0.000000", "post:0.000000", "user:0.000000" } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.flags);
		loop->set_process_flags(c.flags);
		loop->iteration(c.step);
		EXPECT_EQ(recording->take(), c.calls);
	}
	expect_no_reports();
}

TEST_F(SceneMainLoopTest, NodesAreCalledInThePhasesTheirFlagsSelect) {
	IRef<SceneNode> root = make_scene("root");
	IRef<Node> physics = make_node("physics");
	IRef<Node> normal_only = make_node("normal");
	physics->set_process_flags(Node::MODE_FLAG_GAME | Node::CALLBACK_FLAG_PHYSICS);
	normal_only->set_process_flags(Node::CALLBACK_FLAG_NORMAL);
	root->add_child(physics);
	root->add_child(normal_only);
	SceneLog log;
	log.watch(physics);
	log.watch(normal_only);
	loop->set_process_flags(Node::MODE_FLAG_GAME);
	loop->iteration(0.125f);
	EXPECT_TRUE(log.lines.empty()) << "outside the tree nothing is connected";

	loop->set_scene_tree(root);
	log.take();
	loop->iteration(0.125f);
	loop->iteration(0.25f);
	loop->iteration(0);
	EXPECT_EQ(log.take(), std::vector<std::string>{ "physics:process:16:0.125000" });
	EXPECT_EQ(recording->take()[1], "physics:0.125000");

	normal_only->set_process_flags(Node::MODE_FLAG_GAME | Node::CALLBACK_FLAG_NORMAL | Node::CALLBACK_FLAG_POST);
	loop->iteration(0.125f);
	EXPECT_EQ(log.take(), (std::vector<std::string>{ "normal:process:8:0.125000", "physics:process:16:0.125000", "normal:process:32:0.125000" }));
	expect_no_reports();
}

TEST_F(SceneMainLoopTest, NewTreeEntersAfterTheOldOneLeft) {
	IRef<SceneNode> first = make_scene("first");
	IRef<SceneNode> second = make_scene("second");
	first->add_child(make_node("a"));
	SceneLog log;
	log.watch_loop(loop);
	loop->set_scene_tree(first);
	EXPECT_EQ(log.take(), (std::vector<std::string>{ "enter:a", "enter:first" }));
	loop->set_scene_tree(first);
	EXPECT_TRUE(log.lines.empty());
	loop->set_scene_tree(second);
	EXPECT_EQ(log.take(), (std::vector<std::string>{ "exit:a", "exit:first", "enter:second" }));
	EXPECT_EQ(loop->get_scene_tree().ptr(), second.ptr());
	loop->set_scene_tree(IRef<SceneNode>());
	EXPECT_EQ(log.take(), std::vector<std::string>{ "exit:second" });
	EXPECT_FALSE(first->is_inside_scene_tree());
}

TEST_F(SceneMainLoopTest, OwnHooksNeverEndTheLoop) {
	loop->init();
	loop->request_quit();
	EXPECT_FALSE(loop->iteration(0.01));
	loop->finish();
	EXPECT_NE(loop->get_physics(), nullptr);
	ASSERT_NE(loop->get_network(), nullptr);
	EXPECT_EQ(loop->get_network()->get_status(), SceneNetwork::STATUS_NONE);
	expect_no_reports();
}

// A refused second loop owns no physics world and no network, iterates
// without touching them and leaves the first loop the singleton.
TEST_F(SceneMainLoopTest, SecondLoopIsRefusedButSafe) {
	SceneMainLoop *second = memnew(SceneMainLoop);
	expect_single_report(LOOP_FILE, "Condition ' singleton && singleton!=this ' failed.");
	EXPECT_EQ(SceneMainLoop::get_singleton(), loop);
	EXPECT_EQ(second->get_physics(), nullptr);
	EXPECT_EQ(second->get_network(), nullptr);
	second->set_process_flags(Node::MODE_FLAG_GAME);
	EXPECT_FALSE(second->iteration(0.01));
	memdelete(second);
	EXPECT_EQ(SceneMainLoop::get_singleton(), loop);
	expect_no_reports();
}

TEST_F(SceneMainLoopTest, DestroyedLoopClearsItsSingleton) {
	memdelete(loop);
	loop = nullptr;
	EXPECT_EQ(SceneMainLoop::get_singleton(), nullptr);
}

} // namespace
