/*
 * Checks the text button's label parsing, minimum size and looks, and the check button built on
 * it. Sizes are worked out from skin constants and the fixture's 6 x 10 glyphs. Looks are checked
 * by redrawing and searching the recorded primitives for colours chosen to be distinct, so a font
 * or box colour tells which state was drawn.
 */
#include "gui/widgets/controls_test_support.h"

#include "gui/base/key_names.h"
#include "gui/widgets/button.h"
#include "gui/widgets/check_button.h"

namespace {

using GuiButton = GuiControlsTest;

// A single & marks the next character as the accelerator and is dropped, a doubled && gives a
// literal &, and a trailing & vanishes. "&&&X" reads as && and then &X, giving the text "&X" and
// the accelerator 'X'.
TEST_F(GuiButton, AcceleratorMarkersAreParsed) {
	struct Case {
		const char *given;
		const char *text;
		int accelerator;
	};
	const Case cases[] = {
		{ "&Open", "Open", 'O' },
		{ "Open&", "Open", 0 },
		{ "Save && Quit", "Save & Quit", 0 },
		{ "A&&B&D", "A&BD", 'D' },
		{ "&&&X", "&X", 'X' },
		{ "", "", 0 },
	};
	for (const Case &c : cases) {
		GUI::Button button(c.given);
		EXPECT_EQ(button.get_text(), String(c.text)) << c.given;
		EXPECT_EQ(button.get_accelerator(), c.accelerator) << c.given;
	}
	GUI::Button button;
	button.set_text("E&xit");
	// The accelerator keeps the case it has in the label.
	EXPECT_EQ(button.get_accelerator(), 'x');
}

TEST_F(GuiButton, MinimumSizeCountsIconSeparationShortcutAndDisplacement) {
	skin.set_constant(GUI::C_BUTTON_SEPARATION, 3);
	skin.set_constant(GUI::C_BUTTON_EXTRA_MARGIN, 2);
	skin.set_constant(GUI::C_BUTTON_DISPLACEMENT, 1);
	skin.set_constant(GUI::C_BUTTON_HAS_CHECKBOX, 0);
	skin.set_stylebox(GUI::SB_BUTTON_NORMAL, GUI::StyleBox(2, GUI::Color(150), GUI::Color(200), GUI::Color(50), false));
	// This comes to 9 in each direction, so "Open", four glyphs of 6 by 10, needs 24 + 9 = 33 by
	// 10 + 9 = 19.
	const int frame = 2 + 2 + 2 * 2 + 1; // box margins, extra margins, displacement

	GUI::Button *open = place(memnew(GUI::Button("Open")), GUI::Point(0, 0), GUI::Size(10, 10));
	EXPECT_EQ(open->get_minimum_size(), GUI::Size(4 * 6 + frame, 10 + frame));

	open->set_shurtcut(KEY_MASK_CTRL | KEY_s, false);
	int keys = painter.get_font_string_width(0, GUI::get_code_name(KEY_MASK_CTRL | KEY_s));
	// A shortcut name of zero width would let the next check pass without proving that the text is
	// measured.
	ASSERT_GT(keys, 0);
	EXPECT_EQ(open->get_minimum_size().x, 4 * 6 + 3 + keys + frame);

	int icon = painter.add_bitmap(GUI::Size(16, 14), GUI::Color(9));
	GUI::Button *bare = place(memnew(GUI::Button(icon)), GUI::Point(0, 50), GUI::Size(10, 10));
	EXPECT_EQ(bare->get_minimum_size(), GUI::Size(16 + frame, 14 + frame)); // no separation without text
	EXPECT_TRUE(bare->has_icon());
	EXPECT_EQ(bare->get_width(), 16);
	bare->set_text("Go");
	// Icon and text together bring in the separation: 16 + 3 + 12 + 9 = 40.
	EXPECT_EQ(bare->get_minimum_size().x, 16 + 3 + 12 + frame);

	GUI::Button *plain = place(memnew(GUI::Button("Go")), GUI::Point(0, 100), GUI::Size(10, 10));
	// Set after the button was made, so the default icon is looked up when asked for and not
	// copied at construction.
	skin.set_bitmap(GUI::BITMAP_BUTTON_DEFAULT_ICON, icon);
	EXPECT_EQ(plain->get_icon(), icon); // the skin's default counts for drawing...
	EXPECT_FALSE(plain->has_icon()); // ...but is not the button's own
}

TEST_F(GuiButton, PressedLookShiftsTheLabelByTheDisplacement) {
	skin.set_constant(GUI::C_BUTTON_DISPLACEMENT, 2);
	skin.set_constant(GUI::C_BUTTON_HAS_CHECKBOX, 0);
	skin.set_constant(GUI::C_BUTTON_LABEL_ALIGN_CENTER, 0);
	skin.set_color(GUI::COLOR_BUTTON_FONT, GUI::Color(7, 8, 9));
	GUI::Button *button = place(memnew(GUI::Button("O")), GUI::Point(100, 100), GUI::Size(60, 30));
	// Redraws and returns the place of the first glyph in the label's colour, known by its red
	// channel of 7, or (-1,-1) when none was drawn.
	auto label_pos = [this]() {
		redraw();
		for (const RecordingPainter::Primitive &p : painter.primitives) {
			if (p.kind == RecordingPainter::Primitive::BITMAP && p.color.r == 7)
				return p.rect.pos;
		}
		return GUI::Point(-1, -1);
	};
	GUI::Point normal = label_pos();
	// Without this, the last comparison could pass with no label drawn either time.
	ASSERT_FALSE(normal == GUI::Point(-1, -1));
	move_to(GUI::Point(120, 110));
	press();
	EXPECT_EQ(label_pos(), normal + GUI::Point(2, 2));
	button->set_transparent_bg(true); // no background, so no pressed look
	EXPECT_EQ(label_pos(), normal);
	release();
}

// With no hover box in the skin, hovering must change neither the box nor the font colour; taking
// only the font from the hover state would mix two looks.
TEST_F(GuiButton, HoverBoxOfModeNoneFallsBackToTheNormalLook) {
	skin.set_stylebox(GUI::SB_BUTTON_HOVER, GUI::StyleBox());
	skin.set_color(GUI::COLOR_BUTTON_FONT, GUI::Color(1, 2, 3));
	skin.set_color(GUI::COLOR_BUTTON_FONT_HOVER, GUI::Color(4, 5, 6));
	place(memnew(GUI::Button("O")), GUI::Point(100, 100), GUI::Size(60, 30));
	move_to(GUI::Point(120, 110));
	redraw();
	GUI::Rect area = rect(100, 100, 60, 30);
	// The helper returns an empty rectangle when no fill matches, so a positive width means the
	// box was drawn.
	EXPECT_TRUE(drawn_fills_within(area, GUI::Color(150)).size.x > 0); // the normal box
	bool normal_font = false, hover_font = false;
	for (const RecordingPainter::Primitive &p : painter.primitives) {
		// Red 1 marks the normal font colour and red 4 the hover one.
		normal_font |= p.kind == RecordingPainter::Primitive::BITMAP && p.color.r == 1;
		hover_font |= p.kind == RecordingPainter::Primitive::BITMAP && p.color.r == 4;
	}
	EXPECT_TRUE(normal_font);
	EXPECT_FALSE(hover_font);
}

TEST_F(GuiButton, CheckButtonAsksForCheckButtonKeys) {
	// The skin gives the check button and the plain button different values, so reading the wrong
	// key shows: the size must come out as 8, not 30. The checkbox and label alignment constants
	// must come out as 1 and 0 although the skin says 0 and 1.
	skin.set_constant(GUI::C_CHECKBUTTON_CHECKBOX_SIZE, 8);
	skin.set_constant(GUI::C_BUTTON_CHECKBOX_SIZE, 30);
	skin.set_constant(GUI::C_BUTTON_HAS_CHECKBOX, 0);
	skin.set_constant(GUI::C_BUTTON_LABEL_ALIGN_CENTER, 1);
	skin.set_stylebox(GUI::SB_CHECKBUTTON_CHECKED, GUI::StyleBox(0, GUI::Color(33), GUI::Color(33), GUI::Color(33), false));
	skin.set_stylebox(GUI::SB_CHECKBUTTON_UNCHECKED, GUI::StyleBox(0, GUI::Color(44), GUI::Color(44), GUI::Color(44), false));
	GUI::CheckButton *check = place(memnew(GUI::CheckButton("On")), GUI::Point(100, 100), GUI::Size(80, 30));
	// It still reports the plain button's type name, so the type string cannot tell the two apart.
	EXPECT_EQ(check->get_type(), String("Button"));
	EXPECT_TRUE(check->is_toggle_mode());
	EXPECT_EQ(check->constant(GUI::C_BUTTON_HAS_CHECKBOX), 1);
	EXPECT_EQ(check->constant(GUI::C_BUTTON_LABEL_ALIGN_CENTER), 0);
	EXPECT_EQ(check->constant(GUI::C_BUTTON_CHECKBOX_SIZE), 8);
	EXPECT_EQ(check->font(GUI::FONT_BUTTON), skin.get_font(GUI::FONT_CHECKBUTTON));

	GUI::Rect area = rect(100, 100, 80, 30);
	redraw();
	// Unchecked, the box is drawn in colour 44 at the check button's own size of 8.
	EXPECT_EQ(drawn_fills_within(area, GUI::Color(44)).size, GUI::Size(8, 8));
	click(GUI::Point(140, 115));
	EXPECT_TRUE(check->is_checked());
	// redraw() clears the old primitives first, so the fills found next belong to the checked
	// state alone.
	redraw();
	EXPECT_EQ(drawn_fills_within(area, GUI::Color(33)).size, GUI::Size(8, 8));
	check->set_checked(false);
	EXPECT_FALSE(check->is_checked());
}

} // namespace
