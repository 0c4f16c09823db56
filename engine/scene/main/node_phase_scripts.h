#ifndef NODE_PHASE_SCRIPTS_H
#define NODE_PHASE_SCRIPTS_H

#include "types/signals/method.h"
#include "types/typedefs.h"

// The script layer's part in the frame phases. A node whose sole process
// callback is a script slot is called by its phase through a copy of the
// slot instead of through its signal, and the calls one emission of a run
// makes share a Batch: what they all read the same, the script layer
// prepares at the first of them and puts away with the emission. The
// script layer installs the one implementation when it opens; while none
// is installed, a phase calls script slots through their nodes' signals.
class NodePhaseScripts {
public:
	// What the script layer copied of a slot; empty while state is null.
	// Valid as long as the connection it was copied from: a phase forgets
	// its copies when a node's connections change.
	struct Slot {
		void *state = nullptr;
		int function = 0;
		int object = 0;
	};

	// One emission's calls, on the emission's stack frame: state is null
	// until the first call prepares it, and mark is the script layer's own.
	struct Batch {
		void *state = nullptr;
		int mark = 0;
	};

	// An emission's Batch as a scope: ended also when an error unwinds the
	// emission.
	class Calls {
		const NodePhaseScripts *scripts = installed;
		Batch batch;

	public:
		Calls() {}
		~Calls() {
			if (batch.state)
				scripts->end(batch);
		}
		Calls(const Calls &) = delete;
		Calls &operator=(const Calls &) = delete;

		// Only for a slot the installed script layer copied.
		bool call(const Slot &p_slot, Uint32 p_flag, float p_step) { return scripts->call(batch, p_slot, p_flag, p_step); }
	};

	static inline const NodePhaseScripts *installed = nullptr;

	// p_sole's slot when p_sole calls a script slot the phase may call
	// itself; empty otherwise.
	virtual Slot find_slot(const Method2<Uint32, float> &p_sole) const = 0;
	// Calls p_slot as its connection would be called now, and answers true;
	// false, with nothing called, when the phase must call it through the
	// node's signal instead (r_batch cannot take it).
	virtual bool call(Batch &r_batch, const Slot &p_slot, Uint32 p_flag, float p_step) const = 0;
	// Puts away what r_batch prepared. Only for a Batch some call prepared.
	virtual void end(Batch &r_batch) const = 0;
	virtual ~NodePhaseScripts() {}
};

#endif
