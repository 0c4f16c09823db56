// frames with children
#include "gui/base/container.h"

#include "gui/base/painter.h"
#include "gui/base/window.h"
#include "os/memory.h"

namespace GUI {

namespace {

Size max_size(const Size &p_a, const Size &p_b) {
	return Size(MAX(p_a.x, p_b.x), MAX(p_a.y, p_b.y));
}

// Holds the painter's local rectangle (and a clip rectangle for a clipping
// child) of the child being drawn. Moving to the next child replaces the
// previous child's rectangle rather than popping and pushing it; all is
// popped by scope, also when a child's drawing throws.
class ChildrenDrawScope {
	Painter *painter;
	bool local_pushed = false;
	bool clip_pushed = false;

public:
	explicit ChildrenDrawScope(Painter *p_painter) :
			painter(p_painter) {}
	void enter_child(const Rect &p_rect, bool p_clip) {
		if (!painter)
			return;
		if (clip_pushed)
			painter->pop_clip_rect(); // cut to the previous child's rectangle
		if (local_pushed)
			painter->replace_local_rect(p_rect);
		else
			painter->push_local_rect(p_rect);
		local_pushed = true;
		clip_pushed = p_clip;
		if (clip_pushed)
			painter->push_clip_rect(Rect(Point(), p_rect.size));
	}
	~ChildrenDrawScope() {
		if (!painter)
			return;
		if (clip_pushed)
			painter->pop_clip_rect();
		if (local_pushed)
			painter->pop_local_rect();
	}
};

// The part of p_child that p_exposed (in the same coordinates) reaches,
// relative to p_child's corner; without area when they do not meet.
Rect exposed_part(const Rect &p_exposed, const Rect &p_child) {
	if (p_exposed.contains(p_child))
		return Rect(Point(), p_child.size); // as a full repaint has it: no intersection to work out
	Rect part = p_exposed.clip(p_child);
	part.pos -= p_child.pos;
	return part;
}

} // namespace

void Container::Element::set_rect(Rect p_rect) {
	if (!frame->can_fill_vertical() || !frame->can_fill_horizontal()) {
		Size minimum = frame->get_minimum_size();
		if (!frame->can_fill_vertical()) {
			p_rect.pos.y += (p_rect.size.y - minimum.y) / 2;
			p_rect.size.y = minimum.y;
		}
		if (!frame->can_fill_horizontal()) {
			p_rect.pos.x += (p_rect.size.x - minimum.x) / 2;
			p_rect.size.x = minimum.x;
		}
	}
	rect = p_rect;
}

// p_frame may be gone already (a caller asking whether a deleted frame is
// still a child): it is compared, never read.
Container::Element *Container::find_element(Frame *p_frame) const {
	if (!p_frame)
		return nullptr;
	for (Element *e = cp->first; e; e = e->next) {
		if (e->frame == p_frame)
			return e;
	}
	return nullptr;
}

void Container::unlink(Element *p_element) {
	(p_element->prev ? p_element->prev->next : cp->first) = p_element->next;
	(p_element->next ? p_element->next->prev : cp->last) = p_element->prev;
	p_element->next = p_element->prev = nullptr;
	p_element->frame->fp->listed_in = nullptr;
}

const StyleBox &Container::background() {
	if (cp->stylebox_override.mode != StyleBox::MODE_NONE)
		return cp->stylebox_override;
	if (get_parent())
		return stylebox(SB_CONTAINER);
	Window *window = get_window();
	if (window && window->get_root_frame() == this && window->get_mode() == Window::MODE_POPUP)
		return stylebox(SB_POPUP_BG);
	return stylebox(SB_ROOT_CONTAINER);
}

Point Container::content_origin() {
	Painter *painter = get_painter();
	return painter ? painter->get_stylebox_offset(background()) : Point();
}

Size Container::background_min_size() {
	Painter *painter = get_painter();
	return painter ? painter->get_stylebox_min_size(background(), false) : Size();
}

// Only marks: the minimum sizes are computed once, by the next layout, so
// filling a container child by child stays linear in the children.
void Container::check_minimum_size() {
	drop_layout_caches();
	Window *window = get_window();
	if (!window)
		return;
	window->set_tree_changed_from_top();
	if (get_parent())
		get_parent()->check_minimum_size();
}

void Container::set_minimum_size(const Size &p_size) {
	cp->minimum_size = p_size;
	drop_layout_caches();
}

unsigned int Container::layout_pass = 0;
unsigned int Container::last_layout_pass = 0;

bool Container::minimum_cached() {
	if (layout_pass && cp->cached_pass == layout_pass)
		return true;
	return cp->keeps_minimum && cp->minimum_stamp == layout_stamp();
}

Size Container::get_minimum_size() {
	if (!get_window())
		return cp->minimum_size;
	if (minimum_cached())
		return cp->cached_minimum;
	// Taken first: a change while the children are measured outdates it.
	LayoutStamp stamp = layout_stamp();
	cache_background();
	cp->cached_minimum = max_size(get_minimum_size_internal() + cp->cached_background_min, cp->minimum_size);
	cp->cached_pass = layout_pass;
	cp->minimum_stamp = cp->keeps_minimum ? stamp : LayoutStamp();
	return cp->cached_minimum;
}

// The background is looked up once: each lookup walks the overrides and
// the skin.
void Container::cache_background() {
	Painter *painter = get_painter();
	const StyleBox *box = painter ? &background() : nullptr;
	cp->cached_background_min = box ? painter->get_stylebox_min_size(*box, false) : Size();
	cp->cached_content_origin = box ? painter->get_stylebox_offset(*box) : Point();
	cp->cached_background_blank = !box || box->mode == StyleBox::MODE_NONE;
}

bool Container::background_cached() {
	return get_window() && minimum_cached();
}

// Asks which function the virtual table holds (g++ converts a member
// function bound to an object to the address of the function it calls): a
// class that answers style boxes itself, as every script class does, may
// answer otherwise at any call.
bool Container::background_drawn_as_cached() {
	using StyleboxCall = const StyleBox &(*)(Frame *, int);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
	bool skin_answers = (StyleboxCall)(this->*(&Frame::stylebox)) == (StyleboxCall)(&Frame::stylebox);
#pragma GCC diagnostic pop
	return skin_answers && background_cached();
}

Size Container::pass_background_min_size() {
	return background_cached() ? cp->cached_background_min : background_min_size();
}

Point Container::pass_content_origin() {
	return background_drawn_as_cached() ? cp->cached_content_origin : content_origin();
}

Frame *Container::get_child_at_pos(const Point &p_pos, const Size &, Point *r_local) {
	Point origin = content_origin();
	for (Element *e = cp->last; e; e = e->prev) {
		if (!e->frame->is_visible())
			continue;
		Rect r(e->rect.pos + origin, e->rect.size);
		if (!r.has_point(p_pos))
			continue;
		Frame *hit = e->frame->get_child_at_pos(p_pos - r.pos, r.size, r_local);
		if (hit)
			return hit;
		if (e->frame->get_type() != "ScrollContainer")
			continue;
		if (r_local)
			*r_local = p_pos - r.pos;
		return e->frame; // scroll containers take the mouse over their empty parts
	}
	return nullptr;
}

void Container::draw_tree(const Point &p_pos, const Size &p_size, const Rect &p_exposed) {
	__builtin_prefetch(cp->first); // read from memory while the background is drawn
	draw(p_pos, p_size, p_exposed);
	draw_children(p_pos, p_exposed);
	post_draw_signal.call(p_pos, p_size, p_exposed);
}

void Container::draw_children(const Point &p_pos, const Rect &p_exposed) {
	Point origin = pass_content_origin();
	ChildrenDrawScope scope(get_painter());
	for (Element *e = cp->first; e; e = e->next) {
		e->prefetch_next_frame();
		if (!e->frame->is_visible())
			continue;
		Rect r(e->rect.pos + origin, e->rect.size);
		Rect exposed = exposed_part(p_exposed, r);
		if (exposed.has_no_area())
			continue;
		scope.enter_child(r, e->frame->is_clipping());
		e->frame->draw_tree(p_pos + r.pos, r.size, exposed);
	}
}

void Container::resize_tree(const Size &p_size) {
	Frame::resize_tree(p_size);
	resize_internal(p_size - pass_background_min_size());
}

void Container::draw(const Point &, const Size &p_size, const Rect &p_exposed) {
	if (background_drawn_as_cached() && cp->cached_background_blank)
		return; // known without looking the background up again
	Painter *painter = get_painter();
	if (painter)
		painter->draw_stylebox(background(), Point(), p_size, p_exposed);
}

void Container::mouse_button(const Point &, int, bool, int) {
}

void Container::mouse_doubleclick(const Point &, int) {
}

void Container::mouse_motion(const Point &, const Point &, int) {
}

bool Container::key(unsigned int, unsigned int, bool, bool, int) {
	return false;
}

void Container::skin_changed() {
	drop_layout_caches();
	for (Element *e = cp->first; e; e = e->next)
		e->frame->skin_changed();
}

Frame *Container::next_in_focus(Frame *p_from) {
	bool asking = p_from == nullptr;
	for (Element *e = cp->last; e; e = e->prev) {
		if (!asking) {
			asking = e->frame == p_from;
			continue;
		}
		if (!e->frame->is_visible())
			continue;
		Frame *found = e->frame->next_in_focus(nullptr);
		if (found)
			return found;
	}
	if (!p_from)
		return nullptr;
	return get_parent() ? get_parent()->next_in_focus(this) : next_in_focus(nullptr);
}

Frame *Container::prev_in_focus(Frame *p_from) {
	bool asking = p_from == nullptr;
	for (Element *e = cp->first; e; e = e->next) {
		if (!asking) {
			asking = e->frame == p_from;
			continue;
		}
		if (!e->frame->is_visible())
			continue;
		Frame *found = e->frame->prev_in_focus(nullptr);
		if (found)
			return found;
	}
	if (!p_from)
		return nullptr;
	return get_parent() ? get_parent()->prev_in_focus(this) : prev_in_focus(nullptr);
}

void Container::set_window(Window *p_window) {
	if (p_window == get_window())
		return;
	drop_layout_caches(); // minimum sizes differ in and out of a window
	Frame::set_window(p_window);
	for (Element *e = cp->first; e; e = e->next)
		e->frame->set_window(p_window);
}

String Container::get_type() {
	return "Container";
}

Frame *Container::find_closest_focusable_to(const Point &p_pos, int p_direction, int &p_best) {
	Frame *result = nullptr;
	Point origin = content_origin();
	for (Element *e = cp->first; e; e = e->next) {
		if (!e->frame->is_visible())
			continue;
		Rect r(e->rect.pos + origin, e->rect.size);
		if (e->frame->get_focus_mode() == FOCUS_ALL) {
			Point candidate = r.pos;
			bool qualifies = false;
			switch (p_direction) {
				case UP:
					candidate.y = r.bottom();
					qualifies = r.bottom() <= p_pos.y;
					break;
				case LEFT:
					candidate.x = r.right();
					qualifies = r.right() <= p_pos.x;
					break;
				case DOWN:
					qualifies = r.pos.y >= p_pos.y;
					break;
				case RIGHT:
					qualifies = r.pos.x >= p_pos.x;
					break;
			}
			Point d = candidate - p_pos;
			int distance = d.x * d.x + d.y * d.y;
			if (qualifies && distance < p_best) {
				p_best = distance;
				result = e->frame;
			}
		}
		Frame *inner = e->frame->find_closest_focusable_to(p_pos - r.pos, p_direction, p_best);
		if (inner)
			result = inner;
	}
	return result;
}

Container::Element *Container::create_new_element() {
	return memnew(Element);
}

Container::Element *Container::add_frame_internal(Frame *p_frame, bool p_at_last_end) {
	if (p_frame->get_parent()) {
		GUI_PRINT_ERROR("Child already has a parent!");
		return nullptr;
	}
	if (p_frame->fp->listed_in == this) { // known without walking the list
		GUI_PRINT_ERROR("Trying to add frame twice");
		return nullptr;
	}
	Element *element = create_new_element();
	if (!element)
		return nullptr;
	element->frame = p_frame;
	p_frame->fp->listed_in = this;
	drop_layout_caches();
	if (!cp->first) {
		cp->first = cp->last = element;
	} else if (p_at_last_end) {
		element->prev = cp->last;
		cp->last->next = element;
		cp->last = element;
	} else {
		element->next = cp->first;
		cp->first->prev = element;
		cp->first = element;
	}
	p_frame->set_parent(this);
	if (get_window()) {
		p_frame->set_window(get_window());
		get_window()->set_tree_size_changed();
	}
	return element;
}

void Container::remove(Frame *p_frame) {
	if (cp->deleting)
		return;
	Element *element = find_element(p_frame);
	if (!element) {
		GUI_PRINT_ERROR("Trying to delete unexisting frame");
		return;
	}
	unlink(element);
	memdelete(element);
	drop_layout_caches();
	p_frame->set_parent(nullptr);
	p_frame->set_window(nullptr);
	check_minimum_size(); // the remaining children are placed again
}

// A child a script handed over is the script's again once it is out.
void Container::clear() {
	if (cp->deleting)
		return;
	while (cp->first) {
		Frame *child = cp->first->frame;
		remove(child);
		script_return(child);
	}
}

Point Container::get_child_pos(Frame *p_frame) {
	Element *element = find_element(p_frame);
	if (!element || !p_frame->is_visible())
		return Point();
	return element->rect.pos + content_origin();
}

Size Container::get_child_size(Frame *p_frame) {
	Element *element = find_element(p_frame);
	if (!element || !p_frame->is_visible())
		return Size();
	return element->rect.size;
}

Container::ChildIterator Container::first_child() {
	ChildIterator iterator;
	iterator.element = cp->first;
	iterator.frame = cp->first ? cp->first->frame : nullptr;
	return iterator;
}

Container::ChildIterator Container::next_child(const ChildIterator &p_iterator) {
	ChildIterator iterator;
	if (p_iterator.element && p_iterator.element->next) {
		iterator.element = p_iterator.element->next;
		iterator.frame = iterator.element->frame;
	}
	return iterator;
}

void Container::set_stylebox_override(const StyleBox &p_stylebox) {
	cp->stylebox_override = p_stylebox;
	drop_layout_caches();
}

void Container::drop_layout_caches() {
	for (Container *c = this; c; c = static_cast<Container *>(c->get_holding_container()))
		c->cp->layout_changes++;
}

Container::Container() :
		cp(memnew(ContainerPrivate)) {
}

Container::~Container() {
	cp->deleting = true;
	while (cp->first) {
		Element *element = cp->first;
		unlink(element);
		memdelete(element->frame);
		memdelete(element);
	}
	cp->deleting = false;
	memdelete(cp);
}

} // namespace GUI
