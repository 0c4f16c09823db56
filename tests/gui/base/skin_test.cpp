/*
 * Compares a freshly built GUI::Skin with tables that spell out its default look, then tests the
 * skin's table sizes, lookups and restore behaviour. Values are stored under integer keys, and a
 * name can be resolved to its key with the find functions, so the tests go from name to key to
 * value. Reads with an unknown key give neutral values without a report, which means a wrong name
 * could look like a correct default; the key coverage check exists alongside the value checks for
 * that reason. The remaining tests change or subclass a skin and call set_default() to see what is
 * restored, what is kept and what runs last. StyleBox construction and copying are checked at the
 * end.
 */
#include <climits>
#include <set>

#include "engine_test.h"
#include "gui/base/skin.h"

namespace {

using GUI::Skin;
using GUI::StyleBox;

class GUISkinTest : public EngineTest {};

// One expected constant. The position of a row in its table matters as well: row i is compared
// with key i, so the rows must stay in the order of the keys.
struct ConstantRow {
	const char *name;
	int value;
};

// One expected colour, found by name, so rows may stand in any order. There is no alpha field
// because the comparison expects 255 for each of them.
struct ColorRow {
	const char *name;
	int r, g, b;
};

// One expected style box, found by name. The table groups rows by look rather than by key, which
// makes the odd ones easier to spot within a group.
struct StyleBoxRow {
	const char *name;
	// Held as int and compared with the mode of the box. Rows with MODE_NONE still list the flat
	// fields, since the test compares them whatever the mode is.
	int mode;
	// Light up-left with dark down-right makes a box look raised, as in SB_BUTTON_NORMAL with 250
	// against 50. The pressed boxes turn this round with 50 against 200 and look sunken.
	GUI::Color upleft, downright;
	// Compared with flat.margin, the number of border rings. It is separate from the margins
	// below: SB_POPUP_BG draws 2 rings but keeps margins of 10.
	int border;
	GUI::Color center;
	// False in the MODE_NONE rows and in nearly all focus rows. SB_TREE_FOCUS is the exception
	// among the focus boxes, so do not even it out with its neighbours.
	bool blend;
	// Compared side by side with the margins of the box. -1 is also what a neutral box holds, so
	// it marks a side with no margin set; SB_TABBAR_LEFT sets just the first side, to 5.
	// SB_WINDOWTOP likewise differs on the first side alone, with 4 against 0.
	int margins[4];
	// False for boxes that draw an outline and leave what is beneath visible: the focus boxes and
	// SB_LIST_CURSOR. SB_TREE_CURSOR has the same colours and border as the list cursor but does
	// draw its centre.
	bool center_drawn;
};

// Transcribed from the default look: name, then value.
const ConstantRow default_constants[] = {
	{ "C_TOOLTIP_DISPLACEMENT_X", 20 },
	{ "C_TOOLTIP_DISPLACEMENT_Y", 10 },
	{ "C_SEPARATOR_EXTRA_MARGIN", 3 },
	{ "C_BOX_CONTAINER_DEFAULT_SEPARATION", 2 },
	{ "C_BUTTON_SEPARATION", 2 },
	{ "C_BUTTON_EXTRA_MARGIN", 2 },
	{ "C_BUTTON_DISPLACEMENT", 1 },
	{ "C_BUTTON_HAS_CHECKBOX", 0 },
	{ "C_BUTTON_LABEL_ALIGN_CENTER", 1 },
	{ "C_BUTTON_CHECKBOX_SIZE", 0 },
	{ "C_CHECKBUTTON_SEPARATION", 8 },
	{ "C_CHECKBUTTON_EXTRA_MARGIN", 4 },
	{ "C_CHECKBUTTON_DISPLACEMENT", 0 },
	{ "C_CHECKBUTTON_CHECKBOX_SIZE", 8 },
	{ "C_MENUBUTTON_SEPARATION", 8 },
	{ "C_MENUBUTTON_EXTRA_MARGIN", 4 },
	{ "C_MENUBUTTON_DISPLACEMENT", 0 },
	{ "C_MENUBUTTON_CHECKBOX_SIZE", 8 },
	{ "C_OPTIONBUTTON_SEPARATION", 2 },
	{ "C_OPTIONBUTTON_EXTRA_MARGIN", 2 },
	{ "C_OPTIONBUTTON_DISPLACEMENT", 1 },
	{ "C_OPTIONBOX_SEPARATION", 2 },
	{ "C_OPTIONBOX_EXTRA_MARGIN", 2 },
	{ "C_OPTIONBOX_DISPLACEMENT", 1 },
	{ "C_MENUBOX_SEPARATION", 8 },
	{ "C_MENUBOX_EXTRA_MARGIN", 4 },
	{ "C_MENUBOX_DISPLACEMENT", 0 },
	{ "C_ARROWBUTTON_ARROW_SIZE", 12 },
	{ "C_ARROWBUTTON_DISPLACEMENT", 0 },
	{ "C_LABEL_MARGIN", 3 },
	{ "C_LIST_SPACING", 2 },
	{ "C_LIST_HMARGIN", 3 },
	{ "C_TREE_HSPACING", 3 },
	{ "C_TREE_VSPACING", 2 },
	{ "C_TREE_GUIDE_WIDTH", 10 },
	{ "C_TREE_CHECK_SIZE", 9 },
	{ "C_TREE_GUIDE_BOX_SIZE", 8 },
	{ "C_LINE_EDIT_MARGIN", 1 },
	{ "C_LINE_EDIT_MIN_WIDTH", 70 },
	{ "C_TEXT_EDIT_LINE_SPACING", 1 },
	{ "C_SLIDER_GRABBER_SIZE", 14 },
	{ "C_SCROLLBAR_GRABBER_SIZE", 10 },
	{ "C_UPDOWN_ARROW_SIZE", 10 },
	{ "C_UPDOWN_MARGIN", 2 },
	{ "C_PROGRESSBAR_MARGIN", 2 },
	{ "C_COMBOBOX_POPUP_MAX_HEIGHT", 200 },
	{ "C_MARGIN_GROUP_SPACER_SIZE", 10 },
	{ "C_TABBAR_CENTERED", 0 },
	{ "C_TABBAR_TAB_SEPARATOR", 0 },
	{ "C_TABBOX_SEPARATION", 0 },
	{ "C_WINDOWBUTTON_DISPLACEMENT", 1 },
	{ "C_WINDOWBOX_SPACER", 10 },
	{ "C_KNOB_SIZE", 48 },
	{ "C_KNOB_HANDLE_AT_RADIUS", 16 },
	{ "C_KNOB_HANDLE_SIZE", 8 },
	{ "C_KNOB_ANGLE_BEGIN", 30 },
	{ "C_SPINBOX_LINE_EDIT_MIN_WIDTH", 35 },
};
// All 43 colours, grouped by value. A new colour key needs a row here, because the coverage check
// expects as many distinct keys as there are colours.
const ColorRow default_colors[] = {
	{ "COLOR_TOOLTIP_FONT", 0, 0, 0 },
	{ "COLOR_WINDOWBUTTON_FONT", 0, 0, 0 },
	{ "COLOR_LABEL_FONT", 0, 0, 0 },
	{ "COLOR_BUTTON_FONT", 0, 0, 0 },
	{ "COLOR_BUTTON_FONT_HOVER", 0, 0, 0 },
	{ "COLOR_CHECKBUTTON_FONT", 0, 0, 0 },
	{ "COLOR_CHECKBUTTON_FONT_HOVER", 0, 0, 0 },
	{ "COLOR_MENUBUTTON_FONT", 0, 0, 0 },
	{ "COLOR_MENUBUTTON_FONT_HOVER", 0, 0, 0 },
	{ "COLOR_OPTIONBUTTON_FONT", 0, 0, 0 },
	{ "COLOR_OPTIONBOX_FONT", 0, 0, 0 },
	{ "COLOR_OPTIONBOX_FONT_HOVER", 0, 0, 0 },
	{ "COLOR_MENUBOX_FONT", 0, 0, 0 },
	{ "COLOR_LINE_EDIT_FONT", 0, 0, 0 },
	{ "COLOR_TEXT_EDIT_FONT", 0, 0, 0 },
	{ "COLOR_LIST_FONT", 0, 0, 0 },
	{ "COLOR_TREE_FONT", 0, 0, 0 },
	{ "COLOR_TREE_GUIDES", 0, 0, 0 },
	{ "COLOR_PROGRESSBAR_FONT", 0, 0, 0 },
	{ "COLOR_PROGRESSBAR_FONT_PROGRESS", 0, 0, 0 },
	{ "COLOR_TABBAR_FONT", 0, 0, 0 },
	{ "COLOR_TABBAR_FONT_RAISED", 0, 0, 0 },
	{ "COLOR_ARROWBUTTON_ARROW_COLOR", 0, 0, 0 },
	{ "COLOR_LINE_EDIT_CURSOR", 0, 0, 0 },
	{ "COLOR_TEXT_EDIT_CURSOR", 0, 0, 0 },
	{ "COLOR_UPDOWN", 0, 0, 0 },
	{ "COLOR_TEXT_VIEW_FONT", 0, 0, 0 },
	{ "COLOR_KNOB_HANDLE", 0, 0, 0 },
	{ "COLOR_WINDOWTOP_FONT", 255, 255, 255 },
	{ "COLOR_LINE_EDIT_FONT_SELECTED", 255, 255, 255 },
	{ "COLOR_TEXT_EDIT_FONT_SELECTED", 255, 255, 255 },
	{ "COLOR_LIST_FONT_SELECTED", 255, 255, 255 },
	{ "COLOR_TREE_FONT_SELECTED", 255, 255, 255 },
	{ "COLOR_LABEL_FONT_SHADOW", 170, 170, 170 },
	{ "COLOR_BUTTON_SHORTCUT_FONT", 110, 110, 110 },
	{ "COLOR_CHECKBUTTON_SHORTCUT_FONT", 110, 110, 110 },
	{ "COLOR_MENUBUTTON_SHORTCUT_FONT", 110, 110, 110 },
	{ "COLOR_OPTIONBUTTON_SHORTCUT_FONT", 110, 110, 110 },
	{ "COLOR_OPTIONBOX_SHORTCUT_FONT", 110, 110, 110 },
	{ "COLOR_KNOB_BG", 110, 110, 110 },
	{ "COLOR_TREE_GRID", 200, 200, 200 },
	{ "COLOR_LINE_EDIT_SELECTION", 70, 100, 255 },
	{ "COLOR_TEXT_EDIT_SELECTION", 70, 100, 255 },
};
// name, mode, up-left, down-right, border rings, centre, blend, margins, centre drawn
const StyleBoxRow default_styleboxes[] = {
	{ "SB_EMPTY", StyleBox::MODE_NONE, GUI::Color(0), GUI::Color(0), 1, GUI::Color(0), false, { -1, -1, -1, -1 }, true },
	{ "SB_CONTAINER", StyleBox::MODE_NONE, GUI::Color(0), GUI::Color(0), 1, GUI::Color(0), false, { -1, -1, -1, -1 }, true },
	{ "SB_BUTTON_CHECKED", StyleBox::MODE_NONE, GUI::Color(0), GUI::Color(0), 1, GUI::Color(0), false, { -1, -1, -1, -1 }, true },
	{ "SB_BUTTON_UNCHECKED", StyleBox::MODE_NONE, GUI::Color(0), GUI::Color(0), 1, GUI::Color(0), false, { -1, -1, -1, -1 }, true },
	{ "SB_CHECKBUTTON_NORMAL", StyleBox::MODE_NONE, GUI::Color(0), GUI::Color(0), 1, GUI::Color(0), false, { -1, -1, -1, -1 }, true },
	{ "SB_CHECKBUTTON_PRESSED", StyleBox::MODE_NONE, GUI::Color(0), GUI::Color(0), 1, GUI::Color(0), false, { -1, -1, -1, -1 }, true },
	{ "SB_MENUBUTTON_NORMAL", StyleBox::MODE_NONE, GUI::Color(0), GUI::Color(0), 1, GUI::Color(0), false, { -1, -1, -1, -1 }, true },
	{ "SB_MENUBOX_NORMAL", StyleBox::MODE_NONE, GUI::Color(0), GUI::Color(0), 1, GUI::Color(0), false, { -1, -1, -1, -1 }, true },
	{ "SB_TABBAR_RIGHT", StyleBox::MODE_NONE, GUI::Color(0), GUI::Color(0), 1, GUI::Color(0), false, { -1, -1, -1, -1 }, true },
	{ "SB_TABBAR_LEFT", StyleBox::MODE_NONE, GUI::Color(0), GUI::Color(0), 1, GUI::Color(0), false, { 5, -1, -1, -1 }, true },
	{ "SB_ROOT_CONTAINER", StyleBox::MODE_FLAT, GUI::Color(250, 250, 250), GUI::Color(90, 90, 90), 0, GUI::Color(200, 200, 200), true, { 0, 0, 0, 0 }, true },
	{ "SB_POPUP_BG", StyleBox::MODE_FLAT, GUI::Color(250, 250, 250), GUI::Color(90, 90, 90), 2, GUI::Color(200, 200, 200), true, { 10, 10, 10, 10 }, true },
	{ "SB_POPUP_MENU_BG", StyleBox::MODE_FLAT, GUI::Color(250, 250, 250), GUI::Color(90, 90, 90), 2, GUI::Color(200, 200, 200), true, { 10, 10, 10, 10 }, true },
	{ "SB_TABBOX", StyleBox::MODE_FLAT, GUI::Color(250, 250, 250), GUI::Color(90, 90, 90), 2, GUI::Color(200, 200, 200), true, { 4, 4, 4, 4 }, true },
	{ "SB_TOOLTIP_BG", StyleBox::MODE_FLAT, GUI::Color(80, 80, 0), GUI::Color(80, 80, 0), 1, GUI::Color(230, 230, 200), true, { 1, 1, 1, 1 }, true },
	{ "SB_SEPARATOR", StyleBox::MODE_FLAT, GUI::Color(130, 130, 130), GUI::Color(200, 200, 200), 2, GUI::Color(160, 160, 160), true, { 2, 2, 2, 2 }, true },
	{ "SB_WINDOWTOP", StyleBox::MODE_FLAT, GUI::Color(0, 0, 0), GUI::Color(0, 0, 0), 0, GUI::Color(20, 50, 255), true, { 4, 0, 0, 0 }, true },
	{ "SB_BUTTON_NORMAL", StyleBox::MODE_FLAT, GUI::Color(250, 250, 250), GUI::Color(50, 50, 50), 2, GUI::Color(150, 150, 150), true, { 2, 2, 2, 2 }, true },
	{ "SB_OPTIONBUTTON_NORMAL", StyleBox::MODE_FLAT, GUI::Color(250, 250, 250), GUI::Color(50, 50, 50), 2, GUI::Color(150, 150, 150), true, { 2, 2, 2, 2 }, true },
	{ "SB_OPTIONBOX_NORMAL", StyleBox::MODE_FLAT, GUI::Color(250, 250, 250), GUI::Color(50, 50, 50), 2, GUI::Color(150, 150, 150), true, { 2, 2, 2, 2 }, true },
	{ "SB_ARROWBUTTON_NORMAL", StyleBox::MODE_FLAT, GUI::Color(250, 250, 250), GUI::Color(50, 50, 50), 2, GUI::Color(150, 150, 150), true, { 2, 2, 2, 2 }, true },
	{ "SB_WINDOWBUTTON_NORMAL", StyleBox::MODE_FLAT, GUI::Color(250, 250, 250), GUI::Color(50, 50, 50), 2, GUI::Color(150, 150, 150), true, { 2, 2, 2, 2 }, true },
	{ "SB_SLIDER_GRABBER_H", StyleBox::MODE_FLAT, GUI::Color(250, 250, 250), GUI::Color(50, 50, 50), 2, GUI::Color(150, 150, 150), true, { 2, 2, 2, 2 }, true },
	{ "SB_SLIDER_GRABBER_V", StyleBox::MODE_FLAT, GUI::Color(250, 250, 250), GUI::Color(50, 50, 50), 2, GUI::Color(150, 150, 150), true, { 2, 2, 2, 2 }, true },
	{ "SB_SCROLLBAR_GRABBER_H", StyleBox::MODE_FLAT, GUI::Color(250, 250, 250), GUI::Color(50, 50, 50), 2, GUI::Color(150, 150, 150), true, { 2, 2, 2, 2 }, true },
	{ "SB_SCROLLBAR_GRABBER_V", StyleBox::MODE_FLAT, GUI::Color(250, 250, 250), GUI::Color(50, 50, 50), 2, GUI::Color(150, 150, 150), true, { 2, 2, 2, 2 }, true },
	{ "SB_COMBO_POPUP", StyleBox::MODE_FLAT, GUI::Color(250, 250, 250), GUI::Color(50, 50, 50), 2, GUI::Color(150, 150, 150), true, { 2, 2, 2, 2 }, true },
	{ "SB_BUTTON_PRESSED", StyleBox::MODE_FLAT, GUI::Color(50, 50, 50), GUI::Color(200, 200, 200), 2, GUI::Color(110, 110, 110), true, { 2, 2, 2, 2 }, true },
	{ "SB_BUTTON_DISABLED", StyleBox::MODE_FLAT, GUI::Color(50, 50, 50), GUI::Color(200, 200, 200), 2, GUI::Color(110, 110, 110), true, { 2, 2, 2, 2 }, true },
	{ "SB_MENUBUTTON_PRESSED", StyleBox::MODE_FLAT, GUI::Color(50, 50, 50), GUI::Color(200, 200, 200), 2, GUI::Color(110, 110, 110), true, { 2, 2, 2, 2 }, true },
	{ "SB_OPTIONBUTTON_PRESSED", StyleBox::MODE_FLAT, GUI::Color(50, 50, 50), GUI::Color(200, 200, 200), 2, GUI::Color(110, 110, 110), true, { 2, 2, 2, 2 }, true },
	{ "SB_OPTIONBOX_PRESSED", StyleBox::MODE_FLAT, GUI::Color(50, 50, 50), GUI::Color(200, 200, 200), 2, GUI::Color(110, 110, 110), true, { 2, 2, 2, 2 }, true },
	{ "SB_MENUBOX_PRESSED", StyleBox::MODE_FLAT, GUI::Color(50, 50, 50), GUI::Color(200, 200, 200), 2, GUI::Color(110, 110, 110), true, { 2, 2, 2, 2 }, true },
	{ "SB_ARROWBUTTON_PRESSED", StyleBox::MODE_FLAT, GUI::Color(50, 50, 50), GUI::Color(200, 200, 200), 2, GUI::Color(110, 110, 110), true, { 2, 2, 2, 2 }, true },
	{ "SB_WINDOWBUTTON_PRESSED", StyleBox::MODE_FLAT, GUI::Color(50, 50, 50), GUI::Color(200, 200, 200), 2, GUI::Color(110, 110, 110), true, { 2, 2, 2, 2 }, true },
	{ "SB_BUTTON_HOVER", StyleBox::MODE_FLAT, GUI::Color(250, 250, 250), GUI::Color(50, 50, 50), 2, GUI::Color(190, 190, 190), true, { 2, 2, 2, 2 }, true },
	{ "SB_OPTIONBUTTON_HOVER", StyleBox::MODE_FLAT, GUI::Color(250, 250, 250), GUI::Color(50, 50, 50), 2, GUI::Color(190, 190, 190), true, { 2, 2, 2, 2 }, true },
	{ "SB_OPTIONBOX_HOVER", StyleBox::MODE_FLAT, GUI::Color(250, 250, 250), GUI::Color(50, 50, 50), 2, GUI::Color(190, 190, 190), true, { 2, 2, 2, 2 }, true },
	{ "SB_ARROWBUTTON_HOVER", StyleBox::MODE_FLAT, GUI::Color(250, 250, 250), GUI::Color(50, 50, 50), 2, GUI::Color(190, 190, 190), true, { 2, 2, 2, 2 }, true },
	{ "SB_WINDOWBUTTON_HOVER", StyleBox::MODE_FLAT, GUI::Color(250, 250, 250), GUI::Color(50, 50, 50), 2, GUI::Color(190, 190, 190), true, { 2, 2, 2, 2 }, true },
	{ "SB_CHECKBUTTON_HOVER", StyleBox::MODE_FLAT, GUI::Color(250, 250, 250), GUI::Color(50, 50, 50), 0, GUI::Color(190, 190, 190), true, { 0, 0, 0, 0 }, true },
	{ "SB_MENUBUTTON_HOVER", StyleBox::MODE_FLAT, GUI::Color(250, 250, 250), GUI::Color(50, 50, 50), 0, GUI::Color(190, 190, 190), true, { 0, 0, 0, 0 }, true },
	{ "SB_MENUBOX_HOVER", StyleBox::MODE_FLAT, GUI::Color(250, 250, 250), GUI::Color(50, 50, 50), 0, GUI::Color(190, 190, 190), true, { 0, 0, 0, 0 }, true },
	{ "SB_TABBAR_TAB", StyleBox::MODE_FLAT, GUI::Color(250, 250, 250), GUI::Color(50, 50, 50), 1, GUI::Color(150, 150, 150), true, { 3, 3, 3, 3 }, true },
	{ "SB_TABBAR_RAISED", StyleBox::MODE_FLAT, GUI::Color(250, 250, 250), GUI::Color(50, 50, 50), 2, GUI::Color(190, 190, 190), true, { 4, 4, 4, 4 }, true },
	{ "SB_LIST_EDITOR_BG", StyleBox::MODE_FLAT, GUI::Color(250, 250, 250), GUI::Color(50, 50, 50), 0, GUI::Color(150, 150, 150), true, { 0, 0, 0, 0 }, true },
	{ "SB_TREE_EDITOR_BG", StyleBox::MODE_FLAT, GUI::Color(250, 250, 250), GUI::Color(50, 50, 50), 0, GUI::Color(150, 150, 150), true, { 0, 0, 0, 0 }, true },
	{ "SB_BUTTON_FOCUS", StyleBox::MODE_FLAT, GUI::Color(255, 50, 50), GUI::Color(255, 50, 50), 1, GUI::Color(0, 0, 0), false, { 1, 1, 1, 1 }, false },
	{ "SB_CHECKBUTTON_FOCUS", StyleBox::MODE_FLAT, GUI::Color(255, 50, 50), GUI::Color(255, 50, 50), 1, GUI::Color(0, 0, 0), false, { 1, 1, 1, 1 }, false },
	{ "SB_MENUBUTTON_FOCUS", StyleBox::MODE_FLAT, GUI::Color(255, 50, 50), GUI::Color(255, 50, 50), 1, GUI::Color(0, 0, 0), false, { 1, 1, 1, 1 }, false },
	{ "SB_OPTIONBUTTON_FOCUS", StyleBox::MODE_FLAT, GUI::Color(255, 50, 50), GUI::Color(255, 50, 50), 1, GUI::Color(0, 0, 0), false, { 1, 1, 1, 1 }, false },
	{ "SB_OPTIONBOX_FOCUS", StyleBox::MODE_FLAT, GUI::Color(255, 50, 50), GUI::Color(255, 50, 50), 1, GUI::Color(0, 0, 0), false, { 1, 1, 1, 1 }, false },
	{ "SB_MENUBOX_FOCUS", StyleBox::MODE_FLAT, GUI::Color(255, 50, 50), GUI::Color(255, 50, 50), 1, GUI::Color(0, 0, 0), false, { 1, 1, 1, 1 }, false },
	{ "SB_ARROWBUTTON_FOCUS", StyleBox::MODE_FLAT, GUI::Color(255, 50, 50), GUI::Color(255, 50, 50), 1, GUI::Color(0, 0, 0), false, { 1, 1, 1, 1 }, false },
	{ "SB_WINDOWBUTTON_FOCUS", StyleBox::MODE_FLAT, GUI::Color(255, 50, 50), GUI::Color(255, 50, 50), 1, GUI::Color(0, 0, 0), false, { 1, 1, 1, 1 }, false },
	{ "SB_TABBAR_FOCUS", StyleBox::MODE_FLAT, GUI::Color(255, 50, 50), GUI::Color(255, 50, 50), 1, GUI::Color(0, 0, 0), false, { 1, 1, 1, 1 }, false },
	{ "SB_LIST_FOCUS", StyleBox::MODE_FLAT, GUI::Color(255, 80, 80), GUI::Color(255, 80, 80), 1, GUI::Color(0, 0, 0), false, { 1, 1, 1, 1 }, false },
	{ "SB_SLIDER_FOCUS", StyleBox::MODE_FLAT, GUI::Color(255, 80, 80), GUI::Color(255, 80, 80), 1, GUI::Color(0, 0, 0), false, { 1, 1, 1, 1 }, false },
	{ "SB_SCROLLBAR_FOCUS", StyleBox::MODE_FLAT, GUI::Color(255, 80, 80), GUI::Color(255, 80, 80), 1, GUI::Color(0, 0, 0), false, { 1, 1, 1, 1 }, false },
	{ "SB_LINE_EDIT_FOCUS", StyleBox::MODE_FLAT, GUI::Color(255, 80, 80), GUI::Color(255, 80, 80), 1, GUI::Color(0, 0, 0), false, { 1, 1, 1, 1 }, false },
	{ "SB_TEXT_EDIT_FOCUS", StyleBox::MODE_FLAT, GUI::Color(255, 80, 80), GUI::Color(255, 80, 80), 1, GUI::Color(0, 0, 0), false, { 1, 1, 1, 1 }, false },
	{ "SB_TREE_FOCUS", StyleBox::MODE_FLAT, GUI::Color(255, 80, 80), GUI::Color(255, 80, 80), 1, GUI::Color(0, 0, 0), true, { 1, 1, 1, 1 }, false },
	{ "SB_CHECKBUTTON_CHECKED", StyleBox::MODE_FLAT, GUI::Color(240, 240, 240), GUI::Color(240, 240, 240), 2, GUI::Color(0, 0, 0), true, { 2, 2, 2, 2 }, true },
	{ "SB_MENUBUTTON_CHECKED", StyleBox::MODE_FLAT, GUI::Color(240, 240, 240), GUI::Color(240, 240, 240), 2, GUI::Color(0, 0, 0), true, { 2, 2, 2, 2 }, true },
	{ "SB_CHECKBUTTON_UNCHECKED", StyleBox::MODE_FLAT, GUI::Color(0, 0, 0), GUI::Color(0, 0, 0), 1, GUI::Color(240, 240, 240), true, { 1, 1, 1, 1 }, true },
	{ "SB_MENUBUTTON_UNCHECKED", StyleBox::MODE_FLAT, GUI::Color(0, 0, 0), GUI::Color(0, 0, 0), 1, GUI::Color(240, 240, 240), true, { 1, 1, 1, 1 }, true },
	{ "SB_LIST_NORMAL", StyleBox::MODE_FLAT, GUI::Color(60, 60, 60), GUI::Color(150, 150, 150), 2, GUI::Color(240, 240, 240), true, { 2, 2, 2, 2 }, true },
	{ "SB_TREE_NORMAL", StyleBox::MODE_FLAT, GUI::Color(60, 60, 60), GUI::Color(150, 150, 150), 2, GUI::Color(240, 240, 240), true, { 2, 2, 2, 2 }, true },
	{ "SB_LINE_EDIT_NORMAL", StyleBox::MODE_FLAT, GUI::Color(60, 60, 60), GUI::Color(150, 150, 150), 2, GUI::Color(240, 240, 240), true, { 2, 2, 2, 2 }, true },
	{ "SB_TEXT_EDIT", StyleBox::MODE_FLAT, GUI::Color(60, 60, 60), GUI::Color(150, 150, 150), 2, GUI::Color(240, 240, 240), true, { 2, 2, 2, 2 }, true },
	{ "SB_PROGRESSBAR_FRAME", StyleBox::MODE_FLAT, GUI::Color(60, 60, 60), GUI::Color(150, 150, 150), 2, GUI::Color(200, 200, 200), true, { 2, 2, 2, 2 }, true },
	{ "SB_SLIDER_NORMAL_H", StyleBox::MODE_FLAT, GUI::Color(60, 60, 60), GUI::Color(180, 180, 180), 2, GUI::Color(120, 120, 120), true, { 2, 2, 2, 2 }, true },
	{ "SB_SLIDER_NORMAL_V", StyleBox::MODE_FLAT, GUI::Color(60, 60, 60), GUI::Color(180, 180, 180), 2, GUI::Color(120, 120, 120), true, { 2, 2, 2, 2 }, true },
	{ "SB_SCROLLBAR_NORMAL_H", StyleBox::MODE_FLAT, GUI::Color(60, 60, 60), GUI::Color(180, 180, 180), 2, GUI::Color(120, 120, 120), true, { 2, 2, 2, 2 }, true },
	{ "SB_SCROLLBAR_NORMAL_V", StyleBox::MODE_FLAT, GUI::Color(60, 60, 60), GUI::Color(180, 180, 180), 2, GUI::Color(120, 120, 120), true, { 2, 2, 2, 2 }, true },
	{ "SB_LIST_SELECTED", StyleBox::MODE_FLAT, GUI::Color(70, 100, 255), GUI::Color(70, 100, 255), 0, GUI::Color(70, 100, 255), true, { 0, 0, 0, 0 }, true },
	{ "SB_TREE_SELECTED", StyleBox::MODE_FLAT, GUI::Color(70, 100, 255), GUI::Color(70, 100, 255), 0, GUI::Color(70, 100, 255), true, { 0, 0, 0, 0 }, true },
	{ "SB_PROGRESSBAR_PROGRESS", StyleBox::MODE_FLAT, GUI::Color(70, 100, 255), GUI::Color(70, 100, 255), 0, GUI::Color(70, 100, 255), true, { 0, 0, 0, 0 }, true },
	{ "SB_LIST_CURSOR", StyleBox::MODE_FLAT, GUI::Color(0, 0, 0), GUI::Color(0, 0, 0), 1, GUI::Color(0, 0, 0), false, { 1, 1, 1, 1 }, false },
	{ "SB_TREE_CURSOR", StyleBox::MODE_FLAT, GUI::Color(0, 0, 0), GUI::Color(0, 0, 0), 1, GUI::Color(0, 0, 0), true, { 1, 1, 1, 1 }, true },
};

bool same_color(const GUI::Color &p_a, const GUI::Color &p_b) {
	// Alpha is compared too, so a colour with the right red, green and blue but a different
	// opacity counts as different.
	return p_a.r == p_b.r && p_a.g == p_b.g && p_a.b == p_b.b && p_a.a == p_b.a;
}

// Every built-in name maps back to its own key, and the keys of a group
// cover 0 .. _MAX - 1 once each.
template <class Row, class Find>
void expect_keys_cover(const Row (&p_rows)[], int p_count, int p_max, Find p_find) {
	// A set drops duplicates, so two names that lead to the same key leave it smaller than p_max
	// and fail the size check.
	std::set<int> keys;
	// The array parameter carries no length, so p_count is the sole bound and must not exceed the
	// number of rows in the table.
	for (int i = 0; i < p_count; i++) {
		int key = p_find(p_rows[i].name);
		// The find functions return -1 for an unknown name. Without this check such a key would
		// enter the set and could make up for a missing one in the size check.
		EXPECT_GE(key, 0) << p_rows[i].name;
		keys.insert(key);
	}
	EXPECT_EQ(int(keys.size()), p_max);
	// With no negative key, p_max distinct keys and p_max - 1 as the largest, there is no room for
	// a gap. For 80 style boxes the keys must be exactly 0 to 79. Reading the last element needs a
	// set that is not empty, so p_count has to be above zero.
	EXPECT_EQ(*keys.rbegin(), p_max - 1);
}

TEST_F(GUISkinTest, DefaultSkinMatchesTheTranscribedLook) {
	Skin skin;
	// Walks by key instead of by row, which checks name, key and value at once. A constant added
	// to the enumeration needs its row at the same index, or the later rows no longer line up.
	for (int i = 0; i < GUI::C_MAX; i++) {
		const ConstantRow &row = default_constants[i];
		EXPECT_EQ(skin.find_constant(row.name), i) << row.name;
		EXPECT_EQ(skin.get_constant(i), row.value) << row.name;
	}
	for (const ColorRow &row : default_colors) {
		// An unknown name would give -1, and reading that key yields opaque black, the same as
		// many rows here. This loop alone would not notice; expect_keys_cover() below does.
		int key = skin.find_color(row.name);
		EXPECT_TRUE(same_color(skin.get_color(key), GUI::Color(row.r, row.g, row.b, 255))) << row.name;
	}
	for (const StyleBoxRow &row : default_styleboxes) {
		// The same holds here: a missing name returns the neutral box, which has the MODE_NONE and
		// -1 margins that rows such as SB_EMPTY expect.
		const StyleBox &box = skin.get_stylebox(skin.find_stylebox(row.name));
		// Adds the row's name to any failure in the rest of this pass, since the checks below do
		// not print it themselves.
		SCOPED_TRACE(row.name);
		EXPECT_EQ(box.mode, row.mode);
		EXPECT_TRUE(same_color(box.flat.border_upleft, row.upleft));
		EXPECT_TRUE(same_color(box.flat.border_downright, row.downright));
		EXPECT_EQ(box.flat.margin, row.border);
		EXPECT_TRUE(same_color(box.flat.center, row.center));
		EXPECT_EQ(box.flat.blend, row.blend);
		for (int m = 0; m < 4; m++)
			EXPECT_EQ(box.margins[m], row.margins[m]);
		EXPECT_EQ(box.draw_center, row.center_drawn);
		// No default box uses a bitmap, so the table has no columns for it and these fields are
		// compared with fixed values.
		EXPECT_EQ(box.bitmap, -1);
		for (int m = 0; m < 4; m++)
			EXPECT_EQ(box.bitmap_margins[m], 0);
	}
	// The lambda turns the member function into something callable with just a name. Constants
	// need no such call, because the first loop already ties each name to its index.
	expect_keys_cover<StyleBoxRow>(default_styleboxes, GUI::SB_MAX, GUI::SB_MAX, [&](const char *n) { return skin.find_stylebox(n); });
	expect_keys_cover<ColorRow>(default_colors, GUI::COLOR_MAX, GUI::COLOR_MAX, [&](const char *n) { return skin.find_color(n); });
	// Fixed numbers instead of enumerators: a key inserted ahead of these would shift the
	// enumerators along with the skin and go unnoticed, but not past a literal 8 or 38.
	EXPECT_EQ(skin.find_stylebox("SB_BUTTON_NORMAL"), 8);
	EXPECT_EQ(skin.find_constant("C_LINE_EDIT_MIN_WIDTH"), 38);
	EXPECT_EQ(skin.get_constant(38), 70);

	// Fonts all 0; bitmaps -1 but BITMAP_UPDOWN 0; two bitmaps stay unnamed.
	for (int key = 0; key < GUI::FONT_MAX; key++)
		EXPECT_EQ(skin.get_font(key), 0);
	// 16 is the last font key, as the table holds 17.
	EXPECT_EQ(skin.find_font("FONT_TEXT_VIEW"), 16);
	for (int key = 0; key < GUI::BITMAP_MAX; key++)
		EXPECT_EQ(skin.get_bitmap(key), key == GUI::BITMAP_UPDOWN ? 0 : -1) << key;
	EXPECT_EQ(skin.find_bitmap("BITMAP_UPDOWN"), 9);
	// 26 is the last of the 27 bitmap keys, so a bitmap key added or removed before it shows up
	// here.
	EXPECT_EQ(skin.find_bitmap("BITMAP_KNOB_ANIMATION"), 26);
	// These two names are not registered, so looking them up gives the same -1 as a name that does
	// not exist.
	EXPECT_EQ(skin.find_bitmap("BITMAP_BUTTON_HIGHLIGHT"), -1);
	EXPECT_EQ(skin.find_bitmap("BITMAP_BUTTON_DISABLED"), -1);
	EXPECT_EQ(skin.get_bitmap(22), -1);
	expect_no_reports();
}

TEST_F(GUISkinTest, TableSizesAndNeutralReadsOutsideThem) {
	// The arguments are the sizes for style boxes, constants, bitmaps, fonts and colours. 10 is
	// below each minimum, so every table grows to the number of its built-in keys and the defaults
	// always have a place.
	Skin small(10, 10, 10, 10, 10);
	EXPECT_EQ(small.get_stylebox_count(), 80);
	EXPECT_EQ(small.get_constant_count(), 57);
	EXPECT_EQ(small.get_bitmap_count(), 27);
	EXPECT_EQ(small.get_font_count(), 17);
	EXPECT_EQ(small.get_color_count(), 43);

	// Out of range, negative included: neutral values, no report.
	for (int key : { -1, 1000, INT_MIN }) {
		// Callers can read any key without checking it first. The neutral box has no mode and no
		// margins, so it asks for nothing to be drawn or reserved.
		EXPECT_EQ(small.get_stylebox(key).mode, StyleBox::MODE_NONE);
		EXPECT_EQ(small.get_stylebox(key).margins[0], -1);
		EXPECT_EQ(small.get_constant(key), 0);
		EXPECT_EQ(small.get_bitmap(key), -1);
		EXPECT_EQ(small.get_font(key), 0);
		EXPECT_TRUE(same_color(small.get_color(key), GUI::Color(0, 0, 0, 255)));
	}
	// 17 and 27 are the first keys past the end, where a check that is off by one would show.
	EXPECT_EQ(small.get_font(17), 0);
	EXPECT_EQ(small.get_bitmap(27), -1);
	EXPECT_EQ(small.find_constant("NO_SUCH_KEY"), -1);
	// Writes outside the table are dropped in silence, on both sides: -1 is below the first colour
	// and 43 is one past the last.
	small.set_color(-1, GUI::Color(1, 2, 3));
	small.set_color(43, GUI::Color(1, 2, 3));
	// 57 is one past the last constant. The lookup that follows proves the name was not stored
	// anywhere.
	small.set_constant_name(57, "OUTSIDE");
	EXPECT_EQ(small.find_constant("OUTSIDE"), -1);
	// Colour 0 is still black, so the write to -1 was not redirected to the first entry.
	EXPECT_TRUE(same_color(small.get_color(0), GUI::Color(0)));
	expect_no_reports();
}

TEST_F(GUISkinTest, SetDefaultRestoresBuiltInKeysAndKeepsTheRest) {
	// 100 style boxes leave keys 80 to 99 beyond the built-in ones. The other four tables are at
	// their minimum size.
	Skin skin(100, 57, 27, 17, 43);
	// An extra key starts out as a neutral box until someone fills it.
	EXPECT_EQ(skin.get_stylebox(90).mode, StyleBox::MODE_NONE);
	StyleBox own(3, GUI::Color(1), GUI::Color(2));
	// Key 90 gets both a box and a name, and so is changed outside the built-in range. The
	// constant below is changed inside it, in value and in name, to contrast the two.
	skin.set_stylebox(90, own);
	skin.set_stylebox_name(90, "SB_MY_OWN");
	skin.set_constant(GUI::C_LINE_EDIT_MIN_WIDTH, 5);
	skin.set_constant_name(GUI::C_LINE_EDIT_MIN_WIDTH, "RENAMED");

	skin.set_default();
	// Both halves of the built-in entry come back: the value 5 returns to 70, and the old name
	// finds the key again.
	EXPECT_EQ(skin.get_constant(GUI::C_LINE_EDIT_MIN_WIDTH), 70);
	EXPECT_EQ(skin.find_constant("C_LINE_EDIT_MIN_WIDTH"), GUI::C_LINE_EDIT_MIN_WIDTH);
	// The restore does not clear the table. Key 90 keeps its name and its border of 3, so an
	// application's own entries survive a return to the defaults.
	EXPECT_EQ(skin.find_stylebox("SB_MY_OWN"), 90);
	EXPECT_EQ(skin.get_stylebox(90).flat.margin, 3);
}

// A subclass's extra keys are filled last, each time the defaults return.
TEST_F(GUISkinTest, SetDefaultExtraRunsLastOnEachRestore) {
	// Counts how often the hook runs and overwrites a built-in constant, which makes the order of
	// the two steps visible.
	struct ThemedSkin : Skin {
		int calls = 0;
		void set_default_extra() override {
			calls++;
			set_constant(GUI::C_LINE_EDIT_MIN_WIDTH, 99);
		}
	} skin;
	// While a base class constructor runs, C++ does not dispatch virtual calls to the derived
	// class. A subclass that relies on its extra values therefore needs a set_default() call once
	// it is fully built.
	EXPECT_EQ(skin.calls, 0); // the constructor runs the base class's
	skin.set_default();
	EXPECT_EQ(skin.calls, 1);
	// 99 and not 70: the hook ran after the built-in values were written. The other way round, its
	// change would have been lost.
	EXPECT_EQ(skin.get_constant(GUI::C_LINE_EDIT_MIN_WIDTH), 99);
}

TEST_F(GUISkinTest, CountsPastTheSizeLimitFallBackToTheMinimum) {
	// Both the first and the second count are too large, though INT_MAX / 2 is itself a valid int.
	// The other three are normal, so exactly two tables fall back.
	Skin skin(INT_MAX, INT_MAX / 2, 27, 17, 43);
	EXPECT_EQ(skin.get_stylebox_count(), GUI::SB_MAX);
	EXPECT_EQ(skin.get_constant_count(), GUI::C_MAX);
	// The fallback still ends in a usable skin, with the default values filled in.
	EXPECT_EQ(skin.get_constant(GUI::C_LINE_EDIT_MIN_WIDTH), 70);
	std::vector<std::string> messages = report_messages();
	// One report for each refused table. This must be asserted, not merely expected, because the
	// next lines read the first element.
	ASSERT_EQ(messages.size(), 2u);
	EXPECT_NE(messages[0].find("gui/base/skin.cpp:"), std::string::npos);
	EXPECT_NE(messages[0].find(" - Skin table too large, using its minimum size"), std::string::npos);
}

TEST_F(GUISkinTest, StyleBoxConstructorsAndCopies) {
	// The plain box has no mode but already holds a border of 1 and a drawn centre, which is why
	// the MODE_NONE rows in the table list 1 and true.
	StyleBox plain;
	EXPECT_EQ(plain.mode, StyleBox::MODE_NONE);
	EXPECT_EQ(plain.flat.margin, 1);
	EXPECT_TRUE(plain.draw_center);

	// Given a border width and two colours, the constructor makes a flat box without a centre. Its
	// margins follow the border, so content starts inside the 2 rings.
	StyleBox outline(2, GUI::Color(255), GUI::Color(0));
	EXPECT_EQ(outline.mode, StyleBox::MODE_FLAT);
	EXPECT_FALSE(outline.draw_center);
	EXPECT_EQ(outline.margins[GUI::MARGIN_BOTTOM], 2);

	// A local receiver with a counter. It must live as long as any box whose draw method is bound
	// to it, the copy included.
	struct Target : SignalTarget {
		int calls = 0;
		void draw(const GUI::Rect &, GUI::Painter *) { calls++; }
	} target;
	StyleBox custom;
	custom.mode = StyleBox::MODE_CUSTOM_METHOD;
	custom.custom_draw_method.set(&target, &Target::draw);
	// Copying has to carry the bound method along with the plain fields, as skins hand boxes
	// around by value in set_stylebox(90, own) style calls.
	StyleBox copy = custom;
	// Calls the method through the copy directly, without a painter. The null pointer is harmless
	// because draw() ignores its arguments.
	copy.custom_draw_method.call(GUI::Rect(), nullptr);
	EXPECT_EQ(target.calls, 1);
}

} // namespace
