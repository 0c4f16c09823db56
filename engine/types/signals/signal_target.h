#ifndef SIGNAL_TARGET_H
#define SIGNAL_TARGET_H

class SignalBase;

// Base of every object whose members may be connected to a signal. It keeps
// every live connection made to it, so that destroying the object
// disconnects it everywhere before its memory goes.
class SignalTarget {
public:
	// Kept inside each connection record: the connection's place on its
	// target's list. Linking and unlinking take constant time, so an object
	// connected to many signals (a sink for thousands of nodes) costs no
	// more per connection than one connected to a single signal.
	struct Link {
		SignalBase *signal = nullptr;
		Link *newer = nullptr; // null for the newest link
		Link *older = nullptr;
	};

private:
	// Live connections to this object, newest first. A link is on the list
	// from the connection's creation until it is marked removed.
	Link *links;

public:
	// Called by a signal for each connection it makes to this object.
	void link_connection(Link *p_link, SignalBase *p_signal);
	// Called by a signal for each connection to this object it drops.
	void unlink_connection(Link *p_link);
	// The live connections to this object, newest first (follow older).
	Link *get_newest_link() const { return links; }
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
