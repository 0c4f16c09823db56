#include "types/signals/signals.h"

// Plain counter: signals belong to the main thread.
static int connection_id_counter = 0;

int SignalBase::take_connection_id() {
	return connection_id_counter++;
}

SignalBase *SignalBase::live_head = nullptr;

SignalBase::SignalBase() :
		live_next(live_head) {
	if (live_head)
		live_head->live_prev = this;
	live_head = this;
}

// A linear walk: connecting from a script is rare next to emitting, and the
// list costs no allocation, so signals in static storage are covered too.
SignalBase *SignalBase::find_live(const void *p_address) {
	for (SignalBase *s = live_head; s; s = s->live_next) {
		if (static_cast<const void *>(s) == p_address)
			return s;
	}
	return nullptr;
}

SignalBase::~SignalBase() {
	(live_prev ? live_prev->live_next : live_head) = live_next;
	if (live_next)
		live_next->live_prev = live_prev;
}
