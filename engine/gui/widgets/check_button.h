#ifndef CHECK_BUTTON_H
#define CHECK_BUTTON_H

#include "gui/widgets/button.h"

namespace GUI {

// A Button in toggle mode that always shows its check box and never centres
// its label; it looks different only through its skin lookups, which answer
// the Button keys with the check-button keys.
class CheckButton : public Button {
public:
	const StyleBox &stylebox(int p_key) override;
	int font(int p_key) override;
	int bitmap(int p_key) override;
	int constant(int p_key) override;
	Color color(int p_key) override;

	bool is_checked() const { return is_pressed(); }
	void set_checked(bool p_checked) { set_pressed(p_checked); }

	explicit CheckButton(int p_icon);
	explicit CheckButton(const String &p_text = String(), int p_icon = -1);
};

} // namespace GUI

#endif
