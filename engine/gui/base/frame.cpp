// the base of GUI tree elements
#include "gui/base/frame.h"

#include "gui/base/container.h"
#include "gui/base/layout_generation.h"
#include "gui/base/life_watch.h"
#include "gui/base/window.h"
#include "os/memory.h"
#include "types/script_detach.h"

namespace GUI {

// Gives GUI tree elements their default behaviour: skin lookups through per-frame overrides,
// window membership, visibility, redraw requests and focus. The window and skin arrive together in
// set_window; without them lookups return fallback values and redraw requests are dropped. A
// change that may alter a minimum size takes two routes: drop_holder_layout_caches outdates what
// the holding containers kept, and check_minimum_size climbs the parents to mark the window's tree
// for layout.
int FramePrivate::map(OverrideKind p_kind, int p_key) const {
	for (const SkinOverride *o = overrides[p_kind]; o; o = o->next) {
		if (o->key == p_key)
			return o->replacement; // one level: the replacement is not mapped again
	}
	return p_key;
}

void FramePrivate::add(OverrideKind p_kind, int p_key, int p_replacement) {
	SkinOverride *node = memnew(SkinOverride);
	if (!node)
		return;
	*node = { p_key, p_replacement, overrides[p_kind] };
	// New nodes go in front and map stops at the first match, so the latest override of a key
	// wins: after 3 to 7 and then 3 to 9, key 3 gives 9.
	overrides[p_kind] = node;
	LayoutGeneration::advance(); // rare: cheaper than telling the frame's containers
}

FramePrivate::~FramePrivate() {
	if (tooltip_frame)
		memdelete(tooltip_frame);
	for (SkinOverride *&list : overrides) {
		while (list) {
			SkinOverride *next = list->next;
			memdelete(list);
			list = next;
		}
	}
}

const StyleBox &Frame::stylebox(int p_key) {
	// Static because a reference is returned: the fallback has to outlive the call.
	static const StyleBox empty;
	if (!fp->skin)
		return empty;
	return fp->skin->get_stylebox(fp->map(FramePrivate::OVERRIDE_STYLEBOX, p_key));
}

int Frame::font(int p_key) {
	if (!fp->skin)
		return INVALID_FONT_ID;
	int key = fp->map(FramePrivate::OVERRIDE_FONT, p_key);
	// A key past the skin's fonts falls back to font id 0, whereas a frame without a skin gets
	// INVALID_FONT_ID.
	return key < fp->skin->get_font_count() ? fp->skin->get_font(key) : 0;
}

int Frame::bitmap(int p_key) {
	if (!fp->skin)
		return INVALID_BITMAP_ID;
	return fp->skin->get_bitmap(fp->map(FramePrivate::OVERRIDE_BITMAP, p_key));
}

int Frame::constant(int p_key) {
	if (!fp->skin)
		return 0;
	return fp->skin->get_constant(fp->map(FramePrivate::OVERRIDE_CONSTANT, p_key));
}

Color Frame::color(int p_key) {
	if (!fp->skin)
		return Color();
	return fp->skin->get_color(fp->map(FramePrivate::OVERRIDE_COLOR, p_key));
}

void Frame::set_in_window() {
}

void Frame::check_minimum_size() {
	if (!walked.window)
		return;
	if (fp->parent)
		fp->parent->check_minimum_size();
	else
		walked.window->set_tree_changed_from_top();
}

int Frame::get_cursor(const Point &, Point *r_hotspot) {
	if (r_hotspot)
		*r_hotspot = fp->cursor_hotspot;
	return fp->cursor;
}

void Frame::set_cursor(int p_bitmap, const Point &p_hotspot) {
	fp->cursor = p_bitmap;
	fp->cursor_hotspot = p_hotspot;
}

String Frame::get_tooltip(const Point &) {
	return fp->tooltip;
}

Frame *Frame::get_tooltip_frame(const Point &) {
	return get_tooltip_frame();
}

void Frame::set_tooltip_frame(Frame *p_frame) {
	// The holder is made for the first non-null frame and then kept; a later null only empties it.
	if (!fp->tooltip_frame && p_frame)
		fp->tooltip_frame = memnew(ScriptBorrowed<Frame>);
	if (fp->tooltip_frame)
		fp->tooltip_frame->set(p_frame);
}

void Frame::adjust_minimum_size() {
	if (walked.window)
		walked.window->set_tree_changed_from_top();
}

void Frame::update() {
	update(Rect(), false);
}

void Frame::resize(const Size &) {
}

Frame *Frame::get_child_at_pos(const Point &p_pos, const Size &p_size, Point *r_local) {
	if (!Rect(Point(), p_size).has_point(p_pos))
		return nullptr;
	if (r_local)
		*r_local = p_pos;
	return this;
}

void Frame::resize_tree(const Size &p_size) {
	// Only a real change of size outdates the caches. Doing it on every call would make each
	// layout discard the minimum sizes kept between passes.
	if (!(p_size == walked.size_cache)) {
		walked.size_cache = p_size;
		drop_holder_layout_caches(); // a minimum size may follow the size given (wrapped text)
	}
	resize(p_size);
}

void Frame::mouse_enter() {
}

void Frame::mouse_leave() {
}

void Frame::focus_enter() {
}

void Frame::focus_leave() {
}

void Frame::window_hid() {
}

void Frame::skin_changed() {
}

Point Frame::get_global_pos() {
	if (!fp->parent)
		return Point();
	return fp->parent->get_global_pos() + static_cast<Container *>(fp->parent)->get_child_pos(this);
}

Frame *Frame::next_in_focus(Frame *) {
	// Only FOCUS_ALL frames take part in the focus walk; null sends the container on to its next
	// child. get_focus is wider and refuses only FOCUS_NONE.
	return fp->focus_mode == FOCUS_ALL ? this : nullptr;
}

Frame *Frame::prev_in_focus(Frame *) {
	return fp->focus_mode == FOCUS_ALL ? this : nullptr;
}

void Frame::set_window(Window *p_window) {
	if (p_window && walked.window)
		return; // a frame keeps its first window until cleared
	if (!p_window && walked.window)
		walked.window->frame_left_notify(this); // no pointer of the window may outlive the membership
	walked.window = p_window;
	fp->skin = p_window ? p_window->get_skin() : nullptr;
	// Runs on leaving a window as well as on entering one, so an override has to look at which it
	// is.
	set_in_window();
}

void Frame::set_parent(Frame *p_parent) {
	fp->parent = p_parent;
}

Frame *Frame::get_parent() {
	return fp->parent;
}

String Frame::get_type() {
	return "Frame";
}

void Frame::show() {
	if (walked.visible)
		return;
	// Set before update is called, because update gives up when this frame or one above it is
	// hidden.
	walked.visible = true;
	drop_holder_layout_caches();
	if (fp->parent)
		fp->parent->adjust_minimum_size();
	check_minimum_size();
	update();
	if (walked.window)
		walked.window->set_tree_size_changed();
	show_signal.call();
}

void Frame::hide() {
	if (!walked.visible)
		return;
	walked.visible = false;
	drop_holder_layout_caches();
	if (fp->parent)
		fp->parent->adjust_minimum_size();
	if (walked.window)
		walked.window->frame_hide_notify(this);
	check_minimum_size();
	hide_signal.call();
}

void Frame::update(const Rect &p_rect, bool p_use_rect) {
	if (!walked.window)
		return;
	bool own_rect = p_use_rect && !p_rect.has_no_area();
	// A rectangle without area counts as none given, and the whole frame is redrawn at its last
	// laid-out size.
	Rect area = own_rect ? p_rect : Rect(Point(), walked.size_cache);
	if (area.has_no_area())
		return; // before the walk up: a frame not laid out yet has nothing to show
	// From frame to window coordinates: a rectangle at (2, 3) in a frame whose global position is
	// (15, 25) ends up at (17, 28).
	area.pos += get_global_pos();
	for (Frame *f = this; f; f = f->get_parent()) {
		if (!f->is_visible())
			return;
	}
	walked.window->update(area);
}

void Frame::set_fill_vertical(bool p_fill) {
	walked.fill_vertical = p_fill;
	drop_holder_layout_caches();
}

void Frame::set_fill_horizontal(bool p_fill) {
	walked.fill_horizontal = p_fill;
	drop_holder_layout_caches();
}

void Frame::drop_holder_layout_caches() {
	// Uses listed_in, which the container sets and clears along with the child's element, so it
	// names the container whose list really holds this frame.
	if (fp->listed_in)
		static_cast<Container *>(fp->listed_in)->drop_layout_caches();
}

void Frame::get_focus() {
	if (walked.window && fp->focus_mode != FOCUS_NONE)
		walked.window->set_focus(this);
}

bool Frame::has_focus() const {
	return walked.window && walked.window->get_focused_child() == this;
}

Size Frame::get_assigned_size() {
	if (!fp->parent)
		return Size();
	return static_cast<Container *>(fp->parent)->get_child_size(this);
}

bool Frame::is_far_parent_of(Frame *p_frame) {
	// Starts at p_frame itself, so a frame counts as its own far parent; null gives false.
	for (Frame *f = p_frame; f; f = f->get_parent()) {
		if (f == this)
			return true;
	}
	return false;
}

Painter *Frame::get_painter() {
	return walked.window ? walked.window->get_painter() : nullptr;
}

Timer *Frame::get_timer() {
	return walked.window ? walked.window->get_timer() : nullptr;
}

Frame::Frame() :
		fp(memnew(FramePrivate)) {
}

Frame::~Frame() {
	LifeWatch::object_destroyed(this);
	if (fp->parent) {
		Container *parent = static_cast<Container *>(fp->parent);
		// False when the container's own destructor is deleting this frame: it unlinks the child
		// first, and there is nothing left to remove.
		if (parent->is_child(this))
			parent->remove(this);
	}
	// Called while fp still exists, but the derived parts of the object are already destroyed, so
	// listeners can count on no more than the Frame part.
	deleted_signal.call();
	// Removal from the parent has already cleared the window. It is still set for a frame without
	// a parent, such as a root, or for a child deleted by its container's destructor.
	if (walked.window)
		walked.window->frame_deleted_notify(this);
	memdelete(fp);
	script_detach(this);
}

} // namespace GUI
