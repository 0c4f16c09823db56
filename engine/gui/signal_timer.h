#ifndef GUI_SIGNAL_TIMER_H
#define GUI_SIGNAL_TIMER_H

#include "gui/base/gui_types.h"
#include "types/script_borrowing.h"
#include "types/signals/signals.h"

namespace GUI {

class Timer;
class Window;

// A repeating timer on the timer service of a window's root that emits
// timeout_signal at each expiry. It borrows the window and the service for
// its whole life (a script can neither collect nor delete them meanwhile);
// when either is destroyed anyway the holder empties, and the timer then
// neither fires nor reaches the service again. id is INVALID_TIMER_ID when
// no timer runs.
class SignalTimer : public SignalTarget {
	int id = INVALID_TIMER_ID;
	ScriptBorrowed<Window> window;
	ScriptBorrowed<Timer> timer;

	void emit();

	SignalTimer(const SignalTimer &) = delete;
	SignalTimer &operator=(const SignalTimer &) = delete;

public:
	Signal<Method> timeout_signal;

	// Milliseconds; -1 with a report when no timer runs.
	int get_interval();
	void change_timer_interval(int p_interval_ms);

	// The service clamps intervals below 1 ms to 1 ms (with a report).
	SignalTimer(Window *p_window, int p_interval_ms);
	~SignalTimer();
};

} // namespace GUI

#endif
