// The cells a bundle's faces are built from, copied into one dense block.
#include "game3/bundle_cells.h"

#include "game3/map.h"

namespace Zennavold {

BundleCells::BundleCells(const Map &p_map, int p_floor, int p_column, int p_row, int p_floors, int p_side) :
		first_floor(p_floor - 1), first_column(p_column - 1), first_row(p_row - 1), floors(p_floors + 2), columns(p_side + 2), rows(p_side + 2) {
	ERR_FAIL_COND(p_floors <= 0 || p_side <= 0 || p_floors > Map::MAX_GRID_SIZE || p_side > Map::MAX_GRID_SIZE);
	cells = memnew_arr(Cell, floors * rows * columns);
	ERR_FAIL_COND(!cells);
	// Floors outside the level are skipped, so their slots keep the default cell they were
	// allocated with.
	for (int f = first_floor; f < first_floor + floors; f++)
		if (f >= 0 && f < p_map.get_floor_count())
			copy_floor(p_map, f);
}

void BundleCells::copy_floor(const Map &p_map, int p_floor) {
	const Floor *floor = p_map.get_floor(p_floor);
	// Clamped so no negative column is asked for. With a bundle at column 0 and a side of 8,
	// first_column is -1 and columns is 10: copying starts at column 0, one slot into the row, and
	// to is 9, one past the ring's last column.
	int from = first_column < 0 ? 0 : first_column;
	int to = first_column + columns;
	for (int r = first_row; r < first_row + rows; r++)
		if (r >= 0 && r < floor->get_row_count())
			floor->get_row(r)->copy_span(from, to, &cells[slot(p_floor, from, r)]);
}

BundleCells::~BundleCells() {
	if (cells)
		memdelete_arr(cells);
}

} // namespace Zennavold
