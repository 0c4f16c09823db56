// fields with a drop-down list
#include "gui/containers/combo_box.h"

#include <algorithm>

#include "gui/base/painter.h"
#include "gui/base/window.h"
#include "gui/widgets/arrow_button.h"
#include "gui/widgets/line_edit.h"
#include "gui/widgets/list.h"
#include "gui/widgets/scroll_bar.h"
#include "os/memory.h"

namespace GUI {

const StyleBox &ComboBox::HBCCombo::stylebox(int p_key) {
	return HBoxContainer::stylebox(p_key == SB_POPUP_BG ? SB_COMBO_POPUP : p_key);
}

void ComboBox::build_popup() {
	popup = memnew(Window(get_window(), Window::MODE_POPUP, Window::SIZE_NORMAL));
	if (!popup)
		return;
	popup_box = memnew(HBCCombo);
	if (!popup_box)
		return;
	popup->set_root_frame(popup_box);
	if (!list)
		return;
	popup_box->add_frame(list, 1);
	list->set_cursor_hint(true);
	list->update();
	VScrollBar *bar = memnew(VScrollBar);
	if (bar) {
		popup_box->add_frame(bar, 0);
		bar->set_range(list->get_range(), false);
		bar->set_auto_hide(true);
	}
	Method1<int> picked;
	picked.set(this, &ComboBox::on_picked);
	list->selected_signal.connect(picked); // refused when already connected
}

// The list leaves the popup first, so it survives the popup's deletion.
void ComboBox::destroy_popup() {
	if (!popup)
		return;
	if (popup_box && list && popup_box->is_child(list))
		popup_box->remove(list);
	memdelete(popup); // unlinks itself from the old window
	popup = nullptr;
	popup_box = nullptr;
}

void ComboBox::set_in_window() {
	HBoxContainer::set_in_window();
	Window *window = get_window();
	if (popup && popup->get_parent() == window)
		return;
	destroy_popup();
	if (window)
		build_popup();
}

void ComboBox::open_popup() {
	if (!popup || !list || list->get_size() == 0)
		return;
	Painter *painter = get_painter();
	if (!painter)
		return;
	Point at = get_global_pos();
	popup->set_pos(Point(at.x, at.y + size.y));
	int height = painter->get_stylebox_min_size(stylebox(SB_COMBO_POPUP), false).y + list->get_min_total_height();
	height = std::min(height, constant(C_COMBOBOX_POPUP_MAX_HEIGHT));
	popup->set_size(Size(size.x, height));
	popup->show();
	if (list->get_window() && list->get_focus_mode() != FOCUS_NONE)
		list->get_window()->set_focus(list);
}

void ComboBox::show_first_selected() {
	if (line_edit && list)
		line_edit->set_text(list->get_selected_string(0));
}

void ComboBox::on_picked(int p_index) {
	if (popup)
		popup->hide();
	show_first_selected();
	selected_signal.call(p_index);
}

void ComboBox::on_text_entered(String p_text) {
	if (!list)
		return;
	if (mode == MODE_EDIT)
		list->set_string(list->get_selected(0), p_text);
	else if (mode == MODE_ADD) {
		list->add_string(p_text, -1);
		line_edit->clear();
	}
}

int ComboBox::get_size() const {
	return list ? list->get_size() : 0;
}

int ComboBox::get_selected() const {
	return list ? list->get_selected(0) : 0;
}

String ComboBox::get_string() const {
	return line_edit ? line_edit->get_text() : String();
}

String ComboBox::get_string(int p_index) const {
	return list ? list->get_string(p_index) : String();
}

int ComboBox::find_string_index(const String &p_text) const {
	return list ? list->find_string_index(p_text) : -1;
}

void ComboBox::after_add(bool p_was_empty, const String &p_text) {
	if (p_was_empty && line_edit)
		line_edit->set_text(p_text);
	if (list->get_size() == 1)
		list->select(0);
}

void ComboBox::add_string(const String &p_text, int p_position) {
	if (!list)
		return;
	bool was_empty = list->get_size() == 0;
	list->add_string(p_text, p_position);
	after_add(was_empty, p_text);
}

void ComboBox::add_sorted_string(const String &p_text) {
	if (!list)
		return;
	bool was_empty = list->get_size() == 0;
	list->add_sorted_string(p_text);
	after_add(was_empty, p_text);
}

void ComboBox::set_string(int p_index, const String &p_text) {
	if (!list)
		return;
	list->set_string(p_index, p_text);
	if (p_index == list->get_selected(0))
		show_first_selected();
}

void ComboBox::erase(int p_index) {
	if (list)
		list->erase(p_index);
}

void ComboBox::select(int p_index) {
	if (!list)
		return;
	list->select(p_index);
	show_first_selected();
}

void ComboBox::clear() {
	if (list)
		list->clear();
	if (line_edit)
		line_edit->clear();
}

void ComboBox::resize(const Size &p_size) {
	HBoxContainer::resize(p_size);
	size = p_size;
}

void ComboBox::skin_changed() {
	for (ChildIterator i = first_child(); i.frame; i = next_child(i))
		i.frame->skin_changed();
}

String ComboBox::get_type() {
	return "ComboBox";
}

ComboBox::ComboBox(int p_mode) :
		mode(p_mode) {
	list = memnew(List);
	line_edit = memnew(LineEdit);
	if (line_edit) {
		add_frame(line_edit, 1);
		Method1<String> entered;
		entered.set(this, &ComboBox::on_text_entered);
		if (mode == MODE_EDIT || mode == MODE_ADD)
			line_edit->text_enter_signal.connect(entered);
		if (mode == MODE_SELECT)
			line_edit->set_editable(false);
	}
	arrow = memnew(ArrowButton(DOWN));
	if (arrow) {
		add_frame(arrow, 0);
		arrow->set_focus_mode(FOCUS_NONE);
	}
	Method open;
	open.set(this, &ComboBox::open_popup);
	if (arrow)
		arrow->pressed_signal.connect(open);
	if (line_edit)
		line_edit->non_editable_clicked_signal.connect(open);
	set_fill_vertical(false);
	set_separation(0);
}

ComboBox::~ComboBox() {
	// The children die after this destructor and may still report.
	if (line_edit) {
		line_edit->text_enter_signal.disconnect_target(this);
		line_edit->non_editable_clicked_signal.disconnect_target(this);
	}
	if (arrow)
		arrow->pressed_signal.disconnect_target(this);
	if (list)
		list->selected_signal.disconnect_target(this);
	destroy_popup();
	if (list)
		memdelete(list);
}

} // namespace GUI
