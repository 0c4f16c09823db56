#include "gui/widgets/text_edit.h"
#include "gui/widgets/text_controls_test_support.h"

namespace {

using GUI::Point;
using GUI::Size;

// Editors at (10, 10) with 6-pixel characters and 10-pixel lines.
class GuiTextEditTest : public GuiTextTest {
protected:
	int changes = 0;
	struct Counter : SignalTarget {
		int *count = nullptr;
		void hit() { (*count)++; }
	} counter;

	GUI::TextEdit *editor(const char *p_text = "", const Size &p_size = Size(200, 100)) {
		GUI::TextEdit *edit = place(memnew(GUI::TextEdit), Point(10, 10), p_size);
		edit->set_text(p_text);
		counter.count = &changes;
		Method hit;
		hit.set(&counter, &Counter::hit);
		edit->text_changed_signal.connect(hit);
		root->set_focus(edit);
		changes = 0;
		return edit;
	}
	void place_cursor(GUI::TextEdit *p_edit, int p_col, int p_row) {
		p_edit->set_row(p_row);
		p_edit->set_col(p_col);
	}
};

TEST_F(GuiTextEditTest, TextRoundTripsWithLineBreaks) {
	GUI::TextEdit *fresh = place(memnew(GUI::TextEdit), Point(10, 10), Size(100, 50));
	EXPECT_EQ(ascii(fresh->get_text()), "\n");
	GUI::TextEdit *edit = editor("ab\ncd");
	EXPECT_EQ(ascii(edit->get_text()), "ab\ncd\n");
	EXPECT_EQ(edit->get_row(), 0);
	EXPECT_EQ(edit->get_col(), 0);
	edit->set_text("ab\r\ncd\r\nx\ry");
	EXPECT_EQ(ascii(edit->get_text()), "ab\ncd\nxy\n");
	EXPECT_EQ(ascii(edit->get_line(-1)), "");
	EXPECT_EQ(ascii(edit->get_line(3)), "");
	EXPECT_EQ(edit->get_line_spacing(), 0);
}

TEST_F(GuiTextEditTest, BackspaceAndDeleteJoinLines) {
	GUI::TextEdit *edit = editor("abc\nde\nfg");
	place_cursor(edit, 0, 2);
	press_key(KEY_BACKSPACE);
	EXPECT_EQ(ascii(edit->get_text()), "abc\ndefg\n");
	EXPECT_EQ(edit->get_row(), 1);
	EXPECT_EQ(edit->get_col(), 2);
	place_cursor(edit, 3, 0);
	press_key(KEY_DELETE);
	EXPECT_EQ(ascii(edit->get_text()), "abcdefg\n");
	EXPECT_EQ(changes, 2);
	press_key(KEY_END);
	press_key(KEY_DELETE); // the end of the last line
	place_cursor(edit, 0, 0);
	press_key(KEY_BACKSPACE); // the start of the text
	press_key(KEY_LEFT); // no wrap to a line above
	EXPECT_EQ(ascii(edit->get_text()), "abcdefg\n");
	EXPECT_EQ(changes, 2);
}

TEST_F(GuiTextEditTest, CharacterLimitCountsLineBreaks) {
	GUI::TextEdit *edit = editor("abcd");
	edit->set_max_chars(5);
	press_key(KEY_END);
	type("xy");
	EXPECT_EQ(ascii(edit->get_text()), "abcdx\n");
	EXPECT_EQ(changes, 1); // the refused character is not signalled
	press_key(KEY_RETURN);
	EXPECT_EQ(edit->get_line_count(), 1);
}

TEST_F(GuiTextEditTest, WrapMovesTheLastWord) {
	// 60 pixels: ten characters reach the width.
	GUI::TextEdit *edit = editor("", Size(60, 100));
	edit->set_wrap(true);
	type("abcd efghi");
	EXPECT_EQ(ascii(edit->get_text()), "abcd\nefghi\n");
	EXPECT_EQ(edit->get_row(), 1);
	EXPECT_EQ(edit->get_col(), 5);
	edit->set_text("");
	type("abcdefghij"); // no space: the line breaks at its end
	EXPECT_EQ(ascii(edit->get_text()), "abcdefghi\nj\n");
	EXPECT_EQ(edit->get_col(), 1);
}

TEST_F(GuiTextEditTest, DeletingAMultiLineSelection) {
	for (int from_col : { 2, 0 }) {
		GUI::TextEdit *edit = editor("abcdef\nghij\nklmnop");
		// Dragged from (from_col, 0) to (3, 2).
		move_to(Point(10 + 6 * from_col, 15));
		press();
		move_to(Point(10 + 6 * 3 - 1, 35), GUI::BUTTON_MASK_LEFT);
		release();
		ASSERT_TRUE(edit->has_selection());
		ctrl(KEY_c);
		EXPECT_EQ(ascii(shell.clip), std::string("abcdef").substr(from_col) + "\nghij\nklm\n");
		press_key(KEY_BACKSPACE);
		EXPECT_EQ(ascii(edit->get_text()), std::string("ab").substr(0, from_col) + "nop\n");
		EXPECT_EQ(edit->get_row(), 0);
		EXPECT_EQ(edit->get_col(), from_col);
		ctrl(KEY_z);
		EXPECT_EQ(ascii(edit->get_text()), "abcdef\nghij\nklmnop\n");
		content->remove(edit);
		memdelete(edit);
	}
}

TEST_F(GuiTextEditTest, VerticalMovesKeepThePixelColumn) {
	GUI::TextEdit *edit = editor("abcdefghijkl\nab\nabcdefghijkl");
	place_cursor(edit, 10, 0);
	press_key(KEY_DOWN);
	EXPECT_EQ(edit->get_col(), 2);
	press_key(KEY_DOWN);
	EXPECT_EQ(edit->get_col(), 10);
	EXPECT_EQ(edit->get_row(), 2);
}

TEST_F(GuiTextEditTest, TheViewFollowsTheCursor) {
	GUI::TextEdit *edit = editor("", Size(60, 30)); // three lines of 60 pixels
	type("abcdefghijkl");
	EXPECT_EQ(edit->get_h_scroll(), 12); // the cursor exactly at the right edge
	press_key(KEY_HOME);
	EXPECT_EQ(edit->get_h_scroll(), 0);
	edit->set_text("a\nb\nc\nd\ne\nf");
	press_key(KEY_PAGEDOWN);
	EXPECT_EQ(edit->get_row(), 3);
	EXPECT_EQ(edit->get_v_scroll(), 1);
	edit->get_range()->set(0); // the cursor falls below the view
	EXPECT_EQ(edit->get_row(), 2);
}

TEST_F(GuiTextEditTest, ClicksPlaceTheCursor) {
	GUI::TextEdit *edit = editor("abc\nabcdef", Size(100, 30));
	struct Case {
		Point at;
		int col, row;
	} cases[] = {
		{ Point(12, 15), 1, 0 }, // on the first character: after it
		{ Point(10, 25), 0, 1 }, // at the left edge
		{ Point(90, 15), 3, 0 }, // past the end
		{ Point(31, 25), 4, 1 },
	};
	for (const Case &c : cases) {
		click(c.at);
		EXPECT_EQ(edit->get_col(), c.col);
		EXPECT_EQ(edit->get_row(), c.row);
	}
	click(Point(20, 10 + 35)); // below the visible lines
	EXPECT_EQ(edit->get_row(), 1);
	EXPECT_EQ(edit->get_col(), 4);
}

TEST_F(GuiTextEditTest, ReadOnlyRefusesEditsButCopies) {
	GUI::TextEdit *edit = editor("abc\ndef");
	edit->set_readonly(true);
	shell.clip = "zz";
	press_key(KEY_RETURN);
	press_key(KEY_DELETE);
	type("x");
	ctrl(KEY_v);
	ctrl(KEY_k);
	ctrl(KEY_z);
	EXPECT_EQ(ascii(edit->get_text()), "abc\ndef\n");
	EXPECT_EQ(changes, 0);
	press_key(KEY_RIGHT, 0, KEY_MASK_SHIFT);
	press_key(KEY_RIGHT, 0, KEY_MASK_SHIFT);
	ctrl(KEY_c);
	EXPECT_EQ(ascii(shell.clip), "ab\n");
	// Shift extends without an anchor: backward moves place the start.
	press_key(KEY_RIGHT, 0, KEY_MASK_SHIFT);
	press_key(KEY_LEFT, 0, KEY_MASK_SHIFT);
	ctrl(KEY_c);
	EXPECT_EQ(ascii(shell.clip), "c\n");
}

TEST_F(GuiTextEditTest, LargePastesAndEmptyClipboards) {
	GUI::TextEdit *edit = editor("");
	shell.clip = String();
	ctrl(KEY_v);
	EXPECT_EQ(changes, 1); // signalled, nothing changed
	for (int i = 0; i < 10000; i++)
		shell.clip += "line\n";
	ctrl(KEY_v);
	EXPECT_EQ(edit->get_line_count(), 10001);
	EXPECT_EQ(edit->get_row(), 10000);
	EXPECT_EQ(ascii(edit->get_line(9999)), "line");
	EXPECT_EQ(changes, 1 + 2 * 10001 - 1 + 1); // a piece and a break a line, and the paste's own
}

// A paste of several lines goes in at once, but leaves what inserting it
// piece by piece would: the same lines, cursor and undo copy, and the
// signal once per piece inserted and once per line break (plus the paste's
// own). The reference is an editor that is in no window, where wrapping
// measures nothing and so takes those steps one at a time.
TEST_F(GuiTextEditTest, AMultiLinePasteLeavesWhatItsStepsWould) {
	struct Case {
		const char *text;
		int col, row;
		const char *clip;
		const char *expected;
		int expected_col, expected_row;
		int signals;
	} cases[] = {
		{ "abc\ndef", 1, 0, "X\r\nYY\nZ", "aX\nYY\nZbc\ndef\n", 1, 2, 6 },
		{ "abc", 3, 0, "one\ntwo\n", "abcone\ntwo\n\n", 0, 2, 6 },
		{ "abc\ndef", 0, 1, "\n", "abc\n\ndef\n", 0, 2, 4 },
		{ "abc", 2, 0, "q", "abqc\n", 3, 0, 2 },
		{ "ab", 1, 0, "\r\n\r\n", "a\n\nb\n", 0, 2, 6 },
		{ "ab\ncd\nef\ngh", 1, 1, "1\n2\n3", "ab\nc1\n2\n3d\nef\ngh\n", 1, 3, 6 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.clip);
		GUI::TextEdit *edit = editor(c.text);
		place_cursor(edit, c.col, c.row);
		shell.clip = String(c.clip);
		ctrl(KEY_v);
		EXPECT_EQ(ascii(edit->get_text()), c.expected);
		EXPECT_EQ(edit->get_col(), c.expected_col);
		EXPECT_EQ(edit->get_row(), c.expected_row);
		EXPECT_EQ(changes, c.signals);

		GUI::TextEdit *stepwise = memnew(GUI::TextEdit);
		stepwise->set_wrap(true);
		stepwise->set_text(c.text);
		stepwise->set_row(c.row);
		stepwise->set_col(c.col);
		int steps = 0;
		Counter step_counter;
		step_counter.count = &steps;
		Method hit;
		hit.set(&step_counter, &Counter::hit);
		stepwise->text_changed_signal.connect(hit);
		stepwise->append_at_cursor(String(c.clip));
		EXPECT_EQ(ascii(stepwise->get_text()), ascii(edit->get_text()));
		EXPECT_EQ(stepwise->get_col(), edit->get_col());
		EXPECT_EQ(stepwise->get_row(), edit->get_row());
		EXPECT_EQ(steps + 1, changes); // the paste signals once more
		memdelete(stepwise);

		ctrl(KEY_z);
		EXPECT_EQ(ascii(edit->get_text()), std::string(c.text) + "\n");
		memdelete(edit);
	}
}

// Lines of height 0: nothing is shown and clicks hit nothing.
TEST_F(GuiTextEditTest, ZeroLineHeightShowsAndHitsNothing) {
	skin.set_font(GUI::FONT_TEXT_EDIT, painter.create_font(0, 0));
	GUI::TextEdit *edit = editor("abc\ndef");
	place_cursor(edit, 2, 1);
	click(Point(12, 12));
	EXPECT_EQ(edit->get_row(), 1);
	EXPECT_EQ(edit->get_col(), 2);
	redraw();
	for (const RecordingPainter::Primitive &p : painter.primitives)
		EXPECT_NE(p.kind, RecordingPainter::Primitive::BITMAP);
}

TEST_F(GuiTextEditTest, MovesBetweenWindows) {
	GUI::TextEdit *edit = editor("abc");
	content->remove(edit);
	type("x"); // no longer focused: nothing arrives
	edit->append_at_cursor("d");
	GUI::Window *other = memnew(GUI::Window(root, GUI::Window::MODE_NORMAL, GUI::Window::SIZE_NORMAL));
	GUI::FixedContainer *other_content = memnew(GUI::FixedContainer);
	other->set_root_frame(other_content);
	other_content->add_frame(edit, Point(), Size(50, 50));
	EXPECT_EQ(ascii(edit->get_text()), "dabc\n");
	memdelete(other);
}

} // namespace
