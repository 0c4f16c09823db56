#ifndef BINDINGS_GUI_FRAMES_H
#define BINDINGS_GUI_FRAMES_H

#include <initializer_list>
#include <lua.hpp>

#include "gui/base/container.h"
#include "gui/base/style_box.h"

// Hand-written entries of the frames package (gui_frames.pkg).

namespace GUI {

// The container's child cursor under the name scripts know it by.
typedef Container::ChildIterator ChildIterator;

} // namespace GUI

// The point-free forms of the frame's virtual lookups: the virtual
// operation asked at the point (0, 0) (get_cursor without a hotspot).
int gui_frame_cursor_at_origin(GUI::Frame *p_self);
String gui_frame_tooltip_at_origin(GUI::Frame *p_self);
GUI::Frame *gui_frame_tooltip_frame_at_origin(GUI::Frame *p_self);

// update(self, use_rect) of the whole frame, update(self, use_rect, rect)
// of a part of it.
void gui_frame_update_whole(GUI::Frame *p_self, bool p_use_rect);
void gui_frame_update_part(GUI::Frame *p_self, bool p_use_rect, const GUI::Rect &p_rect);

// ChildIterator .mul(self): the current child; get(self): the same, nil at
// the end; empty(self) and end(self): whether it is at the end.
int gui_child_iterator_mul(lua_State *L);
GUI::Frame *gui_child_iterator_get(GUI::ChildIterator *p_self);
bool gui_child_iterator_at_end(GUI::ChildIterator *p_self);

// The override of stylebox, with the Lua method and the instance on the
// stack: the style box the script returned, copied into a slot the wrapper
// answers by reference; a result that is no style box gives the frame's own
// style box of that key.
const GUI::StyleBox &gui_override_stylebox(lua_State *L, int p_key);

// The override of create_new_element, with the Lua method and the instance
// on the stack: an element the script returned becomes the container's (a
// Lua-owned one leaves Lua's collection); nil or anything but an element
// gives the container's own new element.
GUI::Container::Element *gui_override_create_new_element(lua_State *L);

// Whether a container kept the frame a script handed it (the owning mark
// on add_frame and set_frame): the frame is now in its tree, its child or
// a child of one of its inner containers. Asked of the child lists
// themselves, never of an override a script may answer.
bool lua_ownership_taken(const GUI::Frame *p_owner, const GUI::Frame *p_frame);

// Record links scripts may not reassign while the record is held: each
// listed variable's generated setter of p_type becomes p_guard's upvalue,
// and p_guard, once it allows the assignment, ends in
// call_generated_setter.
void guard_variable_setters(lua_State *L, const char *p_type, std::initializer_list<const char *> p_variables, lua_CFunction p_guard);
int call_generated_setter(lua_State *L);

// After every package registered: each class of a GUI hierarchy shares the
// userdata table of its root class, so one object has one Lua value
// whatever class it is pushed as (registration order alone would give a
// class registered before its base a table of its own); and assigning
// `frame`, `next` or `prev` of an element that a container holds is refused
// with a report, so no script breaks a child list; nor may a script set a
// frame's parent or window to anything but what its place in a tree gives
// it (a report, and the frame is left as it was).
void gui_frames_finish_registration(lua_State *L);

#endif
