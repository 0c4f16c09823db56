/*
 * Drives a List inside a fake window and checks what it reports, selects, scrolls and draws, with
 * CustomLabel font tests at the end. A fixture helper builds each bare List and connects it to one
 * shared text log. A test then calls the List directly or sends keys and clicks, and compares the
 * log as a whole, so order and repeats count as much as content. Taking the log empties it, which
 * is why each check covers just the steps since the previous one. Positions are plain arithmetic:
 * lists start at (10, 10) and rows are 10 pixels high.
 */
#include <algorithm>
#include <cctype>

#include "gui/containers/list_box.h"
#include "gui/widgets/custom_label.h"
#include "gui/widgets/line_edit.h"
#include "gui/widgets/list.h"
#include "gui/widgets/scroll_bar.h"
#include "gui/widgets/text_controls_test_support.h"

namespace {

using GUI::Point;
using GUI::Size;

// Lists of 10-pixel rows without margins.
class GuiListTest : public GuiTextTest {
protected:
	TextSignals signals;

	// Rows go in before the signals are connected, so filling the list leaves the log empty. The
	// activated signal is not connected here; a test that needs it does so itself.
	GUI::List *list(const std::vector<const char *> &p_rows = {}, const Size &p_size = Size(100, 100)) {
		GUI::List *made = place(memnew(GUI::List), Point(10, 10), p_size);
		for (const char *row : p_rows)
			made->add_string(row);
		Method1<int> selected, activated, cursor;
		selected.set(&signals, &TextSignals::index);
		made->selected_signal.connect(selected);
		Method changed;
		changed.set(&signals, &TextSignals::selection);
		made->selection_changed_signal.connect(changed);
		Method2<int, String> edited;
		edited.set(&signals, &TextSignals::edited);
		made->item_edited_signal.connect(edited);
		return made;
	}
	static std::vector<std::string> rows(GUI::List *p_list) {
		std::vector<std::string> texts;
		for (int i = 0; i < p_list->get_size(); i++)
			texts.push_back(ascii(p_list->get_string(i)));
		return texts;
	}
	// Counts the bitmaps whose top edge lies in the row's 10-pixel band: row 0 covers y 10 to 19,
	// row 1 covers 20 to 29. Rows count from the top of the view, and only y is tested, so
	// anything else drawn at that height would be counted too. Spaces count as glyphs.
	int glyphs_in_row(int p_row) {
		redraw();
		int count = 0;
		for (const RecordingPainter::Primitive &p : painter.primitives)
			count += p.kind == RecordingPainter::Primitive::BITMAP && p.rect.pos.y >= 10 + 10 * p_row && p.rect.pos.y < 20 + 10 * p_row;
		return count;
	}
};

TEST_F(GuiListTest, InsertionOrder) {
	GUI::List *l = list({ "b" });
	l->add_string("a", 0);
	// Position 7 is past the end, so the row is appended.
	l->add_string("c", 7);
	EXPECT_EQ(rows(l), std::vector<std::string>({ "a", "b", "c" }));
	l->clear();
	for (const char *text : { "beta", "Alpha", "alpha", "Beta", "b", "ab", "a" })
		l->add_sorted_string(text);
	// Ties keep their order; letters compare without case; a prefix first.
	EXPECT_EQ(rows(l), std::vector<std::string>({ "a", "ab", "Alpha", "alpha", "b", "beta", "Beta" }));
	// Finding is exact about case although sorting is not: "alpha" passes over "Alpha" at 2 and
	// answers 3.
	EXPECT_EQ(l->find_string_index("alpha"), 3);
	EXPECT_EQ(l->find_string_index("ALPHA"), -1);
	EXPECT_EQ(l->get_range()->get_max(), 7);
}

// Enough rows to fill several storage chunks, inserted sorted and then
// thinned out, against a stable sort with the same order.
TEST_F(GuiListTest, ManySortedRowsMatchAStableSort) {
	GUI::List *l = list();
	std::vector<std::string> expected;
	for (int i = 0; i < 1500; i++) {
		// The letters repeat every 26 rows and the case every 3, so 1500 rows hold just 26 texts
		// when case is ignored. That gives long runs of ties, where a wrong insertion point shows
		// up.
		std::string text(1, char((i * 7) % 26 + ((i % 3) ? 'a' : 'A')));
		text += char((i * 13) % 26 + 'a');
		expected.push_back(text);
		l->add_sorted_string(text.c_str());
	}
	auto folded_less = [](const std::string &a, const std::string &b) {
		return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return std::toupper(x) < std::toupper(y); });
	};
	std::stable_sort(expected.begin(), expected.end(), folded_less);
	EXPECT_EQ(rows(l), expected);
	// Going from the back keeps the smaller indices valid in both lists. The steps run 1400, 1397,
	// ... 2, which is 467 erasures and leaves 1033 rows; erasing 5000 after that must change
	// nothing.
	for (int i = 1400; i >= 0; i -= 3) {
		l->erase(i);
		expected.erase(expected.begin() + i);
	}
	EXPECT_EQ(rows(l), expected);
	l->erase(5000);
	EXPECT_EQ(l->get_size(), int(expected.size()));
}

TEST_F(GuiListTest, SelectionSignalsBySelectionMode) {
	GUI::List *l = list({ "a", "b", "c" });
	l->select(1);
	l->select(2);
	EXPECT_FALSE(l->is_selected(1));
	l->select(99); // deselects everything, no selected signal
	EXPECT_EQ(l->get_selected(), -1);
	l->unselect(-1);
	// In single mode a selection logs its index alone. The one "selection" stands for select(99)
	// and unselect(-1) together, so one of the two is silent.
	EXPECT_EQ(signals.take(), std::vector<std::string>({ "index:1", "index:2", "selection" }));

	l->set_multi_mode(true);
	l->select(0);
	l->select(2);
	EXPECT_EQ(l->get_selection_size(), 2);
	// The argument counts selected rows, not list rows: rows 0 and 2 are selected, so entry 1 is
	// "c".
	EXPECT_EQ(ascii(l->get_selected_string(1)), "c");
	// The second argument drops the other selected rows first. In multi mode each select logs the
	// index and then the change, while unselect logs the change alone.
	l->select(2, true);
	EXPECT_EQ(l->get_selection_size(), 1);
	l->unselect(2);
	EXPECT_EQ(signals.take(), std::vector<std::string>({ "index:0", "selection", "index:2", "selection", "index:2", "selection", "selection" }));
}

TEST_F(GuiListTest, EraseMovesTheCursorAndKeepsFlags) {
	GUI::List *l = list({ "a", "b", "c", "d" });
	l->select(2);
	l->erase(0);
	EXPECT_EQ(l->get_selected(), 1); // the same row, its new index
	l->erase(1);
	EXPECT_EQ(l->get_selected(), -1);
	l->set_multi_mode(true);
	l->set_cursor_pos(1);
	// Rows "b" and "d" are left with the cursor on the last one. Erasing it pulls the cursor back
	// to 0, where it stays even when the list becomes empty.
	l->erase(1);
	EXPECT_EQ(l->get_cursor_pos(), 0);
	l->erase(0);
	EXPECT_EQ(l->get_cursor_pos(), 0);
}

TEST_F(GuiListTest, TypeAheadSelectsByPrefixForOneAndAHalfSeconds) {
	GUI::List *l = list({ "Apple", "  banana", "Blueberry" });
	// The keys build one prefix: "b" stops at the first match, row 1, and "bl" a second later
	// moves on to row 2. key() returns false even when a row was found, so the key still counts as
	// unhandled.
	EXPECT_FALSE(l->key('b', KEY_b, true, false, 0));
	EXPECT_EQ(l->get_selected(), 1); // edges stripped
	pass_ms(1000);
	EXPECT_FALSE(l->key('l', KEY_l, true, false, 0));
	EXPECT_EQ(l->get_selected(), 2);
	EXPECT_FALSE(l->key('x', KEY_x, true, false, 0)); // no match: the search empties
	EXPECT_FALSE(l->key('a', KEY_a, true, false, 0));
	EXPECT_EQ(l->get_selected(), 0);
	pass_ms(1000);
	EXPECT_FALSE(l->key('p', KEY_p, true, false, 0));
	EXPECT_EQ(l->get_selected(), 0); // "ap" still runs
	pass_ms(1500);
	EXPECT_FALSE(l->key('b', KEY_b, true, false, 0));
	EXPECT_EQ(l->get_selected(), 1); // a new search
}

TEST_F(GuiListTest, PagesAndRowNumbers) {
	std::vector<const char *> texts(40, "a");
	GUI::List *l = list(texts); // ten visible rows
	root->set_focus(l);
	l->select(20);
	press_key(KEY_PAGEUP);
	EXPECT_EQ(l->get_selected(), 15); // half a page
	press_key(KEY_PAGEDOWN);
	EXPECT_EQ(l->get_selected(), 25); // a page
	// Row 25 becomes the last of the ten visible rows: 25 - 10 + 1 = 16.
	EXPECT_EQ(l->get_scroll(), 16);
	press_key(KEY_HOME);
	EXPECT_EQ(l->get_selected(), 0);
	EXPECT_EQ(l->get_scroll(), 0);

	l->set_number_elements(1);
	// The number is padded with zeros to three digits. 33 leaves that setting alone, and 0 takes
	// the padding away.
	l->set_number_min_integers(3);
	EXPECT_EQ(glyphs_in_row(0), 5); // "001 a"
	l->set_number_min_integers(33); // ignored
	l->set_number_min_integers(0);
	EXPECT_EQ(glyphs_in_row(0), 3); // "1 a"
}

TEST_F(GuiListTest, SingleModeKeysWithoutASelection) {
	GUI::List *l = list({ "a", "b" });
	root->set_focus(l);
	// enter_pressed shares the "selection" slot and activated shares "index", so only the order
	// tells them apart in the log. Return without a selection still activates, with -1, and a
	// listener has to expect that index.
	Method plain;
	plain.set(&signals, &TextSignals::selection);
	l->enter_pressed.connect(plain);
	Method1<int> activated;
	activated.set(&signals, &TextSignals::index);
	l->activated_signal.connect(activated);
	press_key(KEY_UP);
	EXPECT_EQ(l->get_selected(), -1);
	press_key(KEY_RETURN);
	press_key(KEY_DOWN);
	EXPECT_EQ(l->get_selected(), 0);
	EXPECT_EQ(signals.take(), std::vector<std::string>({ "selection", "index:-1", "index:0" }));
}

TEST_F(GuiListTest, ClicksBelowTheRowsDeselect) {
	GUI::List *l = list({ "a", "b" });
	l->select(0);
	// 55 / 10 gives row 5. The cursor takes that number although the last row is 1, so a cursor
	// position is not always a valid row index.
	click(Point(20, 10 + 55)); // row 5 of ten visible, past the last
	EXPECT_EQ(l->get_selected(), -1);
	EXPECT_EQ(l->get_cursor_pos(), 5);
}

TEST_F(GuiListTest, EditedTextsAreCutToTheMaximum) {
	GUI::List *l = list({ "one", "two" });
	l->set_editable(true);
	l->set_max_string_length(0); // ignored
	EXPECT_EQ(l->get_max_string_length(), 128);
	l->set_max_string_length(4);
	l->select(1);
	click(Point(20, 10 + 15)); // a click on the selected row edits it
	ASSERT_TRUE(l->get_editor_window());
	EXPECT_TRUE(l->get_editor_window()->is_visible());
	GUI::LineEdit *editor = l->get_editor();
	EXPECT_EQ(ascii(editor->get_text()), "two");
	// Lifting the editor's own limit lets all six letters in, so the cut to "twel" must happen
	// when the List takes the text over on Return.
	editor->set_max_length(-1); // a longer text can still arrive
	editor->set_text("twelve");
	editor->key(0, KEY_RETURN, true, false, 0);
	EXPECT_EQ(ascii(l->get_string(1)), "twel");
	EXPECT_FALSE(l->get_editor_window()->is_visible());
	// The click that opened the editor logged nothing: the one "index:1" comes from select(1).
	EXPECT_EQ(signals.take(), std::vector<std::string>({ "index:1", "edited:1:twel" }));
}

// Rows of height 0: no visible rows, and pointer events hit nothing.
TEST_F(GuiListTest, ZeroRowHeightShowsAndHitsNothing) {
	skin.set_font(GUI::FONT_LIST, painter.create_font(0, 0));
	GUI::List *l = list({ "a", "b" });
	l->set_cursor_hint(true);
	click(Point(20, 15));
	move_to(Point(20, 25));
	root->mouse_doubleclick(Point(20, 25), 0);
	EXPECT_EQ(l->get_selected(), -1);
	EXPECT_EQ(glyphs_in_row(0), 0);
	EXPECT_TRUE(signals.take().empty());
}

// The editor popup follows the List from window to window and never
// outlives it; a window that dies takes the List with it.
TEST_F(GuiListTest, EditorPopupFollowsTheWindow) {
	GUI::List *l = list({ "a" });
	GUI::Window *first = l->get_editor_window();
	ASSERT_TRUE(first);
	EXPECT_EQ(first->get_parent(), root);
	l->key('a', KEY_a, true, false, 0); // a search timer runs
	content->remove(l);
	EXPECT_EQ(l->get_editor_window(), nullptr);
	// Two seconds outlast the 1.5 second search while the List has no window, so a timer still
	// tied to the old one would show here.
	pass_ms(2000);

	GUI::Window *other = memnew(GUI::Window(root, GUI::Window::MODE_NORMAL, GUI::Window::SIZE_NORMAL));
	GUI::FixedContainer *other_content = memnew(GUI::FixedContainer);
	other->set_root_frame(other_content);
	// After the removal the test holds the List; adding it here hands it to the other window and
	// gives it a new popup there.
	other_content->add_frame(l, Point(), Size(50, 50));
	ASSERT_TRUE(l->get_editor_window());
	EXPECT_EQ(l->get_editor_window()->get_parent(), other);
	memdelete(other); // the List and its popup go with it
}

TEST_F(GuiListTest, ListBoxScrollBarSharesTheRange) {
	GUI::ListBox *box = place(memnew(GUI::ListBox), Point(10, 10), Size(120, 50));
	GUI::List *l = box->get_list();
	for (int i = 0; i < 20; i++)
		l->add_string("row");
	// The range is moved directly, as a scroll bar would do it, and the List has to follow.
	l->get_range()->set(7);
	EXPECT_EQ(l->get_scroll(), 7);
}

TEST_F(GuiListTest, CustomLabelFonts) {
	// Without a margin the label's minimum height is exactly the font's height, 20.
	skin.set_constant(GUI::C_LABEL_MARGIN, 0);
	int tall = painter.create_font(20, 16);
	GUI::CustomLabel *given = place(memnew(GUI::CustomLabel(String("a"))), Point(10, 10), Size(50, 30));
	EXPECT_EQ(given->font(GUI::FONT_LABEL), skin.get_font(GUI::FONT_LABEL)); // nothing chosen
	given->set_font(tall);
	EXPECT_EQ(given->font(GUI::FONT_LABEL), tall);
	EXPECT_EQ(given->get_minimum_size().y, 20);
	EXPECT_EQ(given->font(GUI::FONT_LIST), skin.get_font(GUI::FONT_LIST)); // other keys as usual
	skin.set_font(GUI::FONT_LIST, tall);
	GUI::CustomLabel *indexed = place(memnew(GUI::CustomLabel(GUI::FONT_LIST, String("a"))), Point(10, 50), Size(50, 30));
	// The label is asked for its usual font key but answers with the font of the key it was built
	// with.
	EXPECT_EQ(indexed->font(GUI::FONT_LABEL), tall);
	indexed->set_skin_font(100000); // beyond the table
	EXPECT_EQ(indexed->font(GUI::FONT_LABEL), 0);
}

} // namespace
