// skins: the GUI's keyed tables of style boxes, constants, bitmaps, fonts and colours
#include "gui/base/skin.h"

#include <initializer_list>

#include "os/memory.h"

namespace GUI {

template <class T>
int Skin::KeyTable<T>::find(const String &p_name) const {
	// A linear scan in which the first match wins: of two keys with one name, the lower index is
	// found. An empty table gives -1 without touching the array.
	for (int i = 0; i < count; i++) {
		if (names[i] == p_name)
			return i;
	}
	return -1;
}

// The table never asks for fewer than p_minimum entries, so a count of 0 or a negative one still
// leaves room for every built-in key. Entries past the built-in ones start with p_initial and no
// name of their own.
template <class T>
void Skin::KeyTable<T>::allocate(int p_count, int p_minimum, const T &p_initial) {
	count = MAX(p_count, p_minimum);
	// Both arrays have the same count, so testing the larger entry size covers the two allocations
	// with one check.
	const size_t entry_bytes = MAX(sizeof(T), sizeof(String));
	if (size_overflows(count, entry_bytes, MEMORY_ARRAY_HEADER_SIZE)) {
		GUI_PRINT_ERROR("Skin table too large, using its minimum size");
		count = p_minimum;
	}
	values = memnew_arr(T, count);
	names = memnew_arr(String, count);
	if (!values || !names) {
		count = 0; // nothing readable: every key reads as neutral
		return;
	}
	for (int i = 0; i < count; i++)
		values[i] = p_initial;
}

template <class T>
Skin::KeyTable<T>::~KeyTable() {
	// Each array is tested by itself, because a failed allocate may have obtained one and not the
	// other while the count is already 0.
	if (values)
		memdelete_arr(values);
	if (names)
		memdelete_arr(names);
}

// The three value types the tables hold.
template struct Skin::KeyTable<StyleBox>;
// This one serves constants, bitmaps and fonts alike. The template members defined here reach
// other source files only through these instantiations, so a table of a further value type needs
// its own line.
template struct Skin::KeyTable<int>;
template struct Skin::KeyTable<Color>;

// What a key outside its table reads as.
static const StyleBox default_stylebox;
static const Color default_color;

// Returns a reference into the table or to the shared default, so no box is copied. A reference
// into the table must not outlive the skin.
const StyleBox &Skin::get_stylebox(int p_index) const {
	return styleboxes.has(p_index) ? styleboxes.values[p_index] : default_stylebox;
}

int Skin::get_constant(int p_index) const {
	return constants.has(p_index) ? constants.values[p_index] : 0;
}

// The fallback is the same id that fills a new bitmap table, so callers handle a key outside the
// table and a key without a bitmap in one way.
int Skin::get_bitmap(int p_index) const {
	return bitmaps.has(p_index) ? bitmaps.values[p_index] : INVALID_BITMAP_ID;
}

// A font key outside the table reads as font 0, the first font a painter has.
int Skin::get_font(int p_index) const {
	return fonts.has(p_index) ? fonts.values[p_index] : 0;
}

Color Skin::get_color(int p_index) const {
	return colors.has(p_index) ? colors.values[p_index] : default_color;
}

// Turns a key into its quoted name and a comma, so SB_EMPTY becomes the string "SB_EMPTY". The
// arrays below are indexed by key, which requires each key list to keep the order of its enum.
#define GUI_SKIN_KEY_NAME(m_name) #m_name,

static const char *const stylebox_names[SB_MAX] = { GUI_STYLEBOX_KEYS(GUI_SKIN_KEY_NAME) };
static const char *const constant_names[C_MAX] = { GUI_CONSTANT_KEYS(GUI_SKIN_KEY_NAME) };
static const char *const bitmap_names[BITMAP_MAX] = { GUI_BITMAP_KEYS(GUI_SKIN_KEY_NAME) };
static const char *const font_names[FONT_MAX] = { GUI_FONT_KEYS(GUI_SKIN_KEY_NAME) };
static const char *const color_names[COLOR_MAX] = { GUI_COLOR_KEYS(GUI_SKIN_KEY_NAME) };

// Names each key of p_keys and stores p_value under it.
template <class T>
static void put_default(Skin::KeyTable<T> &r_table, const char *const *p_names, const T &p_value, std::initializer_list<int> p_keys) {
	// The names array is read without a bounds check, so the keys must be built-in ones, below the
	// array's size.
	for (int key : p_keys) {
		r_table.set_name(key, p_names[key]);
		r_table.set(key, p_value);
	}
}

// Works on a copy of the box, so one base such as panel can be given margins of 10 for popups and
// 4 for the tab box.
static StyleBox with_margins(StyleBox p_box, int p_left, int p_top, int p_right, int p_bottom) {
	p_box.margins[MARGIN_LEFT] = p_left;
	p_box.margins[MARGIN_TOP] = p_top;
	p_box.margins[MARGIN_RIGHT] = p_right;
	p_box.margins[MARGIN_BOTTOM] = p_bottom;
	return p_box;
}

void Skin::set_default_styleboxes() {
	const Color black(0), white_250(250), dark_90(90), dark_50(50);
	const Color focus_red(255, 50, 50), soft_red(255, 80, 80), selection_blue(70, 100, 255);
	// Raised: light up-left, dark down-right, blended toward a grey inside.
	auto raised = [&](int p_border, Uint8 p_center) { return StyleBox(p_border, Color(p_center), white_250, dark_50, true); };
	// Sunken input fields and tracks.
	auto sunken = [&](Uint8 p_center, Uint8 p_downright) { return StyleBox(2, Color(p_center), Color(60), Color(p_downright), true); };
	// Keys arrive as plain ints, so the compiler does not notice a colour or constant key listed
	// here; it would land on whichever style box has that number.
	auto put = [&](const StyleBox &p_box, std::initializer_list<int> p_keys) { put_default(styleboxes, stylebox_names, p_box, p_keys); };

	// The table already holds this value when the skin is built, but the keys must still be
	// listed, because put also gives them their names.
	put(StyleBox(), { SB_EMPTY, SB_CONTAINER, SB_BUTTON_CHECKED, SB_BUTTON_UNCHECKED, SB_CHECKBUTTON_NORMAL, SB_CHECKBUTTON_PRESSED, SB_MENUBUTTON_NORMAL, SB_MENUBOX_NORMAL, SB_TABBAR_RIGHT });
	put(with_margins(StyleBox(), 5, -1, -1, -1), { SB_TABBAR_LEFT });

	const StyleBox panel(2, Color(200), white_250, dark_90, true);
	put(StyleBox(0, Color(200), white_250, dark_90, true), { SB_ROOT_CONTAINER });
	put(with_margins(panel, 10, 10, 10, 10), { SB_POPUP_BG, SB_POPUP_MENU_BG });
	put(with_margins(panel, 4, 4, 4, 4), { SB_TABBOX });
	put(StyleBox(1, Color(230, 230, 200), Color(80, 80, 0), Color(80, 80, 0), true), { SB_TOOLTIP_BG });
	put(StyleBox(2, Color(160), Color(130), Color(200), true), { SB_SEPARATOR });
	put(with_margins(StyleBox(0, Color(20, 50, 255), black, black, true), 4, 0, 0, 0), { SB_WINDOWTOP });

	put(raised(2, 150), { SB_BUTTON_NORMAL, SB_OPTIONBUTTON_NORMAL, SB_OPTIONBOX_NORMAL, SB_ARROWBUTTON_NORMAL, SB_WINDOWBUTTON_NORMAL, SB_SLIDER_GRABBER_H, SB_SLIDER_GRABBER_V, SB_SCROLLBAR_GRABBER_H, SB_SCROLLBAR_GRABBER_V, SB_COMBO_POPUP });
	// The reverse of raised: the dark edge is up-left and the light one down-right, so the box
	// looks pushed in.
	put(StyleBox(2, Color(110), dark_50, Color(200), true), { SB_BUTTON_PRESSED, SB_BUTTON_DISABLED, SB_MENUBUTTON_PRESSED, SB_OPTIONBUTTON_PRESSED, SB_OPTIONBOX_PRESSED, SB_MENUBOX_PRESSED, SB_ARROWBUTTON_PRESSED, SB_WINDOWBUTTON_PRESSED });
	put(raised(2, 190), { SB_BUTTON_HOVER, SB_OPTIONBUTTON_HOVER, SB_OPTIONBOX_HOVER, SB_ARROWBUTTON_HOVER, SB_WINDOWBUTTON_HOVER });
	put(raised(0, 190), { SB_CHECKBUTTON_HOVER, SB_MENUBUTTON_HOVER, SB_MENUBOX_HOVER });
	put(with_margins(raised(1, 150), 3, 3, 3, 3), { SB_TABBAR_TAB });
	put(with_margins(raised(2, 190), 4, 4, 4, 4), { SB_TABBAR_RAISED });
	put(raised(0, 150), { SB_LIST_EDITOR_BG, SB_TREE_EDITOR_BG });

	put(StyleBox(1, focus_red, focus_red), { SB_BUTTON_FOCUS, SB_CHECKBUTTON_FOCUS, SB_MENUBUTTON_FOCUS, SB_OPTIONBUTTON_FOCUS, SB_OPTIONBOX_FOCUS, SB_MENUBOX_FOCUS, SB_ARROWBUTTON_FOCUS, SB_WINDOWBUTTON_FOCUS, SB_TABBAR_FOCUS });
	put(StyleBox(1, soft_red, soft_red), { SB_LIST_FOCUS, SB_SLIDER_FOCUS, SB_SCROLLBAR_FOCUS, SB_LINE_EDIT_FOCUS, SB_TEXT_EDIT_FOCUS });
	StyleBox tree_focus(1, black, soft_red, soft_red, true);
	// Only the frame is wanted: a drawn centre would lay this box's fill over the row it
	// surrounds.
	tree_focus.draw_center = false;
	put(tree_focus, { SB_TREE_FOCUS });

	put(StyleBox(2, black, Color(240), Color(240), true), { SB_CHECKBUTTON_CHECKED, SB_MENUBUTTON_CHECKED });
	put(StyleBox(1, Color(240), black, black, true), { SB_CHECKBUTTON_UNCHECKED, SB_MENUBUTTON_UNCHECKED });
	put(sunken(240, 150), { SB_LIST_NORMAL, SB_TREE_NORMAL, SB_LINE_EDIT_NORMAL, SB_TEXT_EDIT });
	put(sunken(200, 150), { SB_PROGRESSBAR_FRAME });
	put(sunken(120, 180), { SB_SLIDER_NORMAL_H, SB_SLIDER_NORMAL_V, SB_SCROLLBAR_NORMAL_H, SB_SCROLLBAR_NORMAL_V });
	// With no border and one blue for all the colours, blending has nothing to vary and the fill
	// is flat.
	put(StyleBox(0, selection_blue, selection_blue, selection_blue, true), { SB_LIST_SELECTED, SB_TREE_SELECTED, SB_PROGRESSBAR_PROGRESS });
	put(StyleBox(1, black, black), { SB_LIST_CURSOR });
	put(StyleBox(1, black, black, black, true), { SB_TREE_CURSOR });
}

// A value belongs to a key by position alone: the leading 20 is C_TOOLTIP_DISPLACEMENT_X. A
// constant added in the middle of the key list needs its number at the same place here, or all
// later ones shift. Too many values fail to compile, but too few silently leave the last keys at
// 0.
void Skin::set_default_constants() {
	// By key, C_TOOLTIP_DISPLACEMENT_X first.
	static const int values[C_MAX] = {
		20, 10, 3, 2, // tooltip, separator, box container
		2, 2, 1, 0, 1, 0, // button
		8, 4, 0, 8, // check button
		8, 4, 0, 8, // menu button
		2, 2, 1, // option button
		2, 2, 1, // option box
		8, 4, 0, // menu box
		12, 0, // arrow button
		3, // label
		2, 3, // list
		3, 2, 10, 9, 8, // tree
		1, 70, // line edit
		1, // text edit
		14, 10, // slider, scroll bar
		10, 2, // up-down
		2, 200, 10, // progress bar, combo box, margin group
		0, 0, 0, // tab bar, tab box
		1, 10, // window button, window box
		48, 16, 8, 30, // knob
		35 // spin box
	};
	for (int key = 0; key < C_MAX; key++)
		put_default(constants, constant_names, values[key], { key });
}

void Skin::set_default_bitmaps() {
	for (int key = 0; key < BITMAP_MAX; key++) {
		// Left unnamed and unwritten: they keep their value and no theme can
		// reach them by name.
		if (key == BITMAP_BUTTON_HIGHLIGHT || key == BITMAP_BUTTON_DISABLED)
			continue;
		// Only BITMAP_UPDOWN starts with bitmap 0; the other keys written here start with no
		// bitmap. The value must be an int, because put_default deduces its type from both the
		// table and the value.
		put_default(bitmaps, bitmap_names, key == BITMAP_UPDOWN ? 0 : int(INVALID_BITMAP_ID), { key });
	}
}

// Built-in keys start on font 0, replacing the invalid id that allocate stored. Entries past
// FONT_MAX keep that invalid id until something sets them.
void Skin::set_default_fonts() {
	for (int key = 0; key < FONT_MAX; key++)
		put_default(fonts, font_names, 0, { key });
}

// A colour key missing from these lists would stay unnamed and keep the Color() given by the
// constructor.
void Skin::set_default_colors() {
	auto put = [&](const Color &p_color, std::initializer_list<int> p_keys) { put_default(colors, color_names, p_color, p_keys); };
	put(Color(0), { COLOR_TOOLTIP_FONT, COLOR_WINDOWBUTTON_FONT, COLOR_LABEL_FONT, COLOR_BUTTON_FONT, COLOR_BUTTON_FONT_HOVER, COLOR_CHECKBUTTON_FONT, COLOR_CHECKBUTTON_FONT_HOVER, COLOR_MENUBUTTON_FONT, COLOR_MENUBUTTON_FONT_HOVER, COLOR_OPTIONBUTTON_FONT, COLOR_OPTIONBOX_FONT, COLOR_OPTIONBOX_FONT_HOVER, COLOR_MENUBOX_FONT, COLOR_LINE_EDIT_FONT, COLOR_TEXT_EDIT_FONT, COLOR_LIST_FONT, COLOR_TREE_FONT, COLOR_TREE_GUIDES, COLOR_PROGRESSBAR_FONT, COLOR_PROGRESSBAR_FONT_PROGRESS, COLOR_TABBAR_FONT, COLOR_TABBAR_FONT_RAISED, COLOR_ARROWBUTTON_ARROW_COLOR, COLOR_LINE_EDIT_CURSOR, COLOR_TEXT_EDIT_CURSOR, COLOR_UPDOWN, COLOR_TEXT_VIEW_FONT, COLOR_KNOB_HANDLE });
	put(Color(255), { COLOR_WINDOWTOP_FONT, COLOR_LINE_EDIT_FONT_SELECTED, COLOR_TEXT_EDIT_FONT_SELECTED, COLOR_LIST_FONT_SELECTED, COLOR_TREE_FONT_SELECTED });
	put(Color(170), { COLOR_LABEL_FONT_SHADOW });
	put(Color(110), { COLOR_BUTTON_SHORTCUT_FONT, COLOR_CHECKBUTTON_SHORTCUT_FONT, COLOR_MENUBUTTON_SHORTCUT_FONT, COLOR_OPTIONBUTTON_SHORTCUT_FONT, COLOR_OPTIONBOX_SHORTCUT_FONT, COLOR_KNOB_BG });
	put(Color(200), { COLOR_TREE_GRID });
	// The same blue as selection_blue in set_default_styleboxes, so selected text matches selected
	// list and tree rows; change the two together.
	put(Color(70, 100, 255), { COLOR_LINE_EDIT_SELECTION, COLOR_TEXT_EDIT_SELECTION });
}

// The first five steps fill separate tables and do not depend on each other's order.
// set_default_extra runs after them, so nothing it stores is overwritten here.
void Skin::set_default() {
	set_default_styleboxes();
	set_default_constants();
	set_default_bitmaps();
	set_default_fonts();
	set_default_colors();
	set_default_extra();
}

// The counts are requests that allocate raises to the built-in minimum: 0 colours gives COLOR_MAX
// entries, COLOR_MAX + 3 leaves three extra ones. All tables must be allocated before set_default,
// which writes names and values into them.
Skin::Skin(int p_stylebox_count, int p_constant_count, int p_bitmap_count, int p_font_count, int p_color_count) {
	styleboxes.allocate(p_stylebox_count, SB_MAX, StyleBox());
	constants.allocate(p_constant_count, C_MAX, 0);
	bitmaps.allocate(p_bitmap_count, BITMAP_MAX, int(INVALID_BITMAP_ID));
	fonts.allocate(p_font_count, FONT_MAX, int(INVALID_FONT_ID));
	colors.allocate(p_color_count, COLOR_MAX, Color());
	set_default();
}

} // namespace GUI
