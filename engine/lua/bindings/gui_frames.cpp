// Hand-written entries of the frames package.
#include "lua/bindings/gui_frames.h"

#include <cstring>
#include <tolua++.h>

#include "gui/base/frame.h"
#include "gui/base/window.h"
#include "lua/bindings/handwritten_checks.h"
#include "lua/lua_object_boxes.h"
#include "lua/lua_ownership.h"
#include "lua/tolua_base.h"

int gui_frame_cursor_at_origin(GUI::Frame *p_self) {
	return p_self->get_cursor(GUI::Point(), nullptr);
}

String gui_frame_tooltip_at_origin(GUI::Frame *p_self) {
	return p_self->get_tooltip(GUI::Point());
}

GUI::Frame *gui_frame_tooltip_frame_at_origin(GUI::Frame *p_self) {
	return p_self->get_tooltip_frame(GUI::Point());
}

void gui_frame_update_whole(GUI::Frame *p_self, bool p_use_rect) {
	p_self->update(GUI::Rect(), p_use_rect);
}

void gui_frame_update_part(GUI::Frame *p_self, bool p_use_rect, const GUI::Rect &p_rect) {
	p_self->update(p_rect, p_use_rect);
}

int gui_child_iterator_mul(lua_State *L) {
	tolua_Error error;
	bool passed = tolua_isusertype(L, 1, "GUI::ChildIterator", 0, &error) && tolua_isnoobj(L, 2, &error);
	check_arguments(L, passed, ".mul", &error);
	GUI::ChildIterator *self = check_self<GUI::ChildIterator>(L, "operator*");
	lua_push_object(L, self->frame, "GUI::Frame");
	return 1;
}

GUI::Frame *gui_child_iterator_get(GUI::ChildIterator *p_self) {
	return p_self->frame;
}

bool gui_child_iterator_at_end(GUI::ChildIterator *p_self) {
	return p_self->frame == nullptr;
}

const GUI::StyleBox &gui_override_stylebox(lua_State *L, int p_key) {
	static GUI::StyleBox answer; // main thread only: read before the next override runs
	// Every wrapper that reaches Lua for stylebox has GUI::Frame as its
	// first base, so the instance's address is the frame's.
	GUI::Frame *frame = static_cast<GUI::Frame *>(tolua_tousertype(L, -1, nullptr));
	lua_pushnumber(L, p_key);
	lua_override_call(L, 2, 1);
	const GUI::StyleBox *given = (const GUI::StyleBox *)tolua_override_usertype(L, -1, "const GUI::StyleBox");
	if (given)
		answer = *given;
	lua_pop(L, 1);
	if (given)
		return answer;
	ERR_FAIL_COND_V(!frame, answer = GUI::StyleBox());
	return frame->GUI::Frame::stylebox(p_key);
}

bool lua_ownership_taken(const GUI::Frame *p_owner, const GUI::Frame *p_frame) {
	const GUI::Container *container = dynamic_cast<const GUI::Container *>(p_owner);
	if (!container || !p_frame)
		return false;
	// Composite boxes (tab, window and margin boxes, scroll boxes) place
	// the frame in a container of their own: the search goes down the tree.
	for (GUI::Container::Element *e = container->get_element_list_first(); e; e = e->next)
		if (e->frame == p_frame || lua_ownership_taken(e->frame, p_frame))
			return true;
	return false;
}

GUI::Container::Element *gui_override_create_new_element(lua_State *L) {
	// GUI::Container is the first base of every container wrapper.
	GUI::Container *container = static_cast<GUI::Container *>(tolua_tousertype(L, -1, nullptr));
	lua_override_call(L, 1, 1);
	GUI::Container::Element *element =
			(GUI::Container::Element *)tolua_override_usertype(L, -1, "GUI::Container::Element");
	lua_hand_over(L, -1, element != nullptr);
	lua_pop(L, 1);
	if (element || !container)
		return element;
	return container->GUI::Container::create_new_element();
}

namespace {

bool is_gui_type(const char *p_name) {
	return strncmp(p_name, "GUI::", 5) == 0 || strncmp(p_name, "const GUI::", 11) == 0;
}

// Gives the class metatable at the top of the stack the userdata table of
// its furthest base that has one (a base outside the GUI, such as
// SignalTarget, may have none).
void take_root_userdata(lua_State *L) {
	int top = lua_gettop(L);
	lua_pushnil(L); // the furthest table found so far
	lua_pushvalue(L, top);
	const int MAX_DEPTH = 64; // deeper than any class hierarchy
	bool more = true;
	for (int depth = 0; more && depth < MAX_DEPTH; depth++) {
		lua_pushstring(L, "tolua_ubox");
		lua_rawget(L, -2);
		if (lua_istable(L, -1))
			lua_replace(L, top + 1);
		else
			lua_pop(L, 1);
		more = lua_getmetatable(L, -1); // each class metatable's metatable is its base's
	}
	if (lua_istable(L, top + 1)) {
		lua_pushstring(L, "tolua_ubox");
		lua_pushvalue(L, top + 1);
		lua_rawset(L, top);
	}
	lua_settop(L, top);
}

void share_root_userdata(lua_State *L) {
	lua_pushnil(L);
	while (lua_next(L, LUA_REGISTRYINDEX)) {
		if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1) && is_gui_type(lua_tostring(L, -2)))
			take_root_userdata(L);
		lua_pop(L, 1);
	}
}

bool is_in_child_list(const GUI::Container::Element *p_element) {
	GUI::Container *container = p_element->frame ? dynamic_cast<GUI::Container *>(p_element->frame->get_parent()) : nullptr;
	for (GUI::Container::Element *e = container ? container->get_element_list_first() : nullptr; e; e = e->next) {
		if (e == p_element)
			return true;
	}
	return false;
}

// The setter of a link of an element: refused while a container holds it.
int set_element_link(lua_State *L) {
	const GUI::Container::Element *element = (const GUI::Container::Element *)tolua_tousertype(L, 1, nullptr);
	bool held_by_a_container = element && is_in_child_list(element);
	ERR_FAIL_COND_V(held_by_a_container, 0);
	return call_generated_setter(L);
}

// The frame of a set_parent or set_window call whose arguments pass the
// generated checks (a self, a value of p_value_type or nil, nothing more);
// null otherwise, and the generated function raises its error.
GUI::Frame *checked_frame(lua_State *L, const char *p_value_type) {
	tolua_Error error;
	bool passed = tolua_isusertype(L, 1, "GUI::Frame", 0, &error) && tolua_isusertype(L, 2, p_value_type, 0, &error) && tolua_isnoobj(L, 3, &error);
	return passed ? static_cast<GUI::Frame *>(tolua_tousertype(L, 1, nullptr)) : nullptr;
}

// The window a frame's place gives it: its container's, or the window it
// is the root frame of; none for a frame nothing holds.
GUI::Window *window_of_place(GUI::Frame *p_frame) {
	if (GUI::Frame *container = p_frame->get_holding_container())
		return container->get_window();
	GUI::Window *window = p_frame->get_window();
	return window && window->get_root_frame() == p_frame ? window : nullptr;
}

// A frame's parent and window follow its place in a tree, which its
// container and window set: a script may set them only to what that place
// says, so no script leaves a child its container lists without a parent or
// a window. The engine's own calls are not checked.
int set_frame_parent(lua_State *L) {
	if (GUI::Frame *frame = checked_frame(L, "GUI::Frame")) {
		GUI::Frame *parent = static_cast<GUI::Frame *>(tolua_tousertype(L, 2, nullptr));
		bool disagrees_with_its_container = parent != frame->get_holding_container();
		ERR_FAIL_COND_V(disagrees_with_its_container, 0);
	}
	return call_generated_setter(L);
}

int set_frame_window(lua_State *L) {
	if (GUI::Frame *frame = checked_frame(L, "GUI::Window")) {
		GUI::Window *window = static_cast<GUI::Window *>(tolua_tousertype(L, 2, nullptr));
		bool disagrees_with_its_place = window != window_of_place(frame);
		ERR_FAIL_COND_V(disagrees_with_its_place, 0);
	}
	return call_generated_setter(L);
}

// Replaces each named method of the class p_type by p_guard, which gets the
// generated method as its upvalue (and ends in call_generated_setter once it
// allows the call).
void guard_methods(lua_State *L, const char *p_type, std::initializer_list<const char *> p_methods, lua_CFunction p_guard) {
	luaL_getmetatable(L, p_type);
	for (const char *method : p_methods) {
		if (!lua_istable(L, -1))
			break;
		lua_pushstring(L, method);
		lua_rawget(L, -2);
		if (lua_isfunction(L, -1)) {
			lua_pushcclosure(L, p_guard, 1);
			lua_pushstring(L, method);
			lua_insert(L, -2);
			lua_rawset(L, -3);
		} else {
			lua_pop(L, 1);
		}
	}
	lua_pop(L, 1);
}

} // namespace

int call_generated_setter(lua_State *L) {
	lua_pushvalue(L, lua_upvalueindex(1));
	lua_insert(L, 1);
	lua_call(L, lua_gettop(L) - 1, 0);
	return 0;
}

void guard_variable_setters(lua_State *L, const char *p_type, std::initializer_list<const char *> p_variables, lua_CFunction p_guard) {
	luaL_getmetatable(L, p_type);
	lua_pushstring(L, ".set");
	lua_rawget(L, -2);
	if (lua_istable(L, -1)) {
		for (const char *variable : p_variables) {
			lua_getfield(L, -1, variable);
			lua_pushcclosure(L, p_guard, 1);
			lua_setfield(L, -2, variable);
		}
	}
	lua_pop(L, 2);
}

void gui_frames_finish_registration(lua_State *L) {
	share_root_userdata(L);
	guard_variable_setters(L, "GUI::Container::Element", { "frame", "next", "prev" }, set_element_link);
	guard_methods(L, "GUI::Frame", { "set_parent" }, set_frame_parent);
	guard_methods(L, "GUI::Frame", { "set_window" }, set_frame_window);
	guard_methods(L, "GUI::Lua__Frame", { "Frame__set_parent" }, set_frame_parent);
	guard_methods(L, "GUI::Lua__Frame", { "Frame__set_window" }, set_frame_window);
}
