// rows of tabs
#include "gui/widgets/tab_bar.h"

#include "gui/base/gui_error.h"
#include "gui/base/life_watch.h"
#include "gui/base/painter.h"
#include "os/keyboard.h"

namespace GUI {

// Lays out, draws and switches a row of tabs. draw places the visible tabs from left to right and
// stores each one's x, which mouse_button then tests together with the width from tab_extent, so
// clicks follow the last drawing. Clicks and arrow keys both go through select_tab, which signals
// before and after it changes current. The current tab has a style box of its own, so a change of
// tab can also change widths.
int TabBar::tab_box_key(int p_index) const {
	return p_index == current ? SB_TABBAR_RAISED : SB_TABBAR_TAB;
}

Size TabBar::tab_extent(Painter *p_painter, int p_index) {
	int f = font(FONT_TABBAR);
	Size box = p_painter->get_stylebox_min_size(stylebox(tab_box_key(p_index)), false);
	return box + Size(p_painter->get_font_string_width(f, tabs[p_index].text), p_painter->get_font_height(f));
}

Size TabBar::get_minimum_size_internal() {
	Painter *painter = get_painter();
	if (!painter)
		return Size();
	Size size(painter->get_stylebox_min_size(stylebox(SB_TABBAR_LEFT), false).x + painter->get_stylebox_min_size(stylebox(SB_TABBAR_RIGHT), false).x, 0);
	if (tabs.size()) {
		// The taller of the two boxes counts whichever tab is current, so the bar's height does
		// not change with the selection.
		int raised = painter->get_stylebox_min_size(stylebox(SB_TABBAR_RAISED), false).y;
		int plain = painter->get_stylebox_min_size(stylebox(SB_TABBAR_TAB), false).y;
		size.y = MAX(raised, plain) + painter->get_font_height(font(FONT_TABBAR));
	}
	bool first = true;
	for (int i = 0; i < tabs.size(); i++) {
		if (!tabs[i].visible)
			continue;
		// The separator goes between visible tabs only: two tabs 40 and 50 wide with a separator
		// of 4 add 94, and a hidden tab adds nothing.
		size.x += tab_extent(painter, i).x + (first ? 0 : constant(C_TABBAR_TAB_SEPARATOR));
		first = false;
	}
	return size;
}

void TabBar::draw(const Point &, const Size &p_size, const Rect &) {
	Painter *painter = get_painter();
	if (!painter)
		return;
	int left_width = painter->get_stylebox_min_size(stylebox(SB_TABBAR_LEFT), false).x;
	int tabs_width = get_minimum_size().x - left_width - painter->get_stylebox_min_size(stylebox(SB_TABBAR_RIGHT), false).x;
	// Centered tabs 94 wide in a bar of 300 start at 103. The left box is then stretched up to
	// that point, and the right box fills what remains after the last tab.
	int x = constant(C_TABBAR_CENTERED) ? (p_size.x - tabs_width) / 2 : left_width;
	painter->draw_stylebox(stylebox(SB_TABBAR_LEFT), Point(), Size(x, p_size.y));
	int f = font(FONT_TABBAR);
	bool first = true;
	for (int i = 0; i < tabs.size(); i++) {
		if (!tabs[i].visible)
			continue;
		if (!first)
			x += constant(C_TABBAR_TAB_SEPARATOR);
		first = false;
		Size extent = tab_extent(painter, i);
		// Tabs are aligned at the bottom, so a taller box rises above its neighbours.
		Point top_left(x, p_size.y - extent.y);
		const StyleBox &box = stylebox(tab_box_key(i));
		painter->draw_stylebox(box, top_left, extent);
		if (has_focus() && i == current)
			painter->draw_stylebox(stylebox(SB_TABBAR_FOCUS), top_left, extent);
		Point text_at = top_left + painter->get_stylebox_offset(box) + Point(0, painter->get_font_ascent(f));
		painter->draw_text(f, text_at, tabs[i].text, color(i == current ? COLOR_TABBAR_FONT_RAISED : COLOR_TABBAR_FONT), -1);
		// Stored after the separator was added, so a click in the gap between two tabs hits
		// neither.
		tabs[i].x = x;
		x += extent.x;
	}
	painter->draw_stylebox(stylebox(SB_TABBAR_RIGHT), Point(x, 0), Size(p_size.x - x, p_size.y));
}

void TabBar::mouse_button(const Point &p_pos, int, bool p_pressed, int) {
	Painter *painter = get_painter();
	if (!p_pressed || !painter)
		return;
	for (int i = 0; i < tabs.size(); i++) {
		if (tabs[i].visible && p_pos.x >= tabs[i].x && p_pos.x < tabs[i].x + tab_extent(painter, i).x) {
			select_tab(i);
			return;
		}
	}
}

bool TabBar::key(unsigned int, unsigned int p_scan_code, bool p_pressed, bool, int) {
	if (!p_pressed || (p_scan_code != KEY_RIGHT && p_scan_code != KEY_LEFT))
		return false;
	int step = p_scan_code == KEY_RIGHT ? 1 : -1;
	// Hidden tabs are stepped over: with current 0 and tab 1 hidden, Right selects 2. At either
	// end the search stops without wrapping round, and the key still counts as used.
	for (int i = current + step; i >= 0 && i < tabs.size(); i += step) {
		if (tabs[i].visible) {
			select_tab(i);
			break;
		}
	}
	return true;
}

String TabBar::get_type() {
	return "TabBar";
}

void TabBar::add_tab(const String &p_text, bool p_front) {
	Tab tab;
	tab.text = p_text;
	// A tab put in front raises the index of each other tab by one, so with current at 0 the new
	// tab becomes the current one, without a signal.
	if (p_front)
		tabs.insert(0, tab);
	else
		tabs.push_back(tab);
	check_minimum_size();
	update();
}

void TabBar::select_tab(int p_index) {
	if (p_index == current)
		return;
	LifeWatch watch(this); // a slot may delete the bar
	pre_tab_changed_signal.call(current);
	if (!watch.alive())
		return;
	// Changed between the two signals, so a slot of the first can still read the old index from
	// get_selected_tab.
	current = p_index;
	tab_changed_signal.call(p_index);
	if (watch.alive())
		update();
}

void TabBar::set_tab(int p_index) {
	current = p_index;
	update();
}

void TabBar::set_tab_visible(int p_index, bool p_visible) {
	if (!has_tab(p_index)) {
		GUI_PRINT_ERROR("INVALID TAB");
		return;
	}
	tabs[p_index].visible = p_visible;
	update();
}

bool TabBar::is_tab_visible(int p_index) {
	if (!has_tab(p_index)) {
		GUI_PRINT_ERROR("INVALID TAB");
		return false;
	}
	return tabs[p_index].visible;
}

TabBar::TabBar() {
	set_focus_mode(FOCUS_ALL);
}

} // namespace GUI
