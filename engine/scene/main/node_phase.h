#ifndef NODE_PHASE_H
#define NODE_PHASE_H

#include "scene/main/node_phase_scripts.h"
#include "types/signals/signals.h"

class Node;
class NodePhaseRun;

// The nodes joined to one frame phase of the scene main loop. Each node is
// called in the phase signal's order exactly as if it had its own
// connection there, but consecutive joins share one: a run, a contiguous
// array of nodes connected to the signal once. So a phase walks arrays
// instead of a list of records, and joining or leaving allocates nothing
// in the common case. Most nodes have one callback, direct or a script's
// slot: a run keeps a copy of it beside each such node, a shortcut, so
// that the phase calls it without reading the node or its signal (a slot
// through the installed NodePhaseScripts).
// Invariants: a node is in at most one run of a phase, and its place says
// which and where; a run is on its phase's list while both live; newest is
// the run made last (null when there is none or it was freed), the only one
// that takes more nodes, and only while a connection made now would follow
// its own and be called by the same emissions (so the order and the
// emission rules are those of separate connections).
class NodePhase {
public:
	// A node's entry in one phase, kept in the node: run is null while the
	// node has not joined.
	struct Place {
		NodePhaseRun *run = nullptr;
		int index = 0;
	};

	// A node's sole callback, either direct (call) or a script slot
	// (script), and the process flags it had when the copy was made; empty,
	// with no flags, when the node must be called through its signal.
	struct Shortcut {
		Method2<Uint32, float>::Direct call;
		NodePhaseScripts::Slot script; // empty when call is not
		Node *node = nullptr; // whose callback this is, beside it so a phase reads one array
		int process_flags = 0;

		bool is_empty() const { return !call && !script.state; }
	};

private:
	Signal<Method1<float> > &signal;
	Uint32 callback_flag; // what the nodes' process_signal is told
	const int &loop_flags; // the mode flags of the loop owning this phase
	NodePhaseRun *runs = nullptr; // every run of this phase, newest first
	NodePhaseRun *newest = nullptr;

	NodePhaseRun *make_run();
	// join when the newest run has no room or takes no more nodes.
	bool join_slowly(Node *p_node, Place &r_place);

	friend class NodePhaseRun;

public:
	// Calls p_node from the next emission of the signal on (a node joining
	// during an emission waits for the next one), after everything joined
	// or connected before. False, with nothing changed, when no memory can
	// be had for it.
	// Inline (below): a subtree entering the scene joins each of its nodes.
	bool join(Node *p_node, Place &r_place);
	// The node is not called again, also when the phase is running. Nothing
	// happens to a place that has not joined.
	static void leave(Place &r_place);
	// True when a phase is calling p_node now: the outermost such call lets
	// go of the node's last reference when it returns, which its caller,
	// about to release it, hands to the node itself meanwhile.
	static bool hold_release(Node *p_node);
	// The node's callbacks changed: it is called through its signal from
	// now on (also in a running phase) until its run makes shortcuts again.
	static void forget_shortcut(Place &r_place);

	// A node is called while its process flags share a bit with
	// p_loop_flags, which outlive the phase.
	NodePhase(Signal<Method1<float> > &p_signal, Uint32 p_callback_flag, const int &p_loop_flags);
	// The nodes still joined lose their places.
	~NodePhase();
};

// A stretch of one phase's nodes called through one connection of its
// signal, in the order they joined. A node that leaves leaves a hole (null)
// that emissions skip; holes are squeezed out when no emission of the run
// is running. A run that an emission is running is never freed before it
// returns: it frees itself then, when it has no nodes left or its phase is
// gone.
// Shortcuts are made lazily: joining, squeezing and a node's callbacks
// changing only mark them stale, and the next emission that is not inside
// another one of the run makes them all again before it calls anyone. So a
// subtree entering the scene pays nothing for them, and its first frame
// pays once. Invariant: shortcuts[i], for i below shortcut_count (at most
// count), is empty or a copy of entries[i]'s node's sole callback that is
// still connected; an entry without one is called through its node, and so
// is one whose script slot the emission's batch cannot take.
class NodePhaseRun : public SignalTarget {
	struct Entry {
		Node *node; // null: a hole
		NodePhase::Place *place; // the node's, which this entry's index is in
	};

	NodePhase *phase; // null once the phase is destroyed
	NodePhaseRun *next = nullptr; // on the phase's list
	NodePhaseRun *previous = nullptr;
	Entry *entries = nullptr; // count used, capacity allocated
	int count = 0;
	int capacity = 0;
	// Allocated to capacity when first made. While an emission of the run
	// runs, neither array moves and shortcut_count does not change.
	NodePhase::Shortcut *shortcuts = nullptr;
	int shortcut_capacity = 0;
	int shortcut_count = 0;
	bool shortcuts_stale = false;
	int holes = 0; // null entries among the first count
	int running = 0; // emissions of this run in progress
	int connection_id = -1; // on the phase's signal

	friend class NodePhase;

	class Running;

	bool add(Node *p_node, NodePhase::Place &r_place);
	// add when count is below capacity.
	void put(Node *p_node, NodePhase::Place &r_place) {
		entries[count] = Entry{ p_node, &r_place };
		r_place.run = this;
		r_place.index = count++;
		shortcuts_stale = true;
	}
	bool grow();
	void squeeze();
	void forget_nodes();
	void forget_shortcut(int p_index);
	void make_shortcuts();
	bool has_shortcut(int p_index) const { return p_index < shortcut_count && !shortcuts[p_index].is_empty(); }
	static NodePhase::Shortcut find_shortcut(Node *p_node);
	// Frees the run when no emission of it runs and it has no nodes left or
	// no phase; squeezes it when holes are most of it.
	void settle();
	void prefetch_ahead(int p_index, int p_called) const;
	void call(float p_step);
	static void call_script(const NodePhase::Shortcut &p_shortcut, NodePhaseScripts::Calls &r_scripts, Uint32 p_flag, float p_step);
	void call_through_node(Running &r_emission, int p_index, int p_called, Uint32 p_flag, float p_step);

	explicit NodePhaseRun(NodePhase *p_phase) :
			phase(p_phase) {}

public:
	~NodePhaseRun(); // for memdelete: only the run itself frees it (settle)
};

inline bool NodePhase::join(Node *p_node, Place &r_place) {
	NodePhaseRun *run = newest;
	if (!run || run->count == run->capacity || !signal.would_follow(run->connection_id))
		return join_slowly(p_node, r_place);
	run->put(p_node, r_place);
	return true;
}

#endif
