// The nodes of one frame phase, called run by run through the phase signal.
#include "scene/main/node_phase.h"

#include "scene/nodes/node.h"

NodePhase::NodePhase(Signal<Method1<float> > &p_signal, Uint32 p_callback_flag, const int &p_loop_flags) :
		signal(p_signal), callback_flag(p_callback_flag), loop_flags(p_loop_flags) {
}

NodePhaseRun *NodePhase::make_run() {
	NodePhaseRun *run = memnew(NodePhaseRun(this));
	if (!run)
		return nullptr;
	Method1<float> call;
	call.set(run, &NodePhaseRun::call);
	run->connection_id = signal.append(call); // a new run is connected nowhere yet
	if (run->connection_id < 0) {
		memdelete(run);
		return nullptr;
	}
	run->next = runs;
	if (runs)
		runs->previous = run;
	runs = run;
	newest = run;
	return run;
}

bool NodePhase::join_slowly(Node *p_node, Place &r_place) {
	bool newest_takes_it = newest && signal.would_follow(newest->connection_id);
	NodePhaseRun *run = newest_takes_it ? newest : make_run();
	if (!run)
		return false;
	if (run->add(p_node, r_place))
		return true;
	run->settle(); // a run just made for the node goes again
	return false;
}

void NodePhase::leave(Place &r_place) {
	NodePhaseRun *run = r_place.run;
	if (!run)
		return;
	run->forget_shortcut(r_place.index);
	run->entries[r_place.index].node = nullptr;
	run->holes++;
	r_place.run = nullptr;
	run->settle();
}

void NodePhase::forget_shortcut(Place &r_place) {
	if (!r_place.run)
		return;
	r_place.run->forget_shortcut(r_place.index);
	r_place.run->shortcuts_stale = true;
}

// A run that is running stays until its emission returns, without nodes.
NodePhase::~NodePhase() {
	while (runs) {
		NodePhaseRun *run = runs;
		runs = run->next;
		run->forget_nodes();
		run->phase = nullptr;
		run->settle();
	}
}

/* Runs */

// One emission of a run, on its stack frame: the running ones form a chain,
// innermost first, each naming the node it is calling, so that a node
// released by its own call is found without a write to the node per call.
// The emission reads the node after each call: a call may leave holes or
// free the node, never move the entries (joins go to a run no emission of
// this one waits on, and squeezing waits for the emission to end).
class NodePhaseRun::Running {
	static Running *innermost;
	NodePhaseRun *run;
	Running *outer;
	// The node called last, only read while a call runs; when the outermost
	// call of a node lets go of it, holds_release is set.
	Node *calling = nullptr;
	bool holds_release = false;

	friend class NodePhase;

public:
	explicit Running(NodePhaseRun *p_run) :
			run(p_run), outer(innermost) {
		innermost = this;
		run->running++;
	}
	// Also when a script error unwinds through the emission.
	~Running() {
		innermost = outer;
		if (holds_release)
			release_held(); // a script error left it mid-call
		run->running--;
		run->settle();
	}
	// Off the node first: its release runs predelete again, which must
	// then let it go.
	void release_held() {
		Node *node = calling;
		calling = nullptr;
		holds_release = false;
		node->release_last_reference();
	}
	Running(const Running &) = delete;
	Running &operator=(const Running &) = delete;

	// p_node (alive and joined) is called through p_call, which is
	// a shortcut's call or its process_phase.
	template <class C>
	void call(Node *p_node, const C &p_call) {
		calling = p_node;
		p_call();
		if (holds_release)
			release_held();
	}
};

NodePhaseRun::Running *NodePhaseRun::Running::innermost = nullptr;

bool NodePhase::hold_release(Node *p_node) {
	NodePhaseRun::Running *outermost = nullptr;
	for (NodePhaseRun::Running *r = NodePhaseRun::Running::innermost; r; r = r->outer) {
		if (r->calling == p_node)
			outermost = r;
	}
	if (outermost)
		outermost->holds_release = true;
	return outermost != nullptr;
}

// How many entries ahead a phase fetches a node's state, and its first
// slot (by then the state has arrived): enough to cover a miss to memory
// at a few dozen instructions per node. A node with a shortcut is not read.
enum {
	STATE_AHEAD = 8,
	SLOT_AHEAD = 4,
};

void NodePhaseRun::prefetch_ahead(int p_index, int p_called) const {
	int state = p_index + STATE_AHEAD;
	if (state < p_called && entries[state].node && !has_shortcut(state))
		entries[state].node->prefetch_phase_state();
	int slot = p_index + SLOT_AHEAD;
	if (slot < p_called && entries[slot].node && !has_shortcut(slot))
		entries[slot].node->prefetch_phase_slot();
}

// The loop's flags are read for each node (a callback may change them); a
// node not null here is alive and joined, so its phase is too. Shortcuts
// are made only by an emission no other one of this run is inside: those
// read them as they are. An empty shortcut has no flags, so one test finds
// the nodes called through a shortcut.
void NodePhaseRun::call(float p_step) {
	Running emission(this);
	if (shortcuts_stale && running == 1)
		make_shortcuts();
	Uint32 flag = phase->callback_flag;
	const int &loop_flags = phase->loop_flags;
	const NodePhase::Shortcut *shortcut = shortcuts;
	int shortcut_end = shortcut_count;
	int called = count; // nodes that join meanwhile wait for the next emission
	NodePhaseScripts::Calls scripts; // what the script slots' calls share, put away with the emission
	int i = 0;
	for (; i < shortcut_end; i++) {
		if (shortcut[i].process_flags & loop_flags)
			emission.call(shortcut[i].node, [&] {
				// The direct call stays in this loop: a call out per node
				// would cost the dispatch about as much as the call itself.
				if (shortcut[i].call)
					shortcut[i].call.call(flag, p_step);
				else
					call_script(shortcut[i], scripts, flag, p_step);
			});
		else if (shortcut[i].is_empty())
			call_through_node(emission, i, called, flag, p_step);
	}
	for (; i < called; i++)
		call_through_node(emission, i, called, flag, p_step);
}

// The shortcut is read before anything is called: a call may empty it.
void NodePhaseRun::call_script(const NodePhase::Shortcut &p_shortcut, NodePhaseScripts::Calls &r_scripts, Uint32 p_flag, float p_step) {
	if (!r_scripts.call(p_shortcut.script, p_flag, p_step))
		p_shortcut.node->process_phase(p_flag, p_step);
}

void NodePhaseRun::call_through_node(Running &r_emission, int p_index, int p_called, Uint32 p_flag, float p_step) {
	prefetch_ahead(p_index, p_called);
	Node *node = entries[p_index].node;
	if (node && node->processes_in(phase->loop_flags))
		r_emission.call(node, [&] { node->process_phase(p_flag, p_step); });
}

// Left stale when no memory can be had: the nodes are called through their
// signals meanwhile.
void NodePhaseRun::make_shortcuts() {
	shortcut_count = 0;
	if (shortcut_capacity < count) {
		ERR_FAIL_COND(size_overflows(size_t(capacity), sizeof(NodePhase::Shortcut)));
		void *grown = Memory::realloc_static(shortcuts, size_t(capacity) * sizeof(NodePhase::Shortcut));
		if (!grown)
			return;
		shortcuts = static_cast<NodePhase::Shortcut *>(grown);
		shortcut_capacity = capacity;
	}
	for (int i = 0; i < count; i++)
		shortcuts[i] = find_shortcut(entries[i].node);
	shortcut_count = count;
	shortcuts_stale = false;
}

// A sole callback the node cannot call directly may be a script slot.
NodePhase::Shortcut NodePhaseRun::find_shortcut(Node *p_node) {
	if (!p_node)
		return NodePhase::Shortcut();
	NodePhase::Shortcut shortcut = p_node->get_phase_shortcut();
	shortcut.node = p_node;
	const Method2<Uint32, float> *sole = p_node->process_signal.get_sole_method();
	if (shortcut.call || !sole || !NodePhaseScripts::installed)
		return shortcut;
	shortcut.script = NodePhaseScripts::installed->find_slot(*sole);
	if (shortcut.script.state)
		shortcut.process_flags = p_node->get_process_flags();
	return shortcut;
}

void NodePhaseRun::forget_shortcut(int p_index) {
	if (p_index < shortcut_count)
		shortcuts[p_index] = NodePhase::Shortcut();
}

bool NodePhaseRun::grow() {
	int new_capacity = capacity ? capacity * 2 : 16;
	ERR_FAIL_COND_V(size_overflows(size_t(new_capacity), sizeof(Entry)) || new_capacity < capacity, false);
	Entry *grown = static_cast<Entry *>(Memory::realloc_static(entries, size_t(new_capacity) * sizeof(Entry)));
	if (!grown)
		return false;
	entries = grown;
	capacity = new_capacity;
	return true;
}

bool NodePhaseRun::add(Node *p_node, NodePhase::Place &r_place) {
	if (count == capacity && !grow())
		return false;
	put(p_node, r_place);
	return true;
}

void NodePhaseRun::squeeze() {
	int kept = 0;
	for (int i = 0; i < count; i++) {
		if (!entries[i].node)
			continue;
		entries[kept] = entries[i];
		entries[kept].place->index = kept;
		kept++;
	}
	count = kept;
	holes = 0;
	shortcut_count = 0; // the entries moved
	shortcuts_stale = true;
}

// A running emission of the run calls none of them after this.
void NodePhaseRun::forget_nodes() {
	for (int i = 0; i < count; i++) {
		if (entries[i].node)
			entries[i].place->run = nullptr;
		entries[i].node = nullptr;
		forget_shortcut(i); // a running emission reads these
	}
	count = 0;
	holes = 0;
	shortcut_count = 0;
}

void NodePhaseRun::settle() {
	if (running > 0)
		return;
	if (phase && holes < count) {
		if (holes * 2 > count)
			squeeze();
		return;
	}
	if (phase) {
		(previous ? previous->next : phase->runs) = next;
		if (next)
			next->previous = previous;
		if (phase->newest == this)
			phase->newest = nullptr;
	}
	memdelete(this);
}

// The base's destructor drops the connection, if the signal still has it.
NodePhaseRun::~NodePhaseRun() {
	if (entries)
		Memory::free_static(entries);
	if (shortcuts)
		Memory::free_static(shortcuts);
}
