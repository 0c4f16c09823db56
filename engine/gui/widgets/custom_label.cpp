// labels with a chosen font
#include "gui/widgets/custom_label.h"

#include "gui/base/window.h"

namespace GUI {

// Chooses the font for the label key: font_id first, then the skin table entry, while other keys
// and labels with neither set go to Label.
int CustomLabel::font(int p_key) {
	if (p_key != FONT_LABEL || (font_id == -1 && skin_font == -1))
		return Label::font(p_key);
	if (font_id != -1)
		return font_id;
	Window *window = get_window();
	Skin *skin = window ? window->get_skin() : nullptr;
	// An index of 5 in a table of 5 fonts is already outside; such cases fall back to font 0.
	if (!skin || skin_font < 0 || skin_font >= skin->get_font_count())
		return 0;
	return skin->get_font(skin_font);
}

CustomLabel::CustomLabel(const String &p_text, int p_align) :
		Label(p_text, p_align) {}

CustomLabel::CustomLabel(int p_skin_font, const String &p_text, int p_align) :
		Label(p_text, p_align), skin_font(p_skin_font) {}

} // namespace GUI
