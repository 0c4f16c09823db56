#ifndef TAB_BOX_H
#define TAB_BOX_H

#include "gui/containers/box_container.h"
#include "gui/containers/stack_container.h"
#include "gui/widgets/tab_bar.h"

namespace GUI {

// The page area of a tab box: a stack that draws the tab-box background
// instead of the container one.
class TabBoxContainer : public StackContainer {
public:
	const StyleBox &stylebox(int p_key) override;
};

// A tab bar above a stack of pages, one page per tab in the same order, so
// choosing a tab raises the page with the same index. Both parts are its
// children and die with it.
class TabBox : public VBoxContainer {
	TabBar *tabs;
	TabBoxContainer *pages;

	void take_skin_separation();

public:
	void set_in_window() override;
	void skin_changed() override;

	// With p_raise the tab goes first and its page is the one shown.
	void add_frame(const String &p_text, Frame *p_page, bool p_raise = false);
	void raise(int p_index);
	// Changes the page only; the bar keeps its current tab.
	void raise_frame(Frame *p_page);
	TabBar *get_tabs() const { return tabs; }

	TabBox();
};

} // namespace GUI

#endif
