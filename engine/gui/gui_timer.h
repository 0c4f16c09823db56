#ifndef GUI_TIMER_H
#define GUI_TIMER_H

#include "gui/base/timer.h"
#include "types/typedefs.h"

// The GUI's timer service on the engine's clock: a fixed table of timers
// that poll advances. active_ids lists the active timers' ids, compact and
// unordered, in its first active_count entries; ids are handed out lowest
// free first. Nothing is allocated after construction.
class GUI_Timer : public GUI::Timer {
public:
	enum {
		MAX_TIMERS = 2048
	};

private:
	struct Entry {
		Method method;
		int interval = 0; // ms, at least 1
		int remaining = 0; // ms until the next call
		bool active = false;
		unsigned int generation = 0; // changes when the id is handed out again
	};
	Entry *timers;
	int *active_ids;
	int active_count = 0;
	int last_tick;

	static int checked_interval(int p_interval_ms);
	// Calls the timer once per whole interval in p_elapsed; stops as soon as
	// a callback removed it.
	void advance(int p_id, Uint32 p_elapsed);

	GUI_Timer(const GUI_Timer &) = delete;
	GUI_Timer &operator=(const GUI_Timer &) = delete;

public:
	int create_timer(const Method &p_method, int p_interval_ms) override;
	void remove_timer(int p_id) override;
	int get_interval(int p_id) override;
	void change_timer_interval(int p_id, int p_interval_ms) override;
	// The engine clock in ms, wrapping at 2^32.
	int get_tick_ms() override;

	void poll();

	GUI_Timer();
	~GUI_Timer() override;
};

#endif
