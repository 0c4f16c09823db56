#ifndef BINDINGS_GUI_WIDGETS_H
#define BINDINGS_GUI_WIDGETS_H

#include <lua.hpp>

#include "gui/base/range_owner.h"
#include "gui/widgets/list.h"

// Hand-written parts of the widgets package (gui_widgets.pkg).

// Whether a range widget took over the range a script handed it with
// set_range(r, true): it views r and owns it. Without ownership the widget
// only borrows r, which stays the script's.
bool lua_ownership_taken(const GUI::RangeOwner *p_owner, const GUI::RangeBase *p_range);

// set_string(self, text, position): the text first, as scripts pass it.
void gui_list_set_string(GUI::List *p_self, const String &p_text, int p_index);

// After every package registered: a Lua-owned accelerator character
// (String::CharType, a type without a class) gets its collector; and
// assigning `next` or `button` of an entry a button group holds is refused
// with a report, so no script breaks a group's list.
void gui_widgets_finish_registration(lua_State *L);

#endif
