#ifndef LABEL_H
#define LABEL_H

#include "gui/base/widget.h"
#include "types/vector.h"

namespace GUI {

// Static text of one or more lines, with an optional shadow. The line table
// is rebuilt from the text whenever the text changes or the label enters a
// window (line widths need the painter's fonts); outside a window with a
// painter it is empty.
class Label : public Widget {
public:
	enum Align {
		ALIGN_LEFT = 0,
		ALIGN_CENTER = 1,
		ALIGN_RIGHT = 2
	};

private:
	struct Line {
		int end = 0; // index in the text of the newline (or the end) closing the line
		int width = 0;
		String text;
	};
	Vector<Line> lines;
	int line_count = 0;
	int max_width = 0;
	Point shadow_offset;
	int shadow_size = 0;
	Uint8 alpha = 255; // replaces the alpha of text and shadow colours
	int align = ALIGN_LEFT;
	String text;

	void layout_lines();
	void draw_line_text(int p_font, const Point &p_pos, const String &p_text, int p_color_key);

public:
	void set_in_window() override;
	void draw(const Point &p_pos, const Size &p_size, const Rect &p_exposed) override;
	String get_type() override;
	Size get_minimum_size_internal() override;

	void set_text(const String &p_text);
	String get_text() const { return text; }
	void set_align(int p_align);
	int get_align() const { return align; }
	void set_shadow_size(int p_size);
	void set_shadow_offset(const Point &p_offset);
	void set_alpha(int p_alpha) { alpha = Uint8(p_alpha); }

	explicit Label(const String &p_text = String(), int p_align = ALIGN_LEFT);
};

} // namespace GUI

#endif
