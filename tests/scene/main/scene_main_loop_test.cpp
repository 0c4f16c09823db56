/*
 * Checks how a scene main loop turns each iteration into event delivery, a frame phase, a physics
 * phase, a post phase and the user hook, and how it swaps scene trees. A recording loop connects
 * itself to the three phase signals and overrides the two user hooks, so the order and step of the
 * calls can be compared as text. It takes the place of the fixture's loop before each test body.
 * The later tests connect callbacks to nodes' own signals to change the tree while a phase runs.
 * The last ones cover quit requests and the singleton.
 */
#include <algorithm>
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

	// The same m is re-aimed and connected three times, so this relies on each connect() keeping
	// the binding as it was at that call.
	RecordingLoop() {
		Method1<float> m;
		m.set(this, &RecordingLoop::on_frame);
		frame_process_signal.connect(m);
		m.set(this, &RecordingLoop::on_physics);
		physics_process_signal.connect(m);
		m.set(this, &RecordingLoop::on_post);
		post_frame_process_signal.connect(m);
	}
	// The swap leaves calls empty, so each expectation sees only what was announced since the
	// previous take().
	std::vector<std::string> take() {
		std::vector<std::string> out;
		out.swap(calls);
		return out;
	}
};

// The fixture's loop is replaced by a recording one.
class SceneMainLoopTest : public SceneTest {
protected:
	// The same object as loop, under its own type so that tests can reach the recordings; it is
	// not a second owner.
	RecordingLoop *recording = nullptr;

	// The base must run first because it provides the loop that is deleted here. That loop has to
	// go before the new one is made: while one is the singleton, a second is refused and gets
	// neither physics world nor network.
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

// Of 600 queued events the first 512 (codes 0 to 511) are delivered and the last 88 are dropped,
// not the oldest overwritten.
TEST_F(SceneMainLoopTest, QueueKeepsTheFirst512EventsInOrder) {
	for (int i = 0; i < 600; i++)
		loop->event(key_event(i));
	EXPECT_TRUE(recording->events.empty()) << "nothing before the iteration";
	EXPECT_FALSE(loop->iteration(0.01));
	ASSERT_EQ(recording->events.size(), 512u);
	for (int i = 0; i < 512; i++)
		ASSERT_EQ(recording->events[i], i);
	// Still 512 afterwards: the delivered events are not replayed, and the 88 surplus ones were
	// not held back for a later frame.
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
	// The first step within the limit delivers the event that waited through both skipped frames.
	loop->iteration(0.016f);
	EXPECT_EQ(recording->events, std::vector<int>{ 7 });
	EXPECT_EQ(recording->take(), (std::vector<std::string>{ "frame:0.016000", "physics:0.016000", "post:0.016000", "user:0.016000" }));
	expect_no_reports();
}

// Physics needs the game flag, no pause flag and a step above zero; the frame and post phases and
// the user hook run in all four cases. The step 0.125 is exact in binary, so its text form has no
// rounding.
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

// Log lines read name:process:flag:step, where the flag is 8 for the normal phase, 16 for physics
// and 32 for post.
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
	// Neither of these two adds a physics line: 0.25 is over the step limit and 0 is no step for
	// physics. So three iterations leave one line. The normal node stays silent because it lacks
	// the game mode flag.
	loop->iteration(0.25f);
	loop->iteration(0);
	EXPECT_EQ(log.take(), std::vector<std::string>{ "physics:process:16:0.125000" });
	// Index 1 because the first iteration announced its frame phase before physics.
	EXPECT_EQ(recording->take()[1], "physics:0.125000");

	// Flags changed inside the tree take effect by the next iteration, and one node can be called
	// in two phases of it.
	normal_only->set_process_flags(Node::MODE_FLAG_GAME | Node::CALLBACK_FLAG_NORMAL | Node::CALLBACK_FLAG_POST);
	loop->iteration(0.125f);
	EXPECT_EQ(log.take(), (std::vector<std::string>{ "normal:process:8:0.125000", "physics:process:16:0.125000", "normal:process:32:0.125000" }));
	expect_no_reports();
}

// Children enter and leave before their parent, and the old tree is completely out before the new
// one enters. Setting the current tree again does nothing, and a null reference just takes the old
// tree out.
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

// Nodes leave the frame phase from anywhere in its list, one of them taken
// out by another node's process callback while the phase runs: the rest
// keep their order, the one taken out is not called after it left, and a
// node that comes back joins at the end.
TEST_F(SceneMainLoopTest, NodesLeavingThePhaseKeepTheOthersInOrder) {
	// Bound to n3, it takes n5 out while the frame phase is between the two, so n5 must miss its
	// turn in that same iteration.
	struct Remover : public SignalTarget {
		IRef<Node> parent;
		IRef<Node> victim;
		void on_process(Uint32 p_flag, float p_step) { parent->take_child(victim); }
	};
	const int COUNT = 9;
	IRef<SceneNode> root = make_scene("root");
	std::vector<IRef<Node> > nodes;
	SceneLog log;
	for (int i = 0; i < COUNT; i++) {
		nodes.push_back(make_node(("n" + std::to_string(i)).c_str()));
		nodes[i]->set_process_flags(Node::MODE_FLAG_GAME | Node::CALLBACK_FLAG_NORMAL);
		root->add_child(nodes[i]);
		log.watch(nodes[i]);
	}
	Remover remover;
	remover.parent = root;
	remover.victim = nodes[5];
	Method2<Uint32, float> remove_method;
	remove_method.set(&remover, &Remover::on_process);
	nodes[3]->process_signal.connect(remove_method);
	loop->set_process_flags(Node::MODE_FLAG_GAME);
	loop->set_scene_tree(root);
	// Takes out the first, a middle and the last entry. That leaves n1, n2, n3, n5, n6 and n7, and
	// n3's callback then removes n5.
	root->take_child(nodes[0]);
	root->take_child(nodes[4]);
	root->take_child(nodes[COUNT - 1]);
	log.take();

	loop->iteration(0.125f);
	const char *const first[] = { "n1", "n2", "n3", "n6", "n7" };
	std::vector<std::string> expected;
	for (const char *name : first)
		expected.push_back(std::string(name) + ":process:8:0.125000");
	std::vector<std::string> lines = log.take();
	// Only process lines are compared, so anything else logged when n5 leaves during the phase
	// does not matter.
	lines.erase(std::remove_if(lines.begin(), lines.end(), [](const std::string &p_line) { return p_line.find(":process:") == std::string::npos; }), lines.end());
	EXPECT_EQ(lines, expected);

	// The remover stays connected, so n3's next call passes a null reference to take_child(),
	// which is expected to change nothing and report nothing.
	remover.victim = IRef<Node>();
	root->add_child(nodes[0]);
	log.take();
	loop->iteration(0.125f);
	expected.clear();
	for (const char *name : { "n1", "n2", "n3", "n6", "n7", "n0" })
		expected.push_back(std::string(name) + ":process:8:0.125000");
	EXPECT_EQ(log.take(), expected);
	expect_no_reports();
}

// A node whose own process callback drops its last reference lives until
// its phase is done with it: the slots after that one still reach it, it
// is freed when the phase returns, its predelete announced once, and the
// nodes after it in the phase still run.
TEST_F(SceneMainLoopTest, NodeDroppedByItsOwnProcessLivesUntilItsPhaseEnds) {
	// Holds the node weakly, since a strong reference here would keep it alive and defeat the
	// test.
	struct Dropper : public SignalTarget {
		IRef<Node> root;
		WeakRef<Node> node;
		std::vector<std::string> seen;
		int predeletes = 0;
		void drop(Uint32 p_flag, float p_step) {
			seen.push_back("drop");
			root->take_child(node.get_ref());
		}
		// Connected to both nodes: called from the dropped node it still finds the name, called
		// from the next one it finds the weak reference null.
		void after(Uint32 p_flag, float p_step) { seen.push_back(node.is_null() ? "after:gone" : "after:" + str(node.ptr()->get_name())); }
		void on_predelete() { predeletes++; }
	};
	IRef<SceneNode> root = make_scene("root");
	Dropper dropper;
	dropper.root = root;
	for (const char *name : { "doomed", "next" }) {
		IRef<Node> node = make_node(name);
		node->set_process_flags(Node::MODE_FLAG_GAME | Node::CALLBACK_FLAG_NORMAL);
		root->add_child(node);
	}
	IRef<Node> doomed = root->get_child("doomed");
	IRef<Node> next = root->get_child("next");
	dropper.node = WeakRef<Node>(doomed);
	Method2<Uint32, float> m;
	m.set(&dropper, &Dropper::drop);
	// drop() is connected ahead of after(), so the second slot runs when the tree has already let
	// go of the node.
	doomed->process_signal.connect(m);
	m.set(&dropper, &Dropper::after);
	doomed->process_signal.connect(m);
	next->process_signal.connect(m);
	Method predelete_method;
	predelete_method.set(&dropper, &Dropper::on_predelete);
	doomed->predelete_signal.connect(predelete_method);
	doomed = IRef<Node>(); // the tree holds it alone
	loop->set_process_flags(Node::MODE_FLAG_GAME);
	loop->set_scene_tree(root);

	loop->iteration(0.125f);
	EXPECT_EQ(dropper.seen, (std::vector<std::string>{ "drop", "after:doomed", "after:gone" }));
	EXPECT_TRUE(dropper.node.is_null());
	EXPECT_EQ(dropper.predeletes, 1);
	EXPECT_EQ(root->get_child_count(), 1);
	expect_no_reports();
}

// iteration() still returns false after a quit request, and finish() leaves the physics world and
// the network in place.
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
	// Game mode with a step above zero would reach the physics phase, which here has no world to
	// step.
	second->set_process_flags(Node::MODE_FLAG_GAME);
	EXPECT_FALSE(second->iteration(0.01));
	memdelete(second);
	// Destroying the refused loop must not clear a singleton that is not its own.
	EXPECT_EQ(SceneMainLoop::get_singleton(), loop);
	expect_no_reports();
}

TEST_F(SceneMainLoopTest, DestroyedLoopClearsItsSingleton) {
	memdelete(loop);
	// The inherited pointer would otherwise dangle after the delete.
	loop = nullptr;
	EXPECT_EQ(SceneMainLoop::get_singleton(), nullptr);
}

} // namespace
