// tree items: cells, hierarchy, traversal and per-item selection
#include "gui/widgets/tree_item.h"

#include "gui/base/gui_error.h"
#include "gui/base/life_watch.h"
#include "gui/base/range.h"
#include "gui/widgets/tree.h"
#include "os/memory.h"
#include "types/script_detach.h"

namespace GUI {

// Stores a row's cells, its links to other rows and its selection flags, and passes changes on. A
// column number goes through cell() first, and one out of range makes the call do nothing or
// return a neutral value. A setter that changes how a cell looks ends in emit_changed, which marks
// the attached tree for layout and redraw before the slots run. When a setter replaces a range,
// the tree hears of the old one while it still exists, and only then is it released.
void TreeItem::Cell::release_range() {
	// A range that is not owned stays with whoever passed it in. Both fields are reset afterwards,
	// so a later call, such as the one from ~Cell, cannot delete the same range twice.
	if (mode == CELL_MODE_RANGE && own_range && range)
		memdelete(range);
	range = nullptr;
	own_range = false;
}

TreeItem::Cell *TreeItem::cell(int p_column) const {
	return p_column >= 0 && p_column < cell_count ? &cells[p_column] : nullptr;
}

void TreeItem::tree_changed() {
	if (!tree)
		return;
	tree->check_minimum_size();
	tree->update();
}

void TreeItem::emit_changed(int p_column) {
	tree_changed();
	changed_signal.call(p_column);
}

void TreeItem::emit_selected(int p_column) {
	if (tree)
		tree->update();
	selected_signal.call(p_column);
}

void TreeItem::emit_deselected(int p_column) {
	if (tree)
		tree->update();
	deselected_signal.call(p_column);
}

// Slot of the range that set_cell_mode creates. The value is dropped, as a listener can read it
// from get_range, and the bound column goes out instead.
void TreeItem::range_value_changed(double, int p_column) {
	edited_signal.call(p_column);
}

// Asking for the current mode returns early and so keeps the value. A real switch resets the check
// flag, the bitmap and the range, while colour, selection and the editable flag stay.
void TreeItem::set_cell_mode(int p_column, int p_mode) {
	Cell *c = cell(p_column);
	if (!c || c->mode == p_mode)
		return;
	// Comes before release_range, which deletes an owned range that the tree's slider may still
	// have been given.
	if (tree && c->own_range)
		tree->range_released(c->range);
	c->release_range();
	c->checked = false;
	c->bitmap = -1;
	c->mode = p_mode;
	if (p_mode == CELL_MODE_RANGE) {
		c->range = memnew(Range);
		c->own_range = c->range != nullptr;
		// Text in a range cell is read as a comma-separated option list, so text left from the old
		// mode would turn the number into a menu.
		c->text = "";
		Method2<double, int> handler;
		handler.set(this, &TreeItem::range_value_changed);
		Method1<double> bound;
		// The range's signal carries just a value, and one item can hold ranges in several
		// columns, so the column is bound in here.
		bound.bind(handler, p_column);
		if (c->range)
			c->range->value_changed_signal.connect(bound);
	}
	emit_changed(p_column);
}

int TreeItem::get_cell_mode(int p_column) const {
	Cell *c = cell(p_column);
	return c ? c->mode : 0;
}

void TreeItem::set_checked(int p_column, bool p_checked) {
	Cell *c = cell(p_column);
	if (!c || c->mode != CELL_MODE_CHECK)
		return;
	c->checked = p_checked;
	emit_changed(p_column);
}

bool TreeItem::is_checked(int p_column) const {
	Cell *c = cell(p_column);
	if (!c)
		return false;
	if (c->mode == CELL_MODE_CHECK)
		return c->checked;
	if (c->mode == CELL_MODE_RANGE)
		return c->range != nullptr;
	return c->bitmap != 0;
}

void TreeItem::set_text(int p_column, const String &p_text) {
	Cell *c = cell(p_column);
	if (!c)
		return;
	c->text = p_text;
	emit_changed(p_column);
}

String TreeItem::get_text(int p_column) const {
	Cell *c = cell(p_column);
	return c ? c->text : String();
}

void TreeItem::set_bitmap(int p_column, int p_bitmap) {
	Cell *c = cell(p_column);
	if (!c || c->mode == CELL_MODE_CHECK || c->mode == CELL_MODE_RANGE)
		return;
	c->bitmap = p_bitmap;
	emit_changed(p_column);
}

int TreeItem::get_bitmap(int p_column) const {
	Cell *c = cell(p_column);
	return c && c->mode != CELL_MODE_CHECK && c->mode != CELL_MODE_RANGE ? c->bitmap : -1;
}

void TreeItem::set_range(int p_column, RangeBase *p_range, bool p_own) {
	Cell *c = cell(p_column);
	if (!c || c->mode != CELL_MODE_RANGE)
		return;
	// When the cell already holds this range, both the report and the release are skipped;
	// otherwise an owned range would be deleted and then stored again.
	if (c->range != p_range && tree)
		tree->range_released(c->range);
	if (c->range != p_range)
		c->release_range();
	c->range = p_range;
	c->own_range = p_range && p_own;
	emit_changed(p_column);
}

RangeBase *TreeItem::get_range(int p_column) const {
	Cell *c = cell(p_column);
	return c && c->mode == CELL_MODE_RANGE ? c->range : nullptr;
}

void TreeItem::set_custom_color(int p_column, const Color &p_color) {
	Cell *c = cell(p_column);
	if (!c)
		return;
	c->color = p_color;
	c->custom_color = true;
	emit_changed(p_column);
}

void TreeItem::clear_custom_color(int p_column) {
	Cell *c = cell(p_column);
	if (!c)
		return;
	c->custom_color = false;
	emit_changed(p_column);
}

void TreeItem::set_editable(int p_column, bool p_editable) {
	Cell *c = cell(p_column);
	if (!c)
		return;
	c->editable = p_editable;
	emit_changed(p_column);
}

bool TreeItem::is_editable(int p_column) const {
	Cell *c = cell(p_column);
	return c && c->editable;
}

void TreeItem::set_selectable(int p_column, bool p_selectable) {
	Cell *c = cell(p_column);
	if (c)
		c->selectable = p_selectable;
}

bool TreeItem::is_selectable(int p_column) const {
	Cell *c = cell(p_column);
	return c && c->selectable;
}

bool TreeItem::is_selected(int p_column) const {
	Cell *c = cell(p_column);
	return c && c->selected;
}

// A detached item has no selection mode to follow: it selects its cell alone.
void TreeItem::select(int p_column) {
	Cell *c = cell(p_column);
	if (!c || !c->selectable)
		return;
	// In single mode select_single takes over from the root, and this method neither sets the flag
	// nor emits. In the other modes the cell is added to whatever is selected already.
	if (tree && tree->select_mode == Tree::SELECT_SINGLE && tree->root) {
		tree->select_single(this, p_column, tree->root);
		return;
	}
	c->selected = true;
	emit_selected(p_column);
}

void TreeItem::deselect(int p_column) {
	Cell *c = cell(p_column);
	if (!c || !c->selectable)
		return;
	c->selected = false;
	emit_deselected(p_column);
}

void TreeItem::set_collapsed(bool p_collapsed) {
	if (collapsed == p_collapsed)
		return;
	collapsed = p_collapsed;
	collapsed_signal.call();
	tree_changed();
}

void TreeItem::set_hiden(bool p_hidden) {
	hidden = p_hidden;
	tree_changed();
}

TreeItem *TreeItem::get_next(bool p_visible) const {
	TreeItem *item = next;
	while (p_visible && item && item->hidden)
		item = item->next;
	return item;
}

// Walks parents before children: first child, else next sibling, else the next sibling of the
// nearest ancestor that has one. If A holds A1 and is followed by B, A1 leads to B. With p_visible
// a hidden item is passed over together with its subtree.
TreeItem *TreeItem::get_next_in_tree(bool p_visible) const {
	TreeItem *child = childs;
	while (p_visible && child && child->hidden)
		child = child->next;
	if (child)
		return child;
	for (const TreeItem *item = this; item; item = item->parent) {
		TreeItem *sibling = item->get_next(p_visible);
		if (sibling)
			return sibling;
	}
	return nullptr;
}

// A null last_child means an empty list, so the child then becomes the first one. Its old links
// are overwritten, so it must not be in another list.
void TreeItem::append_child(TreeItem *p_child) {
	(last_child ? last_child->next : childs) = p_child;
	last_child = p_child;
	p_child->parent = this;
	p_child->next = nullptr;
}

void TreeItem::unlink_child(TreeItem *p_child) {
	TreeItem *previous = nullptr;
	// Walking the links rather than the items lets the first child go the same way as the others.
	// previous trails by one item, and is null again when the only child leaves, which
	// append_child relies on.
	for (TreeItem **link = &childs; *link; previous = *link, link = &(*link)->next) {
		if (*link == p_child) {
			*link = p_child->next;
			if (last_child == p_child)
				last_child = previous;
			p_child->next = nullptr;
			p_child->parent = nullptr;
			return;
		}
	}
}

// The subtree stops reaching the tree, which forgets the edited item if it
// is in there.
void TreeItem::detach_from_tree() {
	if (tree)
		tree->item_deleted(this);
	tree = nullptr;
	for (TreeItem *child = childs; child; child = child->next)
		child->detach_from_tree();
}

void TreeItem::remove_child(TreeItem *p_child) {
	TreeItem *child = childs;
	while (child && child != p_child)
		child = child->next;
	if (!child) {
		GUI_PRINT_ERROR("Unable to delete child (unexistent)");
		return;
	}
	// The child is known to be in the list by now. Its own tree pointer is cleared by the detach,
	// so the redraw goes through this item.
	unlink_child(p_child);
	p_child->detach_from_tree();
	tree_changed();
}

TreeItem::TreeItem(Tree *p_tree, int p_columns) :
		tree(p_tree) {
	cells = memnew_arr(Cell, p_columns);
	// After a failed allocation the count is 0, so cell() rejects every column.
	cell_count = cells ? p_columns : 0;
}

TreeItem::~TreeItem() {
	// Comes first so that a LifeWatch on this item, as in click_row, can tell that it is gone.
	LifeWatch::object_destroyed(this);
	script_detach(this); // a script still holding the item then holds nothing
	while (childs) {
		TreeItem *child = childs;
		childs = child->next;
		child->parent = nullptr; // so it does not unlink itself
		memdelete(child);
	}
	last_child = nullptr;
	if (parent)
		parent->unlink_child(this);
	if (tree)
		tree->item_deleted(this);
	if (cells)
		memdelete_arr(cells);
}

} // namespace GUI
