#ifndef FRAME_H
#define FRAME_H

#include "gui/base/skin.h"
#include "types/script_borrowing.h"
#include "types/signals/signals.h"
#include "types/string/ustring.h"

namespace GUI {

class Window;
class Painter;
class Timer;
class Frame;

// One mapping of a skin key; lists are linked newest first, so the most
// recent override of a key wins. Nodes come from the static pool.
struct SkinOverride {
	int key;
	int replacement;
	SkinOverride *next;
};

// The part of a frame's state every layout and drawing walk reads. It lives
// in the frame object itself, not behind the private pointer: a walk over
// thousands of frames then touches one memory block per frame less.
// Placed right after the virtual table and the signal links, they share its
// cache line for most addresses the allocator gives. Drawing reads the
// flags and the window, so these come first: with the table they fill the
// first 32 bytes, which cross a line only for one of the four 16-byte
// alignments of a block.
struct FrameWalked {
	bool visible = true;
	bool fill_vertical = true;
	bool fill_horizontal = true;
	bool clipping = false;
	// Set only by containers and windows; null whenever the frame is not in
	// a window's tree.
	Window *window = nullptr;
	Size size_cache; // size given by the last resize_tree
};

// The rest of a frame's state. parent is set only by containers and
// windows.
struct FramePrivate {
	enum OverrideKind {
		OVERRIDE_STYLEBOX,
		OVERRIDE_FONT,
		OVERRIDE_BITMAP,
		OVERRIDE_CONSTANT,
		OVERRIDE_COLOR,
		OVERRIDE_KINDS
	};

	Frame *parent = nullptr;
	// The container whose element list holds the frame, kept by that
	// container alone: it answers whether a frame is its child without
	// walking the list, even after parent was changed by hand.
	Frame *listed_in = nullptr;
	int focus_mode = FOCUS_NONE;
	bool bg_on_updates = true; // kept for scripts; the toolkit never reads it
	Skin *skin = nullptr; // the root window's, taken with the window
	String tooltip;
	// Kept, not owned; empties when that frame goes. Made by the first
	// set_tooltip_frame only: every live holder is walked whenever any
	// object is destroyed, and most frames never have a tooltip frame.
	ScriptBorrowed<Frame> *tooltip_frame = nullptr;
	bool tooltip_enabled = true;
	int cursor = -1; // -1: the default cursor
	Point cursor_hotspot;
	SkinOverride *overrides[OVERRIDE_KINDS] = {};

	int map(OverrideKind p_kind, int p_key) const;
	void add(OverrideKind p_kind, int p_key, int p_replacement);
	~FramePrivate();
};

// Base of every element of a GUI tree. A frame is owned by the container it
// was added to (a window owns its root frame); it answers skin lookups
// through its root window's skin with its own overrides applied first, and
// asks its window to repaint its area.
class Frame : public SignalTarget {
	friend class Container;
	FrameWalked walked; // first: see FrameWalked
	FramePrivate *fp;

	Frame(const Frame &) = delete;
	Frame &operator=(const Frame &) = delete;

protected:
	// What the holding containers kept of this frame between layout passes
	// (its minimum size, fill rules, visibility) no longer holds.
	void drop_holder_layout_caches();

public:
	Signal<Method> deleted_signal;
	Signal<Method> show_signal;
	Signal<Method> hide_signal;
	Signal<Method> tooltip_signal; // emitted when this frame's tooltip shows

	virtual const StyleBox &stylebox(int p_key);
	virtual int font(int p_key);
	virtual int bitmap(int p_key);
	virtual int constant(int p_key);
	virtual Color color(int p_key);
	virtual void set_in_window();
	virtual void check_minimum_size();
	virtual int get_cursor(const Point &p_pos, Point *r_hotspot);
	virtual void set_cursor(int p_bitmap, const Point &p_hotspot);
	virtual String get_tooltip(const Point &p_pos);
	virtual Frame *get_tooltip_frame(const Point &p_pos);
	virtual void adjust_minimum_size();
	virtual void update();
	virtual void set_minimum_size(const Size &p_size) = 0;
	virtual Size get_minimum_size() = 0;
	virtual void resize(const Size &p_size);
	virtual Frame *get_child_at_pos(const Point &p_pos, const Size &p_size, Point *r_local);
	virtual void draw_tree(const Point &p_pos, const Size &p_size, const Rect &p_exposed) = 0;
	virtual void resize_tree(const Size &p_size);
	virtual void draw(const Point &p_pos, const Size &p_size, const Rect &p_exposed) = 0;
	virtual void mouse_button(const Point &p_pos, int p_button, bool p_pressed, int p_modifier_mask) = 0;
	virtual void mouse_doubleclick(const Point &p_pos, int p_modifier_mask) = 0;
	virtual void mouse_motion(const Point &p_pos, const Point &p_relative, int p_button_mask) = 0;
	// True when consumed.
	virtual bool key(unsigned int p_unicode, unsigned int p_scan_code, bool p_pressed, bool p_repeat, int p_modifier_mask) = 0;
	virtual void mouse_enter();
	virtual void mouse_leave();
	virtual void focus_enter();
	virtual void focus_leave();
	virtual void window_hid();
	virtual void skin_changed();
	virtual Point get_global_pos();
	virtual Frame *next_in_focus(Frame *p_from);
	virtual Frame *prev_in_focus(Frame *p_from);
	virtual void set_window(Window *p_window);
	virtual void set_parent(Frame *p_parent);
	virtual Frame *get_parent();
	virtual String get_type();
	// p_best is the smallest squared distance so far, lowered when a closer
	// frame is found.
	virtual Frame *find_closest_focusable_to(const Point &p_pos, int p_direction, int &p_best) = 0;
	virtual ~Frame();

	void show();
	void hide();
	bool is_visible() const { return walked.visible; }
	void update(const Rect &p_rect, bool p_use_rect);

	void add_stylebox_override(int p_key, int p_replacement) { fp->add(FramePrivate::OVERRIDE_STYLEBOX, p_key, p_replacement); }
	void add_font_override(int p_key, int p_replacement) { fp->add(FramePrivate::OVERRIDE_FONT, p_key, p_replacement); }
	void add_bitmap_override(int p_key, int p_replacement) { fp->add(FramePrivate::OVERRIDE_BITMAP, p_key, p_replacement); }
	void add_constant_override(int p_key, int p_replacement) { fp->add(FramePrivate::OVERRIDE_CONSTANT, p_key, p_replacement); }
	void add_color_override(int p_key, int p_replacement) { fp->add(FramePrivate::OVERRIDE_COLOR, p_key, p_replacement); }

	void set_tooltip(const String &p_tooltip) { fp->tooltip = p_tooltip; }
	String get_tooltip() const { return fp->tooltip; }
	void set_tooltip_frame(Frame *p_frame);
	Frame *get_tooltip_frame() const { return fp->tooltip_frame ? fp->tooltip_frame->get() : nullptr; }
	void set_tooltip_enabled(bool p_enabled) { fp->tooltip_enabled = p_enabled; }
	bool get_tooltip_enabled() const { return fp->tooltip_enabled; }

	void set_fill_vertical(bool p_fill);
	void set_fill_horizontal(bool p_fill);
	bool can_fill_vertical() const { return walked.fill_vertical; }
	bool can_fill_horizontal() const { return walked.fill_horizontal; }

	void set_focus_mode(int p_mode) { fp->focus_mode = p_mode; }
	int get_focus_mode() const { return fp->focus_mode; }
	void get_focus();
	bool has_focus() const;

	void set_clipping(bool p_clipping) { walked.clipping = p_clipping; }
	bool is_clipping() const { return walked.clipping; }
	void set_bg_on_updates(bool p_bg) { fp->bg_on_updates = p_bg; }
	bool has_bg_on_updates() const { return fp->bg_on_updates; }

	Size get_size_cache() const { return walked.size_cache; }
	Size get_assigned_size();
	Window *get_window() const { return walked.window; }
	// The container whose child list holds this frame, whatever parent was
	// set by hand; null for a root frame and for a frame nothing holds.
	Frame *get_holding_container() const { return fp->listed_in; }
	bool is_far_parent_of(Frame *p_frame);

	// Those of the root window; null without a window, and null with
	// "No root" when the window has no root.
	Painter *get_painter();
	Timer *get_timer();

	Frame();
};

} // namespace GUI

#endif
