// word-wrapped read-only text
#include "gui/widgets/text_view.h"

#include <climits>

#include "gui/base/painter.h"
#include "os/memory.h"
#include "types/flag_scope.h"

namespace GUI {

// Turns the text into a linked list of measured words and line breaks, then draws the lines that
// the range brings into view. A new text or size just marks the list stale, and the next drawing
// or minimum-size query measures it again. That rebuild also writes the line count to the range.
// Drawing walks the list from its head, skips the lines above the range's value and passes each
// visible line with words to a helper that places it by alignment.
void TextView::clear_words() {
	while (words) {
		Word *next = words->next;
		memdelete(words);
		words = next;
	}
}

void TextView::rebuild_words() {
	clear_words();
	Painter *painter = get_painter();
	// dirty stays true on this path, so the layout is tried again at the next use.
	if (!painter)
		return;
	int text_font = font(FONT_TEXT_VIEW);
	int limit = get_size_cache().width;
	int space = painter->get_font_char_width(text_font, ' ');
	Word **tail = &words;
	auto append = [&tail](int p_start, int p_length, int p_width) {
		Word *word = memnew(Word);
		if (!word)
			return;
		*word = { p_start, p_length, p_width, nullptr };
		*tail = word;
		tail = &word->next;
	};
	// With characters and spaces 10 wide and a limit of 60, "abc def" reaches 50 at "d"; "e" makes
	// it 60, so a break is stored and the new line starts with the 20 of "de". The list ends as
	// "abc", break, "def", with lines at 2.
	int line_width = 0, word_width = 0, word_start = 0, lines = 1;
	for (int i = 0; i <= text.length(); i++) {
		// The end of the text counts as a space.
		CharType c = i < text.length() ? text[i] : ' ';
		int tentative = line_width;
		if (c <= 32) {
			if (word_width > 0)
				append(word_start, i - word_start, word_width);
			word_width = 0;
		} else {
			if (word_width == 0) {
				word_start = i;
				if (line_width > 0)
					tentative = line_width + space;
			}
			int width = painter->get_font_char_width(text_font, c);
			tentative += width;
			word_width += width;
		}
		// A word that makes the line reach the width moves to the next line,
		// alone or not; once a line is full, only a newline breaks it.
		if ((tentative >= limit && line_width < limit) || c == '\n') {
			// The current word is appended only when it ends, so this break lands in front of it.
			append(-1, 0, 0);
			lines++;
			tentative = word_width;
		}
		line_width = tentative;
	}
	int height = painter->get_font_height(text_font);
	if (get_range()) {
		FlagScope scope(rebuilding);
		get_range()->set_max(lines);
		// The page follows the line count of the previous rebuild.
		get_range()->set_page(height > 0 ? min_height / height : 0);
	}
	min_width = line_width;
	min_height = height * lines;
	dirty = false;
}

void TextView::update() {
	if (!rebuilding)
		RangeOwner::update();
}

// The new width is read from the size cache at the rebuild, so several resizes in a row cost one
// layout.
void TextView::resize(const Size &) {
	dirty = true;
}

Size TextView::get_minimum_size_internal() {
	if (!resizeable)
		return Size();
	if (dirty)
		rebuild_words();
	return Size(min_width, min_height);
}

TextView::Word *TextView::draw_line(Word *p_first, int p_y, const Size &p_size, int p_font, int p_space) {
	Word *end = p_first;
	int total = 0, count = 0;
	for (; end && end->start >= 0; end = end->next) {
		total += end->width;
		count++;
	}
	int gaps = count - 1;
	// With ALIGN_FILL, a width of 100, three words totalling 60 and a space of 5 leave 30, so each
	// of the two gaps becomes 5 + 15. A single word has no gap and stays at the left.
	int free_space = p_size.x - p_space * gaps - total;
	int x = 0;
	if (align == ALIGN_CENTER)
		x = free_space / 2;
	else if (align == ALIGN_RIGHT)
		x = free_space;
	Painter *painter = get_painter();
	Color text_color = color(COLOR_TEXT_VIEW_FONT);
	for (Word *w = p_first; w != end; w = w->next) {
		if (w != p_first) {
			x += p_space;
			if (align == ALIGN_FILL && gaps > 0)
				x += free_space / gaps;
		}
		for (int c = 0; c < w->length; c++) {
			CharType character = text[w->start + c];
			painter->draw_char(p_font, Point(x, p_y), character, text_color);
			x += painter->get_font_char_width(p_font, character);
		}
	}
	return end ? end->next : nullptr;
}

void TextView::draw(const Point &, const Size &p_size, const Rect &) {
	if (dirty)
		rebuild_words();
	Painter *painter = get_painter();
	if (!painter || !get_range())
		return;
	int text_font = font(FONT_TEXT_VIEW);
	int height = painter->get_font_height(text_font);
	if (height <= 0)
		return;
	int ascent = painter->get_font_ascent(text_font);
	int space = painter->get_font_char_width(text_font, ' ');
	int first = clamp_to_int(get_range()->get());
	int rows = p_size.y / height;
	int last = first > INT_MAX - rows ? INT_MAX : first + rows;
	Word *w = words;
	for (int line = 0; w && line <= last; line++) {
		if (line < first) {
			while (w && w->start >= 0)
				w = w->next;
			if (w)
				w = w->next; // past the break that closes the skipped line
			continue;
		}
		if (w->start < 0) {
			w = w->next; // an empty line
			continue;
		}
		w = draw_line(w, ascent + (line - first) * height, p_size, text_font, space);
	}
}

String TextView::get_type() {
	return "TextView";
}

void TextView::set_text(const String &p_text) {
	if (p_text == text)
		return;
	text = p_text;
	dirty = true;
	update();
}

// Alignment is applied while drawing, so the word list stays valid.
void TextView::set_align(int p_align) {
	align = p_align;
	update();
}

TextView::TextView(const String &p_text, int p_align) :
		align(p_align) {
	set_text(p_text);
}

TextView::~TextView() {
	clear_words();
}

} // namespace GUI
