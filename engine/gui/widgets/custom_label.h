#ifndef CUSTOM_LABEL_H
#define CUSTOM_LABEL_H

#include "gui/widgets/label.h"

namespace GUI {

// A label whose text font is a painter font given directly, or an index
// into the skin's font table; -1 in both leaves the skin's label font.
class CustomLabel : public Label {
	int skin_font = -1;
	int font_id = -1;

public:
	int font(int p_key) override;

	void set_font(int p_font) { font_id = p_font; }
	int get_font() const { return font_id; }
	void set_skin_font(int p_index) { skin_font = p_index; }
	int get_skin_font() const { return skin_font; }

	explicit CustomLabel(const String &p_text = String(), int p_align = ALIGN_LEFT);
	CustomLabel(int p_skin_font, const String &p_text, int p_align = ALIGN_LEFT);
};

} // namespace GUI

#endif
