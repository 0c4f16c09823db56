#ifndef TAB_BAR_H
#define TAB_BAR_H

#include "gui/base/widget.h"
#include "types/vector.h"

namespace GUI {

// A row of text tabs sitting on the bar's bottom edge, one of them current.
// Indexes count every tab, hidden ones included, in the order add_tab
// gives; current may name no tab (an empty bar, or after set_tab or
// select_tab with any number), and then nothing shows as current. Each
// tab's x is where the last draw put it; clicks test against it.
class TabBar : public Widget {
	struct Tab {
		String text;
		int x = 0;
		bool visible = true;
	};

	Vector<Tab> tabs;
	int current = 0;

	int tab_box_key(int p_index) const;
	Size tab_extent(Painter *p_painter, int p_index);
	bool has_tab(int p_index) const { return p_index >= 0 && p_index < tabs.size(); }

public:
	Signal<Method1<int> > pre_tab_changed_signal; // with the old index
	Signal<Method1<int> > tab_changed_signal; // with the new index

	void draw(const Point &p_pos, const Size &p_size, const Rect &p_exposed) override;
	void mouse_button(const Point &p_pos, int p_button, bool p_pressed, int p_modifier_mask) override;
	bool key(unsigned int p_unicode, unsigned int p_scan_code, bool p_pressed, bool p_repeat, int p_modifier_mask) override;
	Size get_minimum_size_internal() override;
	String get_type() override;

	// At the front, or at the end; current keeps its number.
	void add_tab(const String &p_text, bool p_front = false);
	int get_tab_count() const { return tabs.size(); }
	int get_selected_tab() const { return current; }
	// Signals only when the index changes.
	void select_tab(int p_index);
	// Without signals.
	void set_tab(int p_index);
	void set_tab_visible(int p_index, bool p_visible);
	bool is_tab_visible(int p_index);

	TabBar();
};

} // namespace GUI

#endif
