// the GUI's timer service
#include "gui/gui_timer.h"

#include "os/memory.h"
#include "os/time.h"
#include "types/error_macros.h"

// Calls methods at fixed intervals, driven by poll. Timers live in a fixed table whose index is
// the id, and active_ids packs the ids in use so that poll skips free slots. Each poll measures
// the time since the last one, and advance spends it on every timer it visits, calling a method
// several times if several intervals have passed.
int GUI_Timer::checked_interval(int p_interval_ms) {
	if (p_interval_ms < 1) {
		ERR_PRINT("Timer interval below 1 ms, using 1 ms");
		return 1; // a zero interval would never end the catch-up loop
	}
	return p_interval_ms;
}

int GUI_Timer::create_timer(const Method &p_method, int p_interval_ms) {
	for (int id = 0; id < MAX_TIMERS; id++) {
		Entry &t = timers[id];
		if (t.active)
			continue;
		t.method = p_method;
		t.interval = t.remaining = checked_interval(p_interval_ms);
		t.active = true;
		// Tells a reused slot from its earlier timer, so advance stops if a method removes its own
		// timer and a new one takes the slot.
		t.generation++;
		active_ids[active_count++] = id;
		return id;
	}
	return GUI::INVALID_TIMER_ID;
}

void GUI_Timer::remove_timer(int p_id) {
	for (int i = 0; i < active_count; i++) {
		int idx = active_ids[i];
		ERR_CONTINUE(idx<0 || idx>=MAX_TIMERS);
		if (idx != p_id)
			continue;
		timers[idx].active = false;
		// The last id fills the gap: removing 4 from 4, 7, 9 leaves 9, 7.
		active_ids[i] = active_ids[--active_count];
		return;
	}
}

int GUI_Timer::get_interval(int p_timer) {
	ERR_FAIL_INDEX_V(p_timer, MAX_TIMERS, -1);
	ERR_FAIL_COND_V(!timers[p_timer].active, -1);
	return timers[p_timer].interval;
}

void GUI_Timer::change_timer_interval(int p_timer, int p_interval_ms) {
	ERR_FAIL_INDEX(p_timer, MAX_TIMERS);
	ERR_FAIL_COND(!timers[p_timer].active);
	// The countdown under way is kept; the new length counts from the next reload.
	timers[p_timer].interval = checked_interval(p_interval_ms);
}

int GUI_Timer::get_tick_ms() {
	Time *time = Time::get_singleton();
	ERR_FAIL_COND_V(!time, 0); // a service made before the clock: time stands still
	return int(Uint64(time->get_ticks_usec()) / Uint64(1000));
}

void GUI_Timer::advance(int p_id, Uint32 p_elapsed) {
	Entry &t = timers[p_id];
	unsigned int generation = t.generation;
	while (t.active && t.generation == generation) {
		// With interval 10, 4 ms remaining and 25 elapsed, the steps are 4, 10, 10 and 1: three
		// calls, then 9 ms remaining.
		Uint32 step = MIN(p_elapsed, Uint32(t.remaining));
		t.remaining -= int(step);
		if (t.remaining == 0) {
			t.remaining = t.interval;
			t.method.call();
		}
		if (p_elapsed == step)
			return;
		p_elapsed -= step;
	}
}

void GUI_Timer::poll() {
	int now = get_tick_ms();
	if (now == last_tick)
		return;
	Uint32 elapsed = Uint32(now) - Uint32(last_tick); // the ms count may wrap
	for (int i = 0; i < active_count; i++) {
		int idx = active_ids[i];
		ERR_CONTINUE(idx<0 || idx>=MAX_TIMERS);
		Entry &t = timers[idx];
		ERR_CONTINUE(!t.active);
		advance(idx, elapsed);
	}
	last_tick = now;
}

GUI_Timer::GUI_Timer() :
		timers(memnew_arr(Entry, MAX_TIMERS)),
		active_ids(memnew_arr(int, MAX_TIMERS)),
		last_tick(get_tick_ms()) {
}

GUI_Timer::~GUI_Timer() {
	memdelete_arr(timers);
	memdelete_arr(active_ids);
}
