/*
 * Checks the level's storage from the inside out: a row holds the cells written to it, sorted by
 * column, a floor holds rows, and a map holds floors and turns grid places into item keys and
 * matrices. The faster paths, visiting a span and storing a whole row, are compared with a plain
 * filter or with single set_cell calls. Bad sizes and indices must report and leave the data as it
 * was or empty.
 */
#include "game3/level_test_support.h"

using namespace Zennavold;

namespace {

// Reads the columns in storage order without sorting them, so comparing the result also checks the
// row's order and catches duplicates.
std::vector<int> columns_of(const Row &p_row) {
	std::vector<int> out;
	for (int i = 0; i < p_row.size(); i++)
		out.push_back(p_row[i].col);
	return out;
}

class MapGridTest : public LevelTest {};

TEST_F(MapGridTest, RowKeepsColumnsOrderedAndUnique) {
	Floor floor(10, 10);
	floor.set_cell(3, 4, cell_of(0));
	floor.set_cell(7, 4, cell_of(0));
	floor.set_cell(5, 4, cell_of(1, 3));
	EXPECT_EQ(columns_of(*floor.get_row(4)), (std::vector<int>{ 3, 5, 7 }));
	EXPECT_EQ(floor.get_cell(5, 4).floor_theme, 1);

	Cell again = cell_of(2);
	again.col = 9; // the stored column wins over what the cell says
	floor.set_cell(5, 4, again);
	EXPECT_EQ(columns_of(*floor.get_row(4)), (std::vector<int>{ 3, 5, 7 }));
	EXPECT_EQ(floor.get_cell(5, 4).floor_theme, 2);
	EXPECT_EQ(floor.get_cell(5, 4).col, 5);

	// An empty cell erases its column. Column 6 holds nothing, so this write changes nothing,
	// while the next one removes 5.
	floor.set_cell(6, 4, Cell());
	EXPECT_EQ(columns_of(*floor.get_row(4)), (std::vector<int>{ 3, 5, 7 }));
	floor.set_cell(5, 4, Cell());
	EXPECT_EQ(columns_of(*floor.get_row(4)), (std::vector<int>{ 3, 7 }));
	// The result is a place in the row, not proof of a hit: with columns 3 and 7 stored, 5 gives
	// 1, where 7 stands, and 8 gives 2, past the end. An empty row gives -1. Check the column
	// there before using it.
	EXPECT_EQ(floor.get_row(4)->find(5), 1);
	EXPECT_EQ(floor.get_row(4)->find(8), 2);
	EXPECT_EQ(floor.get_row(0)->find(8), -1);
	expect_no_reports();
}

// A span visits exactly the row's cells of its columns, in column order:
// every span over rows of every length up to 13, with gaps between cells
// and runs of neighbours, including spans that start or end between cells,
// before the first or past the last.
TEST_F(MapGridTest, ASpanVisitsTheRowsCellsOfItsColumnsInOrder) {
	// With 13 cells the second pattern ends at column 2 + 12 * 3 = 38, so the spans below, which
	// reach 43, also run past the last cell.
	const struct {
		const char *name;
		int step, offset; // the row holds columns offset, offset + step, ...
	} patterns[] = { { "every column", 1, 0 }, { "every third, from 2", 3, 2 } };
	for (const auto &pattern : patterns)
		for (int length = 0; length <= 13; length++) {
			Floor floor(64, 1);
			std::vector<int> stored;
			for (int i = 0; i < length; i++) {
				stored.push_back(pattern.offset + i * pattern.step);
				floor.set_cell(stored.back(), 0, cell_of(0));
			}
			// A span includes from and excludes to. Starting to at from covers empty spans as
			// well, and -1 covers a start before the first column.
			for (int from = -1; from <= 42; from++)
				for (int to = from; to <= 43; to++) {
					std::vector<int> visited, expected;
					floor.get_row(0)->visit_span(from, to, [&](const Cell &p_cell) { visited.push_back(p_cell.col); });
					for (int column : stored)
						if (column >= from && column < to)
							expected.push_back(column);
					ASSERT_EQ(visited, expected) << pattern.name << ", " << length << " cells, columns " << from << ".." << to;
				}
		}
	expect_no_reports();
}

// A row handed over at once ends as the same cells stored one by one would,
// whether it takes the quick path (ascending, into an empty row) or not.
TEST_F(MapGridTest, RowOfCellsStoresAsCellByCell) {
	struct {
		const char *name;
		std::vector<int> columns; // -1: the empty cell (column 0)
		bool row_filled_first;
		std::vector<int> expected;
	} cases[] = {
		{ "ascending", { 0, 2, 9 }, false, { 0, 2, 9 } },
		{ "ascending into a filled row", { 0, 2, 9 }, true, { 0, 2, 5, 9 } },
		{ "descending", { 8, 4, 1 }, false, { 1, 4, 8 } },
		{ "repeated column", { 3, 3, 6 }, false, { 3, 6 } },
		{ "empty cell removes column 0", { 0, 4, -1 }, false, { 4 } },
		{ "column past the floor", { 1, 12 }, false, { 1 } },
		{ "none", {}, false, {} },
	};
	for (const auto &c : cases) {
		Floor batched(10, 10), reference(10, 10);
		if (c.row_filled_first) {
			batched.set_cell(5, 2, cell_of(0));
			reference.set_cell(5, 2, cell_of(0));
		}
		std::vector<Cell> cells;
		for (int column : c.columns) {
			// Theme and orientation vary with the column, so a cell stored in the wrong place
			// shows up in the comparison. The empty cell still names column 0, which is why it
			// removes that one and { 0, 4, -1 } leaves { 4 }.
			Cell cell = column < 0 ? Cell() : cell_of(column % 3, column % 4);
			cell.col = Uint8(column < 0 ? 0 : column);
			cells.push_back(cell);
			reference.set_cell(cell.col, 2, cell);
		}
		// The reference's reports are copied and cleared before the batch runs, so the two sets
		// can be compared. Column 12 on a floor ten wide must give the same message either way.
		std::vector<std::string> reference_reports = report_messages();
		take_reports();
		batched.set_row_cells(2, cells.data(), int(cells.size()));
		EXPECT_EQ(report_messages(), reference_reports) << c.name;
		take_reports();
		EXPECT_EQ(columns_of(*batched.get_row(2)), c.expected) << c.name;
		for (int column : c.expected) {
			Cell got = batched.get_cell(column, 2), want = reference.get_cell(column, 2);
			EXPECT_EQ(got.floor_theme, want.floor_theme) << c.name << " " << column;
			EXPECT_EQ(got.floor_orientation, want.floor_orientation) << c.name << " " << column;
		}
	}
	Cell cell = cell_of(0);
	Floor floor(10, 10);
	floor.set_row_cells(10, &cell, 1); // a row past the floor, as set_cell reports it
	expect_single_report(MAP_GRID_FILE, "Index p_row out of size (row_count).");
}

TEST_F(MapGridTest, UnwrittenAndOutOfRangeCellsAreTheDefaultCell) {
	Map map(2, 2, 3, 10, 10);
	// The first place is valid but never written and stays silent. The other three break the
	// floor, column and row limits in turn, matching the order of the reports below.
	Cell cells[] = { map.get_cell(1, 2, 3), map.get_cell(3, 0, 0), map.get_cell(0, 10, 0), map.get_cell(0, 0, -1) };
	for (const Cell &cell : cells) {
		EXPECT_EQ(cell.floor_flags, 0);
		EXPECT_EQ(cell.floor_orientation, 2);
		// Theme 0 is a usable theme number, so the default cell carries 65535 instead.
		EXPECT_EQ(cell.floor_theme, 65535);
		EXPECT_EQ(cell.col, 0);
	}
	EXPECT_EQ(report_messages(), (std::vector<std::string>{ "Index p_floor out of size (floor_count).", "Index p_column out of size (column_count).", "Index p_row out of size (row_count)." }));
}

TEST_F(MapGridTest, RefusedSizesReportAndLeaveNothingBuilt) {
	struct {
		int columns, rows;
		const char *message;
	} cases[] = {
		{ 256, 10, "Condition ' p_columns > 0xFF ' failed." },
		{ 10, 256, "Condition ' p_rows > 0xFF ' failed." },
		{ 0, 0, "Condition ' p_columns<= 0 ' failed." },
		{ 5, -1, "Condition ' p_rows<= 0 ' failed." },
	};
	for (auto &c : cases) {
		// One bad side is enough to refuse both: 5 by -1 leaves the column count at 0 as well.
		Floor floor(c.columns, c.rows);
		EXPECT_EQ(floor.get_column_count(), 0);
		EXPECT_EQ(floor.get_row_count(), 0);
		expect_single_report(MAP_GRID_FILE, c.message);
	}

	Map empty(2, 2, 0, 10, 10);
	expect_single_report(MAP_FILE, "Condition ' p_floors <1 || p_floors>0xFF ' failed.");
	EXPECT_EQ(empty.get_floor_count(), 0);
	EXPECT_EQ(empty.get_row_count(), 0);
	expect_single_report(MAP_FILE, "Condition ' floor_count<=0 ' failed. returned: 0");
}

TEST_F(MapGridTest, SetMapSizeRefusesCountsOutsideTheGrid) {
	Map map(2, 2, 3, 4, 5);
	map.set_cell(1, 1, 1, cell_of(0));
	// Sizes are floors, columns, rows. The bad value sits in a different place from case to case,
	// so the checks must all pass before the old grid is touched; otherwise the 3 by 4 by 5 map or
	// its cell would be lost.
	int sizes[][3] = { { 100000, 10, 10 }, { 0, 10, 10 }, { 2, 256, 10 }, { 2, 10, -3 } };
	for (auto &size : sizes) {
		map.set_map_size(size[0], size[1], size[2]);
		EXPECT_EQ(reports().size(), 1u);
		take_reports();
		EXPECT_EQ(map.get_floor_count(), 3);
		EXPECT_EQ(map.get_column_count(), 4);
		EXPECT_EQ(map.get_row_count(), 5);
		EXPECT_EQ(map.get_cell(1, 1, 1).floor_theme, 0);
	}
	// An accepted size starts with empty cells: place 1, 1, 1 still fits the new grid, yet its
	// cell is gone.
	map.set_map_size(2, 7, 8);
	EXPECT_EQ(map.get_floor_count(), 2);
	EXPECT_EQ(map.get_column_count(), 7);
	EXPECT_TRUE(map.get_cell(1, 1, 1).is_empty());
}

TEST_F(MapGridTest, ItemKeyAndLocationInvertEachOther) {
	// Floor is the low byte, column the next and row the third: 2 + 5 * 256 + 7 * 65536 = 460034.
	// Places that differ by a multiple of 256 in one part share a key, so range checks belong
	// before this call.
	EXPECT_EQ(make_item_position(2, 5, 7), 460034u);
	EXPECT_EQ(make_item_position(258, -1, 7), 0x07FF02u); // each part modulo 256
	int floor, column, row;
	Map::get_location(460034, floor, column, row);
	EXPECT_EQ((std::vector<int>{ floor, column, row }), (std::vector<int>{ 2, 5, 7 }));
}

TEST_F(MapGridTest, PlacementIsTheCellFloorCentreTurnedAboutY) {
	Map map;
	// The turn affects the axes but not the centre. Orientation 1 is a quarter turn that sends x
	// to -z, and 2 is a half turn. With cells 2 wide, column 3 and row 4 centre on 3 * 2 + 1 = 7
	// and 4 * 2 + 1 = 9.
	Matrix4 m = map.get_position_for_item(1, 0, 0, 0);
	EXPECT_EQ(m.get_translation(), Vector3(1, 2, 1));
	m = map.get_position_for_item(1, 0, 0, 1);
	EXPECT_EQ(m.get_translation(), Vector3(1, 2, 1));
	EXPECT_EQ(m.get_x(), Vector3(0, 0, -1));
	EXPECT_EQ(m.get_z(), Vector3(1, 0, 0));
	EXPECT_EQ(map.get_position_for_item(0, 3, 4, 2).get_x(), Vector3(-1, 0, 0));
	EXPECT_EQ(map.get_position_for_item(0, 3, 4, 2).get_translation(), Vector3(7, 0, 9));
}


} // namespace
