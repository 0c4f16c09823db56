#ifndef MAP_GRID_H
#define MAP_GRID_H

// Level grid records: cells, rows, floors, placed items and their keys.

#include "game3/map_item_scene.h"
#include "types/dvector.h"
#include "types/dvector_lock.h"
#include "types/vector.h"

namespace Zennavold {

// One cell of a level, copied freely. The two bit fields share one byte,
// the flags in the low six bits and the orientation in the top two. A cell
// whose theme is FLOOR_EMPTY is empty; only non-empty cells are stored.
struct Cell {
	enum {
		FLOOR_EMPTY = 65535
	};

	Uint8 floor_flags : 6; // kept unchanged by the model
	Uint8 floor_orientation : 2; // quarter turns about the vertical axis
	Uint16 floor_theme; // index into MapData's themes
	Uint8 col; // the column, overwritten on every store

	bool is_empty() const { return floor_theme == FLOOR_EMPTY; }

	// The default cell is also what every failed or empty lookup returns.
	Cell() :
			floor_flags(0), floor_orientation(2), floor_theme(FLOOR_EMPTY), col(0) {}
};

// The non-empty cells of one row, in ascending column order, at most one
// per column.
class Row : public DVector<Cell> {
public:
	// -1 for an empty row; otherwise the index of the cell of that column,
	// or the index where it would be inserted (at most size()).
	int find(int p_column) const;
	// The cell of that column into r_cell; false (r_cell untouched) when the
	// row has none. One lock for the search and the read.
	bool lookup(int p_column, Cell &r_cell) const;
	// Copies the cells of columns p_from..p_to - 1 to r_cells[column -
	// p_from], leaving the other slots as they are. One lock for the row.
	void copy_span(int p_from, int p_to, Cell *r_cells) const;
	// Calls p_visit(cell) for the cells of columns p_from..p_to - 1 in
	// column order, under one lock for the row.
	template <class Visit>
	void visit_span(int p_from, int p_to, Visit p_visit) const;
};

template <class Visit>
void Row::visit_span(int p_from, int p_to, Visit p_visit) const {
	DVectorReadView<Cell> view(*this);
	const Cell *cells = view.ptr();
	int count = view.size();
	// The first cell at or past p_from lies in first[0..length]. Each probe
	// moves first by a select rather than a branch: which half holds it
	// follows no pattern a branch predictor could learn.
	const Cell *first = cells;
	int length = count;
	while (length > 1) {
		int half = length / 2;
		first = first[half - 1].col < p_from ? first + half : first;
		length -= half;
	}
	int low = int(first - cells) + (length == 1 && first->col < p_from);
	for (int i = low; i < count && cells[i].col < p_to; i++)
		p_visit(cells[i]);
}

// A grid of rows by columns; a floor whose construction was refused has no
// rows and counts 0 by 0.
class Floor {
	int column_count = 0;
	int row_count = 0;
	Row *rows = nullptr; // row_count rows, owned; null while row_count is 0

	// Whether set_cell would store each cell in turn after the one before.
	bool is_ascending_run(const Cell *p_cells, int p_count) const;

public:
	enum {
		DEFAULT_COLUMNS = 100,
		DEFAULT_ROWS = 100
	};

	int get_column_count() const { return column_count; }
	int get_row_count() const { return row_count; }
	Row *get_row(int p_row);
	const Row *get_row(int p_row) const;
	void set_cell(int p_column, int p_row, const Cell &p_cell);
	// As set_cell(cell.col, p_row, cell) for each cell in turn; a run of
	// non-empty cells in ascending columns into an empty row is stored at
	// once, as a level file lists them.
	void set_row_cells(int p_row, const Cell *p_cells, int p_count);
	Cell get_cell(int p_column, int p_row) const;
	// Without range checks or reports: the caller checked the indices.
	Cell get_cell_unchecked(int p_column, int p_row) const;
	bool is_empty() const;

	Floor(const Floor &) = delete;
	Floor &operator=(const Floor &) = delete;
	explicit Floor(int p_columns = DEFAULT_COLUMNS, int p_rows = DEFAULT_ROWS);
	~Floor();
};

// One placed item; the item map stores copies.
struct Item {
	int orientation = 0; // quarter turns about the vertical axis
	IRef<MapItemScene> node;
	IRef<IAPI> content_pack;
	int points = 0; // cost in the level's point budget
};

// The key of a placed item: floor | column << 8 | row << 16, each modulo
// 256, so keys order by row, then column, then floor.
typedef Uint32 ItemMapPosition;

inline ItemMapPosition make_item_position(int p_floor, int p_column, int p_row) {
	return Uint32(p_floor & 0xFF) | Uint32(p_column & 0xFF) << 8 | Uint32(p_row & 0xFF) << 16;
}

// The placed items by key, iterated in ascending key order.
class ItemMap {
public:
	struct Entry {
		ItemMapPosition key = 0;
		Item item;
	};

private:
	Vector<Entry> entries; // ascending keys, each key once

	int lower_bound(ItemMapPosition p_key) const;

public:
	int size() const { return entries.size(); }
	const Entry &get(int p_index) const { return entries.get(p_index); }
	// end() when no item has the key.
	const Item *find(ItemMapPosition p_key) const;
	const Item *end() const { return nullptr; }
	bool has(ItemMapPosition p_key) const { return find(p_key) != nullptr; }
	void set(ItemMapPosition p_key, const Item &p_item);
	void erase(ItemMapPosition p_key);
	void clear() { entries.clear(); }
};

} // namespace Zennavold

#endif
