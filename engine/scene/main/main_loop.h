#ifndef MAIN_LOOP_H
#define MAIN_LOOP_H

#include "types/signals/signal_target.h"

struct InputEvent;

// What the platform driver's frame loop drives: init once, then per frame
// the input events, one time step and (when the renderer can) one draw, and
// finish at the end. The driver never deletes its main loop. Main loops may
// be the targets of signal connections (scripts connect theirs).
class MainLoop : public SignalTarget {
public:
	virtual void event(const InputEvent &p_event) = 0;
	// The user or the system asked to close; iteration decides when.
	virtual void request_quit() = 0;
	virtual void init() = 0;
	// p_time is the step in seconds; true ends the frame loop.
	virtual bool iteration(float p_time) = 0;
	virtual void draw() = 0;
	virtual void finish() = 0;
	// Offered a further loop once the driver already holds this one; a loop
	// that can host others takes it here. By default it is ignored.
	virtual void set_main_loop(MainLoop *p_main_loop);

	virtual ~MainLoop();
};

#endif
