#ifndef NODE_H
#define NODE_H

#include "scene/main/node_phase.h"
#include "scene/nodes/child_name_index.h"
#include "scene/nodes/node_children.h"
#include "types/iapi/iapi_layer.h"
#include "types/iapi/iref.h"
#include "types/math/matrix4.h"
#include "types/vector.h"

class SceneMainLoop;
class SceneNetwork;

// The element of the scene graph and the base of every node class. A node
// owns its children (strong references, in order) and points weakly at its
// parent and at the scene node that owns it, so neither link keeps anything
// alive. Its transform is kept either relative to the parent (local mode)
// or in world space (global mode); the other form is derived on demand and
// cached until the node or an ancestor moves. While the node is the scene
// main loop's root or below it, the phase signals its callback bits select
// call it each frame.
class Node : public IAPI_Layer {
public:
	enum EventType {
		EVENT_MATRIX_CHANGED,
		EVENT_DELETED, // defined for subclasses and scripts; Node never emits it
		EVENT_OWNER_CHANGED,
		EVENT_CONFIGURE, // defined for subclasses and scripts; Node never emits it
		EVENT_ENTER_SCENE,
		EVENT_EXIT_SCENE,
	};

	// The low three bits enable modes, bits 3 to 5 select the phases.
	enum {
		MODE_FLAG_GAME = 1,
		MODE_FLAG_PAUSE = 2,
		MODE_FLAG_EDITOR = 4,
		MODE_FLAG_ALL = 7,
		CALLBACK_FLAG_NORMAL = 8,
		CALLBACK_FLAG_PHYSICS = 16,
		CALLBACK_FLAG_POST = 32,
		CALLBACK_FLAG_ALL = 56,
		MODE_FLAG_CLIENT = 64,
		MODE_FLAG_SERVER = 128
	};

	enum {
		MATRIX_MODE_LOCAL = 0,
		MATRIX_MODE_GLOBAL = 1
	};

private:
	String name; // never contains "/"
	int matrix_mode = MATRIX_MODE_LOCAL;
	Matrix4 matrix; // the local matrix in local mode, the global one in global mode
	Matrix4 pose_matrix; // applied in the node's own space after matrix
	bool allow_client_sync = false;
	Uint32 network_id = 0; // the scene network's name for this node; 0 until first synced
	WeakRef<Node> parent;
	WeakRef<Node> owner; // always a SceneNode
	// The other form of matrix: the global one in local mode, the local one
	// in global mode. Valid only while matrix_dirty is clear.
	mutable Matrix4 cached_matrix;
	bool has_pose = false; // pose_matrix is not exactly the identity
	// Built once this node has many children (below that a scan is cheaper)
	// and then holding every child no script may name; the others are
	// counted, and while there are any a name check asks every child.
	ChildNameIndex child_names;
	int scripted_children = 0;
	// The phases of the scene main loop, each with its callback bit.
	struct Phase;
	static const Phase phases[];
	enum {
		PHASE_COUNT = 3
	};

	void _set(const String &p_path, const Variant &p_value);
	void _get(const String &p_path, Variant &r_value);
	void _get_property_list(List<IAPI::PropertyInfo> *p_list);
	void _get_property_hint(const String &p_path, IAPI::PropertyHint &r_hint);

	Matrix4 get_parent_global_matrix() const;
	// Sets matrix so that the global matrix becomes p_matrix; tells no one.
	void store_global_matrix(const Matrix4 &p_matrix);
	Matrix4 local_of_global(const Matrix4 &p_matrix) const; // under the parent
	// Walks of this node's children in progress, innermost first: each is
	// told before the list changes, so it keeps to the children it began with.
	class ChildWalk;
	ChildWalk *child_walks = nullptr;
	void children_about_to_change();
	// Calls p_visit on each child the node has now, also when the calls
	// change the list; for a node with children (a leaf needs no walk).
	template <class... A>
	void visit_children(void (Node::*p_visit)(A...), A... p_args);
	bool has_ancestor(const Node *p_node) const;
	String make_unique_child_name(const String &p_name) const;
	bool indexes_name_of(const Node *p_child) const;
	void note_child_added(Node *p_child);
	void note_child_removed(const Node *p_child);
	void leave_phases();
	// Called by the phases this node joined, for every node of the phase
	// that they cannot call through a shortcut: inline (below) so that a
	// phase walks its nodes without a call each.
	bool processes_in(int p_loop_flags) const { return (process_flags & p_loop_flags) && process_signal.has_connections(); }
	void process_phase(Uint32 p_callback_flag, float p_step);
	// What a phase may call instead of emitting process_signal: its sole
	// direct Method, while that is all an emission would call; else empty.
	NodePhase::Shortcut get_phase_shortcut() const;
	// Fetches ahead what process_phase reads, the node's state and then its
	// first slot, so a phase of many nodes waits on memory less.
	void prefetch_phase_state() const {
		__builtin_prefetch(&process_flags);
		__builtin_prefetch(&process_signal);
	}
	void prefetch_phase_slot() const { process_signal.prefetch(); }
	// Fetches ahead what a walk of a subtree reads of each node.
	void prefetch_walk_state() const {
		__builtin_prefetch(&matrix_dirty);
		__builtin_prefetch(&event_signal);
		__builtin_prefetch(reinterpret_cast<const char *>(&event_signal + 1) - 1);
	}
	friend class NodePhaseRun;
	// The loop's network when it may send this node's properties, else null.
	SceneNetwork *get_sync_network() const;

	// A process handler may drop the node's last reference while a phase
	// calls it (a script node taking itself out of the scene). Rather than
	// pinning the node's reference record around every call, the release
	// is caught in predelete while a phase calls the node: the node then
	// holds itself in last_reference until the outermost such call returns.
	IRef<Node> last_reference;
	void predelete() override;
	void release_last_reference();

	// Tells the phases this node joined when its connections change, so no
	// shortcut outlives the connection it copied.
	class ProcessSignal : public Signal<Method2<Uint32, float> > {
		Node *node;
		void connections_changed() override;

	public:
		explicit ProcessSignal(Node *p_node) :
				node(p_node) {}
	};

	// Tells the node when it starts or stops having listeners, so that
	// every ancestor's count of listening nodes follows.
	class EventSignal : public Signal<Method1<EventType> > {
		Node *node;
		void connections_changed() override { node->event_listeners_changed(); }

	public:
		explicit EventSignal(Node *p_node) :
				node(p_node) {}
	};
	void event_listeners_changed();
	void count_listening_nodes(int p_change);
	// Whether the loop has listeners for nodes entering (p_inside) or
	// leaving the scene.
	static bool loop_announces(bool p_inside);
	// Both walks of a child joining this node, in one walk, for a subtree
	// in which no node has event listeners while nobody hears the loop's
	// announcements: no callback runs, so nothing tells one walk from two.
	// p_entering is whether the node's scene state still changes here,
	// as set_inside_scene_tree would find it.
	void move_in_quietly(bool p_inside, bool p_entering);

public:
	// Per frame: (the phase's CALLBACK_FLAG_, its time step).
	ProcessSignal process_signal{ this };

private:
	// What a subtree entering or leaving the scene, or moving, reads and
	// writes of every node, packed between the two signals whose
	// connections it reads: a walk of many nodes then touches two cache
	// lines of each, not five. A frame phase reads process_flags too.
	mutable bool matrix_dirty = true;
	bool inside_scene_tree = false;
	bool has_event_listeners = false; // event_signal had connections when last told
	int process_flags = 0;
	// Nodes of this subtree, itself included, with has_event_listeners set.
	int listening_nodes = 0;
	NodeChildren children;
	// Where this node is in each phase of phases[], so leaving never searches.
	NodePhase::Place phase_places[PHASE_COUNT];

public:
	EventSignal event_signal{ this };

	IOBJ_TYPE(Node, IAPI_Layer)

	// Set by the script layer: whether a script may answer p_node's
	// get_name (a script class can override it at any time, so no answer
	// of it can be kept). Null while no node can be scripted.
	static bool (*script_may_name)(const Node *p_node);

	// Attaches a parentless node as the last child, renamed to be unique
	// among its siblings. False on success, true (with a report) when refused.
	virtual bool add_child(IRef<Node> p_child);
	virtual void remove_child(IRef<Node> p_child);
	// Detaches the child and hands it back; null when it is not a child.
	IRef<Node> take_child(IRef<Node> p_child);
	IRef<Node> take_child(const String &p_name);
	// "." is this node, ".." the parent and "~" the owner.
	IRef<Node> get_child(const String &p_name) const;
	bool has_child(const String &p_name) const;
	int get_child_count() const;
	IRef<Node> get_child_by_index(int p_index) const;
	IRef<Node> get_parent() const;

	// Slash-separated; a leading slash starts at the topmost ancestor.
	IRef<Node> get_node(const String &p_path) const;
	// "/" and the name of this node and of each ancestor, topmost first.
	String get_path() const;
	// The path of p_node up to (not including, unless p_include) p_relative.
	static String get_node_path(const Node *p_node, const Node *p_relative = nullptr, bool p_include = false);

	// Overridden by script classes only: an engine node answers its own
	// name, which its parent's name index relies on.
	virtual String get_name() const;
	void set_name(const String &p_name);

	void set_owner(IRef<Node> p_owner);
	IRef<Node> get_owner() const;
	bool has_valid_owner() const;
	bool inside_owner_scene() const;
	bool is_inside_scene_tree() const { return inside_scene_tree; }

	Matrix4 get_local_matrix() const;
	void set_local_matrix(const Matrix4 &p_matrix);
	Matrix4 get_global_matrix() const;
	void set_global_matrix(const Matrix4 &p_matrix);
	// Keeps the world transform.
	void set_matrix_mode(int p_mode);
	int get_matrix_mode() const { return matrix_mode; }
	bool has_pose_matrix() const { return has_pose; }
	const Matrix4 &get_pose_matrix() const { return pose_matrix; }
	void set_pose_matrix(const Matrix4 &p_matrix);

	void set_process_flags(int p_flags);
	int get_process_flags() const { return process_flags; }
	void set_process_callback_mode(int p_mode);
	int get_process_callback_mode() const { return process_flags & CALLBACK_FLAG_ALL; }
	// Joins the phases the callback bits select while inside the scene
	// tree, after everything already there; leaves them all otherwise.
	void update_process_connections();

	void set_allow_client_sync(bool p_allow) { allow_client_sync = p_allow; }
	bool is_allow_client_sync() const { return allow_client_sync; }
	// Given once by the scene network and kept for the node's life.
	Uint32 get_network_id() const { return network_id; }
	void set_network_id(Uint32 p_id) { network_id = p_id; }
	// Sends the property to the peers when the scene network has a host
	// and hosts or this node allows client sync.
	void sync(const String &p_property, int p_peer = -1);
	void soft_sync(const String &p_property, int p_peer = -1);

	// The subtree enters or leaves the scene, deepest nodes first.
	void set_inside_scene_tree(bool p_inside);
	// Invalidates the cached matrices of the subtree; events deepest first.
	void propagate_matrix_changed();

	Node();
	~Node() override;

protected:
	// set_global_matrix for a subclass whose own listener p_deaf ignores
	// EVENT_MATRIX_CHANGED: while p_deaf is the only listener and the node
	// has no children, the event that would call only it is not raised.
	void set_global_matrix_past(const Matrix4 &p_matrix, const Method1<Node::EventType> &p_deaf);
};

inline void Node::process_phase(Uint32 p_callback_flag, float p_step) {
	process_signal.call(p_callback_flag, p_step);
}

#endif
