#ifndef CELL_INDEX_H
#define CELL_INDEX_H

// Converting level coordinates to grid indices without overflow.

namespace Zennavold {

// p_coord / p_size truncated toward zero, first held within -2..p_count + 1
// so that a huge or non-finite coordinate (a plane's ±1e10 box, NaN) never
// overflows the conversion: both ends lie outside the grid, even after a
// caller widens the range by one cell.
inline int clamped_cell_index(double p_coord, double p_size, int p_count) {
	double index = p_coord / p_size;
	if (!(index > -2)) // NaN too
		return -2;
	if (index > p_count + 1)
		return p_count + 1;
	return int(index);
}

} // namespace Zennavold

#endif
