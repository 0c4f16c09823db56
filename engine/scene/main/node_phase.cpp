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

bool NodePhase::join(Node *p_node, Place &r_place) {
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
	run->entries[r_place.index].node = nullptr;
	run->holes++;
	r_place.run = nullptr;
	run->settle();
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

// The emission reads the node after each call: a call may leave holes or
// free the node, never move the entries (joins go to a run no emission of
// this one waits on, and squeezing waits for the emission to end).
class NodePhaseRun::Running {
	NodePhaseRun *run;

public:
	explicit Running(NodePhaseRun *p_run) :
			run(p_run) { run->running++; }
	// Also when a script error unwinds through the emission.
	~Running() {
		run->running--;
		run->settle();
	}
};

// How many entries ahead a phase fetches a node's state, and its first
// slot (by then the state has arrived): enough to cover a miss to memory
// at a few dozen instructions per node.
enum {
	STATE_AHEAD = 8,
	SLOT_AHEAD = 4,
};

void NodePhaseRun::prefetch_ahead(int p_index, int p_called) const {
	if (p_index + STATE_AHEAD < p_called && entries[p_index + STATE_AHEAD].node)
		entries[p_index + STATE_AHEAD].node->prefetch_phase_state();
	if (p_index + SLOT_AHEAD < p_called && entries[p_index + SLOT_AHEAD].node)
		entries[p_index + SLOT_AHEAD].node->prefetch_phase_slot();
}

// The loop's flags are read for each node (a callback may change them); a
// node not null here is alive and joined, so its phase is too.
void NodePhaseRun::call(float p_step) {
	Running running(this);
	Uint32 flag = phase->callback_flag;
	const int &loop_flags = phase->loop_flags;
	int called = count; // nodes that join meanwhile wait for the next emission
	for (int i = 0; i < called; i++) {
		prefetch_ahead(i, called);
		Node *node = entries[i].node;
		if (node && node->processes_in(loop_flags))
			node->process_phase(flag, p_step);
	}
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
	entries[count] = Entry{ p_node, &r_place };
	r_place.run = this;
	r_place.index = count++;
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
}

// A running emission of the run calls none of them after this.
void NodePhaseRun::forget_nodes() {
	for (int i = 0; i < count; i++) {
		if (entries[i].node)
			entries[i].place->run = nullptr;
		entries[i].node = nullptr;
	}
	count = 0;
	holes = 0;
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
}
