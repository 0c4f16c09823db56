// static text
#include "gui/widgets/label.h"

#include "gui/base/painter.h"

namespace GUI {

// Breaks text into measured lines and draws them with an optional shadow. layout_lines fills the
// line table, from which the minimum size and the drawing both work, so it has to run again before
// either when the text changes. Entering a window also triggers it, since only then are there
// fonts to measure with.
void Label::layout_lines() {
	lines.clear();
	line_count = 0;
	max_width = 0;
	Painter *painter = get_window() ? get_painter() : nullptr;
	if (!painter || text.empty())
		return;
	int label_font = font(FONT_LABEL);
	int start = 0;
	// Runs one step past the last character so that the final line is closed too. "ab\ncd" gives
	// "ab" with end 2 and "cd" with end 5; a trailing newline adds an empty line.
	for (int i = 0; i <= text.length(); i++) {
		if (i < text.length() && text[i] != '\n')
			continue;
		Line line;
		line.end = i;
		line.text = text.substr(start, i - start);
		for (int c = 0; c < line.text.length(); c++)
			line.width += painter->get_font_char_width(label_font, line.text[c]);
		max_width = MAX(max_width, line.width);
		lines.push_back(line);
		start = i + 1;
	}
	line_count = lines.size();
}

void Label::set_in_window() {
	layout_lines();
}

Size Label::get_minimum_size_internal() {
	int margin = constant(C_LABEL_MARGIN);
	Size size(2 * margin, 2 * margin);
	Painter *painter = get_painter();
	if (!line_count || !painter)
		return size;
	size.y += painter->get_font_height(font(FONT_LABEL)) * line_count;
	size.x += max_width;
	// The shadow spreads by its size to both sides and moves by its offset. Size 2 with offset (3,
	// -1) adds 7 to the width and 5 to the height.
	size.x += 2 * shadow_size + ABS(shadow_offset.x);
	size.y += 2 * shadow_size + ABS(shadow_offset.y);
	return size;
}

void Label::draw_line_text(int p_font, const Point &p_pos, const String &p_text, int p_color_key) {
	Color c = color(p_color_key);
	c.a = alpha;
	get_painter()->draw_text(p_font, p_pos, p_text, c, -1);
}

void Label::draw(const Point &, const Size &p_size, const Rect &) {
	Painter *painter = get_painter();
	if (!painter)
		return;
	int label_font = font(FONT_LABEL);
	int margin = constant(C_LABEL_MARGIN);
	int height = painter->get_font_height(label_font);
	int ascent = painter->get_font_ascent(label_font);
	// Moves the text right and down by as much as the shadow reaches out to the left and above:
	// size 2 with offset (3, -1) gives sx 0 and sy 3.
	int sx = MAX(0, shadow_size - shadow_offset.x);
	int sy = MAX(0, shadow_size - shadow_offset.y);
	bool has_shadow = shadow_size > 0 || !(shadow_offset == Point());
	for (int i = 0; i < line_count; i++) {
		const Line &line = lines[i];
		Point at(0, margin + i * height + ascent);
		switch (align) {
			case ALIGN_LEFT:
				at.x = margin + sx;
				break;
			case ALIGN_CENTER:
				at.x = (p_size.x - line.width) / 2 + sx;
				break;
			case ALIGN_RIGHT:
				// Right-aligned text moves left instead, by the shadow's reach to the right, 5 in
				// the same example.
				at.x = p_size.x - line.width - margin + MIN(0, -(shadow_offset.x + shadow_size));
				break;
		}
		if (align >= ALIGN_LEFT && align <= ALIGN_RIGHT)
			at.y += sy;
		if (has_shadow) {
			Point shadow = at + shadow_offset;
			if (shadow_size == 0) {
				draw_line_text(label_font, shadow, line.text, COLOR_LABEL_FONT_SHADOW);
			} else {
				// A shadow with a size is four copies of the line, pushed out in the four
				// directions; the text is drawn last to lie on top.
				const Point spread[4] = { Point(shadow_size, 0), Point(-shadow_size, 0), Point(0, shadow_size), Point(0, -shadow_size) };
				for (const Point &d : spread)
					draw_line_text(label_font, shadow + d, line.text, COLOR_LABEL_FONT_SHADOW);
			}
		}
		draw_line_text(label_font, at, line.text, COLOR_LABEL_FONT);
	}
}

String Label::get_type() {
	return "Label";
}

void Label::set_text(const String &p_text) {
	if (p_text == text)
		return;
	text = p_text;
	// Must precede the size check, because the minimum size is computed from line_count and
	// max_width.
	layout_lines();
	check_minimum_size();
	update();
}

void Label::set_align(int p_align) {
	align = p_align;
	update();
}

void Label::set_shadow_size(int p_size) {
	shadow_size = p_size;
	check_minimum_size();
}

void Label::set_shadow_offset(const Point &p_offset) {
	shadow_offset = p_offset;
	check_minimum_size();
}

// Only stores the text; the line table stays empty until set_in_window or a later set_text builds
// it.
Label::Label(const String &p_text, int p_align) :
		align(p_align),
		text(p_text) {
	set_fill_vertical(false);
}

} // namespace GUI
