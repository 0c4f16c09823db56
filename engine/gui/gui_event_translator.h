#ifndef GUI_EVENT_TRANSLATOR_H
#define GUI_EVENT_TRANSLATOR_H

struct InputEvent;
struct InputModifierStatus;

#include "gui/base/window.h"
#include "types/script_borrowing.h"

// Engine glue: turns each engine input event into the matching call on a
// GUI root window, which it does not own. Double clicks come already
// recognised in the event; the GUI keeps no click timing of its own.
class GUI_EventTranslator {
	ScriptBorrowed<GUI::Window> window; // borrowed for the translator's life

public:
	// KEY_MASK_SHIFT, _ALT, _CTRL and _META ORed as the flags say.
	static int get_modifier_mask(const InputModifierStatus &p_mod);

	// Keys, mouse buttons (then the double click, when flagged) and motion
	// reach the window; other events are ignored.
	void push_event(const InputEvent &p_event);

	explicit GUI_EventTranslator(GUI::Window *p_window) { window.set(p_window); }
};

#endif
