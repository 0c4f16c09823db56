#ifndef TREE_ITEM_H
#define TREE_ITEM_H

#include "gui/base/gui_types.h"
#include "types/signals/signals.h"
#include "types/string/ustring.h"

namespace GUI {

class RangeBase;
class Tree;

enum CellMode {
	CELL_MODE_STRING = 0,
	CELL_MODE_CHECK = 1,
	CELL_MODE_RANGE = 2,
	CELL_MODE_BITMAP = 3,
	CELL_MODE_CUSTOM = 4
};

// One row of a Tree: a fixed array of cells (one per column of the tree
// that made it) and links to its parent, next sibling and first child;
// children are listed in creation order. An item deletes its children with
// itself. tree is set while the item is attached to its tree's hierarchy:
// remove_child detaches the whole subtree, and only an attached item ever
// reaches its tree (to redraw it or to clear its root and edited item).
class TreeItem : public SignalTarget {
	friend class Tree;

	// The value is a union tagged by mode: the check flag in
	// CELL_MODE_CHECK, a range in CELL_MODE_RANGE (owned when own_range),
	// a bitmap id (-1: none) in the other modes.
	struct Cell {
		int mode = CELL_MODE_STRING;
		bool checked = false;
		int bitmap = -1;
		RangeBase *range = nullptr;
		String text;
		Color color = Color(0, 0, 0, 255);
		bool custom_color = false;
		bool own_range = false;
		bool selected = false;
		bool selectable = true;
		bool editable = false;

		void release_range();
		~Cell() { release_range(); }
	};

	Cell *cells = nullptr;
	int cell_count = 0;
	bool collapsed = false;
	bool hidden = false;
	bool show_collapsed = false;
	TreeItem *parent = nullptr;
	TreeItem *next = nullptr;
	TreeItem *childs = nullptr;
	TreeItem *last_child = nullptr; // so appending does not walk the siblings
	Tree *tree = nullptr; // null while detached

	Cell *cell(int p_column) const;
	void append_child(TreeItem *p_child);
	void unlink_child(TreeItem *p_child);
	void detach_from_tree();
	void range_value_changed(double p_value, int p_column);
	void tree_changed();
	// The tree an attached item belongs to hears of each change and
	// selection by a direct call, before the item's own slots: a connection
	// per item would make every item created cost more than the last.
	void emit_changed(int p_column);
	void emit_selected(int p_column);
	void emit_deselected(int p_column);

	TreeItem(Tree *p_tree, int p_columns);

public:
	Signal<Method1<int> > double_click_signal;
	Signal<Method1<int> > selected_signal;
	Signal<Method1<int> > deselected_signal;
	Signal<Method1<int> > changed_signal;
	Signal<Method1<int> > edited_signal;
	Signal<Method2<int, Rect> > custom_popup_signal;
	Signal<Method> collapsed_signal;

	void set_cell_mode(int p_column, int p_mode);
	int get_cell_mode(int p_column) const;
	void set_checked(int p_column, bool p_checked);
	// The value read as a flag whatever the mode: a bitmap id or range
	// counts as checked when it is not 0.
	bool is_checked(int p_column) const;
	void set_text(int p_column, const String &p_text);
	String get_text(int p_column) const;
	void set_bitmap(int p_column, int p_bitmap);
	int get_bitmap(int p_column) const;
	// The range the cell holds already only changes its ownership flag.
	void set_range(int p_column, RangeBase *p_range, bool p_own = false);
	RangeBase *get_range(int p_column) const;
	void set_custom_color(int p_column, const Color &p_color);
	void clear_custom_color(int p_column);
	void set_editable(int p_column, bool p_editable);
	bool is_editable(int p_column) const;
	void set_selectable(int p_column, bool p_selectable);
	bool is_selectable(int p_column) const;
	bool is_selected(int p_column) const;
	void select(int p_column);
	void deselect(int p_column);
	void set_collapsed(bool p_collapsed);
	bool is_collapsed() const { return collapsed; }
	void set_show_collapsed(bool p_show) { show_collapsed = p_show; }
	bool get_show_collapsed() const { return show_collapsed; }
	void set_hiden(bool p_hidden);
	bool is_hiden() const { return hidden; }

	TreeItem *get_parent() const { return parent; }
	TreeItem *get_childs() const { return childs; }
	TreeItem *get_next(bool p_visible = false) const;
	TreeItem *get_next_in_tree(bool p_visible = false) const;
	Tree *get_tree() const { return tree; }
	// The child leaves this item and its tree, and is not deleted.
	void remove_child(TreeItem *p_child);

	~TreeItem();
};

} // namespace GUI

#endif
