// tabbed pages
#include "gui/containers/tab_box.h"

namespace GUI {

// Joins a tab bar to a stack of pages by index: the bar's signal calls the stack's raise, and the
// separation between them is read again from the skin on entering a window and on a skin change.
const StyleBox &TabBoxContainer::stylebox(int p_key) {
	return StackContainer::stylebox(p_key == SB_CONTAINER ? SB_TABBOX : p_key);
}

void TabBox::take_skin_separation() {
	set_separation(constant(C_TABBOX_SEPARATION));
}

void TabBox::set_in_window() {
	take_skin_separation();
}

void TabBox::skin_changed() {
	take_skin_separation();
	VBoxContainer::skin_changed();
}

void TabBox::add_frame(const String &p_text, Frame *p_page, bool p_raise) {
	// Both parts get the same p_raise, which keeps tab and page indexes equal.
	tabs->add_tab(p_text, p_raise);
	pages->add_frame(p_page, p_raise);
}

void TabBox::raise(int p_index) {
	tabs->select_tab(p_index);
	// Raised directly, so the page does not depend on the bar reporting the selection.
	pages->raise(p_index);
}

void TabBox::raise_frame(Frame *p_page) {
	pages->raise_frame(p_page);
}

TabBox::TabBox() {
	tabs = memnew(TabBar);
	VBoxContainer::add_frame(tabs, 0);
	pages = memnew(TabBoxContainer);
	VBoxContainer::add_frame(pages, 1);
	Method1<int> on_tab;
	on_tab.set(static_cast<StackContainer *>(pages), &StackContainer::raise);
	tabs->tab_changed_signal.connect(on_tab);
}

} // namespace GUI
