/*
 * Keeps a level's cells and items as sorted sparse arrays, so lookups are binary searches and
 * empty places cost no storage. Writing a cell through Floor first finds its place in the row by
 * column, then replaces, removes or inserts there; a whole row can skip that search when its cells
 * already come in order. Placed items work the same way, with one packed key instead of a column.
 * All of it rests on the ascending order, so code that edits a Row directly must preserve it.
 */
#include "game3/map_grid.h"

#include "types/script_detach.h"

namespace Zennavold {

// Binary search; without a match the last probe, moved past a smaller
// column, is where the cell would go.
int Row::find(int p_column) const {
	DVectorReadView<Cell> view(*this);
	const Cell *cells = view.ptr();
	int count = view.size();
	if (count == 0)
		return -1;
	int low = 0, high = count - 1, middle = 0;
	while (low <= high) {
		middle = (low + high) / 2;
		if (cells[middle].col == p_column)
			return middle;
		if (cells[middle].col < p_column)
			low = middle + 1;
		else
			high = middle - 1;
	}
	// With columns 2, 5 and 9, searching 6 probes 5, then 9, and stays at index 2; searching 3
	// probes 5, then 2, and moves from 0 to 1; searching 10 ends at 3, the size.
	if (cells[middle].col < p_column)
		middle++;
	return middle < count ? middle : count;
}

bool Row::lookup(int p_column, Cell &r_cell) const {
	DVectorReadView<Cell> view(*this);
	const Cell *cells = view.ptr();
	int low = 0, high = view.size() - 1;
	while (low <= high) {
		int middle = (low + high) / 2;
		if (cells[middle].col == p_column) {
			r_cell = cells[middle];
			return true;
		}
		if (cells[middle].col < p_column)
			low = middle + 1;
		else
			high = middle - 1;
	}
	return false;
}

void Row::copy_span(int p_from, int p_to, Cell *r_cells) const {
	visit_span(p_from, p_to, [&](const Cell &p_cell) { r_cells[p_cell.col - p_from] = p_cell; });
}

Floor::Floor(int p_columns, int p_rows) {
	ERR_FAIL_COND(p_columns<= 0);
	ERR_FAIL_COND(p_rows<= 0);
	// Up to 255 keeps each index within Cell's Uint8 column and the eight bits an item key gives
	// it.
	ERR_FAIL_COND(p_columns > 0xFF);
	ERR_FAIL_COND(p_rows > 0xFF);
	rows = memnew_arr(Row, p_rows);
	ERR_FAIL_COND(!rows);
	column_count = p_columns;
	row_count = p_rows;
}

Floor::~Floor() {
	script_detach(this);
	if (rows)
		memdelete_arr(rows);
}

Row *Floor::get_row(int p_row) {
	ERR_FAIL_INDEX_V(p_row, row_count, nullptr);
	return &rows[p_row];
}

const Row *Floor::get_row(int p_row) const {
	ERR_FAIL_INDEX_V(p_row, row_count, nullptr);
	return &rows[p_row];
}

void Floor::set_cell(int p_column, int p_row, const Cell &p_cell) {
	ERR_FAIL_INDEX(p_column, column_count);
	ERR_FAIL_INDEX(p_row, row_count);
	Row &row = rows[p_row];
	int i = row.find(p_column);
	bool present = i >= 0 && i < row.size() && row[i].col == p_column;
	if (p_cell.is_empty()) {
		if (present)
			row.remove(i);
		return;
	}
	Cell cell = p_cell;
	// The argument wins over the column inside p_cell, because the row is ordered by the stored
	// column.
	cell.col = Uint8(p_column);
	if (present) {
		row.set(i, cell);
		return;
	}
	// find() gives -1 for an empty row, where the cell goes first.
	int at = i < 0 ? 0 : i;
	if (row.resize(row.size() + 1) != OK)
		return;
	// Shifts from the end down, so no cell is overwritten before it has been copied. Inserting
	// column 6 into 2, 5, 9 moves 9 to index 3 and frees index 2.
	for (int k = row.size() - 1; k > at; k--)
		row.set(k, row[k - 1]);
	row.set(at, cell);
}

void Floor::set_row_cells(int p_row, const Cell *p_cells, int p_count) {
	// Cells that are empty, repeated or out of order take the slow path, where a later cell
	// replaces or erases an earlier one.
	if (p_row < 0 || p_row >= row_count || rows[p_row].size() != 0 || !is_ascending_run(p_cells, p_count)) {
		for (int i = 0; i < p_count; i++)
			set_cell(p_cells[i].col, p_row, p_cells[i]);
		return;
	}
	Row &row = rows[p_row];
	if (row.resize(p_count) != OK)
		return;
	DVectorWriteLock<Cell> lock(row);
	if (!lock.ptr())
		return;
	for (int i = 0; i < p_count; i++)
		lock.ptr()[i] = p_cells[i];
}

bool Floor::is_ascending_run(const Cell *p_cells, int p_count) const {
	for (int i = 0; i < p_count; i++)
		if (p_cells[i].is_empty() || p_cells[i].col >= column_count || (i > 0 && p_cells[i].col <= p_cells[i - 1].col))
			return false;
	return true;
}

Cell Floor::get_cell(int p_column, int p_row) const {
	ERR_FAIL_INDEX_V(p_column, column_count, Cell());
	ERR_FAIL_INDEX_V(p_row, row_count, Cell());
	return get_cell_unchecked(p_column, p_row);
}

Cell Floor::get_cell_unchecked(int p_column, int p_row) const {
	Cell cell;
	rows[p_row].lookup(p_column, cell);
	return cell;
}

bool Floor::is_empty() const {
	for (int i = 0; i < row_count; i++)
		if (rows[i].size())
			return false;
	return true;
}

// Entries before low have smaller keys, those from high on do not; when both meet, that is the
// key's place, or size() if all are smaller.
int ItemMap::lower_bound(ItemMapPosition p_key) const {
	int low = 0, high = entries.size();
	while (low < high) {
		int middle = (low + high) / 2;
		if (entries.get(middle).key < p_key)
			low = middle + 1;
		else
			high = middle;
	}
	return low;
}

const Item *ItemMap::find(ItemMapPosition p_key) const {
	int i = lower_bound(p_key);
	if (i < entries.size() && entries.get(i).key == p_key)
		return &entries.get(i).item;
	return nullptr;
}

void ItemMap::set(ItemMapPosition p_key, const Item &p_item) {
	int i = lower_bound(p_key);
	if (i < entries.size() && entries.get(i).key == p_key) {
		entries[i].item = p_item;
		return;
	}
	Entry entry;
	entry.key = p_key;
	entry.item = p_item;
	entries.insert(i, entry);
}

void ItemMap::erase(ItemMapPosition p_key) {
	int i = lower_bound(p_key);
	if (i < entries.size() && entries.get(i).key == p_key)
		entries.remove(i);
}

} // namespace Zennavold
