#ifndef BUNDLE_FACES_H
#define BUNDLE_FACES_H

// The visible faces of one bundle's cells, found once and then emitted.

#include "game3/map_grid.h"
#include "types/math/vector3.h"

namespace Zennavold {

class BundleCells;
class Map;

// Which faces of each cell of a bundle are drawn, decided once from the
// cell's neighbours, so that counting the vertices and writing them do not
// test the neighbours twice. Cells are visited column by column, then floor
// by floor, then row by row, and faces in the order +x, +y, +z, -x, -y, -z
// of the cell before its turn; the arrays follow that order. Reads the
// cells it was given, which must outlive it.
class BundleFaces {
public:
	enum {
		MAX_CELLS = 1000, // the largest bundle: 10 columns, rows and floors
		MAX_RING_SLOTS = 1728, // the same with its ring of neighbours: 12 of each
		EMPTY_SLOT = 0xFF // the kind of an empty cell
	};

private:
	// A face of the unit block under one quarter turn: its direction and
	// the neighbour it faces, in whole cells.
	struct TurnedFace {
		Vector3 normal;
		int step[3]; // column, floor, row
	};
	// Where a side corner of the unit block lands under one quarter turn,
	// before the move to its cell: the x and z of corner x * 2 + z.
	struct TurnedCorner {
		real_t x, z;
	};

	const Map &map;
	const BundleCells &cells;
	int floor, row, column; // the bundle's first cell
	int floors, side; // its extent
	TurnedFace turned[4][6];
	TurnedCorner turned_corners[4][4];
	bool edit_mode;
	// Per cell of the bundle and its ring, floor by floor, row by row,
	// column by column: the cell's floor type, checked once, or EMPTY_SLOT.
	Uint8 kinds[MAX_RING_SLOTS];
	Uint8 drawn[MAX_CELLS]; // per cell, bit q set when face q is drawn
	int vertex_count = 0;

	// The place in kinds of a cell given relative to the bundle's first
	// cell; -1 to side (or floors) reach the ring.
	int ring_slot(int p_column, int p_floor, int p_row) const {
		return ((p_floor + 1) * (side + 2) + p_row + 1) * (side + 2) + p_column + 1;
	}
	void read_kinds();
	void turn_faces();
	// The eight corners of the cell's block, placed as the level places
	// its items: corner (x, y, z) of the unit block, with y the top when
	// set, is at index x * 4 + y * 2 + z.
	void place_block_corners(const Cell &p_cell, int p_column, int p_floor, int p_row, real_t p_height_divisor, Vector3 r_corners[8]) const;
	// The faces drawn of the cell given relative to the bundle's first cell.
	Uint8 drawn_faces(int p_column, int p_floor, int p_row) const;
	bool face_drawn(int p_neighbour_kind, int p_own_type, int p_step) const;
	// Writes the cell's drawn faces at the given places; the vertex count
	// written.
	int emit_cell(int p_column, int p_floor, int p_row, Uint8 p_drawn, double *r_vertices, double *r_uvs, double *r_normals) const;

public:
	int get_vertex_count() const { return vertex_count; }
	// Positions (3 per vertex), atlas coordinates (2) and normals (3) of
	// every drawn face, into arrays sized for get_vertex_count().
	void emit(double *r_vertices, double *r_uvs, double *r_normals) const;

	BundleFaces(const BundleFaces &) = delete;
	BundleFaces &operator=(const BundleFaces &) = delete;
	// The bundle of p_cells whose first cell is at p_floor, p_row,
	// p_column, spanning p_floors floors and p_side rows and columns; a
	// bundle past MAX_CELLS is refused, with a report, and draws nothing.
	BundleFaces(const Map &p_map, const BundleCells &p_cells, int p_floor, int p_row, int p_column, int p_floors, int p_side);
};

} // namespace Zennavold

#endif
