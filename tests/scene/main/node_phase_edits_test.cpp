// Random tree, flag and callback edits, made between frames and from the
// nodes' own callbacks during them, checked against a plain model of the
// frame phase: nodes are called in the order they last joined, a node that
// leaves before it is reached is skipped, one that joins waits for the next
// frame, and each node's callbacks follow the signal's rules.
#include <random>

#include "scene/scene_test_support.h"

namespace {

const int NODES = 8;
const int ROOT = -1; // a parent: the scene root
const int NO_PARENT = -2; // a parent: none, the node heads a detached subtree
const int FRAME_FLAGS = Node::MODE_FLAG_GAME | Node::CALLBACK_FLAG_NORMAL;
// Joined to the frame phase but in no mode the loop runs, and joined to
// another phase only.
const int OTHER_FLAGS[] = { FRAME_FLAGS, 0, Node::MODE_FLAG_EDITOR | Node::CALLBACK_FLAG_NORMAL,
	Node::MODE_FLAG_GAME | Node::CALLBACK_FLAG_POST };

enum EditKind {
	MOVE, // node under target (ROOT or a node)
	DETACH,
	SET_FLAGS, // node's flags to OTHER_FLAGS[target]
	TOGGLE_RECORDER, // destroyed when connected (its target goes), else made
	TOGGLE_ECHO, // bound; disconnected by id when connected, else connected
};

struct Edit {
	EditKind kind;
	int node;
	int target;
};

// One node's callbacks in the model, in connection order.
struct ModelCallback {
	char kind; // 'r' recorder, 'e' echo
	int serial; // which connection: a removed and remade one is another
};

struct ModelNode {
	int parent = ROOT;
	std::vector<int> children; // in order
	int flags = FRAME_FLAGS;
	std::vector<ModelCallback> callbacks;
	int join = 0; // serial of the node's place in the frame phase; 0: none
};

// What the phase should do, computed without the engine.
class PhaseModel {
	ModelNode nodes[NODES];
	std::vector<int> root_children;
	std::vector<std::pair<int, int> > phase; // (node, join serial), in join order
	int serial = 0;

	std::vector<int> &children_of(int p_parent) { return p_parent == ROOT ? root_children : nodes[p_parent].children; }
	bool inside(int p_node) const {
		int n = p_node;
		while (n >= 0)
			n = nodes[n].parent;
		return n == ROOT;
	}
	bool in_subtree(int p_node, int p_top) const {
		for (int n = p_node; n >= 0; n = nodes[n].parent) {
			if (n == p_top)
				return true;
		}
		return false;
	}
	void join(int p_node) {
		nodes[p_node].join = 0;
		if (inside(p_node) && (nodes[p_node].flags & Node::CALLBACK_FLAG_NORMAL)) {
			nodes[p_node].join = ++serial;
			phase.push_back({ p_node, serial });
		}
	}
	// Deepest first, as the subtree enters the scene.
	void enter(int p_node) {
		for (int child : nodes[p_node].children)
			enter(child);
		join(p_node);
	}
	void leave(int p_node) {
		for (int child : nodes[p_node].children)
			leave(child);
		nodes[p_node].join = 0;
	}
	void detach(int p_node) {
		if (nodes[p_node].parent == NO_PARENT)
			return;
		std::vector<int> &siblings = children_of(nodes[p_node].parent);
		siblings.erase(std::find(siblings.begin(), siblings.end(), p_node));
		nodes[p_node].parent = NO_PARENT;
		leave(p_node);
	}
	void toggle(int p_node, char p_kind) {
		std::vector<ModelCallback> &callbacks = nodes[p_node].callbacks;
		for (size_t i = 0; i < callbacks.size(); i++) {
			if (callbacks[i].kind == p_kind) {
				callbacks.erase(callbacks.begin() + i);
				return;
			}
		}
		callbacks.push_back({ p_kind, ++serial });
	}
	bool connected(int p_node, const ModelCallback &p_callback) const {
		for (const ModelCallback &c : nodes[p_node].callbacks) {
			if (c.serial == p_callback.serial)
				return true;
		}
		return false;
	}

public:
	std::vector<Edit> armed[NODES]; // run by the node's next callback

	PhaseModel() {
		for (int i = 0; i < NODES; i++) {
			root_children.push_back(i);
			nodes[i].callbacks.push_back({ 'r', ++serial });
			join(i);
		}
	}

	// False, with nothing changed, for an edit the engine refuses (a cycle).
	bool allows(const Edit &p_edit) const {
		return p_edit.kind != MOVE || p_edit.target == ROOT || !in_subtree(p_edit.target, p_edit.node);
	}
	void apply(const Edit &p_edit) {
		int n = p_edit.node;
		switch (p_edit.kind) {
			case MOVE:
				detach(n);
				nodes[n].parent = p_edit.target;
				children_of(p_edit.target).push_back(n);
				if (inside(n))
					enter(n);
				break;
			case DETACH:
				detach(n);
				break;
			case SET_FLAGS:
				nodes[n].flags = OTHER_FLAGS[p_edit.target];
				join(n);
				break;
			case TOGGLE_RECORDER:
				toggle(n, 'r');
				break;
			case TOGGLE_ECHO:
				toggle(n, 'e');
				break;
			default:
				break;
		}
	}
	// "node:kind" for each callback the frame calls.
	std::vector<std::string> frame() {
		std::vector<std::string> calls;
		std::vector<std::pair<int, int> > joined = phase;
		for (const std::pair<int, int> &place : joined) {
			int n = place.first;
			if (nodes[n].join != place.second || !(nodes[n].flags & Node::MODE_FLAG_GAME))
				continue;
			std::vector<ModelCallback> emitted = nodes[n].callbacks;
			for (const ModelCallback &callback : emitted) {
				if (!connected(n, callback))
					continue;
				calls.push_back(std::to_string(n) + ":" + callback.kind);
				std::vector<Edit> edits;
				edits.swap(armed[n]);
				for (const Edit &edit : edits)
					apply(edit);
			}
		}
		return calls;
	}
};

class NodePhaseEditsTest;

// One callback of one node: in the frame phase, logs "node:kind", then runs
// the edits armed on the node. A recorder may be destroyed by its own edits.
struct Recorder : public SignalTarget {
	NodePhaseEditsTest *test;
	int node;
	char kind;
	void on_process(Uint32 p_flag, float p_step);
	void on_bound_process(Uint32 p_flag, float p_step, int p_bound) { on_process(p_flag, p_step); }
	Method2<Uint32, float> method() {
		Method2<Uint32, float> m;
		m.set(this, &Recorder::on_process);
		return m;
	}
	// As a script's slot is connected: a Method with a bound argument.
	Method2<Uint32, float> bound_method() {
		Method3<Uint32, float, int> inner;
		inner.set(this, &Recorder::on_bound_process);
		Method2<Uint32, float> m;
		m.bind(inner, node);
		return m;
	}
};

class NodePhaseEditsTest : public SceneTest, public ::testing::WithParamInterface<unsigned> {
public:
	IRef<SceneNode> root;
	IRef<Node> nodes[NODES];
	Recorder *recorders[NODES] = {}; // null while disconnected
	Recorder echoes[NODES];
	int echo_ids[NODES];
	std::vector<Edit> armed[NODES];
	std::vector<std::string> calls;

	void SetUp() override {
		SceneTest::SetUp();
		root = make_scene("root");
		loop->set_process_flags(Node::MODE_FLAG_GAME);
		loop->set_scene_tree(root);
		for (int i = 0; i < NODES; i++) {
			nodes[i] = make_node(("n" + std::to_string(i)).c_str());
			nodes[i]->set_process_flags(FRAME_FLAGS);
			echoes[i].test = this;
			echoes[i].node = i;
			echoes[i].kind = 'e';
			echo_ids[i] = -1;
			toggle_recorder(i);
			root->add_child(nodes[i]);
		}
	}
	void TearDown() override {
		for (int i = 0; i < NODES; i++) {
			if (recorders[i])
				memdelete(recorders[i]);
			nodes[i] = IRef<Node>();
		}
		root = IRef<SceneNode>();
		SceneTest::TearDown();
	}

	void toggle_recorder(int p_node) {
		if (recorders[p_node]) {
			memdelete(recorders[p_node]); // its connection goes with it
			recorders[p_node] = nullptr;
			return;
		}
		recorders[p_node] = memnew(Recorder);
		recorders[p_node]->test = this;
		recorders[p_node]->node = p_node;
		recorders[p_node]->kind = 'r';
		nodes[p_node]->process_signal.connect(recorders[p_node]->method());
	}
	void toggle_echo(int p_node) {
		if (echo_ids[p_node] >= 0) {
			nodes[p_node]->process_signal.disconnect(echo_ids[p_node]);
			echo_ids[p_node] = -1;
			return;
		}
		echo_ids[p_node] = nodes[p_node]->process_signal.connect(echoes[p_node].bound_method());
	}
	void apply(const Edit &p_edit) {
		IRef<Node> node = nodes[p_edit.node];
		switch (p_edit.kind) {
			case MOVE: {
				IRef<Node> parent = node->get_parent();
				if (!parent.is_null())
					parent->take_child(node);
				IRef<Node> target = p_edit.target == ROOT ? IRef<Node>(root) : nodes[p_edit.target];
				target->add_child(node);
			} break;
			case DETACH: {
				IRef<Node> parent = node->get_parent();
				if (!parent.is_null())
					parent->take_child(node);
			} break;
			case SET_FLAGS:
				node->set_process_flags(OTHER_FLAGS[p_edit.target]);
				break;
			case TOGGLE_RECORDER:
				toggle_recorder(p_edit.node);
				break;
			case TOGGLE_ECHO:
				toggle_echo(p_edit.node);
				break;
			default:
				break;
		}
	}
	void called(int p_node, char p_kind) {
		calls.push_back(std::to_string(p_node) + ":" + p_kind);
		std::vector<Edit> edits;
		edits.swap(armed[p_node]);
		for (const Edit &edit : edits)
			apply(edit);
	}
	std::vector<std::string> frame() {
		calls.clear();
		loop->iteration(0.125f);
		return calls;
	}
};

void Recorder::on_process(Uint32 p_flag, float p_step) {
	if (p_flag == Node::CALLBACK_FLAG_NORMAL)
		test->called(node, kind);
}

// Callback edits come twice as often as tree and flag edits: most frames
// then begin without a node joining, with the shortcuts of the last one.
Edit random_edit(std::mt19937 &r_random) {
	const EditKind KINDS[] = { MOVE, DETACH, SET_FLAGS, TOGGLE_RECORDER, TOGGLE_RECORDER, TOGGLE_ECHO, TOGGLE_ECHO };
	Edit edit;
	edit.kind = KINDS[r_random() % (sizeof(KINDS) / sizeof(KINDS[0]))];
	edit.node = int(r_random() % NODES);
	if (edit.kind == MOVE)
		edit.target = int(r_random() % (NODES + 1)) - 1; // ROOT or a node
	else
		edit.target = int(r_random() % (sizeof(OTHER_FLAGS) / sizeof(OTHER_FLAGS[0])));
	return edit;
}

// Each seed is one game of FRAMES frames.
TEST_P(NodePhaseEditsTest, RandomEditsBetweenAndDuringFramesFollowTheModel) {
	const int FRAMES = 100;
	PhaseModel model;
	std::mt19937 random(GetParam());
	for (int f = 0; f < FRAMES; f++) {
		for (int e = int(random() % 3); e > 0; e--) {
			Edit edit = random_edit(random);
			if (!model.allows(edit))
				continue;
			model.apply(edit);
			apply(edit);
		}
		// An armed move's cycle check would depend on the moment it runs:
		// moves made during a frame go under the root, which never cycles.
		for (int e = int(random() % 3); e > 0; e--) {
			Edit edit = random_edit(random);
			if (edit.kind == MOVE)
				edit.target = ROOT;
			int actor = int(random() % NODES);
			model.armed[actor].push_back(edit);
			armed[actor].push_back(edit);
		}
		std::vector<std::string> expected = model.frame();
		ASSERT_EQ(frame(), expected) << "frame " << f;
	}
	expect_no_reports();
}

INSTANTIATE_TEST_SUITE_P(Seeds, NodePhaseEditsTest, ::testing::Values(1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u, 55u, 89u, 144u, 233u));

} // namespace
