#ifndef SIGNALS_H
#define SIGNALS_H

#include "os/memory.h"
#include "types/error_macros.h"
#include "types/signals/method.h"
#include "types/signals/signal_target.h"

#include <cstddef>
#include <type_traits>

// Polymorphic face of every signal, what a SignalTarget talks to. Every
// signal alive in the process is on one list, so an address that came from
// outside the engine (a script's userdata) is taken as a signal only when a
// signal really lives there.
class SignalBase {
	// Links of the live list: a signal is on it from construction to
	// destruction, newest first. Main thread only, like the id counter.
	static SignalBase *live_head;
	SignalBase *live_prev = nullptr;
	SignalBase *live_next = nullptr;

protected:
	// Connection ids come from one counter shared by every signal of the
	// process: 0 first, never reused.
	static int take_connection_id();

	SignalBase();
	// Told after a connection is made or dropped, and after an emission
	// that made or dropped some has ended: for a signal whose owner keeps a
	// copy of what emitting would call. Not heard while the signal is being
	// destroyed.
	virtual void connections_changed() {}

public:
	SignalBase(const SignalBase &) = delete;
	SignalBase &operator=(const SignalBase &) = delete;

	// The live signal whose object starts at p_address, or null.
	static SignalBase *find_live(const void *p_address);

	virtual void disconnect(int p_id) = 0;
	// Drops the connection whose place on its target's list p_link is.
	virtual void drop_connection(SignalTarget::Link *p_link) = 0;
	virtual ~SignalBase();
};

// Multicast callback: emitting calls every connected Method of type M in
// connection order. Slots may disconnect, connect and emit again while an
// emission runs: removals are only marked and purged when the outermost
// emission ends, and connections made meanwhile wait for the next emission.
// Outside an emission a connection leaves the list at once: it knows its
// neighbours, and a direct Method is found through its target's own list,
// so taking many objects off one long signal costs linear time.
template <class M>
class Signal;

template <class... A>
class Signal<MethodT<A...> > : public SignalBase {
	typedef MethodT<A...> M;

	enum {
		REMOVED = 1, // never called again, freed by the next purge
		JUST_ADDED = 2, // made during an emission, waits for the next one
	};

	// What an emission reads comes first, so it shares one cache line.
	struct Connection {
		Connection *next = nullptr;
		unsigned char skip = 0; // REMOVED and JUST_ADDED bits: called only when clear
		int id;
		M method;
		Connection *previous = nullptr;
		SignalTarget *target;
		SignalTarget::Link target_link; // on target's list while not removed

		Connection(const M &p_method, SignalTarget *p_target, int p_id) :
				id(p_id), method(p_method), target(p_target) {}
	};

	static Connection *connection_of(SignalTarget::Link *p_link) {
		static_assert(std::is_standard_layout<Connection>::value, "a link leads back to its connection");
		return reinterpret_cast<Connection *>(reinterpret_cast<char *>(p_link) - offsetof(Connection, target_link));
	}

	// One per running call(), on its stack frame. The chain stands in for a
	// depth count so that a signal destroyed by one of its own slots can tell
	// every running emission: their signal becomes null and the outermost
	// one frees the dead signal's list once the last slot has returned.
	class Emission {
		Signal *signal;
		Emission *outer;
		Connection *orphans; // set only when signal is null

		friend class Signal;

	public:
		// The signal holds this frame's address only while the frame runs:
		// the destructor takes it back (or the signal is gone by then).
		explicit Emission(Signal *p_signal) :
				signal(p_signal), outer(p_signal->emission) {
			signal->emission = this;
		}
		// Also runs when a slot throws (script errors unwind through here).
		~Emission() {
			if (signal)
				signal->end_emission(outer);
			else
				free_list(orphans);
		}
	};

	Connection *connections = nullptr;
	Connection *tail = nullptr; // last of connections, null when there are none
	Emission *emission = nullptr; // innermost running emission
	bool removals_pending = false;
	bool additions_pending = false;

	static void free_list(Connection *p_list) {
		while (p_list) {
			Connection *next = p_list->next;
			memdelete(p_list);
			p_list = next;
		}
	}

	void unlink(Connection *p_connection) {
		(p_connection->previous ? p_connection->previous->next : connections) = p_connection->next;
		(p_connection->next ? p_connection->next->previous : tail) = p_connection->previous;
		memdelete(p_connection);
	}

	// The target hears of the removal at once, so a purge never consults a
	// target that may have been destroyed since. Inside an emission the
	// connection stays on the list, marked, until the outermost one ends:
	// a running emission may be about to read its next pointer.
	void drop(Connection *p_connection) {
		if (p_connection->skip & REMOVED)
			return;
		p_connection->skip |= REMOVED;
		p_connection->target->unlink_connection(&p_connection->target_link);
		if (emission)
			removals_pending = true;
		else
			unlink(p_connection);
		connections_changed();
	}

	void remove_pending() {
		for (Connection *c = connections; c;) {
			Connection *next = c->next;
			if (c->skip & REMOVED)
				unlink(c);
			c = next;
		}
		removals_pending = false;
	}

	int add_connection(const M &p_method) {
		SignalTarget *target = p_method.get_target();
		ERR_FAIL_COND_V(!target, -1);
		Connection *connection = memnew(Connection(p_method, target, take_connection_id()));
		if (!connection)
			return -1;
		target->link_connection(&connection->target_link, this);
		if (emission) {
			connection->skip = JUST_ADDED;
			additions_pending = true;
		}
		connection->previous = tail;
		(tail ? tail->next : connections) = connection;
		tail = connection;
		connections_changed();
		return connection->id;
	}

	void end_emission(Emission *p_outer) {
		emission = p_outer;
		if (emission || !(removals_pending || additions_pending))
			return;
		if (removals_pending)
			remove_pending();
		if (additions_pending) {
			for (Connection *c = connections; c; c = c->next)
				c->skip &= ~JUST_ADDED;
			additions_pending = false;
		}
		connections_changed();
	}

protected:
	// An emission that calls p_sole alone, for a subclass that knows it is
	// the direct call of the only connection (get_sole_method): the loop
	// would call exactly it, within the same emission.
	void call_sole(const typename M::Direct &p_sole, A... p_args) {
		Emission running(this);
		p_sole.call(p_args...);
	}

public:
	Signal() {}
	Signal(const Signal &) = delete;
	Signal &operator=(const Signal &) = delete;

	// Returns the connection id, or -1 when the same direct Method is already
	// connected, the Method has no target or no connection can be allocated.
	int connect(const M &p_method) {
		for (Connection *c = connections; c; c = c->next) {
			if (!(c->skip & REMOVED) && c->method == p_method)
				return -1;
		}
		return add_connection(p_method);
	}
	// connect without the duplicate scan, in constant time, for a caller
	// that knows p_method is not connected (many objects joining at once
	// would otherwise cost the square of their number).
	int append(const M &p_method) {
		return add_connection(p_method);
	}
	void disconnect(int p_id) override {
		Connection *c = connections;
		while (c && c->id != p_id)
			c = c->next;
		if (!c) {
			ERR_PRINT("Invalid connection count.");
			return;
		}
		drop(c); // nothing more when a running emission holds it removed
	}

	// Drops the first connection of this direct Method; a bound Method
	// matches none. The search walks the target's connections, not this
	// signal's: the oldest match on the target's list is the first here.
	void disconnect(const M &p_method) {
		SignalTarget *target = p_method.get_target();
		if (!target)
			return;
		Connection *first = nullptr;
		for (SignalTarget::Link *link = target->get_newest_link(); link; link = link->older) {
			if (link->signal != this)
				continue;
			Connection *c = connection_of(link);
			if (c->method == p_method)
				first = c;
		}
		if (first)
			drop(first);
	}

	void disconnect_target(SignalTarget *p_target) {
		for (Connection *c = connections; c;) {
			Connection *next = c->next; // c may be freed
			if (c->target == p_target)
				drop(c);
			c = next;
		}
	}

	void drop_connection(SignalTarget::Link *p_link) override {
		drop(connection_of(p_link));
	}

	// Whether a connection made now would come right after connection p_id
	// and be called by exactly the emissions that will call p_id: lets a
	// caller that batches callbacks behind one connection add to it instead.
	bool would_follow(int p_id) const {
		if (!tail || tail->id != p_id || (tail->skip & REMOVED))
			return false;
		return !emission || (tail->skip & JUST_ADDED);
	}

	// Whether emitting would call anything now or after the running
	// emissions: lets an emitter skip preparing arguments nobody reads.
	bool has_connections() const { return connections != nullptr; }
	// The Method of the only connection when emitting now would call exactly
	// it, else null (no connection, several, or one removed or waiting, or an
	// emission running). Valid until connections_changed is next heard.
	const M *get_sole_method() const {
		if (!connections || connections != tail || connections->skip || emission)
			return nullptr;
		return &connections->method;
	}
	// A hint to the processor: the first connection is needed soon. For an
	// emitter calling many signals in a row.
	void prefetch() const {
		if (connections)
			__builtin_prefetch(connections);
	}

	void call(A... p_args) {
		if (!connections)
			return;
		Emission running(this);
		// The next connection is read after each call returns: slots only
		// mark connections, so the one just called is still there, even
		// when a slot destroyed the signal (its list lives on in the
		// outermost emission until that one ends).
		for (Connection *c = connections; c; c = c->next) {
			if (!c->skip)
				c->method.call(p_args...);
		}
	}

	// From inside an emission the connections are only marked (none is
	// called again) and freed when the outermost emission ends.
	void clear() {
		if (emission)
			ERR_PRINT(" DO NOT CLEAR A SIGNAL IN THE MIDDLE OF A CALL() ");
		for (Connection *c = connections; c;) {
			Connection *next = c->next; // c may be freed
			drop(c);
			c = next;
		}
	}

	// Destroyed by one of its own slots: clear has marked every connection,
	// so the running emissions call nothing more, and the outermost one
	// frees the list when it ends.
	~Signal() {
		if (emission)
			ERR_PRINT(" DO NOT DELETE A SIGNAL IN THE MIDDLE OF A CALL() ");
		clear();
		if (!emission)
			return;
		Emission *outermost = emission;
		for (Emission *e = emission; e; e = e->outer) {
			e->signal = nullptr;
			e->orphans = nullptr;
			outermost = e;
		}
		outermost->orphans = connections;
		connections = nullptr;
		tail = nullptr;
	}
};

#endif
