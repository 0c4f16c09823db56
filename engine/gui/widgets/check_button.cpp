// check buttons: the push button with the check-button look
#include "gui/widgets/check_button.h"

#include "gui/base/skin_redirect.h"

namespace GUI {

// Gives the inherited Button code its check-button look by translating skin keys. Button's sizing
// and drawing call these virtual lookups with Button keys; each override swaps the key and passes
// it to the Button version. The calls name Button explicitly because an unqualified call would
// come back to the override and never end.
const StyleBox &CheckButton::stylebox(int p_key) {
	static const int from[] = { SB_BUTTON_NORMAL, SB_BUTTON_PRESSED, SB_BUTTON_HOVER, SB_BUTTON_FOCUS, SB_BUTTON_CHECKED, SB_BUTTON_UNCHECKED };
	static const int to[] = { SB_CHECKBUTTON_NORMAL, SB_CHECKBUTTON_PRESSED, SB_CHECKBUTTON_HOVER, SB_CHECKBUTTON_FOCUS, SB_CHECKBUTTON_CHECKED, SB_CHECKBUTTON_UNCHECKED };
	return Button::stylebox(redirect_skin_key(p_key, from, to));
}

int CheckButton::font(int p_key) {
	return Button::font(p_key == FONT_BUTTON ? FONT_CHECKBUTTON : p_key);
}

int CheckButton::bitmap(int p_key) {
	static const int from[] = { BITMAP_BUTTON_CHECKED, BITMAP_BUTTON_UNCHECKED };
	static const int to[] = { BITMAP_CHECKBUTTON_CHECKED, BITMAP_CHECKBUTTON_UNCHECKED };
	return Button::bitmap(redirect_skin_key(p_key, from, to));
}

int CheckButton::constant(int p_key) {
	// Answered before the skin is asked, so no skin can hide the box. Button then reserves room
	// for it and draws it.
	if (p_key == C_BUTTON_HAS_CHECKBOX)
		return 1;
	if (p_key == C_BUTTON_LABEL_ALIGN_CENTER)
		return 0;
	// The two arrays pair up by position: a key added to one needs its partner at the same index
	// in the other.
	static const int from[] = { C_BUTTON_SEPARATION, C_BUTTON_EXTRA_MARGIN, C_BUTTON_DISPLACEMENT, C_BUTTON_CHECKBOX_SIZE };
	static const int to[] = { C_CHECKBUTTON_SEPARATION, C_CHECKBUTTON_EXTRA_MARGIN, C_CHECKBUTTON_DISPLACEMENT, C_CHECKBUTTON_CHECKBOX_SIZE };
	return Button::constant(redirect_skin_key(p_key, from, to));
}

Color CheckButton::color(int p_key) {
	static const int from[] = { COLOR_BUTTON_FONT, COLOR_BUTTON_FONT_HOVER, COLOR_BUTTON_SHORTCUT_FONT };
	static const int to[] = { COLOR_CHECKBUTTON_FONT, COLOR_CHECKBUTTON_FONT_HOVER, COLOR_CHECKBUTTON_SHORTCUT_FONT };
	return Button::color(redirect_skin_key(p_key, from, to));
}

CheckButton::CheckButton(int p_icon) :
		Button(p_icon) {
	// The box shows the pressed state, which toggle mode lets a click leave on or off.
	set_toggle_mode(true);
}

CheckButton::CheckButton(const String &p_text, int p_icon) :
		Button(p_text, p_icon) {
	set_toggle_mode(true);
}

} // namespace GUI
