// trees: structure, columns, selection and the in-place editor's windows
#include "gui/widgets/tree.h"

#include "gui/base/gui_error.h"
#include "gui/base/life_watch.h"
#include "gui/base/range.h"
#include "gui/base/window.h"
#include "gui/containers/box_container.h"
#include "gui/widgets/line_edit.h"
#include "gui/widgets/popup_menu.h"
#include "gui/widgets/slider.h"
#include "os/memory.h"

namespace GUI {

namespace {

// Keeps a tree of items whose column count is set at construction, shares the width among the
// columns, applies selections and owns the popups that edit a cell in place. An item that goes is
// reported to item_deleted, which drops the pointers held to it and the slider's hold on its
// ranges. The popups are built for the current window and rebuilt when that changes. Their signals
// end in text_entered and option_chosen, which write to the cell named by edited_item and
// edited_column. Selecting walks the whole tree and emits signals on the way, so it checks after
// each cell that the tree and the item still exist.
const int MAX_COLUMNS = 255;
const int DEFAULT_COLUMN_WIDTH = 10;

int clamp_columns(int p_columns) {
	return p_columns < 1 ? 1 : (p_columns > MAX_COLUMNS ? MAX_COLUMNS : p_columns);
}

// The next item in pre-order, hidden and collapsed ones included.
TreeItem *next_in_pre_order(const TreeItem *p_item) {
	return p_item->get_next_in_tree(false);
}

} // namespace

TreeItem *Tree::create_item(TreeItem *p_parent) {
	TreeItem *item = memnew(TreeItem(this, columns));
	if (!item) {
		GUI_PRINT_ERROR("Can't create new TreeItem");
		return nullptr;
	}
	if (p_parent) {
		p_parent->append_child(item);
		p_parent->show_collapsed = true;
	} else {
		// Without a parent the new item goes on top: an existing root becomes its only child, so
		// no items are lost.
		if (root) {
			item->childs = item->last_child = root;
			root->parent = item;
		}
		root = item;
	}
	check_minimum_size();
	return item;
}

// Also of an item that only leaves the tree (its subtree walked by the
// item itself): nothing here may point to it.
void Tree::item_deleted(TreeItem *p_item) {
	if (root == p_item)
		root = nullptr;
	if (edited_item == p_item)
		edited_item = nullptr;
	// Besides saving work, this keeps cells without a range from matching a slider that holds
	// none.
	if (!editor_slider || !editor_slider->get_range())
		return;
	for (int i = 0; i < p_item->cell_count; i++) {
		if (p_item->cells[i].range == editor_slider->get_range())
			editor_slider->set_range(nullptr);
	}
}

// Acts only when the slider holds this very range; a null p_range is ignored, as is a range lent
// by another cell.
void Tree::range_released(RangeBase *p_range) {
	if (editor_slider && p_range && editor_slider->get_range() == p_range)
		editor_slider->set_range(nullptr);
}

void Tree::clear() {
	if (root)
		memdelete(root); // clears root through item_deleted
	root = nullptr;
	check_minimum_size();
	if (editor_slider)
		editor_slider->set_range(nullptr);
}

void Tree::set_hide_root(bool p_hide) {
	hide_root = p_hide;
	update();
}

// A bad column or a width below 1 is ignored. column_width is not touched here; resize works it
// out from these minimums.
void Tree::set_column_min_width(int p_column, int p_width) {
	if (p_column < 0 || p_column >= columns || p_width < 1)
		return;
	column_min_width[p_column] = p_width;
	update();
}

void Tree::set_column_expand(int p_column, bool p_expand) {
	if (p_column < 0 || p_column >= columns)
		return;
	column_expand[p_column] = p_expand;
	update();
}

int Tree::get_column_width(int p_column) const {
	return p_column >= 0 && p_column < columns ? column_width[p_column] : -1;
}

// Gives each column its minimum and splits the rest evenly among the expanding ones. Two expanding
// columns with minimum 10 in a width of 50 share 30, so each gets 25. Pixels left over by the
// integer division go to no column.
void Tree::resize(const Size &p_size) {
	Widget::resize(p_size);
	int available = p_size.x;
	int expanding = 0;
	for (int i = 0; i < columns; i++) {
		available -= column_min_width[i];
		expanding += column_expand[i];
	}
	// When the minimums don't fit, the columns keep the widths they had before.
	if (available < 0) {
		GUI_PRINT_ERROR("aviable space less than needed");
		return;
	}
	// The division runs only for an expanding column, so expanding is at least 1 there.
	for (int i = 0; i < columns; i++)
		column_width[i] = column_min_width[i] + (column_expand[i] ? available / expanding : 0);
}

Size Tree::get_minimum_size_internal() {
	int width = 0;
	for (int i = 0; i < columns; i++)
		width += column_min_width[i];
	return Size(width, root ? subtree_height(root) : 0);
}

// Steps to the next selected cell after the one passed in, so repeated calls with the same
// variables list the whole selection. Start with a null r_item; it is null again when the walk
// reaches the end, and a further call would start over.
bool Tree::get_selected(TreeItem *&r_item, int &r_column) const {
	if (!root)
		return false;
	while (true) {
		if (!r_item) {
			r_item = root;
			// The column moves on before it is compared: with two columns in SELECT_SINGLE, column
			// 0 leads to column 1, then to column 0 of the next item. SELECT_ROW looks at column 0
			// alone, which stands for the row.
			r_column = 0;
		} else if (++r_column >= columns || select_mode == SELECT_ROW) {
			r_item = next_in_pre_order(r_item);
			r_column = 0;
			if (!r_item)
				return false;
		}
		if (r_item->is_selected(r_column))
			return true;
	}
}

TreeItem *Tree::get_selected() const {
	TreeItem *item = nullptr;
	int column = 0;
	return get_selected(item, column) ? item : nullptr;
}

void Tree::unhide_all() {
	// The walk has to include hidden and collapsed items, or those below a hidden one would never
	// be reached.
	for (TreeItem *item = root; item; item = next_in_pre_order(item))
		item->hidden = false;
	check_minimum_size();
	update();
}

// Looks at the direct parent alone; ancestors further up are not examined here.
void Tree::expand_parent_of(TreeItem *p_item) {
	if (p_item->parent && p_item->parent->collapsed)
		p_item->parent->set_collapsed(false);
}

// The selection walk over p_current and its subtree for a choice of
// p_column of p_selected; every cell's signals carry the chosen column.
// A slot may delete items or the tree itself: the walk ends when the tree,
// the item it stands on or the child it walks goes, and answers whether the
// tree survived.
bool Tree::select_single(TreeItem *p_selected, int p_column, TreeItem *p_current) {
	LifeWatch self(this);
	LifeWatch current(p_current);
	for (int i = 0; i < p_current->cell_count; i++) {
		TreeItem::Cell &c = p_current->cells[i];
		bool chosen_row = p_current == p_selected;
		// A row choice marks every cell of the row but emits one selected signal, at the chosen
		// column, even if the row was selected already. In SELECT_SINGLE, choosing a selected cell
		// again emits nothing.
		if (select_mode == SELECT_ROW) {
			if (chosen_row && !c.selected) {
				c.selected = true;
				expand_parent_of(p_selected);
			}
			if (chosen_row && i == p_column)
				p_selected->emit_selected(p_column);
			else if (!chosen_row && c.selected) {
				c.selected = false;
				p_current->emit_deselected(p_column);
			}
		} else if (select_mode == SELECT_SINGLE) {
			if (chosen_row && i == p_column) {
				if (!c.selected) {
					c.selected = true;
					p_selected->emit_selected(p_column);
					// The slot has just run and may have deleted the item. p_current is p_selected
					// in this branch, so its watch answers for both.
					if (self.alive() && current.alive())
						expand_parent_of(p_selected);
				}
			} else {
				c.selected = false;
				p_current->emit_deselected(p_column);
			}
		}
		// This must come before the next pass, which reads the cells of p_current again.
		if (!self.alive() || !current.alive())
			return self.alive();
	}
	for (TreeItem *child = p_current->childs; child; child = child->next) {
		LifeWatch walked(child);
		// False means the tree is gone, so every level returns at once without touching its
		// members.
		if (!select_single(p_selected, p_column, child))
			return false;
		// The loop step reads child->next, so a deleted child ends the walk here; true still
		// reports that the tree lives.
		if (!walked.alive() || !current.alive())
			return true;
	}
	return true;
}

void Tree::build_editor() {
	Window *window = get_window();
	options_popup = memnew(PopUpMenu(window));
	if (options_popup) {
		Method1<int> chosen;
		chosen.set(this, &Tree::option_chosen);
		options_popup->selected_id_signal.connect(chosen);
	}
	editor_window = memnew(Window(window, Window::MODE_POPUP, Window::SIZE_NORMAL));
	VBoxContainer *box = editor_window ? memnew(VBoxContainer) : nullptr;
	// If the box can't be made, the line edit and slider stay null while editor_window may exist,
	// so each pointer needs its own test.
	if (!box)
		return;
	editor_window->set_root_frame(box);
	editor_line_edit = memnew(LineEdit);
	box->add_frame(editor_line_edit, 0);
	editor_slider = memnew(HSlider);
	box->add_frame(editor_slider, 0);
	box->set_stylebox_override(stylebox(SB_LIST_EDITOR_BG));
	if (editor_line_edit) {
		Method1<String> entered;
		entered.set(this, &Tree::text_entered);
		editor_line_edit->text_enter_signal.connect(entered);
	}
}

// The slider lets go of the lent range before it dies with the window.
void Tree::destroy_editor() {
	if (editor_slider)
		editor_slider->set_range(nullptr);
	if (options_popup)
		memdelete(options_popup);
	if (editor_window)
		memdelete(editor_window);
	// The line edit and slider went with the window that holds them. Clearing all four matters
	// because item_deleted, range_released and clear test editor_slider later.
	options_popup = nullptr;
	editor_window = nullptr;
	editor_line_edit = nullptr;
	editor_slider = nullptr;
}

void Tree::set_in_window() {
	Widget::set_in_window();
	Window *window = get_window();
	// The popup already belongs to this window, so the editor and its connections are kept.
	if (editor_window && editor_window->get_parent() == window)
		return;
	// Runs without a window too, which leaves the tree with no editor until it enters one.
	destroy_editor();
	if (window)
		build_editor();
}

void Tree::text_entered(String p_text) {
	editor_window->hide();
	// edited_item is null if the item was deleted while the popup was open; the text is then
	// dropped.
	TreeItem::Cell *c = edited_item ? edited_item->cell(edited_column) : nullptr;
	if (!c)
		return;
	if (c->mode == CELL_MODE_STRING) {
		edited_item->set_text(edited_column, p_text);
	} else if (c->mode == CELL_MODE_RANGE) {
		if (c->range)
			c->range->set(p_text.to_double());
	} else {
		GUI_PRINT_ERROR("INVALID MODE");
		return;
	}
	edited_item->edited_signal.call(edited_column);
}

// The id of the chosen entry becomes the value of the cell's range, so id 3 sets 3.
void Tree::option_chosen(int p_id) {
	TreeItem::Cell *c = edited_item ? edited_item->cell(edited_column) : nullptr;
	if (!c || !c->range)
		return;
	c->range->set(p_id);
	edited_item->edited_signal.call(edited_column);
	update();
}

Tree::Tree(int p_columns, int p_collapsed_bitmap, int p_expanded_bitmap, bool p_draw_focus) :
		columns(clamp_columns(p_columns)),
		collapsed_bitmap(p_collapsed_bitmap),
		expanded_bitmap(p_expanded_bitmap),
		draw_focus(p_draw_focus) {
	column_min_width = memnew_arr(int, columns);
	column_expand = memnew_arr(bool, columns);
	column_width = memnew_arr(int, columns);
	if (!column_min_width || !column_expand || !column_width)
		columns = 0; // nothing to lay out rather than arrays to overrun
	for (int i = 0; i < columns; i++) {
		column_min_width[i] = DEFAULT_COLUMN_WIDTH;
		column_expand[i] = true;
		column_width[i] = DEFAULT_COLUMN_WIDTH;
	}
}

Tree::~Tree() {
	// Goes before the editor because deleting items calls item_deleted, which still reads
	// editor_slider.
	if (root)
		memdelete(root);
	destroy_editor();
	// Each array is tested by itself, since the constructor may have failed to get just one of
	// them.
	if (column_min_width)
		memdelete_arr(column_min_width);
	if (column_expand)
		memdelete_arr(column_expand);
	if (column_width)
		memdelete_arr(column_width);
}

} // namespace GUI
