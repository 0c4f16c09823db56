#ifndef TEXT_VIEW_H
#define TEXT_VIEW_H

#include "gui/base/range_owner.h"

namespace GUI {

// Read-only text wrapped at word boundaries in one font. Its range counts
// lines and its value is the first line shown, so a scroll bar on the same
// range scrolls the text. The word list is a cache of the layout for the
// width last given: valid while dirty is false, rebuilt before any use
// otherwise.
class TextView : public RangeOwner {
public:
	enum Align {
		ALIGN_LEFT = 0,
		ALIGN_CENTER = 1,
		ALIGN_RIGHT = 2,
		ALIGN_FILL = 3 // both edges
	};

private:
	// A word of the text, or a line break when start is -1 (then width 0).
	// Nodes come from the static pool and belong to the list.
	struct Word {
		int start = -1;
		int length = 0;
		int width = 0;
		Word *next = nullptr;
	};

	int align;
	String text;
	int min_width = 0;
	int min_height = 0;
	bool dirty = true;
	bool resizeable = true;
	bool rebuilding = false; // the range's signals then ask for no repaint
	Word *words = nullptr;

	void clear_words();
	void rebuild_words();
	// The line starting at p_first, drawn at baseline p_y; the node after
	// its closing break, or null at the end of the list.
	Word *draw_line(Word *p_first, int p_y, const Size &p_size, int p_font, int p_space);

public:
	// Dropped while the word list is rebuilt: that happens inside drawing,
	// where a queued repaint would be refused, and the view is being drawn.
	using RangeOwner::update;
	void update() override;
	void resize(const Size &p_size) override;
	Size get_minimum_size_internal() override;
	void draw(const Point &p_pos, const Size &p_size, const Rect &p_exposed) override;
	String get_type() override;

	void set_text(const String &p_text);
	String get_text() const { return text; }
	void set_align(int p_align);
	int get_align() const { return align; }
	// When false the view asks for no space of its own.
	void set_resizeable(bool p_resizeable) { resizeable = p_resizeable; }

	explicit TextView(const String &p_text = String(), int p_align = ALIGN_LEFT);
	~TextView() override;
};

} // namespace GUI

#endif
