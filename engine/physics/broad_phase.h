#ifndef BROAD_PHASE_H
#define BROAD_PHASE_H

// The physics world's broad phase: which pairs of bodies may touch. The
// platform set-up registers the implementation that create() makes.
class BroadPhase {
public:
	typedef BroadPhase *(*CreateFunc)();

protected:
	static CreateFunc create_func;

public:
	// A new broad phase owned by the caller (memdelete it); null, with a
	// report, when none is registered.
	static BroadPhase *create();

	virtual ~BroadPhase();
};

#endif
