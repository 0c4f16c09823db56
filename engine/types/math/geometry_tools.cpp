#include "types/math/geometry_tools.h"

#include "types/error_macros.h"
#include "types/print_string.h"
#include "types/vector.h"

#include <cstring>

/* Face grouping */

namespace {

struct FaceLink {
	int face = -1; // neighbouring triangle
	int edge = -1; // its edge index
};

struct LinkedFace {
	bool valid = false; // all three edges linked
	int group = -1;
	FaceLink links[3]; // link i: edge from vertex i to vertex (i + 1) % 3
	Face3 face;
};

} // namespace

// Links every edge to the edge of another triangle that runs through the
// same two points in the opposite direction. False (reported) when an edge
// would get a second partner.
static bool link_faces(LinkedFace *p_faces, int p_len) {
	for (int i = 0; i < p_len; i++) {
		const Vector3 *vi = p_faces[i].face.vertex;
		for (int j = i + 1; j < p_len; j++) {
			const Vector3 *vj = p_faces[j].face.vertex;
			for (int a = 0; a < 3; a++) {
				for (int b = 0; b < 3; b++) {
					if (!(vj[(b + 1) % 3].distance_to(vi[a]) < 0.00001 && vj[b].distance_to(vi[(a + 1) % 3]) < 0.00001))
						continue;
					if (p_faces[i].links[a].face != -1) {
						ERR_PRINT("already linked\n");
						return false;
					}
					if (p_faces[j].links[b].face != -1) {
						ERR_PRINT("already linked\n");
						return false;
					}
					p_faces[i].links[a] = { j, b };
					p_faces[j].links[b] = { i, a };
				}
			}
		}
	}
	for (int i = 0; i < p_len; i++) {
		const FaceLink *l = p_faces[i].links;
		p_faces[i].valid = l[0].face != -1 && l[1].face != -1 && l[2].face != -1;
	}
	return true;
}

// The triangle behind link i of triangle p_index; -1 (reported) for a link
// that leads nowhere, an open edge.
static int linked_face(const LinkedFace *p_faces, int len, int p_index, int i) {
	ERR_FAIL_INDEX_V(p_faces[p_index].links[i].face, len, -1);
	return p_faces[p_index].links[i].face;
}

// Gives p_group to every triangle reachable from p_start through links.
// Depth first with an explicit stack (room for every triangle, each is
// pushed once), so large meshes cannot exhaust the call stack.
static void assign_group(LinkedFace *p_faces, int p_len, int p_start, int p_group, int *p_stack) {
	int top = 0;
	p_faces[p_start].group = p_group;
	p_stack[top++] = p_start;
	while (top > 0) {
		int index = p_stack[--top];
		for (int i = 0; i < 3; i++) {
			int next = linked_face(p_faces, p_len, index, i);
			if (next < 0 || p_faces[next].group >= 0)
				continue;
			p_faces[next].group = p_group;
			p_stack[top++] = next;
		}
	}
}

// The faces of the valid records of group p_group, in input order.
static DVector<Face3> collect_group(const LinkedFace *p_faces, int p_len, int p_group) {
	int count = 0;
	for (int i = 0; i < p_len; i++)
		count += p_faces[i].valid && p_faces[i].group == p_group;
	DVector<Face3> group;
	if (group.resize(count) != OK)
		return group;
	group.write_lock();
	Face3 *w = group.write();
	for (int i = 0, n = 0; w && i < p_len; i++) {
		if (p_faces[i].valid && p_faces[i].group == p_group)
			w[n++] = p_faces[i].face;
	}
	group.unlock();
	return group;
}

DVector<DVector<Face3> > Geometry::group_faces(const DVector<Face3> &p_faces) {
	int len = p_faces.size();
	Vector<LinkedFace> records;
	Vector<int> stack;
	if (records.resize(len) != OK || stack.resize(len) != OK)
		return DVector<DVector<Face3> >();
	LinkedFace *faces = len ? &records[0] : nullptr;

	p_faces.read_lock();
	const Face3 *r = p_faces.read();
	for (int i = 0; r && i < len; i++)
		faces[i].face = r[i];
	p_faces.unlock();

	bool error = !link_faces(faces, len);
	ERR_FAIL_COND_V(error, DVector< DVector< Face3 > >());

	int group_count = 0;
	for (int i = 0; i < len; i++) {
		if (faces[i].valid && faces[i].group < 0)
			assign_group(faces, len, i, group_count++, &stack[0]);
	}

	DVector<DVector<Face3> > groups;
	groups.resize(group_count);
	for (int g = 0; g < groups.size(); g++)
		groups.set(g, collect_group(faces, len, g));
	return groups;
}

/* Wrapping */

namespace {

enum {
	// Bits 0-1: state.
	CELL_STATE_MASK = 3,
	CELL_SOLID = 1, // touched by a triangle
	CELL_OUTSIDE = 2, // reached by the flood
	// Bits 2-4: neighbours the flood has tried (7: all done).
	CELL_COUNTER_SHIFT = 2,
	CELL_COUNTER_MASK = 7 << CELL_COUNTER_SHIFT,
	// Bits 5-7: direction back to where the flood came from (7: its start).
	CELL_BACK_SHIFT = 5,
	CELL_BACK_MASK = 7 << CELL_BACK_SHIFT,
	FLOOD_START = 7,
	MAX_CELLS_PER_AXIS = 50
};

// Cells indexed [x][y][z], at most 50 per axis.
struct VoxelGrid {
	Uint8 *cells;
	int len_x, len_y, len_z;

	Uint8 &at(int p_x, int p_y, int p_z) const { return cells[(p_x * len_y + p_y) * len_z + p_z]; }
	bool has(int p_x, int p_y, int p_z) const {
		return p_x >= 0 && p_x < len_x && p_y >= 0 && p_y < len_y && p_z >= 0 && p_z < len_z;
	}
	bool is_outside(int p_x, int p_y, int p_z) const { return (at(p_x, p_y, p_z) & CELL_STATE_MASK) == CELL_OUTSIDE; }
};

// The six flood directions, in the order the counter tries them (counter
// value - 1): y + 1, y - 1, x + 1, x - 1, z + 1, z - 1. The back direction
// stored on entering a neighbour is the opposite one, numbered the same way.
const int flood_steps[6][3] = { { 0, 1, 0 }, { 0, -1, 0 }, { 1, 0, 0 }, { -1, 0, 0 }, { 0, 0, 1 }, { 0, 0, -1 } };
const int flood_back[6] = { 2, 1, 4, 3, 6, 5 };

} // namespace

// Marks the solid cells of the block at (x, y, z) with extent (a, b, c)
// that the triangle touches, halving the block until single cells remain;
// blocks the triangle misses are pruned whole.
static void plot_face(const VoxelGrid &p_grid, int p_x, int p_y, int p_z, int p_a, int p_b, int p_c, const Vector3 &p_voxel, const Face3 &p_face) {
	Rect3 block(Vector3(p_x, p_y, p_z) * p_voxel, Vector3(p_a, p_b, p_c) * p_voxel);
	if (!p_face.intersects_aabb(block))
		return;
	if (p_a == 1 && p_b == 1 && p_c == 1) {
		p_grid.at(p_x, p_y, p_z) = CELL_SOLID;
		return;
	}
	int halves_x = p_a >= 2 ? 2 : 1;
	int halves_y = p_b >= 2 ? 2 : 1;
	int halves_z = p_c >= 2 ? 2 : 1;
	for (int i = 0; i < halves_x; i++) {
		int x = i ? p_x + p_a / 2 : p_x;
		int a = halves_x == 1 ? p_a : (i ? p_a - p_a / 2 : p_a / 2);
		for (int j = 0; j < halves_y; j++) {
			int y = j ? p_y + p_b / 2 : p_y;
			int b = halves_y == 1 ? p_b : (j ? p_b - p_b / 2 : p_b / 2);
			for (int k = 0; k < halves_z; k++) {
				int z = k ? p_z + p_c / 2 : p_z;
				int c = halves_z == 1 ? p_c : (k ? p_c - p_c / 2 : p_c / 2);
				plot_face(p_grid, x, y, z, a, b, c, p_voxel, p_face);
			}
		}
	}
}

// Depth-first flood of the empty cells reachable from (x, y, z). The path
// back is kept in the cells themselves (three bits each), so no stack or
// queue is needed.
static void flood_outside(const VoxelGrid &p_grid, int x, int y, int z) {
	const int len_x = p_grid.len_x;
	const int len_y = p_grid.len_y;
	const int len_z = p_grid.len_z;
	if (p_grid.at(x, y, z) & CELL_STATE_MASK)
		return; // solid, or already flooded
	p_grid.at(x, y, z) |= FLOOD_START << CELL_BACK_SHIFT;
	while (true) {
		Uint8 &cell = p_grid.at(x, y, z);
		int counter = (cell & CELL_COUNTER_MASK) >> CELL_COUNTER_SHIFT;
		if (counter == 0)
			cell |= CELL_OUTSIDE;
		if (counter < 7) {
			counter++;
			cell = (cell & ~CELL_COUNTER_MASK) | (counter << CELL_COUNTER_SHIFT);
			if (counter == 7)
				continue;
			const int *step = flood_steps[counter - 1];
			int nx = x + step[0], ny = y + step[1], nz = z + step[2];
			if (!p_grid.has(nx, ny, nz) || (p_grid.at(nx, ny, nz) & CELL_STATE_MASK))
				continue;
			Uint8 &next = p_grid.at(nx, ny, nz);
			next = (next & ~CELL_BACK_MASK) | (flood_back[counter - 1] << CELL_BACK_SHIFT);
			x = nx;
			y = ny;
			z = nz;
			continue;
		}
		// Every neighbour tried: step back.
		switch (cell >> CELL_BACK_SHIFT) {
			case 1:
				y++;
				ERR_FAIL_COND(y>=len_y);
				break;
			case 2:
				y--;
				ERR_FAIL_COND(y<0);
				break;
			case 3:
				x++;
				ERR_FAIL_COND(x>=len_x);
				break;
			case 4:
				x--;
				ERR_FAIL_COND(x<0);
				break;
			case 5:
				z++;
				ERR_FAIL_COND(z>=len_z);
				break;
			case 6:
				z--;
				ERR_FAIL_COND(z<0);
				break;
			case FLOOD_START:
				return;
			default:
				ERR_FAIL();
		}
	}
}

// Floods from every cell of the grid's six faces.
static void flood_from_border(const VoxelGrid &p_grid) {
	const int lx = p_grid.len_x, ly = p_grid.len_y, lz = p_grid.len_z;
	for (int x = 0; x < lx; x++) {
		for (int y = 0; y < ly; y++) {
			flood_outside(p_grid, x, y, 0);
			flood_outside(p_grid, x, y, lz - 1);
		}
	}
	for (int z = 0; z < lz; z++) {
		for (int y = 0; y < ly; y++) {
			flood_outside(p_grid, 0, y, z);
			flood_outside(p_grid, lx - 1, y, z);
		}
	}
	for (int x = 0; x < lx; x++) {
		for (int z = 0; z < lz; z++) {
			flood_outside(p_grid, x, 0, z);
			flood_outside(p_grid, x, ly - 1, z);
		}
	}
}

// Sides in the order +x, +y, +z, -x, -y, -z, each with its four corners as
// codes 4·cx + 2·cy + cz of the cell corner (x + cx, y + cy, z + cz).
static const int side_steps[6][3] = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, { -1, 0, 0 }, { 0, -1, 0 }, { 0, 0, -1 } };
static const int side_corners[6][4] = { { 7, 6, 4, 5 }, { 7, 3, 2, 6 }, { 7, 5, 1, 3 }, { 0, 2, 3, 1 }, { 0, 1, 5, 4 }, { 0, 4, 6, 2 } };

// Bit s set for each side s of a cell that is not outside whose neighbour
// lies past the grid or outside.
static int exposed_sides(const VoxelGrid &p_grid, int x, int y, int z) {
	const int len_x = p_grid.len_x;
	const int len_y = p_grid.len_y;
	const int len_z = p_grid.len_z;
	ERR_FAIL_INDEX_V(x, len_x, 0);
	ERR_FAIL_INDEX_V(y, len_y, 0);
	ERR_FAIL_INDEX_V(z, len_z, 0);
	if (p_grid.is_outside(x, y, z))
		return 0;
	int mask = 0;
	for (int s = 0; s < 6; s++) {
		int nx = x + side_steps[s][0], ny = y + side_steps[s][1], nz = z + side_steps[s][2];
		if (!p_grid.has(nx, ny, nz) || p_grid.is_outside(nx, ny, nz))
			mask |= 1 << s;
	}
	return mask;
}

// Two triangles per exposed side, in grid units scaled by the voxel size and
// moved to p_origin. r_faces has room for them.
static Face3 *emit_sides(int p_mask, int p_x, int p_y, int p_z, const Vector3 &p_voxel, const Vector3 &p_origin, Face3 *r_faces) {
	for (int s = 0; s < 6; s++) {
		if (!(p_mask & (1 << s)))
			continue;
		Vector3 c[4];
		for (int k = 0; k < 4; k++) {
			int code = side_corners[s][k];
			c[k] = Vector3(p_x + ((code >> 2) & 1), p_y + ((code >> 1) & 1), p_z + (code & 1)) * p_voxel + p_origin;
		}
		*r_faces++ = Face3(c[0], c[1], c[2]);
		*r_faces++ = Face3(c[2], c[3], c[0]);
	}
	return r_faces;
}

static int cells_for(real_t p_size) {
	return p_size < MAX_CELLS_PER_AXIS ? (int)p_size + 1 : 1;
}

static String vector_text(const Vector3 &p_v) {
	return String::num(p_v.x) + ", " + String::num(p_v.y) + ", " + String::num(p_v.z);
}

DVector<Face3> Geometry::wrap_faces(const DVector<Face3> &p_faces) {
	int face_count = p_faces.size();
	if (face_count == 0)
		return DVector<Face3>(); // nothing to wrap

	p_faces.read_lock();
	const Face3 *faces = p_faces.read();
	if (!faces) {
		p_faces.unlock();
		return DVector<Face3>();
	}
	Rect3 aabb = faces[0].get_aabb();
	for (int i = 1; i < face_count; i++)
		aabb.merge_with(faces[i].get_aabb());
	aabb.grow_by(0.01f);
	print_line("AABB Size: " + vector_text(aabb.pos) + ", " + vector_text(aabb.size));

	VoxelGrid grid;
	grid.len_x = cells_for(aabb.size.x);
	grid.len_y = cells_for(aabb.size.y);
	grid.len_z = cells_for(aabb.size.z);
	Vector3 voxel = aabb.size / Vector3(grid.len_x, grid.len_y, grid.len_z);
	print_line("voxelsize: " + vector_text(voxel));

	Vector<Uint8> cells;
	if (cells.resize(grid.len_x * grid.len_y * grid.len_z) != OK) {
		p_faces.unlock();
		return DVector<Face3>();
	}
	grid.cells = &cells[0];
	memset(grid.cells, 0, cells.size());

	for (int i = 0; i < face_count; i++) {
		Face3 f = faces[i];
		for (int k = 0; k < 3; k++)
			f.vertex[k] -= aabb.pos;
		plot_face(grid, 0, 0, 0, grid.len_x, grid.len_y, grid.len_z, voxel, f);
	}
	p_faces.unlock();

	flood_from_border(grid);

	int side_count = 0;
	for (int x = 0; x < grid.len_x; x++) {
		for (int y = 0; y < grid.len_y; y++) {
			for (int z = 0; z < grid.len_z; z++)
				side_count += __builtin_popcount(exposed_sides(grid, x, y, z));
		}
	}
	DVector<Face3> wrapped;
	if (wrapped.resize(side_count * 2) != OK)
		return wrapped;
	wrapped.write_lock();
	Face3 *w = wrapped.write();
	for (int x = 0; w && x < grid.len_x; x++) {
		for (int y = 0; y < grid.len_y; y++) {
			for (int z = 0; z < grid.len_z; z++)
				w = emit_sides(exposed_sides(grid, x, y, z), x, y, z, voxel, aabb.pos, w);
		}
	}
	wrapped.unlock();
	return wrapped;
}
