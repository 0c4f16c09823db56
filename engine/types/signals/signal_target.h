#ifndef SIGNAL_TARGET_H
#define SIGNAL_TARGET_H

class SignalBase;

// Base of every object whose members may be connected to a signal. It keeps
// one entry per signal that holds connections to it, so that destroying the
// object disconnects it everywhere before its memory goes.
class SignalTarget {
	struct SignalEntry {
		int count; // live connections of that signal to this object
		SignalBase *signal;
		SignalEntry *next;
	};

	SignalEntry *signals;

public:
	// Called by a signal for each connection made to this object; true when
	// the signal was already known.
	bool register_signal(SignalBase *p_signal);
	// Called by a signal for each connection to this object it drops.
	void unregister_signal(SignalBase *p_signal);
	// Disconnects this object from every signal.
	void clear_connections();

	SignalTarget();
	// Connections belong to the object they were made to: a copy starts
	// with none and assignment keeps the ones it has.
	SignalTarget(const SignalTarget &);
	SignalTarget &operator=(const SignalTarget &) { return *this; }
	~SignalTarget();
};

#endif
