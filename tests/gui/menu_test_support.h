#ifndef MENU_TEST_SUPPORT_H
#define MENU_TEST_SUPPORT_H

#include <functional>
#include <string>
#include <vector>

#include "gui/base/container.h"
#include "gui/base/window.h"
#include "gui/widgets/text_controls_test_support.h"

// Finds frames inside windows and clicks them through the root window, as
// a user would: menus, dialogs and editors are reached by what they show.
class GuiMenuTest : public GuiTextTest {
protected:
	// The first frame below p_frame (itself included) that p_match accepts.
	static GUI::Frame *find_frame(GUI::Frame *p_frame, const std::function<bool(GUI::Frame *)> &p_match) {
		if (!p_frame)
			return nullptr;
		if (p_match(p_frame))
			return p_frame;
		GUI::Container *container = dynamic_cast<GUI::Container *>(p_frame);
		if (!container)
			return nullptr;
		for (GUI::Container::ChildIterator i = container->first_child(); i.frame; i = container->next_child(i)) {
			GUI::Frame *found = find_frame(i.frame, p_match);
			if (found)
				return found;
		}
		return nullptr;
	}
	template <class T>
	static T *find_in(GUI::Window *p_window, const std::function<bool(T *)> &p_match = nullptr) {
		return static_cast<T *>(find_frame(p_window->get_root_frame(), [&](GUI::Frame *f) {
			T *t = dynamic_cast<T *>(f);
			return t && (!p_match || p_match(t));
		}));
	}
	// The middle of p_frame, in root-window coordinates.
	static GUI::Point middle_of(GUI::Frame *p_frame) {
		GUI::Point at = p_frame->get_window()->get_global_pos() + p_frame->get_global_pos();
		return at + GUI::Point(p_frame->get_size_cache().x / 2, p_frame->get_size_cache().y / 2);
	}
	void click_frame(GUI::Frame *p_frame) {
		frame_pass();
		click(middle_of(p_frame));
	}
};

#endif
