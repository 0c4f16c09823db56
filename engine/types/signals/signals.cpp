#include "types/signals/signals.h"

// Plain counter: signals belong to the main thread.
static int connection_id_counter = 0;

int SignalBase::take_connection_id() {
	return connection_id_counter++;
}

namespace {

SignalBase *first_live_signal = nullptr;

} // namespace

void SignalBase::link_live() {
	live_next = first_live_signal;
	if (live_next)
		live_next->live_previous = this;
	first_live_signal = this;
}

bool SignalBase::is_live(const SignalBase *p_signal) {
	for (const SignalBase *signal = first_live_signal; signal; signal = signal->live_next)
		if (signal == p_signal)
			return true;
	return false;
}

SignalBase::~SignalBase() {
	if (live_previous)
		live_previous->live_next = live_next;
	else
		first_live_signal = live_next;
	if (live_next)
		live_next->live_previous = live_previous;
}
