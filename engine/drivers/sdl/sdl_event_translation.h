#ifndef SDL_EVENT_TRANSLATION_H
#define SDL_EVENT_TRANSLATION_H

#include "types/typedefs.h"

union SDL_Event;
struct InputEvent;

// Fills r_event (freshly constructed) from one SDL event and answers whether
// it is to be delivered: keyboard, mouse motion and buttons, joystick axes
// and buttons are; everything else is dropped. r_last_key_pressed is the
// driver's echo state (-1 at first), read and updated here. A mouse motion
// takes every further motion event out of SDL's queue and stands for all of
// them.
bool translate_sdl_event(const SDL_Event &p_event, int &r_last_key_pressed, InputEvent &r_event);

// The milliseconds clock that times double clicks: SDL_GetTicks, unless
// another is set (a test's clock); null sets SDL_GetTicks again.
typedef Uint32 (*SDLEventClock)();
void set_sdl_event_clock(SDLEventClock p_clock);

#endif
