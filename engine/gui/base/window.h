#ifndef WINDOW_H
#define WINDOW_H

#include "gui/base/frame.h"
#include "types/script_borrowing.h"

namespace GUI {

class Container;
class CenterContainer;
class Label;
class Painter;
class Timer;
class Window;

// What only the root window has. The modal stack lists the shown modal and
// popup windows, top first; no two queued update rectangles intersect, and
// none is queued while update_locked is set.
struct RootWindowData {
	struct ModalNode {
		Window *window;
		ModalNode *next;
	};
	struct UpdateNode {
		Rect rect; // root-window coordinates
		UpdateNode *next;
	};

	// Borrowed from whoever made them (a script cannot collect or delete
	// them meanwhile); each empties when its object is destroyed anyway.
	ScriptBorrowed<Skin> skin;
	ModalNode *modal_stack = nullptr;
	ScriptBorrowed<Painter> painter;
	ScriptBorrowed<Timer> timer;
	UpdateNode *update_rects = nullptr;
	bool update_locked = false;
	Window *tooltip_window = nullptr;
	CenterContainer *tooltip_container = nullptr;
	CenterContainer *tooltip_panel = nullptr; // in tooltip_container unless a tooltip frame shows
	Label *tooltip_label = nullptr;
	int tooltip_timer = INVALID_TIMER_ID;
	Frame *tooltip_owner = nullptr;
	int tooltip_ticks = 0;
	Point last_mouse_pos;
	bool stop_event = true;

	~RootWindowData();
};

// A rectangle of the screen with one root frame. Windows form a tree: the
// root window owns the painter, the timer, the skin and the tooltip, routes
// all input and repaints; child windows (popups, dialogs, the tooltip) hang
// below it, each owning its root frame and its child windows. Frame
// pointers kept here (hover, focus, grab, relayout start, tooltip owner)
// always point into this window's tree: a frame that leaves it or dies
// clears them.
class Window : public SignalTarget {
public:
	enum Mode {
		MODE_NORMAL = 0,
		MODE_MODAL = 1,
		MODE_POPUP = 2
	};
	enum SizeMode {
		SIZE_NORMAL = 0,
		SIZE_CENTER = 1,
		SIZE_TOPLEVEL_CENTER = 2,
		SIZE_HCENTER = 3
	};

private:
	RootWindowData *root_data = nullptr;
	Container *root_frame = nullptr;
	Frame *hover_frame = nullptr; // used in the root window
	Frame *focus = nullptr;
	Frame *grab_frame = nullptr;
	int buttons_held = 0; // bit (button - 1) of buttons 1 to 3
	Point grab_offset;
	bool visible = false;
	Point pos; // relative to the parent window
	Size size;
	int size_mode = SIZE_NORMAL;
	int mode = MODE_NORMAL;
	Window *parent = nullptr;
	Frame *relayout_start = nullptr;
	bool tree_changed = true;
	Window *first_child = nullptr;
	Window *next_sibling = nullptr;
	Window *active_window = nullptr; // root only
	Window *root = nullptr; // the root points to itself
	bool button_pressed[8] = {};
	bool no_local_updates = false;
	bool no_stretch_root_frames = false;

	Window(const Window &) = delete;
	Window &operator=(const Window &) = delete;

	void link_child(Window *p_child);
	void unlink_child(Window *p_child);
	void leave_modal_stack();
	void build_tooltip();
	void destroy_root_data();
	bool route_mouse_button(const Point &p_pos, int p_button, bool p_pressed, int p_modifier_mask);
	void dispatch_mouse_button(const Point &p_pos, int p_button, bool p_pressed, int p_modifier_mask);
	// Calls p_call on p_target and its parents until a handler stops the
	// event; false when a handler deleted this window or the root.
	template <class F>
	bool bubble(Frame *p_target, F p_call);
	void move_focus(Frame *p_frame);
	bool handle_focus_keys(unsigned int p_scan_code, int p_modifier_mask);
	void place_by_size_mode();
	void relayout();
	void draw_through_tree(const Rect &p_rect);
	void queue_update(const Rect &p_rect);
	void refresh_cursor_and_tooltip(const Point &p_pos, bool p_moved);
	void tooltip_tick();
	void set_size_from_signal(Point p_size);
	Frame *find_frame_at(const Point &p_pos, Point *r_local);
	Painter *report_no_root_painter();

public:
	Signal<Method> popup_cancel_signal;
	Signal<Method5<unsigned long, unsigned long, bool, bool, int> > key_unhandled_signal;
	Signal<Method> skin_changed_signal;
	Signal<Method> update_signal; // connections fire once
	Signal<Method> frame_signal; // connections fire every frame

	virtual void root_frame_set(Container *p_frame);
	virtual void skin_changed();
	virtual ~Window();

	Window *get_root() const { return root; }
	Window *get_parent() const { return parent; }
	Container *get_root_frame() const { return root_frame; }
	int get_mode() const { return mode; }
	bool is_visible() const { return visible; }
	Frame *get_focused_child() const { return focus; }
	// Inline: every frame's drawing asks for it.
	Painter *get_painter() { return root && root->root_data ? root->root_data->painter.get() : report_no_root_painter(); }
	Timer *get_timer();
	Skin *get_skin();
	void set_root_frame(Container *p_frame);

	void show();
	void hide();
	void raise();
	void stop_event();

	void mouse_button(const Point &p_pos, int p_button, bool p_pressed, int p_modifier_mask);
	void mouse_motion(const Point &p_pos, const Point &p_relative, int p_button_mask);
	void mouse_doubleclick(const Point &p_pos, int p_modifier_mask);
	void key(unsigned long p_unicode, unsigned long p_scan_code, bool p_pressed, bool p_repeat, int p_modifier_mask);

	void set_focus(Frame *p_frame);
	void clear_focus() { set_focus(nullptr); }
	void frame_hide_notify(Frame *p_frame);
	void frame_deleted_notify(Frame *p_frame);
	// p_frame left this window without being deleted.
	void frame_left_notify(Frame *p_frame);
	Window *find_window_at(const Point &p_pos);
	Frame *find_frame_at(const Point &p_pos);

	void set_pos(const Point &p_pos);
	Point get_pos() const { return pos; }
	Size get_size() const { return size; }
	// The sum of the positions of this window and all its ancestors.
	Point get_global_pos() const;
	// Where the root window last saw the mouse, in its own coordinates.
	Point get_last_mouse_pos() const;
	void set_size(const Size &p_size);
	void set_size_mode(int p_size_mode) { size_mode = p_size_mode; }
	void set_no_local_updates(bool p_enabled) { no_local_updates = p_enabled; }
	void set_no_stretch_root_frames(bool p_enabled) { no_stretch_root_frames = p_enabled; }
	void set_tree_size_changed() { tree_changed = true; }
	// The next relayout lays out the whole root frame.
	void set_tree_changed_from_top();
	void frame_request_resize(Frame *p_frame);
	void update(const Rect &p_rect);
	void update();
	void redraw_all(const Rect &p_rect = Rect());
	void check_for_updates();

	// The root window.
	Window(Painter *p_painter, Timer *p_timer, Skin *p_skin);
	// A hidden child window of p_parent.
	Window(Window *p_parent, int p_mode, int p_size_mode);
};

} // namespace GUI

#endif
