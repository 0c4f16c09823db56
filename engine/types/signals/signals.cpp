#include "types/signals/signals.h"

// Plain counter: signals belong to the main thread.
static int connection_id_counter = 0;

int SignalBase::take_connection_id() {
	return connection_id_counter++;
}

SignalBase::~SignalBase() {
}
