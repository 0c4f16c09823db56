#ifndef POPUP_MENU_BUTTON_H
#define POPUP_MENU_BUTTON_H

#include "gui/widgets/button.h"
#include "types/vector.h"

namespace GUI {

class PopUpMenu;

// A button that opens a popup menu right below itself: the common part of
// OptionBox and MenuBox. The popup exists exactly while the button is in a
// window, as a child of that window; it is built when the button first gets
// a window and rebuilt in the new window when the button moves, and a
// cleared window takes it out of the old one. entries records every item
// and separator added through the button, in call order, and is replayed
// into each new popup, so items queued before there is a window, and the
// button's items across a move, appear in order. Items added straight to
// the popup are not carried to a new one.
class PopupMenuButton : public Button {
public:
	struct Entry {
		String text;
		int id = -1; // -1: the popup's next automatic ID
		int icon = -1;
		bool separator = false;
		int shortcut = 0;
		bool shortcut_flag = false;
	};

private:
	PopUpMenu *popup = nullptr;
	Size size; // the size last given to resize
	Vector<Entry> entries;

	void build_popup();
	void destroy_popup();
	void add_to_popup(const Entry &p_entry);
	void on_item_selected(int p_id);

protected:
	// The popup's height before its own minimum size raises it.
	virtual int popup_height() const = 0;
	// An item of the open popup was chosen; the popup is still shown.
	virtual void item_chosen(int p_id) = 0;
	const Vector<Entry> &get_entries() const { return entries; }

public:
	Signal<Method> pre_show_signal;

	void set_in_window() override;
	void resize(const Size &p_size) override;
	void pressed() override;

	PopUpMenu *get_popup() const { return popup; }
	void add_item(const String &p_text, int p_id = -1, int p_shortcut = 0, bool p_shortcut_flag = true);
	void add_item(int p_icon, const String &p_text, int p_id = -1, int p_shortcut = 0, bool p_shortcut_flag = true);
	void add_separator();
	// Empties the popup and the recorded items.
	void clear();

	PopupMenuButton(const String &p_text, int p_icon);
	~PopupMenuButton() override;
};

} // namespace GUI

#endif
