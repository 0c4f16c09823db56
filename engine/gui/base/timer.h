#ifndef GUI_TIMER_SERVICE_H
#define GUI_TIMER_SERVICE_H

#include "gui/base/gui_types.h"
#include "types/script_detach.h"
#include "types/signals/method.h"

namespace GUI {

// The timer service the root window is given; the host polls the concrete
// one every frame and callbacks run inside that poll.
class Timer {
public:
	// The new timer's id, or INVALID_TIMER_ID.
	virtual int create_timer(const Method &p_method, int p_interval_ms) = 0;
	virtual void remove_timer(int p_id) = 0;
	virtual int get_interval(int p_id) = 0;
	virtual void change_timer_interval(int p_id, int p_interval_ms) = 0;
	virtual int get_tick_ms() = 0;
	// Holders that borrowed it let go; a script's userdata of it detaches.
	virtual ~Timer() { script_detach(this); }
};

} // namespace GUI

#endif
