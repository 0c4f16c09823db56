// lists with a scroll bar
#include "gui/containers/list_box.h"

#include "gui/widgets/list.h"
#include "gui/widgets/scroll_bar.h"
#include "os/memory.h"

namespace GUI {

String ListBox::get_type() {
	return "ListBox";
}

ListBox::ListBox() {
	list = memnew(List);
	if (list)
		add_frame(list, 1);
	scroll_bar = memnew(VScrollBar);
	if (!scroll_bar)
		return;
	add_frame(scroll_bar, 0);
	if (list)
		scroll_bar->set_range(list->get_range(), false);
}

// The bar views the List's range; the children may die in any order.
ListBox::~ListBox() {
	if (scroll_bar)
		scroll_bar->set_range(nullptr);
}

} // namespace GUI
