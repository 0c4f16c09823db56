#include "scene/nodes/node.h"

#include "scene/main/scene_main_loop.h"
#include "scene/main/scene_network.h"
#include "types/performance_metrics.h"

struct Node::Phase {
	int callback_flag;
	NodePhase SceneMainLoop::*phase;
};

const Node::Phase Node::phases[PHASE_COUNT] = {
	{ CALLBACK_FLAG_NORMAL, &SceneMainLoop::frame_phase },
	{ CALLBACK_FLAG_PHYSICS, &SceneMainLoop::physics_phase },
	{ CALLBACK_FLAG_POST, &SceneMainLoop::post_frame_phase },
};

Node::Node() {
	Method2<const String &, const Variant &> set_method;
	set_method.set(this, &Node::_set);
	set_signal.connect(set_method);
	Method2<const String &, Variant &> get_method;
	get_method.set(this, &Node::_get);
	get_signal.connect(get_method);
	Method1<List<IAPI::PropertyInfo> *> list_method;
	list_method.set(this, &Node::_get_property_list);
	get_property_list_signal.connect(list_method);
	Method2<const String &, IAPI::PropertyHint &> hint_method;
	hint_method.set(this, &Node::_get_property_hint);
	get_property_hint_signal.connect(hint_method);
}

// A child that someone else still holds lives on outside the tree; the
// others go with this node, without events.
Node::~Node() {
	child_names.clear(); // a child released below must not be read through it
	leave_phases();
	children_about_to_change();
	children.release_each([](const IRef<Node> &p_child) {
		if (p_child.get_shared()->refcount > 1)
			p_child->set_inside_scene_tree(false);
	});
}

/* Names and the tree */

String Node::get_name() const {
	return name;
}

void Node::set_name(const String &p_name) {
	ERR_FAIL_COND(p_name.find("/")>=0);
	IRef<Node> p = get_parent();
	if (!p.is_null() && p->has_child(p_name))
		return; // a sibling (or this node) has it already
	bool indexed = !p.is_null() && p->indexes_name_of(this);
	if (indexed)
		p->child_names.erase(this);
	name = p_name;
	if (indexed)
		p->child_names.insert(this); // when it fails, scans answer
}

bool Node::has_child(const String &p_name) const {
	if (child_names.is_built() && scripted_children == 0)
		return child_names.contains(p_name);
	for (int i = 0; i < children.size(); i++)
		if (children.get(i)->get_name() == p_name)
			return true;
	return false;
}

IRef<Node> Node::get_child(const String &p_name) const {
	if (p_name == ".")
		return IRef<Node>(const_cast<Node *>(this));
	if (p_name == "..")
		return get_parent();
	if (p_name == "~")
		return get_owner();
	for (int i = 0; i < children.size(); i++)
		if (children.get(i)->get_name() == p_name)
			return children.get_ref(i);
	return IRef<Node>();
}

int Node::get_child_count() const {
	return children.size();
}

IRef<Node> Node::get_child_by_index(int p_index) const {
	if (p_index < 0 || p_index >= children.size())
		return IRef<Node>();
	return children.get_ref(p_index);
}

IRef<Node> Node::get_parent() const {
	return parent.get_ref();
}

bool (*Node::script_may_name)(const Node *p_node) = nullptr;

namespace {

// Fewer children are scanned: no table is worth building for them.
const int INDEXED_CHILD_COUNT = 16;

bool name_may_be_scripted(const Node *p_node) {
	return Node::script_may_name && Node::script_may_name(p_node);
}

} // namespace

bool Node::indexes_name_of(const Node *p_child) const {
	return child_names.is_built() && !name_may_be_scripted(p_child);
}

// After p_child joined children.
void Node::note_child_added(Node *p_child) {
	if (name_may_be_scripted(p_child)) {
		scripted_children++;
		return;
	}
	if (child_names.is_built()) {
		child_names.insert(p_child);
		return;
	}
	if (children.size() < INDEXED_CHILD_COUNT)
		return;
	for (int i = 0; i < children.size(); i++) {
		Node *child = children.get(i);
		if (!name_may_be_scripted(child) && !child_names.insert(child))
			return; // left unbuilt: scans answer
	}
}

// Before p_child leaves children.
void Node::note_child_removed(const Node *p_child) {
	if (name_may_be_scripted(p_child))
		scripted_children--;
	else
		child_names.erase(p_child);
	if (children.size() == 1)
		child_names.clear();
}

bool Node::has_ancestor(const Node *p_node) const {
	for (Node *p = parent.ptr(); p; p = p->parent.ptr())
		if (p == p_node)
			return true;
	return false;
}

// The counter N when p_name is p_base + "." + N as String::num writes it (no
// sign, no leading zero), else -1.
static int name_counter(const String &p_name, const String &p_base) {
	int base_length = p_base.length();
	int length = p_name.length();
	if (length < base_length + 2 || length > base_length + 10 || p_name[base_length] != '.')
		return -1;
	if (p_name[base_length + 1] == '0' && length > base_length + 2)
		return -1;
	for (int i = 0; i < base_length; i++)
		if (p_name[i] != p_base[i])
			return -1;
	Sint64 counter = 0;
	for (int i = base_length + 1; i < length; i++) {
		if (p_name[i] < '0' || p_name[i] > '9')
			return -1;
		counter = counter * 10 + (p_name[i] - '0');
	}
	return counter > INT32_MAX ? -1 : int(counter);
}

// name, then name.0, name.1 and so on: the first that no child answers.
// A new name costs one has_child, which a parent of many children answers
// from its index while no child of it may be named by a script. Only a
// taken name asks each child's get_name, once per call, never once per
// candidate, so a script's get_name is always heard as it answers now.
String Node::make_unique_child_name(const String &p_name) const {
	if (!has_child(p_name))
		return p_name; // most names are new: no sibling is read
	int child_count = children.size();
	// child_count names hold at most child_count counters: one of
	// 0..child_count is free.
	Vector<bool> taken;
	ERR_FAIL_COND_V(taken.resize(child_count + 1) != OK, p_name);
	for (int i = 0; i <= child_count; i++)
		taken[i] = false;
	bool name_taken = false;
	for (int i = 0; i < child_count; i++) {
		String child_name = children.get(i)->get_name();
		int counter = name_counter(child_name, p_name);
		name_taken = name_taken || child_name == p_name;
		if (counter >= 0 && counter <= child_count)
			taken[counter] = true;
	}
	if (!name_taken)
		return p_name;
	int counter = 0;
	while (taken[counter])
		counter++;
	return p_name + "." + String::num(counter, -1);
}

// The checks read the child through a plain pointer, so their reports
// quote the conditions as written.
bool Node::add_child(IRef<Node> p_child_ref) {
	Node *p_child = p_child_ref.ptr();
	ERR_FAIL_COND_V(!p_child, true);
	ERR_FAIL_COND_V(!p_child->get_parent().is_null(), true);
	ERR_FAIL_COND_V(p_child==this, true);
	// An ancestor below its own descendant would close a cycle.
	ERR_FAIL_COND_V(has_ancestor(p_child), true);
	ERR_FAIL_COND_V(p_child->get_name().find("/")>=0, true);
	if (p_child->get_name() == "")
		p_child->set_name("Node");
	String unique = make_unique_child_name(p_child->get_name());
	if (unique != p_child->get_name())
		p_child->set_name(unique);
	children_about_to_change();
	ERR_FAIL_COND_V(!children.push_back(p_child_ref), true);
	note_child_added(p_child);
	p_child->parent = WeakRef<Node>(this);
	count_listening_nodes(p_child->listening_nodes);
	if (p_child->listening_nodes == 0 && !loop_announces(inside_scene_tree)) {
		p_child->move_in_quietly(inside_scene_tree, true);
		return false;
	}
	p_child->propagate_matrix_changed();
	p_child->set_inside_scene_tree(inside_scene_tree);
	return false;
}

IRef<Node> Node::take_child(IRef<Node> p_child) {
	int index = children.find(p_child.ptr());
	if (index < 0)
		return IRef<Node>();
	note_child_removed(p_child.ptr());
	children_about_to_change();
	children.remove(index);
	count_listening_nodes(-p_child->listening_nodes);
	p_child->parent = WeakRef<Node>();
	p_child->owner = WeakRef<Node>();
	p_child->set_inside_scene_tree(false);
	return p_child;
}

IRef<Node> Node::take_child(const String &p_name) {
	IRef<Node> child = get_child(p_name);
	ERR_FAIL_COND_V(!child, IRef<Node>());
	return take_child(child);
}

void Node::remove_child(IRef<Node> p_child) {
	take_child(p_child);
}

/* Walking the children */

// The children a node had when the walk began, in order, even when the
// visits change the list. The walk reads the list itself until the list is
// about to change, and only then copies, holding a reference to each, the
// child it is visiting and those after it: a walk that no callback
// disturbs touches no reference count.
// Invariant: index is the visited child's place, in the parent's list
// before the copy and in copy after it; past the end, nothing is visited.
class Node::ChildWalk {
	Node *parent; // alive for the whole walk: the visits run in its calls
	ChildWalk *outer; // the parent's walk that was running when this began
	Vector<IRef<Node> > copy;
	int index = 0;
	bool copied = false;

	// How many children ahead a walk fetches a child's state: enough to
	// cover a miss to memory while the children before it are visited.
	enum {
		FETCH_AHEAD = 4
	};

public:
	explicit ChildWalk(Node *p_parent) :
			parent(p_parent), outer(p_parent->child_walks) {
		parent->child_walks = this;
	}
	// Walks end innermost first, also when a script error unwinds them.
	~ChildWalk() { parent->child_walks = outer; }

	ChildWalk *get_outer() const { return outer; }
	Node *visited() const {
		if (!copied)
			return index < parent->children.size() ? parent->children.get(index) : nullptr;
		return index < copy.size() ? copy[index].ptr() : nullptr;
	}
	void advance() { index++; }
	// The children lie scattered in memory, each reached through its
	// entry: while one is visited, the state of one a few places on is
	// fetched, so a long walk does not wait on memory at every step.
	void fetch_ahead() const {
		int ahead = index + FETCH_AHEAD;
		if (!copied && ahead < parent->children.size())
			parent->children.get(ahead)->prefetch_walk_state();
	}
	void copy_rest();
};

// When the copy cannot be allocated the walk ends: no child is visited
// without a reference held to it.
void Node::ChildWalk::copy_rest() {
	if (copied)
		return;
	copied = true;
	int first = index;
	index = 0;
	int count = parent->children.size() - first;
	if (count <= 0 || copy.resize(count) != OK)
		return;
	for (int i = 0; i < count; i++)
		copy[i] = parent->children.get_ref(first + i);
}

void Node::children_about_to_change() {
	for (ChildWalk *walk = child_walks; walk; walk = walk->get_outer())
		walk->copy_rest();
}

template <class... A>
void Node::visit_children(void (Node::*p_visit)(A...), A... p_args) {
	ChildWalk walk(this);
	for (Node *child = walk.visited(); child; walk.advance(), child = walk.visited()) {
		walk.fetch_ahead();
		(child->*p_visit)(p_args...);
	}
}

/* Paths */

IRef<Node> Node::get_node(const String &p_path) const {
	if (p_path == "")
		return IRef<Node>(const_cast<Node *>(this));
	if (p_path[0] == '/') {
		const Node *top = this;
		while (top->parent.ptr())
			top = top->parent.ptr();
		return top->get_node(p_path.substr(1, p_path.length() - 1));
	}
	int slash = p_path.find("/");
	String head = slash < 0 ? p_path : p_path.substr(0, slash);
	String rest = slash < 0 ? String() : p_path.substr(slash + 1, p_path.length() - slash - 1);
	IRef<Node> child = get_child(head);
	if (!child.is_null() && rest != "")
		return child->get_node(rest);
	return child;
}

String Node::get_path() const {
	return get_node_path(this);
}

String Node::get_node_path(const Node *p_node, const Node *p_relative, bool p_include) {
	String path;
	for (const Node *n = p_node; n; n = n->parent.ptr()) {
		if (n == p_relative) {
			if (p_include)
				path = "/" + n->get_name() + path;
			break;
		}
		path = "/" + n->get_name() + path;
	}
	return path;
}

/* Owner */

void Node::set_owner(IRef<Node> p_owner) {
	ERR_FAIL_COND(p_owner.is_null());
	ERR_FAIL_COND(!p_owner->is_type("SceneNode"));
	owner = WeakRef<Node>(p_owner);
	event_signal.call(EVENT_OWNER_CHANGED);
}

IRef<Node> Node::get_owner() const {
	return owner.get_ref();
}

bool Node::has_valid_owner() const {
	Node *o = owner.ptr();
	return o && has_ancestor(o);
}

bool Node::inside_owner_scene() const {
	Node *o = owner.ptr();
	if (!o)
		return false;
	for (Node *p = parent.ptr(); p; p = p->parent.ptr()) {
		if (p == o)
			return true;
		if (p->owner.ptr() != o)
			return false;
	}
	return false;
}

/* Matrices */

Matrix4 Node::get_parent_global_matrix() const {
	Node *p = parent.ptr();
	return p ? p->get_global_matrix() : Matrix4();
}

Matrix4 Node::get_local_matrix() const {
	if (matrix_mode == MATRIX_MODE_LOCAL)
		return matrix;
	if (matrix_dirty) {
		cached_matrix = parent.ptr() ? get_parent_global_matrix().inverse() * matrix : matrix;
		matrix_dirty = false;
	}
	return cached_matrix;
}

Matrix4 Node::get_global_matrix() const {
	if (matrix_mode == MATRIX_MODE_GLOBAL)
		return has_pose ? matrix * pose_matrix : matrix;
	if (matrix_dirty) {
		cached_matrix = parent.ptr() ? get_parent_global_matrix() * matrix : matrix;
		if (has_pose)
			cached_matrix = cached_matrix * pose_matrix;
		matrix_dirty = false;
	}
	return cached_matrix;
}

void Node::set_local_matrix(const Matrix4 &p_matrix) {
	PERFORMANCE_AREA(area, PerformanceMetrics::SECTION_PROCESS, "set_local_matrix");
	if (matrix_mode == MATRIX_MODE_GLOBAL && parent.ptr())
		matrix = get_parent_global_matrix() * p_matrix;
	else
		matrix = p_matrix;
	propagate_matrix_changed();
}

void Node::set_global_matrix(const Matrix4 &p_matrix) {
	store_global_matrix(p_matrix);
	propagate_matrix_changed();
}

// What propagate_matrix_changed would do to a leaf but call p_deaf, which
// does nothing with the event: a body's node moved every frame calls no one.
void Node::set_global_matrix_past(const Matrix4 &p_matrix, const Method1<Node::EventType> &p_deaf) {
	const Method1<Node::EventType> *sole = event_signal.get_sole_method();
	if (!children.empty() || !sole || !(*sole == p_deaf)) {
		set_global_matrix(p_matrix);
		return;
	}
	store_global_matrix(p_matrix);
	matrix_dirty = true;
}

// The copy is all that a node of global matrix mode does: a body's node
// stores its body's transform so every frame.
void Node::store_global_matrix(const Matrix4 &p_matrix) {
	if (matrix_mode == MATRIX_MODE_LOCAL && parent.ptr())
		matrix = local_of_global(p_matrix);
	else
		matrix = p_matrix;
}

Matrix4 Node::local_of_global(const Matrix4 &p_matrix) const {
	return get_parent_global_matrix().inverse() * p_matrix;
}

void Node::set_matrix_mode(int p_mode) {
	Matrix4 global = get_global_matrix();
	matrix_mode = p_mode;
	set_global_matrix(global);
}

void Node::set_pose_matrix(const Matrix4 &p_matrix) {
	PERFORMANCE_AREA(area, PerformanceMetrics::SECTION_PROCESS, "set_pose_matrix");
	pose_matrix = p_matrix;
	has_pose = !p_matrix.is_identity();
	propagate_matrix_changed();
}

void Node::propagate_matrix_changed() {
	matrix_dirty = true;
	if (!children.empty())
		visit_children(&Node::propagate_matrix_changed);
	if (event_signal.has_connections()) // few nodes listen: no call for the rest of a subtree
		event_signal.call(EVENT_MATRIX_CHANGED);
}

/* Scene tree and processing */

void Node::set_inside_scene_tree(bool p_inside) {
	if (inside_scene_tree == p_inside)
		return;
	inside_scene_tree = p_inside;
	if (!children.empty())
		visit_children(&Node::set_inside_scene_tree, p_inside);
	if (event_signal.has_connections())
		event_signal.call(p_inside ? EVENT_ENTER_SCENE : EVENT_EXIT_SCENE);
	SceneMainLoop *loop = SceneMainLoop::get_singleton();
	if (!loop)
		return; // no loop, no phase signals to join
	Signal<Method1<IRef<Node> > > &announce = p_inside ? loop->node_enter_scene_signal : loop->node_exit_scene_signal;
	if (announce.has_connections())
		announce.call(IRef<Node>(this));
	update_process_connections();
}

bool Node::loop_announces(bool p_inside) {
	SceneMainLoop *loop = SceneMainLoop::get_singleton();
	if (!loop)
		return false;
	return (p_inside ? loop->node_enter_scene_signal : loop->node_exit_scene_signal).has_connections();
}

// What propagate_matrix_changed and then set_inside_scene_tree do to each
// node, less the events and announcements nobody hears.
void Node::move_in_quietly(bool p_inside, bool p_entering) {
	matrix_dirty = true;
	bool entering = p_entering && inside_scene_tree != p_inside;
	if (entering)
		inside_scene_tree = p_inside;
	if (!children.empty())
		visit_children(&Node::move_in_quietly, p_inside, entering);
	if (entering)
		update_process_connections();
}

/* Listeners */

void Node::event_listeners_changed() {
	bool listened = event_signal.has_connections();
	if (listened == has_event_listeners)
		return;
	has_event_listeners = listened;
	count_listening_nodes(listened ? 1 : -1);
}

// This node and its ancestors gain p_change listening nodes.
void Node::count_listening_nodes(int p_change) {
	if (p_change == 0)
		return;
	for (Node *n = this; n; n = n->parent.ptr())
		n->listening_nodes += p_change;
}

// Both loops unrolled: a subtree entering or leaving the scene runs them
// for each of its nodes.
void Node::leave_phases() {
#pragma GCC unroll 3
	for (NodePhase::Place &place : phase_places) {
		if (place.run) // most nodes are in no phase or one: no call for the rest
			NodePhase::leave(place);
	}
}

void Node::update_process_connections() {
	SceneMainLoop *loop = SceneMainLoop::get_singleton();
	if (!loop)
		return; // no loop, no phases to join
	leave_phases();
	if (process_flags == 0 || !inside_scene_tree)
		return;
#pragma GCC unroll 3
	for (int i = 0; i < PHASE_COUNT; i++) {
		if (process_flags & phases[i].callback_flag)
			(loop->*phases[i].phase).join(this, phase_places[i]);
	}
}

void Node::predelete() {
	if (NodePhase::hold_release(this)) {
		last_reference = IRef<Node>(this); // released again when that call returns
		return;
	}
	IAPI_Layer::predelete();
}

// Cleared before the copy goes: the copy may be what frees the node.
void Node::release_last_reference() {
	IRef<Node> last = last_reference;
	last_reference = IRef<Node>();
}

void Node::ProcessSignal::connections_changed() {
	for (NodePhase::Place &place : node->phase_places)
		NodePhase::forget_shortcut(place);
}

NodePhase::Shortcut Node::get_phase_shortcut() const {
	NodePhase::Shortcut shortcut;
	const Method2<Uint32, float> *sole = process_signal.get_sole_method();
	if (sole)
		shortcut.call = sole->get_direct(); // empty for a bound Method (a script's slot) or a virtual member
	if (shortcut.call)
		shortcut.process_flags = process_flags;
	return shortcut;
}

void Node::set_process_flags(int p_flags) {
	process_flags = p_flags;
	update_process_connections();
}

void Node::set_process_callback_mode(int p_mode) {
	process_flags = (p_mode & CALLBACK_FLAG_ALL) | (process_flags & MODE_FLAG_ALL);
	update_process_connections();
}

/* Network */

SceneNetwork *Node::get_sync_network() const {
	SceneMainLoop *loop = SceneMainLoop::get_singleton();
	SceneNetwork *network = loop ? loop->get_network() : nullptr;
	if (!network || network->get_status() == SceneNetwork::STATUS_NONE)
		return nullptr;
	if (network->get_status() != SceneNetwork::STATUS_HOSTING && !allow_client_sync)
		return nullptr;
	return network;
}

void Node::sync(const String &p_property, int p_peer) {
	SceneNetwork *network = get_sync_network();
	if (network)
		network->sync_property(this, p_property, p_peer);
}

void Node::soft_sync(const String &p_property, int p_peer) {
	SceneNetwork *network = get_sync_network();
	if (network)
		network->soft_sync_property(this, p_property, p_peer);
}

/* Properties */

void Node::_set(const String &p_path, const Variant &p_value) {
	if (p_path == "name") {
		set_name(p_value.get_string());
	} else if (p_path == "process_flags") {
		set_process_flags(p_value.get_int());
	} else if (p_path == "matrix/global_mode") {
		set_matrix_mode(p_value.get_bool() ? MATRIX_MODE_GLOBAL : MATRIX_MODE_LOCAL);
	} else if (p_path == "matrix/global") {
		set_global_matrix(p_value.get_matrix4());
		property_changed_signal.call("matrix/local");
		property_changed_signal.call("matrix/position");
	} else if (p_path == "matrix/pose") {
		set_pose_matrix(p_value.get_matrix4());
		property_changed_signal.call("matrix/global");
		property_changed_signal.call("matrix/position");
		property_changed_signal.call("matrix/local");
	} else if (p_path == "matrix/position") {
		Matrix4 global = get_global_matrix();
		global.set_translation(p_value.get_vector3());
		set_global_matrix(global);
		property_changed_signal.call("matrix/global");
		property_changed_signal.call("matrix/local");
	} else if (p_path == "matrix/local") {
		set_local_matrix(p_value.get_matrix4());
		property_changed_signal.call("matrix/global");
		property_changed_signal.call("matrix/position");
	}
}

void Node::_get(const String &p_path, Variant &r_value) {
	if (p_path == "name")
		r_value = get_name();
	else if (p_path == "process_flags")
		r_value = process_flags;
	else if (p_path == "matrix/global_mode")
		r_value = matrix_mode == MATRIX_MODE_GLOBAL;
	else if (p_path == "matrix/global")
		r_value = get_global_matrix();
	else if (p_path == "matrix/pose")
		r_value = pose_matrix;
	else if (p_path == "matrix/position")
		r_value = get_global_matrix().get_translation();
	else if (p_path == "matrix/local")
		r_value = get_local_matrix();
}

void Node::_get_property_list(List<IAPI::PropertyInfo> *p_list) {
	const int general_editing = IAPI::PropertyInfo::USAGE_GENERAL | IAPI::PropertyInfo::USAGE_EDITING;
	p_list->push_back(IAPI::PropertyInfo(Variant::STRING, "name"));
	p_list->push_back(IAPI::PropertyInfo(Variant::INT, "process_flags"));
	p_list->push_back(IAPI::PropertyInfo(Variant::BOOL, "matrix/global_mode"));
	p_list->push_back(IAPI::PropertyInfo(Variant::MATRIX4, "matrix/global", general_editing));
	p_list->push_back(IAPI::PropertyInfo(Variant::MATRIX4, "matrix/pose", general_editing));
	p_list->push_back(IAPI::PropertyInfo(Variant::VECTOR3, "matrix/position", general_editing));
	p_list->push_back(IAPI::PropertyInfo(Variant::MATRIX4, "matrix/local"));
}

void Node::_get_property_hint(const String &p_path, IAPI::PropertyHint &r_hint) {
	if (p_path == "process_flags")
		r_hint = IAPI::PropertyHint(IAPI::PropertyHint::HINT_FLAGS, "Enabled in Game,Enabled in Pause,Enabled in Editor,Normal Callback,Physics Callback,Post Callback");
}
