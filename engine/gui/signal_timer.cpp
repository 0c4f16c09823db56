// a repeating GUI timer that emits a signal
#include "gui/signal_timer.h"

#include "gui/base/timer.h"
#include "gui/base/window.h"
#include "types/error_macros.h"
#include "types/script_detach.h"

namespace GUI {

void SignalTimer::emit() {
	timeout_signal.call();
}

int SignalTimer::get_interval() {
	ERR_FAIL_COND_V(id == INVALID_TIMER_ID, -1);
	return timer ? timer->get_interval(id) : -1;
}

void SignalTimer::change_timer_interval(int p_interval_ms) {
	ERR_FAIL_COND(id == INVALID_TIMER_ID);
	if (timer)
		timer->change_timer_interval(id, p_interval_ms);
}

SignalTimer::SignalTimer(Window *p_window, int p_interval_ms) {
	window.set(p_window);
	timer.set(p_window ? p_window->get_timer() : nullptr);
	// Without a window or service, id stays INVALID_TIMER_ID, which the other methods test first.
	if (!timer)
		return;
	Method expiry;
	expiry.set(this, &SignalTimer::emit);
	id = timer->create_timer(expiry, p_interval_ms);
}

SignalTimer::~SignalTimer() {
	// The service holds a Method bound to this object, so the timer must go before the object
	// does. An empty holder means there is no service left to ask.
	if (timer && id != INVALID_TIMER_ID)
		timer->remove_timer(id);
	script_detach(this);
}

} // namespace GUI
