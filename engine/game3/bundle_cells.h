#ifndef BUNDLE_CELLS_H
#define BUNDLE_CELLS_H

// The cells a bundle's faces are built from, copied into one dense block.

#include "game3/map_grid.h"

namespace Zennavold {

class Map;

// A copy of the cells of one bundle and of the ring of cells around it (the
// neighbours that hide its faces), read row by row once, so that building
// the faces looks each cell up by index instead of searching its row.
// Places outside the level read as the empty cell. The copy does not follow
// later edits of the level.
class BundleCells {
	int first_floor, first_column, first_row; // level place of slot 0: one before the bundle on each axis
	int floors, columns, rows; // extent, the ring included
	Cell *cells = nullptr; // floors * rows * columns slots, owned; null when the size was refused
	Cell empty;

	int slot(int p_floor, int p_column, int p_row) const {
		return ((p_floor - first_floor) * rows + (p_row - first_row)) * columns + (p_column - first_column);
	}
	void copy_floor(const Map &p_map, int p_floor);

public:
	// The cell at a level place within one cell of the bundle.
	const Cell &get(int p_floor, int p_column, int p_row) const {
		return cells ? cells[slot(p_floor, p_column, p_row)] : empty;
	}

	BundleCells(const BundleCells &) = delete;
	BundleCells &operator=(const BundleCells &) = delete;
	// The bundle whose first cell is at p_floor, p_column, p_row, spanning
	// p_floors floors and p_side columns and rows.
	BundleCells(const Map &p_map, int p_floor, int p_column, int p_row, int p_floors, int p_side);
	~BundleCells();
};

} // namespace Zennavold

#endif
