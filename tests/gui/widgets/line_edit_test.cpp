#include "gui/widgets/line_edit.h"
#include "gui/widgets/line_input.h"
#include "gui/widgets/text_controls_test_support.h"

namespace {

using GUI::Point;
using GUI::Size;

class GuiLineEditTest : public GuiTextTest {
protected:
	TextSignals signals;

	// A focused field 200 wide at (10, 10), its signals logged.
	GUI::LineEdit *field(const char *p_text = "", bool p_masked = false) {
		GUI::LineEdit *edit = place(memnew(GUI::LineEdit(String(p_text), p_masked)), Point(10, 10), Size(200, 20));
		Method1<String> changed, entered;
		changed.set(&signals, &TextSignals::changed);
		entered.set(&signals, &TextSignals::entered);
		edit->text_changed_signal.connect(changed);
		edit->text_enter_signal.connect(entered);
		root->set_focus(edit);
		return edit;
	}
	void shift(int p_key, int p_times) {
		for (int i = 0; i < p_times; i++)
			press_key(p_key, 0, KEY_MASK_SHIFT);
	}
};

// Three characters selected by Shift+Left from 4 or Shift+Right from 1,
// then Backspace or Delete.
TEST_F(GuiLineEditTest, BackspaceAndDeleteOverASelection) {
	struct Case {
		int start;
		int arrow;
		int key;
		const char *left;
	} cases[] = {
		{ 4, KEY_LEFT, KEY_BACKSPACE, "ef" }, // selection goes, then the character before the cursor (1)
		{ 1, KEY_RIGHT, KEY_BACKSPACE, "ae" }, // the cursor (4) clamped to the new end first
		{ 4, KEY_LEFT, KEY_DELETE, "af" }, // then the character at the cursor
		{ 1, KEY_RIGHT, KEY_DELETE, "aef" }, // the cursor at the end: nothing more
	};
	GUI::LineEdit *edit = field();
	for (const Case &c : cases) {
		edit->set_text("abcdef");
		edit->set_cursor_pos(c.start);
		shift(c.arrow, 3);
		ASSERT_TRUE(edit->has_selection());
		EXPECT_EQ(edit->get_selection_end() - edit->get_selection_begin(), 3);
		press_key(c.key);
		EXPECT_EQ(ascii(edit->get_text()), c.left) << c.start << " " << c.key;
		EXPECT_FALSE(edit->has_selection());
	}
}

TEST_F(GuiLineEditTest, LengthLimitRefusesWholeTexts) {
	GUI::LineEdit *edit = field();
	edit->set_max_length(5);
	edit->set_text("abcdefgh");
	EXPECT_EQ(ascii(edit->get_text()), ""); // too long: the field stays empty
	edit->set_text("abcde");
	EXPECT_EQ(edit->get_cursor_pos(), 0);
	press_key(KEY_END);
	type("f");
	EXPECT_EQ(ascii(edit->get_text()), "abcde");
	EXPECT_EQ(signals.take(), std::vector<std::string>({ "changed:abcde" })); // still signalled

	edit->set_max_length(10);
	shell.clip = String();
	for (int i = 0; i < (1 << 20); i++)
		shell.clip += CharType('x');
	ctrl(KEY_v);
	EXPECT_EQ(ascii(edit->get_text()), "abcde"); // a 1 MB paste is refused whole
	EXPECT_EQ(signals.take(), std::vector<std::string>({ "changed:abcde" }));
}

TEST_F(GuiLineEditTest, LineCutsUndoAndPaste) {
	GUI::LineEdit *edit = field();
	edit->set_text("abcdef");
	edit->set_cursor_pos(2);
	ctrl(KEY_k);
	EXPECT_EQ(ascii(edit->get_text()), "ab");
	ctrl(KEY_z);
	EXPECT_EQ(ascii(edit->get_text()), "abcdef");
	EXPECT_EQ(edit->get_cursor_pos(), 2);
	ctrl(KEY_u);
	EXPECT_EQ(ascii(edit->get_text()), "cdef");
	EXPECT_EQ(edit->get_cursor_pos(), 0);
	shell.clip = String();
	ctrl(KEY_v); // an empty clipboard pastes nothing but signals
	shell.clip = "XY";
	ctrl(KEY_y);
	EXPECT_EQ(ascii(edit->get_text()), "XYcdef");
	EXPECT_EQ(signals.take(), std::vector<std::string>({ "changed:ab", "changed:abcdef", "changed:cdef", "changed:cdef", "changed:XYcdef" }));

	edit->set_editable(false);
	ctrl(KEY_z); // read-only: no change, but the signal
	ctrl(KEY_k);
	ctrl(KEY_v);
	EXPECT_EQ(ascii(edit->get_text()), "XYcdef");
	EXPECT_EQ(signals.take(), std::vector<std::string>({ "changed:XYcdef" }));
}

TEST_F(GuiLineEditTest, ReadOnlySwallowsPrintableKeysAndStillCopies) {
	GUI::LineEdit *edit = field("abc");
	edit->set_editable(false);
	EXPECT_TRUE(edit->key('x', KEY_x, true, false, 0));
	EXPECT_FALSE(edit->key(9, KEY_TAB, true, false, 0)); // left for focus moves
	EXPECT_FALSE(edit->key(0, KEY_UP, true, false, 0));
	EXPECT_EQ(ascii(edit->get_text()), "abc");
	edit->select_all();
	ctrl(KEY_c);
	EXPECT_EQ(ascii(shell.clip), "abc");
	press_key(KEY_RETURN);
	EXPECT_EQ(signals.take(), std::vector<std::string>({ "enter:abc" }));
	// A press on a read-only field is reported.
	int clicks = 0;
	struct Counter : SignalTarget {
		int *count;
		void hit() { (*count)++; }
	} counter;
	counter.count = &clicks;
	Method hit;
	hit.set(&counter, &Counter::hit);
	edit->non_editable_clicked_signal.connect(hit);
	click(Point(15, 15));
	EXPECT_EQ(clicks, 1);
}

TEST_F(GuiLineEditTest, TypingOverASelectionAndUndo) {
	GUI::LineEdit *edit = field();
	edit->set_text("abcdef");
	edit->set_cursor_pos(3);
	shift(KEY_LEFT, 2); // the cursor at the selection's start
	type("X");
	EXPECT_EQ(ascii(edit->get_text()), "aXdef");
	ctrl(KEY_z);
	EXPECT_EQ(ascii(edit->get_text()), "adef"); // the undo copy was taken after the selection went
}

// Masked fields measure and draw "*" (8 pixels) and never reach the
// clipboard.
TEST_F(GuiLineEditTest, MaskedFieldsShowStarsAndKeepTheClipboard) {
	GUI::LineEdit *edit = field("abcdef", true);
	click(Point(10 + 8 * 3 + 2, 15)); // within the fourth "*", left half
	EXPECT_EQ(edit->get_cursor_pos(), 3); // letters would give 4
	redraw();
	int stars = 0;
	for (const RecordingPainter::Primitive &p : painter.primitives) {
		if (p.kind != RecordingPainter::Primitive::BITMAP || p.rect.pos.y < 10 || p.rect.pos.y >= 30)
			continue;
		EXPECT_EQ(p.bitmap, star_bitmap);
		stars++;
	}
	EXPECT_EQ(stars, 6);

	shell.clip = "kept";
	edit->select_all();
	ctrl(KEY_c);
	ctrl(KEY_x);
	EXPECT_EQ(ascii(shell.clip), "kept");
	EXPECT_EQ(shell.puts, 0);
	EXPECT_EQ(ascii(edit->get_text()), "abcdef");
	ctrl(KEY_v); // pasting still works
	EXPECT_EQ(ascii(edit->get_text()), "kept");
}

TEST_F(GuiLineEditTest, NarrowFieldsScrollToTheCursor) {
	GUI::LineEdit *edit = place(memnew(GUI::LineEdit(String("abcdefghij"))), Point(10, 50), Size(30, 20));
	root->set_focus(edit);
	press_key(KEY_END);
	// 30 pixels hold fewer than five 6-pixel characters before the cursor.
	EXPECT_EQ(edit->get_window_pos(), 6);
	press_key(KEY_HOME);
	EXPECT_EQ(edit->get_window_pos(), 0);
	edit->set_cursor_pos(-5);
	EXPECT_EQ(edit->get_cursor_pos(), 0);
	edit->set_cursor_pos(99);
	EXPECT_EQ(edit->get_cursor_pos(), 10);
}

class GuiLineInputTest : public GuiLineEditTest {
protected:
	GUI::LineInput *input = nullptr;
	void SetUp() override {
		GuiLineEditTest::SetUp();
		GUI::LineInput::left_button_presses = false;
		input = place(memnew(GUI::LineInput), Point(10, 10), Size(200, 20));
		Method2<String, int> captured;
		captured.set(&signals, &TextSignals::captured);
		input->text_enter_signal.connect(captured);
		root->set_focus(input);
	}
};

TEST_F(GuiLineInputTest, KeysAreCapturedWithoutShift) {
	ctrl(KEY_c);
	EXPECT_EQ(ascii(input->get_text()), "Ctrl + C");
	press_key(KEY_a, 'A', KEY_MASK_SHIFT);
	EXPECT_EQ(ascii(input->get_text()), "A");
	press_key(KEY_TAB, 9); // swallowed too
	EXPECT_EQ(root->get_focused_child(), input);
	EXPECT_EQ(signals.take(), std::vector<std::string>({ "capture:Ctrl + C:8240", "capture:A:46", "capture:Tab:3" }));
}

TEST_F(GuiLineInputTest, MouseButtonsAreCapturedAfterAnArmingClick) {
	click(Point(20, 15));
	EXPECT_EQ(ascii(input->get_text()), "");
	click(Point(20, 15));
	EXPECT_EQ(ascii(input->get_text()), "Left Mouse Button");
	click(Point(20, 15), GUI::BUTTON_RIGHT);
	EXPECT_EQ(signals.take(), std::vector<std::string>({ "capture::0", "capture:Left Mouse Button:234", "capture:Right Mouse Button:236" }));
}

TEST_F(GuiLineInputTest, SetKeyShowsNamesWithoutSignals) {
	struct Case {
		int code;
		const char *shown;
	} cases[] = { { 236, "Right Mouse Button" }, { 0, "" }, { 8240, "Unknown" }, { KEY_a, "A" } };
	for (const Case &c : cases) {
		input->set_key(c.code);
		EXPECT_EQ(ascii(input->get_text()), c.shown) << c.code;
	}
	EXPECT_TRUE(signals.take().empty());
	input->set_editable(false);
	press_key(KEY_b);
	click(Point(20, 15));
	EXPECT_EQ(ascii(input->get_text()), "A"); // captures nothing
}

} // namespace
