#ifndef GUI_TREE_H
#define GUI_TREE_H

#include "gui/base/widget.h"
#include "gui/widgets/tree_item.h"

namespace GUI {

class HSlider;
class LineEdit;
class PopUpMenu;
class VBoxContainer;

// Rows of TreeItems in a fixed number of columns (1 to 255), with a
// selection in one of three modes, collapse boxes, and in-place editing of
// cells: a popup window with a line edit or a slider, and an option menu
// for option cells. The tree owns the root and through it every attached
// item. The three column arrays hold columns entries each. The editor
// window and the option menu exist exactly while the tree is in a window,
// as children of that window: built when the tree gets a window, rebuilt
// in a new one, and taken out of a window the tree leaves. edited_item is
// an attached item or null; edited_column matters only while it is set.
class Tree : public Widget {
	friend class TreeItem;

	int *column_min_width = nullptr;
	bool *column_expand = nullptr;
	int columns;
	int *column_width = nullptr;
	Window *editor_window = nullptr;
	LineEdit *editor_line_edit = nullptr;
	HSlider *editor_slider = nullptr;
	PopUpMenu *options_popup = nullptr;
	TreeItem *edited_item = nullptr;
	int selected_y = 0; // where the last selected row or cell was drawn
	int collapsed_bitmap;
	int expanded_bitmap;
	bool hide_root = false;
	bool draw_focus;
	int select_mode = SELECT_SINGLE;
	int edited_column = 0;
	TreeItem *root = nullptr;

	// Drawing and hit tests read these once per call.
	struct Metrics {
		int hspacing = 0;
		int vspacing = 0;
		int guide_width = 0;
		int check_size = 0;
		int guide_box_size = 0;
		int font = 0;
		int font_height = 0;
		int font_ascent = 0;
	};
	struct Click {
		bool double_click = false;
		int button = 0;
		int modifier_mask = 0;
	};

	Metrics metrics(Painter *p_painter);
	bool has_bitmap_boxes() const { return collapsed_bitmap >= 0 && expanded_bitmap >= 0; }
	int state_bitmap(const TreeItem *p_item) const;
	int content_height(Painter *p_painter, const Metrics &p_m, const TreeItem *p_item) const;
	int row_height(Painter *p_painter, const Metrics &p_m, const TreeItem *p_item) const;
	int subtree_height(Painter *p_painter, const Metrics &p_m, const TreeItem *p_item) const;
	int subtree_height(const TreeItem *p_item);

	int draw_item(Painter *p_painter, const Metrics &p_m, Point p_pos, const Rect &p_exposed, TreeItem *p_item);
	void draw_row(Painter *p_painter, const Metrics &p_m, const Point &p_pos, int p_h, TreeItem *p_item);
	void draw_cell(Painter *p_painter, const Metrics &p_m, const Rect &p_rect, TreeItem *p_item, int p_column, const Color &p_color);
	void draw_text_block(Painter *p_painter, const Metrics &p_m, Rect p_rect, const String &p_text, const Color &p_color, int p_bitmap, bool p_arrow_room);
	void draw_collapse_box(Painter *p_painter, const Metrics &p_m, int p_x, int p_x0, int p_y0, int p_h, TreeItem *p_item);

	int propagate_click(Painter *p_painter, const Metrics &p_m, Point p_pos, int p_x_ofs, int p_y_ofs, const Click &p_click, TreeItem *p_item);
	int click_row(const Metrics &p_m, const Point &p_pos, int p_x_ofs, int p_y_ofs, int p_h, const Click &p_click, TreeItem *p_item);
	bool click_range(const Point &p_pos, int p_cx, int p_cs, int p_cw, int p_y_ofs, int p_h, bool p_second, const Click &p_click, TreeItem *p_item, int p_column);
	void open_options(int p_cs, int p_cw, int p_y_ofs, int p_h, TreeItem *p_item, int p_column);
	void open_slider(RangeBase *p_range, int p_cs, int p_cw, int p_y_ofs, int p_h);
	void open_text_editor(const String &p_text, int p_cs, int p_cw, int p_y_ofs, int p_h, TreeItem *p_item, int p_column);
	void press_into(TreeItem *p_item, const Point &p_pos, const Click &p_click);

	bool select_single(TreeItem *p_selected, int p_column, TreeItem *p_current);
	static void expand_parent_of(TreeItem *p_item);
	TreeItem *next_visible(TreeItem *p_item) const;
	TreeItem *first_visible() const;
	TreeItem *visible_item_above(TreeItem *p_first, TreeItem *p_selected) const;
	bool key_up();
	bool key_down();
	void select_and_scroll(TreeItem *p_item, bool p_to_end);
	RangeBase *scroll_range();
	void scroll_to(double p_value);

	void build_editor();
	void destroy_editor();
	void text_entered(String p_text);
	void option_chosen(int p_id);
	void item_deleted(TreeItem *p_item);
	void range_released(RangeBase *p_range);

public:
	enum SelectMode {
		SELECT_SINGLE = 0,
		SELECT_ROW = 1,
		SELECT_MULTI = 2
	};
	enum {
		COLUMN_EXPAND = -1 // for scripts; no operation reads it
	};

	void set_in_window() override;
	void resize(const Size &p_size) override;
	void draw(const Point &p_pos, const Size &p_size, const Rect &p_exposed) override;
	void mouse_button(const Point &p_pos, int p_button, bool p_pressed, int p_modifier_mask) override;
	void mouse_doubleclick(const Point &p_pos, int p_modifier_mask) override;
	bool key(unsigned int p_unicode, unsigned int p_scan_code, bool p_pressed, bool p_repeat, int p_modifier_mask) override;
	Size get_minimum_size_internal() override;

	// Null with a report when no item can be made.
	TreeItem *create_item(TreeItem *p_parent = nullptr);
	TreeItem *get_root_item() const { return root; }
	void clear();
	void set_hide_root(bool p_hide);
	void set_select_mode(int p_mode) { select_mode = p_mode; }
	int get_select_mode() const { return select_mode; }
	int get_columns() const { return columns; }
	void set_column_min_width(int p_column, int p_width);
	void set_column_expand(int p_column, bool p_expand);
	int get_column_width(int p_column) const;
	// Advances r_item and r_column to the next selected cell; false at the end.
	bool get_selected(TreeItem *&r_item, int &r_column) const;
	TreeItem *get_selected() const;
	void unhide_all();
	Window *get_editor_window() const { return editor_window; }
	LineEdit *get_editor_line_edit() const { return editor_line_edit; }
	HSlider *get_editor_slider() const { return editor_slider; }
	PopUpMenu *get_options_popup() const { return options_popup; }
	TreeItem *get_edited_item() const { return edited_item; }
	int get_edited_column() const { return edited_column; }

	explicit Tree(int p_columns = 1, int p_collapsed_bitmap = -1, int p_expanded_bitmap = -1, bool p_draw_focus = true);
	~Tree() override;
};

} // namespace GUI

#endif
