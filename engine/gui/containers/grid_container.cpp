// grids of children
#include "gui/containers/grid_container.h"

#include "os/memory.h"

namespace GUI {

// Lays out the visible children in a grid whose column count is fixed and whose row count follows
// from the children. A table pass records the largest minimum and the expand flag of each row and
// column; the minimum size is the sum of those maxima. A resize repeats the pass, shares out the
// spare space and then places the cells. The passes walk the element list from its last entry and
// skip hidden children, so an index means the same cell in each.
void GridContainer::table_pass() {
	int visible = 0;
	for (Element *e = get_element_list_last(); e; e = e->prev)
		visible += e->frame->is_visible() ? 1 : 0;
	// Rounds up to whole rows: 5 visible children in 2 columns give 4 / 2 + 1 = 3 rows.
	rows = (visible - 1) / columns + 1; // truncates: no child in one column gives 0 rows
	row_table.resize(rows);
	for (int i = 0; i < rows; i++)
		row_table[i] = Entry();
	for (int j = 0; j < columns; j++)
		column_table[j] = Entry();
	int index = 0;
	for (Element *e = get_element_list_last(); e; e = e->prev) {
		if (!e->frame->is_visible())
			continue;
		int column = index % columns;
		int row = index / columns;
		index++;
		Size minimum = e->frame->get_minimum_size();
		// The separation is counted inside the entry, except in the last column and row, so
		// summing the entries gives the full extent.
		int w = minimum.x + (column == columns - 1 ? 0 : separation);
		int h = minimum.y + (row == rows - 1 ? 0 : separation);
		column_table[column].max = MAX(column_table[column].max, w);
		row_table[row].max = MAX(row_table[row].max, h);
		GridElement *g = static_cast<GridElement *>(e);
		// One expanding child makes its whole row or column expand.
		column_table[column].expand = column_table[column].expand || g->expand_h;
		row_table[row].expand = row_table[row].expand || g->expand_v;
	}
}

Size GridContainer::get_minimum_size_internal() {
	if (!get_element_list_first())
		return Size();
	table_pass();
	Size minimum;
	for (int j = 0; j < columns; j++)
		minimum.x += column_table[j].max;
	for (int i = 0; i < rows; i++)
		minimum.y += row_table[i].max;
	return minimum;
}

// Entries start from their maximum and the expanding ones split the surplus equally. With 100
// available and maxima 30, 20 and 10, two expanding entries get 20 more each. Without a surplus
// they all keep their maximum, even if the total exceeds p_available.
void GridContainer::distribute(Vector<Entry> &p_table, int p_available) {
	int extra = p_available;
	int expanding = 0;
	for (int i = 0; i < p_table.size(); i++) {
		extra -= p_table[i].max;
		expanding += p_table[i].expand ? 1 : 0;
	}
	for (int i = 0; i < p_table.size(); i++) {
		Entry &entry = p_table[i];
		entry.size = entry.max;
		// The divisor cannot be zero here, because this entry was itself counted as expanding.
		if (entry.expand && extra > 0)
			entry.size += extra / expanding; // the remainder is left over
	}
}

void GridContainer::resize_internal(const Size &p_size) {
	table_pass();
	distribute(row_table, p_size.y);
	distribute(column_table, p_size.x);
	int index = 0;
	Point at;
	for (Element *e = get_element_list_last(); e; e = e->prev) {
		if (!e->frame->is_visible())
			continue;
		int column = index % columns;
		int row = index / columns;
		index++;
		if (column == 0)
			at.x = 0;
		// The child gets the cell without its separation, while the position below advances by the
		// full entry, which leaves the gap.
		Size cell(column_table[column].size - (column == columns - 1 ? 0 : separation), row_table[row].size - (row == rows - 1 ? 0 : separation));
		e->set_rect(Rect(at, cell));
		e->frame->resize_tree(cell);
		at.x += column_table[column].size;
		if (column == columns - 1)
			at.y += row_table[row].size;
	}
}

Container::Element *GridContainer::create_new_element() {
	return memnew(GridElement);
}

void GridContainer::add_frame(Frame *p_frame, bool p_expand_h, bool p_expand_v) {
	GridElement *element = static_cast<GridElement *>(add_frame_internal(p_frame, false));
	if (!element)
		return;
	element->expand_h = p_expand_h;
	element->expand_v = p_expand_v;
}

void GridContainer::set_separation(int p_separation) {
	separation = p_separation;
	check_minimum_size();
}

GridContainer::GridContainer(int p_columns) :
		columns(MAX(p_columns, 1)) {
	column_table.resize(columns);
}

} // namespace GUI
