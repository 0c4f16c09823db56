#ifndef CONTAINER_H
#define CONTAINER_H

#include "gui/base/frame.h"
#include "gui/base/layout_generation.h"
#include "types/script_detach.h"

namespace GUI {

// A frame with children. Each child has one Element (its rectangle relative
// to the content origin, inside the background style box's margins). The
// element list runs from the newest child (first) to the oldest (last);
// drawing walks first to last, so the oldest child is drawn on top, and
// hits and focus walk last to first. The container owns its children and
// their elements; layout subclasses supply the minimum size and placement.
class Container : public Frame {
public:
	class Element {
	public:
		Rect rect;
		Frame *frame = nullptr;
		Element *next = nullptr; // toward the oldest child
		Element *prev = nullptr; // toward the newest child

		// Applies the fill rule: a child that does not fill an axis gets its
		// minimum there, centred in the given span.
		void set_rect(Rect p_rect);
		// Asks for the next child's frame, and the element after that, to be
		// read from memory while this one is worked on: a walk over a large
		// tree otherwise waits on memory at every child. The next element
		// itself was asked for one child earlier.
		void prefetch_next_frame() const {
			if (!next)
				return;
			__builtin_prefetch(next->frame);
			__builtin_prefetch(next->next);
		}
		virtual ~Element() { script_detach(this); }
	};

	struct ChildIterator {
		Element *element = nullptr;
		Frame *frame = nullptr;
	};

	// What a layout cache kept between passes was made from: the count of
	// changes below a container and the shared LayoutGeneration. The cache
	// holds while both are unchanged.
	struct LayoutStamp {
		unsigned int changes = 0;
		unsigned int generation = 0;
		bool operator==(const LayoutStamp &p_other) const { return changes == p_other.changes && generation == p_other.generation; }
	};

private:
	// What every layout pass and drawing walk reads comes first, ahead of
	// the large style box, so a walk touches the fewest cache lines here.
	struct ContainerPrivate {
		Element *first = nullptr;
		Element *last = nullptr;
		unsigned int cached_pass = 0; // the layout pass cached_minimum belongs to
		Size cached_minimum;
		Size cached_background_min; // of the same pass
		Point cached_content_origin; // of the same pass: drawing reads it for every child
		// Counts every change that can alter a minimum size in the subtree;
		// starts above the zero of an unset stamp.
		unsigned int layout_changes = 1;
		LayoutStamp minimum_stamp; // current: cached_minimum holds across passes
		bool keeps_minimum = false; // see keep_minimum_between_passes
		bool cached_background_blank = false; // of the same pass: the background draws nothing
		bool deleting = false; // set while the destructor deletes the children
		StyleBox stylebox_override; // the background unless its mode is MODE_NONE
		Size minimum_size;
	};
	ContainerPrivate *cp;

	static unsigned int layout_pass; // 0 outside a layout pass
	static unsigned int last_layout_pass;

	Element *find_element(Frame *p_frame) const;
	void unlink(Element *p_element);
	const StyleBox &background();
	Point content_origin();
	Size background_min_size();
	// What get_minimum_size keeps of the background for the pass: its
	// minimum size, the content origin and whether it draws anything.
	void cache_background();
	bool background_cached();
	// background_cached, for drawing: also false for a class answering
	// style boxes itself.
	bool background_drawn_as_cached();
	Size pass_background_min_size();
	Point pass_content_origin();
	bool minimum_cached();
	// The visible children that p_exposed reaches, oldest on top.
	void draw_children(const Point &p_pos, const Rect &p_exposed);

protected:
	// For layouts whose minimum size follows only from the children, the
	// background and the skin: the minimum is then kept from pass to pass
	// until drop_layout_caches, and an unchanged tree is not measured again.
	void keep_minimum_between_passes() { cp->keeps_minimum = true; }

public:
	Signal<Method1<Point> > top_size_adjust_signal;
	Signal<Method3<Point, Point, Rect> > post_draw_signal;

	void check_minimum_size() override;
	void set_minimum_size(const Size &p_size) override;
	Size get_minimum_size() override;
	Frame *get_child_at_pos(const Point &p_pos, const Size &p_size, Point *r_local) override;
	void draw_tree(const Point &p_pos, const Size &p_size, const Rect &p_exposed) override;
	void resize_tree(const Size &p_size) override;
	void draw(const Point &p_pos, const Size &p_size, const Rect &p_exposed) override;
	void mouse_button(const Point &p_pos, int p_button, bool p_pressed, int p_modifier_mask) override;
	void mouse_doubleclick(const Point &p_pos, int p_modifier_mask) override;
	void mouse_motion(const Point &p_pos, const Point &p_relative, int p_button_mask) override;
	bool key(unsigned int p_unicode, unsigned int p_scan_code, bool p_pressed, bool p_repeat, int p_modifier_mask) override;
	void skin_changed() override;
	Frame *next_in_focus(Frame *p_from) override;
	Frame *prev_in_focus(Frame *p_from) override;
	void set_window(Window *p_window) override;
	String get_type() override;
	Frame *find_closest_focusable_to(const Point &p_pos, int p_direction, int &p_best) override;
	~Container() override;
	virtual Size get_minimum_size_internal() = 0;
	virtual void resize_internal(const Size &p_size) = 0;
	virtual Element *create_new_element();

	// The one way into a container; null with a report when the frame
	// already has a parent or is already here.
	Element *add_frame_internal(Frame *p_frame, bool p_at_last_end);
	// The child leaves the tree and its window, and is not deleted.
	void remove(Frame *p_frame);
	// Removes every child; one a script handed over goes back to the script.
	void clear();
	bool is_child(Frame *p_frame) const { return find_element(p_frame) != nullptr; }
	// Of a visible child, relative to the container; (0, 0) otherwise.
	Point get_child_pos(Frame *p_frame);
	Size get_child_size(Frame *p_frame);
	ChildIterator first_child();
	ChildIterator next_child(const ChildIterator &p_iterator);
	void set_stylebox_override(const StyleBox &p_stylebox);
	// Outdates what this container and every one holding it kept between
	// layout passes: called for each change that can alter a minimum size,
	// a visibility or a fill rule of a frame in the subtree.
	void drop_layout_caches();
	LayoutStamp layout_stamp() const { return { cp->layout_changes, LayoutGeneration::current() }; }

	// The layout pass running now; 0 outside one.
	static unsigned int get_layout_pass() { return layout_pass; }

	// Layout subclasses walk their elements in insertion order with these.
	Element *get_element_list_first() const { return cp->first; }
	Element *get_element_list_last() const { return cp->last; }

	Container();

	// While one lives, minimum sizes do not change, so each container
	// computes its own once: a layout pass asks every level for the
	// minimum sizes of the whole subtree below it.
	class LayoutPass {
	public:
		LayoutPass() { layout_pass = ++last_layout_pass ? last_layout_pass : ++last_layout_pass; }
		~LayoutPass() { layout_pass = 0; }
	};
};

} // namespace GUI

#endif
