#ifndef LIST_BOX_H
#define LIST_BOX_H

#include "gui/containers/box_container.h"

namespace GUI {

class List;
class VScrollBar;

// A List beside a vertical scroll bar on the List's range; both are
// children of the box.
class ListBox : public HBoxContainer {
	List *list = nullptr;
	VScrollBar *scroll_bar = nullptr;

public:
	List *get_list() const { return list; }
	String get_type() override;

	ListBox();
	~ListBox() override;
};

} // namespace GUI

#endif
