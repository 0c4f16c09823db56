#ifndef SOLE_CALL_SIGNAL_H
#define SOLE_CALL_SIGNAL_H

// A signal emitted far more often than its connections change.

#include "types/signals/signals.h"

// Keeps the direct call of its only connection, so that emitting it while
// it has that one direct connection (a body's transform signal heard by its
// broad phase alone, every step) is one emission making one plain call,
// without the walk of the connections. Otherwise, and where it is reached
// as a plain Signal (a script's emission), it emits as Signal does.
//
// Invariant: sole is the direct call of get_sole_method() as it was when
// connections_changed was last heard, empty when that had none (several
// connections, a bound or virtual slot, or an emission running). Signal
// tells every change of its connections, so sole never outlives the
// connection it was copied from.
template <class M>
class SoleCallSignal;

template <class... A>
class SoleCallSignal<MethodT<A...> > : public Signal<MethodT<A...> > {
	typedef MethodT<A...> M;

	typename M::Direct sole;

	void connections_changed() override {
		const M *method = this->get_sole_method();
		sole = method ? method->get_direct() : typename M::Direct();
	}

public:
	void call(A... p_args) {
		if (sole)
			this->call_sole(sole, p_args...);
		else
			Signal<M>::call(p_args...);
	}
};

#endif
