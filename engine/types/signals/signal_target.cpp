#include "types/signals/signal_target.h"

#include "os/memory.h"
#include "types/signals/signals.h"

bool SignalTarget::register_signal(SignalBase *p_signal) {
	for (SignalEntry *e = signals; e; e = e->next) {
		if (e->signal == p_signal) {
			e->count++;
			return true;
		}
	}
	SignalEntry *entry = memnew(SignalEntry);
	if (entry) {
		entry->count = 1;
		entry->signal = p_signal;
		entry->next = signals;
		signals = entry;
	}
	return false;
}

void SignalTarget::unregister_signal(SignalBase *p_signal) {
	for (SignalEntry **link = &signals; *link; link = &(*link)->next) {
		SignalEntry *e = *link;
		if (e->signal != p_signal)
			continue;
		e->count--;
		if (e->count <= 0) {
			*link = e->next;
			memdelete(e);
		}
		return;
	}
}

void SignalTarget::clear_connections() {
	while (signals) {
		// Unlinked first, so the signal's unregistering finds nothing left.
		SignalEntry *e = signals;
		signals = e->next;
		e->signal->disconnect_target(this);
		memdelete(e);
	}
}

SignalTarget::SignalTarget() :
		signals(nullptr) {
}

SignalTarget::SignalTarget(const SignalTarget &) :
		signals(nullptr) {
}

SignalTarget::~SignalTarget() {
	clear_connections();
}
