#include <functional>

#include "scene/scene_test_support.h"
#include "types/counting_static_pool.h"

namespace {

const int FRAME_FLAGS = Node::MODE_FLAG_GAME | Node::CALLBACK_FLAG_NORMAL;

// A listener connected to the frame signal beside the nodes.
struct FrameListener : public SignalTarget {
	std::vector<std::string> *lines;
	void on_frame(float p_step) { lines->push_back("listener:process:frame"); }
	Method1<float> method() {
		Method1<float> m;
		m.set(this, &FrameListener::on_frame);
		return m;
	}
};

// Runs an action from a node's process callback, once per arming.
struct ProcessAction : public SignalTarget {
	std::function<void()> action;
	void on_process(Uint32 p_flag, float p_step) {
		std::function<void()> run;
		run.swap(action);
		if (run)
			run();
	}
};

// A scene root under the fixture's loop whose children, named as given,
// join the frame phase in that order; the log hears their process calls.
// Public: the table of tree changes reaches them.
class NodePhaseTest : public SceneTest {
public:
	IRef<SceneNode> root;
	SceneLog log;

	void SetUp() override {
		SceneTest::SetUp();
		root = make_scene("root");
		loop->set_process_flags(Node::MODE_FLAG_GAME);
		loop->set_scene_tree(root);
	}
	void TearDown() override {
		root = IRef<SceneNode>();
		SceneTest::TearDown();
	}

	IRef<Node> add_joining(const IRef<Node> &p_parent, const std::string &p_name) {
		IRef<Node> node = make_node(p_name.c_str());
		node->set_process_flags(FRAME_FLAGS);
		log.watch(node);
		p_parent->add_child(node);
		return node;
	}
	// The names called in one frame, in order.
	std::vector<std::string> frame() {
		log.take();
		loop->iteration(0.125f);
		std::vector<std::string> names;
		for (const std::string &line : log.take()) {
			if (line.find(":process:") != std::string::npos)
				names.push_back(line.substr(0, line.find(':')));
		}
		return names;
	}
};

typedef std::vector<std::string> Names;

// Each node stands in the phase where it last joined, among the signal's
// other connections as if it had a connection of its own.
TEST_F(NodePhaseTest, NodesAndListenersAreCalledInTheOrderTheyJoined) {
	IRef<Node> a = add_joining(root, "a");
	add_joining(root, "b");
	FrameListener listener;
	listener.lines = &log.lines;
	ASSERT_GE(loop->frame_process_signal.connect(listener.method()), 0);
	add_joining(root, "c");
	EXPECT_EQ(frame(), (Names{ "a", "b", "listener", "c" }));

	a->set_process_flags(FRAME_FLAGS); // rejoins at the end
	EXPECT_EQ(frame(), (Names{ "b", "listener", "c", "a" }));
	loop->frame_process_signal.disconnect(listener.method());
	loop->frame_process_signal.connect(listener.method());
	add_joining(a, "d");
	EXPECT_EQ(frame(), (Names{ "b", "c", "a", "listener", "d" }));

	// Joining during the phase, before the newest stretch of nodes is reached.
	ProcessAction act;
	Method2<Uint32, float> m;
	m.set(&act, &ProcessAction::on_process);
	root->get_child("b")->process_signal.connect(m);
	act.action = [&] { add_joining(root, "x"); };
	EXPECT_EQ(frame(), (Names{ "b", "c", "a", "listener", "d" }));
	EXPECT_EQ(frame(), (Names{ "b", "c", "a", "listener", "d", "x" }));
	expect_no_reports();
}

// What a's process callback does to the tree in the first frame, and the
// order of the first frame and of the next: a node joining during a phase
// waits for the next one, after everything that joined before it; one
// leaving is not called again.
TEST_F(NodePhaseTest, NodesJoiningOrLeavingDuringAPhase) {
	struct Case {
		const char *what;
		std::function<void(NodePhaseTest *, IRef<Node>, IRef<Node>, IRef<Node>)> action; // a, b, c
		Names first;
		Names next;
	} cases[] = {
		{ "a adds x", [](NodePhaseTest *t, IRef<Node> a, IRef<Node> b, IRef<Node> c) { t->add_joining(t->root, "x"); },
				{ "a", "b", "c" }, { "a", "b", "c", "x" } },
		{ "a rejoins", [](NodePhaseTest *t, IRef<Node> a, IRef<Node> b, IRef<Node> c) { a->set_process_flags(FRAME_FLAGS); },
				{ "a", "b", "c" }, { "b", "c", "a" } },
		{ "a takes c out", [](NodePhaseTest *t, IRef<Node> a, IRef<Node> b, IRef<Node> c) { t->root->take_child(c); },
				{ "a", "b" }, { "a", "b" } },
		{ "a takes itself out", [](NodePhaseTest *t, IRef<Node> a, IRef<Node> b, IRef<Node> c) { t->root->take_child(a); },
				{ "a", "b", "c" }, { "b", "c" } },
		{ "a moves c under b", [](NodePhaseTest *t, IRef<Node> a, IRef<Node> b, IRef<Node> c) { b->add_child(t->root->take_child(c)); },
				{ "a", "b" }, { "a", "b", "c" } },
		{ "a rejoins b, then adds x", [](NodePhaseTest *t, IRef<Node> a, IRef<Node> b, IRef<Node> c) {
			 b->set_process_flags(FRAME_FLAGS);
			 t->add_joining(t->root, "x");
		 },
				{ "a", "c" }, { "a", "c", "b", "x" } },
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.what);
		root = make_scene("root");
		loop->set_scene_tree(root);
		IRef<Node> a = add_joining(root, "a");
		IRef<Node> b = add_joining(root, "b");
		IRef<Node> c = add_joining(root, "c");
		ProcessAction act;
		Method2<Uint32, float> m;
		m.set(&act, &ProcessAction::on_process);
		a->process_signal.connect(m);
		act.action = [&] { k.action(this, a, b, c); };
		EXPECT_EQ(frame(), k.first);
		EXPECT_EQ(frame(), k.next);
	}
	expect_no_reports();
}

// Most nodes leave, some while the phase runs: the rest keep their order,
// and each still leaves from its own place (a stale place would take
// another node out, or none).
TEST_F(NodePhaseTest, ManyLeavingKeepTheRestInOrderAndInTheirPlaces) {
	const int COUNT = 24;
	std::vector<IRef<Node> > nodes;
	for (int i = 0; i < COUNT; i++)
		nodes.push_back(add_joining(root, "n" + std::to_string(i)));
	ProcessAction act;
	Method2<Uint32, float> m;
	m.set(&act, &ProcessAction::on_process);
	nodes[0]->process_signal.connect(m);
	act.action = [&] {
		for (int i = 1; i < COUNT; i += 2)
			root->take_child(nodes[i]);
	};
	frame();
	for (int i = 2; i < COUNT; i += 4)
		root->take_child(nodes[i]);
	Names expected;
	for (int i = 0; i < COUNT; i += 4)
		expected.push_back("n" + std::to_string(i));
	EXPECT_EQ(frame(), expected);

	for (int leaving : { 8, 0, 20 }) {
		root->take_child(nodes[leaving]);
		expected.erase(std::find(expected.begin(), expected.end(), "n" + std::to_string(leaving)));
		EXPECT_EQ(frame(), expected) << "n" << leaving << " left";
	}
	root->add_child(nodes[1]);
	expected.push_back("n1");
	EXPECT_EQ(frame(), expected);
	expect_no_reports();
}

// Destroying the loop takes every node out of its phases; the nodes live
// on, change flags and die without it, and join the next loop's phases.
TEST_F(NodePhaseTest, NodesOutliveTheirLoopAndJoinTheNextOne) {
	IRef<Node> a = add_joining(root, "a");
	IRef<Node> b = add_joining(a, "b");
	add_joining(root, "gone");
	memdelete(loop);
	loop = nullptr;
	b->set_process_flags(FRAME_FLAGS);
	a->take_child(b);
	b = IRef<Node>();
	root->take_child(root->get_child("gone"));

	loop = memnew(SceneMainLoop);
	loop->set_process_flags(Node::MODE_FLAG_GAME);
	EXPECT_EQ(frame(), Names{}) << "the tree stays inside, but joined nothing";
	a->set_process_flags(FRAME_FLAGS);
	add_joining(root, "c");
	EXPECT_EQ(frame(), (Names{ "a", "c" }));
	expect_no_reports();
}

// Entering the scene costs no allocation per node: the nodes of a subtree
// share their place in the phase.
TEST_F(NodePhaseTest, SubtreeEntersWithoutAnAllocationPerNode) {
	const int COUNT = 256;
	IRef<Node> parent = make_node("parent");
	for (int i = 0; i < COUNT; i++) {
		IRef<Node> child = make_node(("n" + std::to_string(i)).c_str());
		child->set_process_flags(FRAME_FLAGS);
		parent->add_child(child);
	}
	int allocations;
	{
		CountingStaticPool pool;
		root->add_child(parent);
		allocations = pool.allocations();
	}
	EXPECT_LT(allocations, 16);
	int children_called = 0;
	struct Counter : public SignalTarget {
		int *count;
		void on_process(Uint32 p_flag, float p_step) { (*count)++; }
	} counter;
	counter.count = &children_called;
	Method2<Uint32, float> m;
	m.set(&counter, &Counter::on_process);
	for (int i = 0; i < COUNT; i++)
		parent->get_child_by_index(i)->process_signal.connect(m);
	loop->iteration(0.125f);
	EXPECT_EQ(children_called, COUNT);
	expect_no_reports();
}

// A node that takes itself out of the tree, its only holder, from its sole
// callback and looks at itself afterwards.
struct SelfDroppingNode : public DummyNode {
	bool *destroyed = nullptr;
	std::vector<std::string> *seen = nullptr;
	void drop_self() {
		bool *gone = destroyed; // read before the node may go
		std::vector<std::string> *lines = seen;
		get_parent()->take_child(IRef<Node>(this));
		lines->push_back(*gone ? "freed during its call" : "alive during its call");
	}
	void on_process(Uint32 p_flag, float p_step) { drop_self(); }
	~SelfDroppingNode() override { *destroyed = true; }
};

struct SelfDropper : public SignalTarget {
	SelfDroppingNode *node;
	void on_process(Uint32 p_flag, float p_step) { node->drop_self(); }
};

// Whether the node's sole callback is its own method (as engine nodes
// connect theirs) or another object's, the node lives until that call
// returns and is gone before the next node is called.
TEST_F(NodePhaseTest, ANodeDroppedByItsSoleCallbackLivesUntilTheCallReturns) {
	for (bool own_method : { true, false }) {
		SCOPED_TRACE(own_method ? "own method" : "another object's");
		bool destroyed = false;
		std::vector<std::string> seen;
		SelfDroppingNode *node = memnew(SelfDroppingNode);
		node->destroyed = &destroyed;
		node->seen = &seen;
		node->set_name("self");
		node->set_process_flags(FRAME_FLAGS);
		SelfDropper dropper;
		dropper.node = node;
		Method2<Uint32, float> m;
		if (own_method)
			m.set(node, &SelfDroppingNode::on_process);
		else
			m.set(&dropper, &SelfDropper::on_process);
		node->process_signal.connect(m);
		root->add_child(IRef<Node>(node));
		ProcessAction next;
		next.action = [&] { seen.push_back(destroyed ? "next: self gone" : "next: self alive"); };
		Method2<Uint32, float> next_method;
		next_method.set(&next, &ProcessAction::on_process);
		IRef<Node> after = make_node("next");
		after->set_process_flags(FRAME_FLAGS);
		after->process_signal.connect(next_method);
		root->add_child(after);
		frame();
		EXPECT_EQ(seen, (Names{ "alive during its call", "next: self gone" }));
		root->take_child(after);
	}
	expect_no_reports();
}

// A node's sole callback, on whatever object and base it lives: each call
// is logged with the object the member function was given.
struct PhaseCall {
	const void *object;
	std::string member;
	Uint32 flag;
	float step;
};
std::vector<PhaseCall> phase_calls;

struct Padding {
	virtual ~Padding() {}
	Uint64 filler[3] = {};
};

struct CallRecorder : public SignalTarget {
	void on_process(Uint32 p_flag, float p_step) { phase_calls.push_back({ this, "plain", p_flag, p_step }); }
	virtual void on_process_virtual(Uint32 p_flag, float p_step) { phase_calls.push_back({ this, "base", p_flag, p_step }); }
	virtual ~CallRecorder() {}
};

// CallRecorder at an offset inside the object: its members are reached
// through an adjusted pointer.
struct SecondBaseRecorder : public Padding, public CallRecorder {};

struct OverridingRecorder : public CallRecorder {
	void on_process_virtual(Uint32 p_flag, float p_step) override { phase_calls.push_back({ this, "override", p_flag, p_step }); }
};

// The phase calls a node's sole direct callback without its signal, yet
// each kind of member must reach the object and function the signal
// would: a member of a base at an offset gets the base's address, a
// virtual one the override. Two frames: before and after the phase made
// its shortcuts.
TEST_F(NodePhaseTest, ASoleCallbackReachesItsObjectWhateverTheMember) {
	SecondBaseRecorder second_base;
	OverridingRecorder overriding;
	CallRecorder plain;
	struct Case {
		const char *name;
		Method2<Uint32, float> method;
		const void *object;
		const char *member;
	} cases[3];
	cases[0] = { "plain member", {}, static_cast<CallRecorder *>(&plain), "plain" };
	cases[0].method.set(&plain, &CallRecorder::on_process);
	cases[1] = { "member of a base at an offset", {}, static_cast<CallRecorder *>(&second_base), "plain" };
	cases[1].method.set<SecondBaseRecorder>(&second_base, &CallRecorder::on_process);
	ASSERT_NE(static_cast<const void *>(&second_base), cases[1].object);
	cases[2] = { "overridden virtual member", {}, static_cast<CallRecorder *>(&overriding), "override" };
	cases[2].method.set<CallRecorder>(&overriding, &CallRecorder::on_process_virtual);
	for (Case &c : cases) {
		SCOPED_TRACE(c.name);
		IRef<Node> node = make_node("n");
		node->set_process_flags(FRAME_FLAGS);
		node->process_signal.connect(c.method);
		root->add_child(node);
		phase_calls.clear();
		frame();
		frame();
		ASSERT_EQ(phase_calls.size(), 2u);
		for (const PhaseCall &call : phase_calls) {
			EXPECT_EQ(call.object, c.object);
			EXPECT_EQ(call.member, c.member);
			EXPECT_EQ(call.flag, Uint32(Node::CALLBACK_FLAG_NORMAL));
			EXPECT_EQ(call.step, 0.125f);
		}
		root->take_child(node);
	}
	expect_no_reports();
}

} // namespace
