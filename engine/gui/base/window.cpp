// windows: the tree, input routing, focus, layout passes, repaints, tooltips
#include "gui/base/window.h"

#include "gui/base/container.h"
#include "gui/base/life_watch.h"
#include "gui/base/painter.h"
#include "gui/base/timer.h"
#include "gui/containers/center_container.h"
#include "gui/widgets/label.h"
#include "main/main_driver.h"
#include "os/keyboard.h"
#include "os/memory.h"
#include "types/script_detach.h"
#include "types/flag_scope.h"

namespace GUI {

namespace {

// Runs a tree of windows under one root, whose RootWindowData holds the skin, painter, timer,
// modal stack, queued repaints and tooltip. Input enters at the root, is routed to one window in
// that window's coordinates, and there reaches a frame and, for most events, its parents. Repaints
// are queued as rectangles in root coordinates; check_for_updates lays out first, since that
// queues more of them, and then draws. Handlers may delete windows and frames, so LifeWatch
// objects are asked before members are used again after such calls.
const int TOOLTIP_INTERVAL_MS = 250;
const int FOCUS_SEARCH_START = 9999999;
const int FOCUS_SEARCH_START_LEFT = 99999999;

// Puts the root's stop_event back when a dispatch ends, also when a handler
// throws; a handler that deleted the root leaves nothing to restore.
class StopEventScope {
	Window *root;
	LifeWatch root_watch;
	bool saved;
	bool *flag;

public:
	StopEventScope(Window *p_root, bool *p_flag) :
			root(p_root), root_watch(p_root), saved(*p_flag), flag(p_flag) {}
	~StopEventScope() {
		if (root_watch.alive())
			*flag = saved;
	}
};

// Keeps the painter's stacks empty after a drawing pass, also when a frame's
// drawing throws half-way.
class PainterStacksScope {
	Painter *painter;

public:
	explicit PainterStacksScope(Painter *p_painter) :
			painter(p_painter) { reset(); }
	~PainterStacksScope() { reset(); }
	void reset() {
		if (!painter)
			return;
		painter->reset_clip_rect_stack();
		painter->reset_local_rect_stack();
	}
};

// Whether a clip to p_area (display coordinates) would keep the whole
// display: every painter cuts each primitive to the display already, so
// such a clip only costs time on every primitive.
bool keeps_whole_display(Painter *p_painter, const Rect &p_area) {
	return p_area.contains(Rect(Point(), p_painter->get_display_size()));
}

} // namespace

RootWindowData::~RootWindowData() {
	// Only the list nodes are owned here; the windows they point to belong to the window tree.
	while (modal_stack) {
		ModalNode *next = modal_stack->next;
		memdelete(modal_stack);
		modal_stack = next;
	}
	while (update_rects) {
		UpdateNode *next = update_rects->next;
		memdelete(update_rects);
		update_rects = next;
	}
}

// --- tree ---

void Window::link_child(Window *p_child) {
	// The front of the list is the bottom of the stack: later siblings are drawn later and win in
	// find_window_at. A new window therefore starts beneath its siblings until raise moves it.
	p_child->next_sibling = first_child;
	first_child = p_child;
}

void Window::unlink_child(Window *p_child) {
	// Walking the links instead of the windows makes the first child an ordinary case. A window
	// that isn't in the list changes nothing.
	for (Window **link = &first_child; *link; link = &(*link)->next_sibling) {
		if (*link == p_child) {
			*link = p_child->next_sibling;
			p_child->next_sibling = nullptr;
			return;
		}
	}
}

void Window::leave_modal_stack() {
	RootWindowData *data = root->root_data;
	if (!data || (mode != MODE_MODAL && mode != MODE_POPUP))
		return;
	for (RootWindowData::ModalNode **link = &data->modal_stack; *link; link = &(*link)->next) {
		if ((*link)->window == this) {
			RootWindowData::ModalNode *node = *link;
			*link = node->next;
			memdelete(node);
			break;
		}
	}
	// Only the active window has a role to pass on: it goes to the new top of the modal stack, or
	// to the parent when the stack is empty.
	if (root->active_window != this)
		return;
	if (data->modal_stack)
		root->active_window = data->modal_stack->window;
	else if (parent)
		root->active_window = parent;
}

void Window::root_frame_set(Container *) {
}

Painter *Window::report_no_root_painter() {
	GUI_PRINT_ERROR("No root");
	return nullptr;
}

Timer *Window::get_timer() {
	if (!root || !root->root_data) {
		GUI_PRINT_ERROR("No root");
		return nullptr;
	}
	return root->root_data->timer.get();
}

Skin *Window::get_skin() {
	if (!root || !root->root_data) {
		GUI_PRINT_ERROR("No root");
		return nullptr;
	}
	return root->root_data->skin.get();
}

// A window keeps its first root frame: a later one is refused and
// reported, or its caller would wait for a frame that never shows.
void Window::set_root_frame(Container *p_frame) {
	if (!p_frame)
		return;
	if (root_frame) {
		GUI_PRINT_ERROR("Window already has a root frame");
		return;
	}
	root_frame = p_frame;
	p_frame->set_window(this);
	Method1<Point> setter;
	setter.set(this, &Window::set_size_from_signal);
	p_frame->top_size_adjust_signal.connect(setter);
	root_frame_set(p_frame);
	Size current = size;
	// Zeroed so that set_size doesn't see an unchanged size and return early. A window already set
	// to 200 by 100 would otherwise never hand that size to its new frame.
	size = Size();
	set_size(current);
}

void Window::set_size_from_signal(Point p_size) {
	set_size(p_size);
}

// --- showing and stacking ---

void Window::show() {
	// A second show must not push another node onto the modal stack.
	if (visible)
		return;
	if (mode == MODE_MODAL || mode == MODE_POPUP) {
		if (root->active_window && root->hover_frame) {
			Frame *hovered = root->hover_frame;
			// Cleared before the call, so that code run by mouse_leave no longer finds the old
			// hover frame.
			root->hover_frame = nullptr;
			hovered->mouse_leave();
		}
		// Releases go to the active window, which is about to change, so the old one would never
		// see the release that ends its grab.
		if (root->active_window)
			root->active_window->grab_frame = nullptr;
		root->active_window = this;
		RootWindowData::ModalNode *node = memnew(RootWindowData::ModalNode);
		if (node) {
			*node = { this, root->root_data->modal_stack };
			root->root_data->modal_stack = node;
		}
		raise();
	}
	// A size mode may resize the window through its root frame, so placement has to wait until
	// there is one.
	if (parent && root_frame)
		place_by_size_mode();
	visible = true;
	grab_frame = nullptr;
	if (!parent)
		return;
	// Focus kept from an earlier showing is left where it was; only a window without focus picks
	// its first focusable frame.
	if (root_frame && !focus) {
		Frame *first = root_frame->next_in_focus(nullptr);
		if (first)
			move_focus(first);
	}
	update(Rect(Point(), size));
}

void Window::hide() {
	// Done first, so that active_window already names another window when the focus handlers below
	// run.
	leave_modal_stack();
	visible = false;
	if (!parent)
		return;
	update(Rect(Point(), size));
	// window_hid may run code that deletes this window.
	LifeWatch self(this);
	if (focus)
		focus->window_hid();
	if (!self.alive())
		return;
	RootWindowData *data = root->root_data;
	Window *tooltip = data->tooltip_window;
	// A tooltip whose owner is in this window would stay behind alone. The test against this stops
	// the nested call from hiding the tooltip again.
	if (tooltip && tooltip != this && tooltip->visible && data->tooltip_owner && data->tooltip_owner->get_window() == this)
		tooltip->hide();
}

void Window::raise() {
	if (!parent)
		return;
	// Unlinked and then put at the end of the list, which is the top of the stack among its
	// siblings; other branches of the tree keep their order.
	parent->unlink_child(this);
	Window **link = &parent->first_child;
	while (*link)
		link = &(*link)->next_sibling;
	*link = this;
}

void Window::stop_event() {
	if (root && root->root_data)
		root->root_data->stop_event = true;
}

// --- input ---

Window *Window::find_window_at(const Point &p_pos) {
	// A hidden window hides its whole subtree from the mouse, visible children included.
	if (!visible)
		return nullptr;
	Window *found = nullptr;
	for (Window *child = first_child; child; child = child->next_sibling) {
		// Children are asked before this window's own rectangle, so one that sticks out of its
		// parent can still be hit. With the point at (50, 40) and the child at (30, 10), the child
		// is asked about (20, 30).
		Window *hit = child->find_window_at(p_pos - child->pos);
		if (hit)
			found = hit; // the latest in the list is drawn on top
	}
	if (found)
		return found;
	return Rect(Point(), size).has_point(p_pos) ? this : nullptr;
}

Frame *Window::find_frame_at(const Point &p_pos, Point *r_local) {
	Window *window = find_window_at(p_pos);
	if (!window || !window->root_frame)
		return nullptr;
	return window->root_frame->get_child_at_pos(p_pos - (window->get_global_pos() - get_global_pos()), window->size, r_local);
}

Frame *Window::find_frame_at(const Point &p_pos) {
	Point local;
	return find_frame_at(p_pos, &local);
}

// Calls p_call for the target and then for its parents until stop_event is called or a frame dies.
// False means this window or the root was deleted, and the caller must return without touching a
// member.
template <class F>
bool Window::bubble(Frame *p_target, F p_call) {
	RootWindowData *data = root->root_data;
	LifeWatch self(this);
	LifeWatch root_watch(root);
	// Saving the flag keeps nested dispatches apart: a handler that sends another event can't have
	// its own stop_event undone or set by that inner one.
	StopEventScope scope(root, &data->stop_event);
	data->stop_event = false;
	for (Frame *f = p_target; f;) {
		LifeWatch frame(f);
		p_call(f);
		if (!self.alive() || !root_watch.alive())
			return false;
		if (!frame.alive() || data->stop_event)
			break; // a deleted frame takes its ancestors' turn with it
		f = f->get_parent();
	}
	return true;
}

// Root only: passes the event on to another window; true when the event
// was handed over (or the root died meanwhile) and the root must stop.
bool Window::route_mouse_button(const Point &p_pos, int p_button, bool p_pressed, int p_modifier_mask) {
	// Other button numbers are routed as well but not remembered, which also keeps the index
	// inside the array.
	if (p_button >= 0 && p_button < 8)
		button_pressed[p_button] = p_pressed;
	// A release follows the press to the active window, wherever the mouse is now; otherwise that
	// window's grab would never end.
	if (!p_pressed) {
		if (active_window == this)
			return false;
		active_window->mouse_button(p_pos - (active_window->get_global_pos() - get_global_pos()), p_button, false, p_modifier_mask);
		return true;
	}
	// During a mouse grab the press is left to the root's own dispatch, past the modal stack.
	if (Main::get_singleton() && Main::get_singleton()->is_mouse_grab())
		return false;
	LifeWatch self(this);
	Window *target = find_window_at(p_pos);
	bool popup_closed = false;
	// With modal windows open, the top one decides, unless the tooltip was hit. A popup the press
	// missed is cancelled and hidden, and the next one is tried: with popup B above popup A and a
	// press on A, B closes and A gets the press.
	while (root_data->modal_stack && target != root_data->tooltip_window) {
		Window *top = root_data->modal_stack->window;
		// A MODE_MODAL window takes the press even when it fell outside, which keeps the windows
		// beneath it out of reach.
		if (top->mode != MODE_POPUP || top == target) {
			active_window = top;
			top->mouse_button(p_pos - (top->get_global_pos() - get_global_pos()), p_button, true, p_modifier_mask);
			return true;
		}
		LifeWatch top_watch(top);
		LifeWatch target_watch(target);
		top->popup_cancel_signal.call();
		if (!self.alive())
			return true;
		if (top_watch.alive())
			top->hide(); // a popup deleted by its handler has left the stack already
		if (!self.alive())
			return true;
		// The cancel handler may have deleted the window that was hit, so the point is tested
		// again.
		if (!target_watch.alive())
			target = find_window_at(p_pos);
		popup_closed = true;
	}
	if (!target || target == this) {
		if (target)
			active_window = this;
		// The closed popup no longer covers this spot, so a motion of zero length brings the hover
		// frame up to date before the press arrives.
		if (popup_closed && target)
			mouse_motion(p_pos, Point(), 0);
		// False makes mouse_button dispatch the press in the root itself; true only reports that a
		// handler deleted the root.
		return !self.alive();
	}
	active_window = target;
	Point local = p_pos - (target->get_global_pos() - get_global_pos());
	if (popup_closed) {
		LifeWatch target_watch(target);
		target->mouse_motion(local, Point(), 0);
		if (!self.alive() || !target_watch.alive())
			return true;
	}
	target->mouse_button(local, p_button, true, p_modifier_mask);
	return true;
}

void Window::mouse_button(const Point &p_pos, int p_button, bool p_pressed, int p_modifier_mask) {
	// Only the root has root_data, so other windows go straight to dispatch and an event is routed
	// once.
	if (root_data && route_mouse_button(p_pos, p_button, p_pressed, p_modifier_mask))
		return;
	dispatch_mouse_button(p_pos, p_button, p_pressed, p_modifier_mask);
}

void Window::dispatch_mouse_button(const Point &p_pos, int p_button, bool p_pressed, int p_modifier_mask) {
	if (!root_frame)
		return;
	Frame *target;
	Point local;
	if (grab_frame) {
		target = grab_frame;
		// The offset was fixed at the press: pressed at (50, 40) with local (5, 4) it is (45, 36),
		// so a later event at (60, 40) reads as (15, 4), even outside the frame.
		local = p_pos - grab_offset;
	} else {
		target = root_frame->get_child_at_pos(p_pos, size, &local);
	}
	if (!target)
		return;
	// Buttons outside this range neither start a grab nor move the focus.
	bool tracked = p_button >= BUTTON_LEFT && p_button <= BUTTON_RIGHT;
	if (tracked && p_pressed) {
		// One bit per button, so the grab can last until all are up: button 3 sets bit 2, value 4.
		buttons_held |= 1 << (p_button - 1);
		if (!grab_frame) {
			grab_frame = target;
			grab_offset = p_pos - local;
		}
		// Focus moves before the press is delivered, so the frame's press handler already runs
		// with focus. A handler of the focus change may delete the frame or this window.
		if (p_button == BUTTON_LEFT && target != focus && target->get_focus_mode() != FOCUS_NONE && target->get_window() == this) {
			LifeWatch self(this);
			LifeWatch frame(target);
			move_focus(target);
			if (!self.alive() || !frame.alive())
				return;
		}
	} else if (tracked) {
		buttons_held &= ~(1 << (p_button - 1));
		// The last button going up ends the grab. The frame gets its release while grab_frame is
		// still set, and the field is cleared afterwards.
		if (!buttons_held && target == grab_frame) {
			auto release = [&](Frame *f) { f->mouse_button(local, p_button, false, p_modifier_mask); };
			if (!bubble(target, release))
				return;
			Frame *hovered = root->hover_frame;
			grab_frame = nullptr;
			// mouse_motion withheld the enter call from other frames during the grab, so the frame
			// now under the mouse gets it here.
			if (hovered && hovered != target)
				hovered->mouse_enter();
			return;
		}
	}
	auto call = [&](Frame *f) { f->mouse_button(local, p_button, p_pressed, p_modifier_mask); };
	if (!bubble(target, call))
		return;
	// Converted to root coordinates, as only the root keeps cursor and tooltip. The handlers may
	// have changed what lies under the mouse.
	root->refresh_cursor_and_tooltip(get_global_pos() - root->pos + p_pos, true);
}

void Window::mouse_motion(const Point &p_pos, const Point &p_relative, int p_button_mask) {
	// Returns at once in any window but the root, so passing the motion on below doesn't repeat
	// the work.
	refresh_cursor_and_tooltip(p_pos, true);
	if (root_data) {
		bool any_pressed = false;
		for (bool pressed : button_pressed)
			any_pressed = any_pressed || pressed;
		// While a button is down the active window keeps getting motion, also outside its
		// rectangle, so a drag isn't lost at the edge.
		Window *target = any_pressed ? active_window : find_window_at(p_pos);
		if (target && target != this) {
			target->mouse_motion(p_pos - (target->get_global_pos() - get_global_pos()), p_relative, p_button_mask);
			return;
		}
	}
	if (!root_frame)
		return;
	Point local;
	Frame *hit = root_frame->get_child_at_pos(p_pos, size, &local);
	if (hit != root->hover_frame) {
		LifeWatch self(this);
		LifeWatch hit_watch(hit);
		Frame *old = root->hover_frame;
		// Stored before the calls, so the handlers see the new state. During a grab only the
		// grabbing frame is told of leaving and entering.
		root->hover_frame = hit;
		if (old && (!grab_frame || old == grab_frame))
			old->mouse_leave();
		if (!self.alive())
			return;
		if (hit && hit_watch.alive() && (!grab_frame || hit == grab_frame))
			hit->mouse_enter();
		if (!self.alive() || (hit && !hit_watch.alive()))
			return;
	}
	Frame *target = hit;
	if (grab_frame) {
		// The grabbing frame gets the motion whatever was hit, with its position taken from the
		// offset noted at the press.
		target = grab_frame;
		local = p_pos - grab_offset;
	}
	if (!target)
		return;
	bubble(target, [&](Frame *f) { f->mouse_motion(local, p_relative, p_button_mask); });
}

void Window::mouse_doubleclick(const Point &p_pos, int p_modifier_mask) {
	// The active window was chosen by the press, so no routing is done here. In that window only
	// the frame under the mouse is called, without a grab and without going on to its parents.
	if (root_data && active_window != this) {
		active_window->mouse_doubleclick(p_pos - (active_window->get_global_pos() - get_global_pos()), p_modifier_mask);
		return;
	}
	if (!root_frame)
		return;
	Point local;
	Frame *target = root_frame->get_child_at_pos(p_pos, size, &local);
	if (target)
		target->mouse_doubleclick(local, p_modifier_mask);
}

bool Window::handle_focus_keys(unsigned int p_scan_code, int p_modifier_mask) {
	bool shift = p_modifier_mask & KEY_MASK_SHIFT;
	// Without focus, Tab picks the first frame and Shift+Tab the last. The key counts as handled
	// even when nothing can take focus.
	if (p_scan_code == KEY_TAB && !focus) {
		Frame *first = root_frame ? (shift ? root_frame->prev_in_focus(nullptr) : root_frame->next_in_focus(nullptr)) : nullptr;
		if (first)
			move_focus(first);
		return true;
	}
	if (!focus)
		return false;
	if (p_scan_code == KEY_TAB && focus->get_parent()) {
		Frame *parent_frame = focus->get_parent();
		Frame *next = shift ? parent_frame->prev_in_focus(focus) : parent_frame->next_in_focus(focus);
		if (next)
			move_focus(next);
		return true;
	}
	int direction;
	// The search starts at the edge facing the direction: for a frame at (10, 20) of size 80 by
	// 24, down starts from (10, 44), right from (90, 20), and up and left from the corner itself.
	Point from = focus->get_global_pos();
	int best = FOCUS_SEARCH_START;
	switch (p_scan_code) {
		case KEY_UP:
			direction = UP;
			break;
		case KEY_LEFT:
			direction = LEFT;
			best = FOCUS_SEARCH_START_LEFT;
			break;
		case KEY_DOWN:
			direction = DOWN;
			from.y += focus->get_assigned_size().y;
			break;
		case KEY_RIGHT:
			direction = RIGHT;
			from.x += focus->get_assigned_size().x;
			break;
		default:
			return false;
	}
	Frame *next = root_frame ? root_frame->find_closest_focusable_to(from, direction, best) : nullptr;
	if (next)
		move_focus(next);
	return false; // arrows are reported as unhandled as well
}

void Window::key(unsigned long p_unicode, unsigned long p_scan_code, bool p_pressed, bool p_repeat, int p_modifier_mask) {
	// The root hands keys to the active window; any other window handles what it is given.
	Window *handler = (root_data && active_window) ? active_window : this;
	LifeWatch watch(handler);
	// The focused frame is asked first, and true from it skips both the focus keys and the
	// unhandled signal.
	if (handler->focus && handler->focus->key(p_unicode, p_scan_code, p_pressed, p_repeat, p_modifier_mask))
		return;
	if (!watch.alive())
		return;
	if (p_pressed) {
		if (handler->handle_focus_keys(p_scan_code, p_modifier_mask))
			return;
		if (!watch.alive())
			return;
		RootWindowData *data = handler->root->root_data;
		// Escape closes only the popup on top of the stack, one per press. The unhandled signal is
		// still sent for that key afterwards.
		bool top_popup = handler->parent && handler->mode == MODE_POPUP && data->modal_stack && data->modal_stack->window == handler;
		if (p_scan_code == KEY_ESCAPE && top_popup) {
			handler->popup_cancel_signal.call();
			if (!watch.alive())
				return;
			handler->hide();
			if (!watch.alive())
				return;
		}
	}
	handler->key_unhandled_signal.call(p_unicode, p_scan_code, p_pressed, p_repeat, p_modifier_mask);
}

// --- focus ---

void Window::move_focus(Frame *p_frame) {
	Frame *old = focus;
	if (old) {
		LifeWatch watch(old);
		// focus still names the old frame during this call and already names the new one during
		// focus_enter.
		old->focus_leave();
		if (watch.alive())
			old->update();
	}
	focus = p_frame;
	if (p_frame) {
		LifeWatch watch(p_frame);
		p_frame->focus_enter();
		if (watch.alive())
			p_frame->update();
	}
}

void Window::set_focus(Frame *p_frame) {
	// Keeps focus within the window's own frames; null passes and clears the focus.
	if (p_frame && p_frame->get_window() != this)
		return;
	move_focus(p_frame);
}

void Window::frame_hide_notify(Frame *p_frame) {
	// Starting at the focused frame and going up makes hiding any of its ancestors count as well.
	for (Frame *f = focus; f; f = f->get_parent()) {
		if (f != p_frame)
			continue;
		Frame *old = focus;
		focus = nullptr;
		old->focus_leave();
		focus = root_frame ? root_frame->next_in_focus(nullptr) : nullptr;
		return;
	}
}

void Window::frame_deleted_notify(Frame *p_frame) {
	// These pointers don't own the frame and would dangle. A null relayout_start is a valid state:
	// the next layout starts at the root frame.
	Frame **fields[] = { &focus, &grab_frame, &relayout_start };
	for (Frame **field : fields) {
		if (*field == p_frame)
			*field = nullptr;
	}
	if (root_frame == p_frame)
		root_frame = nullptr;
	if (root && root->hover_frame == p_frame)
		root->hover_frame = nullptr;
	if (root && root->root_data && root->root_data->tooltip_owner == p_frame)
		root->root_data->tooltip_owner = nullptr;
}

void Window::frame_left_notify(Frame *p_frame) {
	if (root_frame == p_frame)
		return; // the window still owns its root frame
	frame_deleted_notify(p_frame);
}

// --- geometry ---

Point Window::get_global_pos() const {
	// The root's own position is part of the sum, so callers who want coordinates inside the root
	// subtract it again.
	Point global = pos;
	for (const Window *w = parent; w; w = w->parent)
		global += w->pos;
	return global;
}

void Window::set_pos(const Point &p_pos) {
	// Queued for the old place and again for the new one, so that what the window uncovers is
	// repainted too.
	update(Rect(Point(), size));
	pos = p_pos;
	update(Rect(Point(), size));
}

void Window::set_size(const Size &p_size) {
	if (!root_frame) {
		// Just remembered; set_root_frame applies it once there is a frame to measure.
		size = p_size;
		return;
	}
	Size minimum = root_frame->get_minimum_size();
	// With a minimum of (100, 50), a request for (80, 60) gives (100, 60), or the minimum itself
	// when root frames don't stretch.
	Size new_size = no_stretch_root_frames ? minimum : Size(MAX(minimum.x, p_size.x), MAX(minimum.y, p_size.y));
	if (new_size == size)
		return;
	size = new_size;
	root_frame->resize_tree(new_size);
	root_frame->resize_tree(new_size);
	update(Rect(Point(), new_size));
}

void Window::place_by_size_mode() {
	Painter *painter = get_painter();
	if (!painter)
		return;
	Size display = painter->get_display_size();
	Point parent_pos = parent ? parent->get_global_pos() : Point();
	switch (size_mode) {
		case SIZE_NORMAL: {
			Point global = get_global_pos();
			if (global.y < 0)
				pos.y -= global.y;
			if (global.x < 0)
				pos.x -= global.x;
			// Pushes the window back inside: on a display 800 wide, a window 200 wide at 700 moves
			// by 800 - 200 - 700 = -100.
			if (global.y + size.y > display.y)
				pos.y += display.y - size.y - global.y;
			if (global.x + size.x > display.x)
				pos.x += display.x - size.x - global.x;
		} break;
		case SIZE_CENTER:
		case SIZE_TOPLEVEL_CENTER:
			// On a 1024 by 768 display the second mode asks for 768 by 576. set_size may raise
			// that to the minimum, so the position below is computed from size, not from the
			// request.
			set_size(size_mode == SIZE_CENTER ? root_frame->get_minimum_size() : Size(display.x * 3 / 4, display.y * 3 / 4));
			// pos is relative to the parent, so the parent's global position comes off the display
			// position.
			pos = Point((display.x - size.x) / 2, (display.y - size.y) / 2) - parent_pos;
			break;
		case SIZE_HCENTER:
			set_size(root_frame->get_minimum_size());
			pos = Point((display.x - size.x) / 2, size.y) - parent_pos;
			break;
	}
}

void Window::set_tree_changed_from_top() {
	tree_changed = true;
	relayout_start = nullptr;
}

void Window::frame_request_resize(Frame *p_frame) {
	relayout_start = p_frame;
	tree_changed = true;
}

void Window::skin_changed() {
	// The frames hear of the new skin before placing, which measures them again.
	if (root_frame)
		root_frame->skin_changed();
	set_tree_changed_from_top(); // margins, separations and fonts may all have changed
	if (parent && root_frame)
		place_by_size_mode();
	for (Window *child = first_child; child; child = child->next_sibling)
		child->skin_changed();
	skin_changed_signal.call();
}

// --- repainting ---

void Window::update(const Rect &p_rect) {
	if (no_local_updates)
		return;
	if (!root || !root->root_data) {
		GUI_PRINT_ERROR("Not Root!");
		return;
	}
	// The queue holds root coordinates: a rectangle at (5, 5) in a window 100 to the right of the
	// root is queued at (105, 5).
	root->queue_update(Rect(p_rect.pos + get_global_pos() - root->pos, p_rect.size));
}

void Window::queue_update(const Rect &p_rect) {
	if (no_local_updates)
		return;
	// Locked while check_for_updates draws; a repaint requested from drawing code is reported and
	// dropped.
	if (root_data->update_locked) {
		GUI_PRINT_ERROR("update rect list locked");
		return;
	}
	Rect merged = p_rect;
	// Take out every queued rectangle the new one touches and grow the new
	// one by it, until it touches none; a rectangle that already holds it
	// ends the search at once.
	for (RootWindowData::UpdateNode **link = &root_data->update_rects; *link;) {
		RootWindowData::UpdateNode *node = *link;
		if (!node->rect.intersects_with(merged)) {
			link = &node->next;
			continue;
		}
		if (node->rect.contains(merged))
			return;
		// The result is the bounding box: 10 by 10 rectangles at (0, 0) and (5, 5) become one of
		// 15 by 15 at (0, 0).
		merged = node->rect.merge(merged);
		*link = node->next;
		memdelete(node);
		// The grown rectangle may touch ones already passed over, so the search starts again from
		// the head.
		link = &root_data->update_rects;
	}
	RootWindowData::UpdateNode *node = memnew(RootWindowData::UpdateNode);
	if (!node)
		return;
	*node = { merged, root_data->update_rects };
	root_data->update_rects = node;
}

void Window::update() {
	Painter *painter = get_painter();
	// Goes to the painter at once, without a rectangle and without the queue.
	if (painter)
		painter->update_screen();
}

void Window::relayout() {
	// A hidden window keeps its tree_changed mark and is laid out once it is visible.
	if (!visible)
		return;
	if (tree_changed && root_frame) {
		Frame *start = relayout_start ? relayout_start : root_frame;
		// Resizing may change minimum sizes and set tree_changed again, which earns a second
		// round. The limit keeps a layout that never settles from looping forever.
		for (int round = 0; round < 2 && tree_changed; round++) {
			Container::LayoutPass pass;
			tree_changed = false;
			if (start == root_frame) {
				Size minimum = root_frame->get_minimum_size();
				// Here the window only grows to fit its content; a smaller minimum leaves its size
				// alone.
				if (size.x < minimum.x || size.y < minimum.y) {
					set_size(minimum);
				} else {
					root_frame->resize_tree(size);
					root_frame->resize_tree(size);
				}
			} else {
				// A partial layout keeps the size the frame already has and only arranges what is
				// inside it.
				start->resize_tree(start->get_size_cache());
				start->resize_tree(start->get_size_cache());
			}
		}
		tree_changed = false;
		relayout_start = nullptr;
		update(Rect(start->get_global_pos(), start->get_size_cache()));
	}
	for (Window *child = first_child; child; child = child->next_sibling)
		child->relayout();
}

void Window::draw_through_tree(const Rect &p_rect) {
	Painter *painter = get_painter();
	if (root_frame && painter) {
		PainterStacksScope stacks(painter);
		Point global = get_global_pos();
		Rect window_rect(global, size);
		painter->push_local_rect(window_rect);
		// p_rect is in window coordinates, while the comparison needs display coordinates, so the
		// window's global position is added first.
		if (!keeps_whole_display(painter, Rect(p_rect.pos + global, p_rect.size).clip(window_rect)))
			painter->push_clip_rect(p_rect);
		root_frame->draw_tree(global, size, p_rect.clip(Rect(Point(), size)));
	}
	// Children come after the window's own frames and so cover them, the last in the list on top.
	for (Window *child = first_child; child; child = child->next_sibling) {
		if (child->visible)
			child->draw_through_tree(Rect(p_rect.pos - child->pos, p_rect.size));
	}
}

Point Window::get_last_mouse_pos() const {
	return root && root->root_data ? root->root_data->last_mouse_pos : Point();
}

void Window::redraw_all(const Rect &p_rect) {
	draw_through_tree(p_rect.has_no_area() ? Rect(Point(), size) : p_rect);
}

void Window::check_for_updates() {
	// Frames may have moved under a resting mouse, so the last position is looked up again.
	// Passing false keeps the tooltip's wait from starting over.
	if (root_data)
		refresh_cursor_and_tooltip(root_data->last_mouse_pos, false);
	LifeWatch self(this);
	update_signal.call();
	if (!self.alive())
		return;
	// Connections to update_signal last for one call, while those to frame_signal stay.
	update_signal.clear();
	frame_signal.call();
	if (!self.alive())
		return;
	if (!root || !root_data) {
		GUI_PRINT_ERROR("Not Root!");
		return;
	}
	// Has to run before the lock, because it queues the areas it changed.
	relayout();
	// Unlocked again when the pass ends, also when a frame's drawing throws;
	// the rectangles not yet drawn stay queued for the next frame.
	FlagScope lock(root_data->update_locked);
	PainterStacksScope stacks(root_data->painter.get());
	while (root_data->update_rects) {
		RootWindowData::UpdateNode *node = root_data->update_rects;
		// Unlinked and freed before drawing, so a frame that throws doesn't leave its rectangle
		// queued to be drawn again.
		root_data->update_rects = node->next;
		Rect rect = node->rect;
		memdelete(node);
		draw_through_tree(rect);
		if (root_data->painter)
			root_data->painter->update_screen_rect(rect);
	}
}

// --- tooltips ---

void Window::build_tooltip() {
	RootWindowData *data = root_data;
	data->tooltip_window = memnew(Window(this, MODE_NORMAL, SIZE_NORMAL));
	data->tooltip_container = memnew(CenterContainer);
	StyleBox custom;
	custom.mode = StyleBox::MODE_CUSTOM_METHOD;
	data->tooltip_container->set_stylebox_override(custom);
	data->tooltip_window->set_root_frame(data->tooltip_container);
	data->tooltip_panel = memnew(CenterContainer);
	// The background belongs to the panel, not to the outer container, so a frame that supplies
	// its own tooltip content is shown without it.
	data->tooltip_panel->add_stylebox_override(SB_CONTAINER, SB_TOOLTIP_BG);
	data->tooltip_label = memnew(Label(String(), Label::ALIGN_LEFT));
	data->tooltip_panel->set_frame(data->tooltip_label);
	data->tooltip_label->add_color_override(COLOR_LABEL_FONT, COLOR_TOOLTIP_FONT);
	data->tooltip_label->add_font_override(FONT_LABEL, FONT_TOOLTIP);
	// Without a timer tooltip_tick is not scheduled, and no tooltip opens on its own.
	if (data->timer) {
		Method tick;
		tick.set(this, &Window::tooltip_tick);
		data->tooltip_timer = data->timer->create_timer(tick, TOOLTIP_INTERVAL_MS);
	}
}

void Window::refresh_cursor_and_tooltip(const Point &p_pos, bool p_moved) {
	if (!root_data)
		return;
	Point local;
	Frame *frame = find_frame_at(p_pos, &local);
	if (root_data->painter) {
		Point hotspot;
		int cursor = frame ? frame->get_cursor(local, &hotspot) : -1;
		root_data->painter->set_cursor_bitmap(cursor, frame ? hotspot : Point());
	}
	Window *tooltip = root_data->tooltip_window;
	// A tooltip whose owner was deleted is stale wherever the mouse is.
	if (tooltip->visible && (frame != root_data->tooltip_owner || !root_data->tooltip_owner)) {
		// The standard tooltip closes as soon as the mouse leaves its owner. One with a frame of
		// its own stays while the mouse is over the tooltip window, so that its content can be
		// reached.
		bool standard = root_data->tooltip_panel->get_parent() == root_data->tooltip_container;
		if (find_window_at(p_pos) != tooltip || standard) {
			tooltip->hide();
			root_data->tooltip_ticks = 0;
		}
	}
	// Each move restarts the wait as long as no tooltip shows.
	if (!tooltip->visible && p_moved)
		root_data->tooltip_ticks = 0;
	root_data->last_mouse_pos = p_pos;
}

void Window::tooltip_tick() {
	RootWindowData *data = root_data;
	// Acts on the second tick after a reset, which at 250 ms a tick means a rest of about 250 to
	// 500 ms. Later ticks count on without opening it again.
	if (++data->tooltip_ticks != 2)
		return;
	Point local;
	Frame *source = find_frame_at(data->last_mouse_pos, &local);
	if (!source)
		return;
	String text;
	Frame *tooltip_frame = nullptr;
	Frame *provider = nullptr;
	// The nearest enabled frame with a text or a frame of its own wins, so a plain leaf can show
	// its parent's tooltip.
	for (Frame *f = source; f && text.empty() && !tooltip_frame; f = f->get_parent()) {
		if (!f->get_tooltip_enabled())
			continue;
		text = f->get_tooltip(local);
		tooltip_frame = f->get_tooltip_frame(local);
		provider = f;
	}
	if (text.empty() && !tooltip_frame)
		return;
	data->tooltip_container->clear();
	Frame *content = tooltip_frame ? tooltip_frame : data->tooltip_panel;
	// The content may still sit in another container, and must leave it before the tooltip
	// container takes it.
	if (content->get_parent())
		static_cast<Container *>(content->get_parent())->remove(content);
	data->tooltip_container->set_frame(content);
	data->tooltip_label->set_text(text);
	// set_size raises this to the content's minimum, so the window also shrinks after a larger
	// tooltip.
	data->tooltip_window->set_size(Size(1, 1));
	Point at = data->last_mouse_pos;
	if (!tooltip_frame)
		at += Point(data->skin ? data->skin->get_constant(C_TOOLTIP_DISPLACEMENT_X) : 0, data->skin ? data->skin->get_constant(C_TOOLTIP_DISPLACEMENT_Y) : 0);
	data->tooltip_window->set_pos(at);
	data->tooltip_window->raise();
	data->tooltip_window->show();
	LifeWatch self(this);
	LifeWatch source_watch(source);
	provider->tooltip_signal.call();
	// The source is stored, not the provider, because refresh_cursor_and_tooltip compares the
	// owner with the frame directly under the mouse. The signal's handlers may have deleted either
	// object.
	if (self.alive() && source_watch.alive())
		data->tooltip_owner = source;
}

// --- construction ---

Window::Window(Painter *p_painter, Timer *p_timer, Skin *p_skin) :
		visible(true),
		active_window(this),
		root(this) {
	root_data = memnew(RootWindowData);
	root_data->skin.set(p_skin);
	root_data->painter.set(p_painter);
	root_data->timer.set(p_timer);
	// Comes last, since it creates a child window of this root and asks for the timer set above.
	build_tooltip();
}

Window::Window(Window *p_parent, int p_mode, int p_size_mode) :
		size_mode(p_size_mode),
		mode(p_mode),
		parent(p_parent),
		root(p_parent->root) {
	p_parent->link_child(this);
}

void Window::destroy_root_data() {
	// The timer's callback uses root_data, so it is removed before the data goes.
	if (root_data->timer && root_data->tooltip_timer != INVALID_TIMER_ID)
		root_data->timer->remove_timer(root_data->tooltip_timer);
	memdelete(root_data);
	root_data = nullptr;
}

Window::~Window() {
	LifeWatch::object_destroyed(this);
	leave_modal_stack();
	if (root && root->active_window == this)
		root->active_window = parent;
	// While a frame supplies its own content the standard panel hangs in no container, and nothing
	// below would delete it. This is decided before the deletions, after which the pointer may no
	// longer be valid.
	bool loose_panel = root_data && !root_data->tooltip_panel->get_parent();
	if (root_frame) {
		// Deleted through a copy, because frame_deleted_notify can set root_frame to null
		// meanwhile.
		Container *frame = root_frame;
		memdelete(frame);
		root_frame = nullptr;
	}
	while (first_child)
		memdelete(first_child); // each child unlinks itself
	if (loose_panel)
		memdelete(root_data->tooltip_panel);
	if (parent)
		parent->unlink_child(this);
	// Kept until the frames and child windows are gone, as they still reach root_data through the
	// root while being destroyed.
	if (root_data)
		destroy_root_data();
	script_detach(this);
}

} // namespace GUI
