// built-in font atlas and arrow cursor, drawn from dot pictures
#include "gui/builtin_resources.h"

#include <cstring>

#include "types/dvector.h"

namespace GUI {

namespace {

// Dot pictures, one '/'-separated string per glyph, '#' a dot. Row 0 is the
// top of a capital, row 6 sits on the baseline, rows 7 and 8 hold
// descenders. A glyph's advance is its picture's width plus one blank column.
struct GlyphPicture {
	// In ascii_pictures this field is only a label, since ascii_picture finds entries by position;
	// in latin1_pictures it is the key that cells_of searches for.
	int character;
	// Rows of one picture must have equal width, because picture_width measures only the first.
	// Trailing empty rows can be left out: '-' stops at row 3 and the rest of its cells stay
	// blank.
	const char *rows;
};

// Indexed by code minus 32, so it needs one entry for each code from 32 to 126, in order. Leaving
// one out or swapping two would show wrong glyphs without any error.
const GlyphPicture ascii_pictures[] = {
	{ ' ', "..." },
	{ '!', "#/#/#/#/#/./#" },
	{ '"', "#.#/#.#/#.#" },
	{ '#', ".#.#./.#.#./#####/.#.#./#####/.#.#./.#.#." },
	{ '$', "..#../.####/#.#../.###./..#.#/####./..#.." },
	{ '%', "##..#/##..#/...#./..#../.#.../#..##/#..##" },
	{ '&', ".##../#..#./#.#../.#.../#.#.#/#..#./.##.#" },
	{ '\'', "#/#/#" },
	{ '(', "..#/.#./#../#../#../.#./..#" },
	{ ')', "#../.#./..#/..#/..#/.#./#.." },
	{ '*', "...../..#../#.#.#/.###./#.#.#/..#../....." },
	{ '+', "...../..#../..#../#####/..#../..#../....." },
	{ ',', "../../../../../.#/.#/#." },
	{ '-', "...../...../...../#####" },
	{ '.', "././././././#" },
	{ '/', "....#/...#./...#./..#../.#.../.#.../#...." },
	{ '0', ".###./#...#/#..##/#.#.#/##..#/#...#/.###." },
	{ '1', "..#../.##../..#../..#../..#../..#../.###." },
	{ '2', ".###./#...#/....#/...#./..#../.#.../#####" },
	{ '3', "#####/...#./..#../...#./....#/#...#/.###." },
	{ '4', "...#./..##./.#.#./#..#./#####/...#./...#." },
	{ '5', "#####/#..../####./....#/....#/#...#/.###." },
	{ '6', "..##./.#.../#..../####./#...#/#...#/.###." },
	{ '7', "#####/....#/...#./..#../.#.../.#.../.#..." },
	{ '8', ".###./#...#/#...#/.###./#...#/#...#/.###." },
	{ '9', ".###./#...#/#...#/.####/....#/...#./.##.." },
	{ ':', "././#/././#/." },
	{ ';', "../../.#/../../.#/.#/#." },
	{ '<', "...#/..#./.#../#.../.#../..#./...#" },
	{ '=', "...../...../#####/...../#####" },
	{ '>', "#.../.#../..#./...#/..#./.#../#..." },
	{ '?', ".###./#...#/....#/...#./..#../...../..#.." },
	{ '@', ".###./#...#/#.###/#.#.#/#.###/#..../.####" },
	{ 'A', ".###./#...#/#...#/#####/#...#/#...#/#...#" },
	{ 'B', "####./#...#/#...#/####./#...#/#...#/####." },
	{ 'C', ".###./#...#/#..../#..../#..../#...#/.###." },
	{ 'D', "####./#...#/#...#/#...#/#...#/#...#/####." },
	{ 'E', "#####/#..../#..../####./#..../#..../#####" },
	{ 'F', "#####/#..../#..../####./#..../#..../#...." },
	{ 'G', ".###./#...#/#..../#.###/#...#/#...#/.####" },
	{ 'H', "#...#/#...#/#...#/#####/#...#/#...#/#...#" },
	{ 'I', "###/.#./.#./.#./.#./.#./###" },
	{ 'J', "..###/...#./...#./...#./...#./#..#./.##.." },
	{ 'K', "#...#/#..#./#.#../##.../#.#../#..#./#...#" },
	{ 'L', "#..../#..../#..../#..../#..../#..../#####" },
	{ 'M', "#...#/##.##/#.#.#/#.#.#/#...#/#...#/#...#" },
	{ 'N', "#...#/#...#/##..#/#.#.#/#..##/#...#/#...#" },
	{ 'O', ".###./#...#/#...#/#...#/#...#/#...#/.###." },
	{ 'P', "####./#...#/#...#/####./#..../#..../#...." },
	{ 'Q', ".###./#...#/#...#/#...#/#.#.#/#..#./.##.#" },
	{ 'R', "####./#...#/#...#/####./#.#../#..#./#...#" },
	{ 'S', ".####/#..../#..../.###./....#/....#/####." },
	{ 'T', "#####/..#../..#../..#../..#../..#../..#.." },
	{ 'U', "#...#/#...#/#...#/#...#/#...#/#...#/.###." },
	{ 'V', "#...#/#...#/#...#/#...#/#...#/.#.#./..#.." },
	{ 'W', "#...#/#...#/#...#/#.#.#/#.#.#/#.#.#/.#.#." },
	{ 'X', "#...#/#...#/.#.#./..#../.#.#./#...#/#...#" },
	{ 'Y', "#...#/#...#/.#.#./..#../..#../..#../..#.." },
	{ 'Z', "#####/....#/...#./..#../.#.../#..../#####" },
	{ '[', "###/#../#../#../#../#../###" },
	{ '\\', "#..../.#.../.#.../..#../...#./...#./....#" },
	{ ']', "###/..#/..#/..#/..#/..#/###" },
	{ '^', "..#../.#.#./#...#" },
	{ '_', "...../...../...../...../...../...../...../#####" },
	{ '`', "#./.#" },
	{ 'a', "...../...../.###./....#/.####/#...#/.####" },
	{ 'b', "#..../#..../#.##./##..#/#...#/#...#/####." },
	{ 'c', "...../...../.###./#..../#..../#...#/.###." },
	{ 'd', "....#/....#/.##.#/#..##/#...#/#...#/.####" },
	{ 'e', "...../...../.###./#...#/#####/#..../.###." },
	{ 'f', "..##./.#..#/.#.../###../.#.../.#.../.#..." },
	{ 'g', "...../...../.####/#...#/#...#/.####/....#/#...#/.###." },
	{ 'h', "#..../#..../#.##./##..#/#...#/#...#/#...#" },
	{ 'i', ".#./.../##./.#./.#./.#./###" },
	{ 'j', "...#/..../..##/...#/...#/...#/...#/#..#/.##." },
	{ 'k', "#.../#.../#..#/#.#./##../#.#./#..#" },
	{ 'l', "##./.#./.#./.#./.#./.#./###" },
	{ 'm', "...../...../##.#./#.#.#/#.#.#/#...#/#...#" },
	{ 'n', "...../...../#.##./##..#/#...#/#...#/#...#" },
	{ 'o', "...../...../.###./#...#/#...#/#...#/.###." },
	{ 'p', "...../...../####./#...#/#...#/####./#..../#..../#...." },
	{ 'q', "...../...../.####/#...#/#...#/.####/....#/....#/....#" },
	{ 'r', "...../...../#.##./##..#/#..../#..../#...." },
	{ 's', "...../...../.####/#..../.###./....#/####." },
	{ 't', ".#.../.#.../###../.#.../.#.../.#..#/..##." },
	{ 'u', "...../...../#...#/#...#/#...#/#..##/.##.#" },
	{ 'v', "...../...../#...#/#...#/#...#/.#.#./..#.." },
	{ 'w', "...../...../#...#/#...#/#.#.#/#.#.#/.#.#." },
	{ 'x', "...../...../#...#/.#.#./..#../.#.#./#...#" },
	{ 'y', "...../...../#...#/#...#/#...#/.####/....#/#...#/.###." },
	{ 'z', "...../...../#####/...#./..#../.#.../#####" },
	{ '{', "..#/.#./.#./#../.#./.#./..#" },
	{ '|', "#/#/#/#/#/#/#" },
	{ '}', "#../.#./.#./..#/.#./.#./#.." },
	{ '~', "...../...../.#.../#.#.#/...#." },
};

// The signs of 160-254 that are not accented letters.
const GlyphPicture latin1_pictures[] = {
	{ 160, "..." }, // no-break space
	{ 161, "./#/./#/#/#/#/#" },
	{ 162, "..#../.###./#.#../#.#../#.#../.###./..#.." },
	{ 163, "..##./.#..#/.#.../###../.#.../.#..#/#.##." },
	{ 164, "...../#...#/.###./.#.#./.###./#...#" },
	{ 165, "#...#/.#.#./..#../#####/..#../#####/..#.." },
	{ 166, "#/#/#/./#/#/#" },
	{ 167, ".###/#.../.##./#..#/.##./...#/###." },
	{ 168, "#.#" },
	{ 169, ".####./#....#/#.##.#/#.#..#/#.##.#/#....#/.####." },
	{ 170, ".##./...#/.###/#..#/.###/..../####" },
	{ 171, "...../...../..#.#/.#.#./#.#../.#.#./..#.#" },
	{ 172, "...../...../...../#####/....#/....#" },
	{ 173, "...../...../...../#####" }, // soft hyphen
	{ 174, ".####./#....#/#.##.#/#.#.##/#.##.#/#.#.##/.####." },
	{ 175, "#####" },
	{ 176, ".#./#.#/.#." },
	{ 177, "..#../..#../#####/..#../..#../...../#####" },
	{ 178, ".##/..#/.#./###" },
	{ 179, "###/.##/..#/###" },
	{ 180, ".#/#." },
	{ 181, "...../...../#...#/#...#/#...#/##..#/#.##./#..../#...." },
	{ 182, ".####/###.#/###.#/.##.#/...#./...#./...#." },
	{ 183, "./././#" },
	{ 184, "../../../../../../../.#/#." },
	{ 185, ".#/##/.#/.#" },
	{ 186, ".##./#..#/#..#/.##./..../####" },
	{ 187, "...../...../#.#../.#.#./..#.#/.#.#./#.#.." },
	{ 188, "#....#./#...#../#..#.../..#..#./.#..##./#..#.#./...####" },
	{ 189, "#....#./#...#../#..#.../..#.##./.#....#./#....#./....###" },
	{ 190, "##...#./.#..#../##.#.../..#..#./.#..##./#..#.#./...####" },
	{ 191, "..#../...../..#../.#.../#..../#...#/.###." },
	{ 198, ".####/#.#../#.#../#.###/###../#.#../#.###" },
	{ 208, "###../#..#./#...#/###.#/#...#/#..#./###.." },
	{ 215, "...../#...#/.#.#./..#../.#.#./#...#" },
	{ 216, ".####/#..##/#.#.#/#.#.#/#.#.#/##..#/####." },
	{ 222, "#..../####./#...#/#...#/####./#..../#...." },
	{ 223, ".##../#..#./#..#./#.##./#...#/#...#/#.##." },
	{ 230, "...../...../##.#./..#.#/#####/#.#../.##.#" },
	{ 240, ".#.#./..#../.#.#./....#/.####/#...#/.###." },
	{ 247, "...../..#../...../#####/...../..#.." },
	{ 248, "...../...../.####/#..##/#.#.#/##..#/####." },
	{ 254, "#..../#..../####./#...#/#...#/#...#/####./#..../#...." },
};

// A base for the accented i's, which has no code of its own here.
const char *const dotless_i = ".../.../##./.#./.#./.#./###";

// The values index mark_pictures, so both lists must keep the same order.
enum Mark {
	GRAVE,
	ACUTE,
	CIRCUMFLEX,
	TILDE,
	DIAERESIS,
	RING,
	CEDILLA
};

// One entry per Mark value, in enum order. A mark may have any number of rows, since
// cells_of_composed counts them to place it.
const char *const mark_pictures[] = {
	"#./.#", // grave
	".#/#.", // acute
	".#./#.#", // circumflex
	".#.#/#.#.", // tilde
	"#.#", // diaeresis
	".#./#.#/.#.", // ring
	".#/#.", // cedilla, hung below the baseline
};

// An accented letter: a base picture and a mark above it (a cedilla below).
struct ComposedGlyph {
	int character;
	// Looked up with ascii_picture, so it must lie between 32 and 126.
	int base; // a code of ascii_pictures; 'i' stands for the dotless base
	Mark mark;
};

// Together with latin1_pictures this covers each code from 160 to 254 exactly once. cells_of
// searches latin1_pictures first, so a code entered in both would take its picture from there.
const ComposedGlyph composed_glyphs[] = {
	{ 192, 'A', GRAVE }, { 193, 'A', ACUTE }, { 194, 'A', CIRCUMFLEX }, { 195, 'A', TILDE }, { 196, 'A', DIAERESIS }, { 197, 'A', RING },
	{ 199, 'C', CEDILLA },
	{ 200, 'E', GRAVE }, { 201, 'E', ACUTE }, { 202, 'E', CIRCUMFLEX }, { 203, 'E', DIAERESIS },
	{ 204, 'I', GRAVE }, { 205, 'I', ACUTE }, { 206, 'I', CIRCUMFLEX }, { 207, 'I', DIAERESIS },
	{ 209, 'N', TILDE },
	{ 210, 'O', GRAVE }, { 211, 'O', ACUTE }, { 212, 'O', CIRCUMFLEX }, { 213, 'O', TILDE }, { 214, 'O', DIAERESIS },
	{ 217, 'U', GRAVE }, { 218, 'U', ACUTE }, { 219, 'U', CIRCUMFLEX }, { 220, 'U', DIAERESIS },
	{ 221, 'Y', ACUTE },
	{ 224, 'a', GRAVE }, { 225, 'a', ACUTE }, { 226, 'a', CIRCUMFLEX }, { 227, 'a', TILDE }, { 228, 'a', DIAERESIS }, { 229, 'a', RING },
	{ 231, 'c', CEDILLA },
	{ 232, 'e', GRAVE }, { 233, 'e', ACUTE }, { 234, 'e', CIRCUMFLEX }, { 235, 'e', DIAERESIS },
	{ 236, 'i', GRAVE }, { 237, 'i', ACUTE }, { 238, 'i', CIRCUMFLEX }, { 239, 'i', DIAERESIS },
	{ 241, 'n', TILDE },
	{ 242, 'o', GRAVE }, { 243, 'o', ACUTE }, { 244, 'o', CIRCUMFLEX }, { 245, 'o', TILDE }, { 246, 'o', DIAERESIS },
	{ 249, 'u', GRAVE }, { 250, 'u', ACUTE }, { 251, 'u', CIRCUMFLEX }, { 252, 'u', DIAERESIS },
	{ 253, 'y', ACUTE },
};

enum {
	// Picture rows 0 to 6 land on line rows ASCENT - 7 to ASCENT - 1, and the descender rows 7 and
	// 8 on ASCENT and ASCENT + 1.
	CAP_TOP = BuiltinFont::ASCENT - 7, // line row of picture row 0
	// Must be at least the width of the widest picture, which is 7 columns (the fractions 188 to
	// 190). draw drops dots beyond it, but the width field is not cut, and make_atlas reads dots
	// up to that width.
	MAX_GLYPH_WIDTH = 8
};

// One glyph's dots in line rows (0 = top of the line).
struct GlyphCells {
	int width = 0; // picture width, without the blank column
	// Indexed by line row, not picture row, so the vertical position of a glyph is already part of
	// its cells.
	bool dots[BuiltinFont::HEIGHT][MAX_GLYPH_WIDTH] = {};

	// Draws a picture with its row 0 at line row p_top and column 0 at p_left.
	void draw(const char *p_picture, int p_top, int p_left) {
		// Drawing only sets dots and never clears them, so a mark can be drawn over cells that
		// already hold a letter.
		int row = p_top, column = p_left;
		for (const char *c = p_picture; *c; c++) {
			if (*c == '/') {
				row++;
				column = p_left;
				continue;
			}
			// Dots above or below the line, or right of the array, are dropped. There is no test
			// for a negative column, so p_left must be 0 or more; cells_of_composed meets this
			// because no mark in use is wider than its base.
			if (*c == '#' && row >= 0 && row < BuiltinFont::HEIGHT && column < MAX_GLYPH_WIDTH)
				dots[row][column] = true;
			column++;
		}
	}

	// For cells without dots this returns HEIGHT while last_row returns -1. pack_glyphs recognises
	// a blank glyph by last being less than first.
	int first_row() const {
		for (int row = 0; row < BuiltinFont::HEIGHT; row++) {
			for (bool dot : dots[row]) {
				if (dot)
					return row;
			}
		}
		return BuiltinFont::HEIGHT;
	}

	int last_row() const {
		for (int row = BuiltinFont::HEIGHT - 1; row >= 0; row--) {
			for (bool dot : dots[row]) {
				if (dot)
					return row;
			}
		}
		return -1;
	}
};

// Counts the characters before the first '/'. A one-row picture has no separator, so its whole
// length is the width: "#.#" gives 3.
int picture_width(const char *p_picture) {
	const char *end = strchr(p_picture, '/');
	return end ? int(end - p_picture) : int(strlen(p_picture));
}

int picture_rows(const char *p_picture) {
	// Separators stand between rows, so there is one row more than there are slashes: ".#/#." has
	// 2.
	int rows = 1;
	for (const char *c = p_picture; *c; c++)
		rows += *c == '/';
	return rows;
}

const char *ascii_picture(int p_character) {
	// There is no range check: the code must be 32 to 126. 'A' is 65 and gives entry 33.
	return ascii_pictures[p_character - ' '].rows;
}

GlyphCells cells_of_picture(const char *p_picture) {
	GlyphCells cells;
	cells.width = picture_width(p_picture);
	cells.draw(p_picture, CAP_TOP, 0);
	return cells;
}

GlyphCells cells_of_composed(const ComposedGlyph &p_glyph) {
	// The dot of the plain 'i' would get in the way of the mark, and first_row would place the
	// mark above that dot.
	const char *base = p_glyph.base == 'i' ? dotless_i : ascii_picture(p_glyph.base);
	GlyphCells cells = cells_of_picture(base);
	const char *mark = mark_pictures[p_glyph.mark];
	// Centres the mark; an odd remainder shifts it left. An acute (2 wide) on 'A' (5 wide) gives 3
	// / 2 = 1, so it covers columns 1 and 2.
	const int left = (cells.width - picture_width(mark)) / 2;
	// Both branches measure the inked rows of the letter, so marks follow its real height. 'A'
	// starts at CAP_TOP, so a two-row acute takes CAP_TOP - 3 and CAP_TOP - 2, leaving CAP_TOP - 1
	// blank; on 'a', which starts two rows lower, the mark is two rows lower too. A cedilla
	// touches the letter: 'C' ends at CAP_TOP + 6 and the mark begins at CAP_TOP + 7.
	if (p_glyph.mark == CEDILLA)
		cells.draw(mark, cells.last_row() + 1, left);
	else // one blank row between the mark and the letter
		cells.draw(mark, cells.first_row() - 1 - picture_rows(mark), left);
	return cells;
}

// The cells of code p_character (one of the font's codes).
GlyphCells cells_of(int p_character) {
	// Codes below 127 go straight to the table by position; the rest are found by linear search,
	// as the two upper tables have gaps.
	if (p_character < 127)
		return cells_of_picture(ascii_picture(p_character));
	for (const GlyphPicture &picture : latin1_pictures) {
		if (picture.character == p_character)
			return cells_of_picture(picture.rows);
	}
	for (const ComposedGlyph &glyph : composed_glyphs) {
		if (glyph.character == p_character)
			return cells_of_composed(glyph);
	}
	// A code found in no table gets width 0 and no dots, which pack_glyphs turns into a blank
	// glyph with an advance of 1.
	return GlyphCells();
}

int code_of_index(int p_index) {
	// Maps the two code ranges onto one run of indices, skipping 127 to 159: index 94 is 126 and
	// index 95 is 160.
	return p_index < 95 ? 32 + p_index : 160 + (p_index - 95);
}

// Shelf packing in code order: glyphs left to right, one pixel apart, a new
// shelf when a row is full. Calls p_place(glyph, cells) for each.
template <class F>
void pack_glyphs(F p_place) {
	// x and y are the next free spot and shelf_height the tallest glyph on the current shelf. The
	// result depends only on the tables and constants, so the separate passes by get_glyphs and
	// make_atlas give the same positions; anything that made them differ would break the match
	// between glyph table and image.
	int x = 0, y = 0, shelf_height = 0;
	for (int i = 0; i < BuiltinFont::GLYPH_COUNT; i++) {
		const int character = code_of_index(i);
		const GlyphCells cells = cells_of(character);
		const int first = cells.first_row(), last = cells.last_row();
		const bool blank = last < first;
		BuiltinFont::Glyph glyph;
		glyph.character = character;
		// The extra column is the blank one after the picture. It is part of the glyph's rectangle
		// in the atlas as well: 'A' is 5 dots wide and takes 6 pixels.
		glyph.width = cells.width + 1;
		// Only the rows from the first to the last inked one are stored. A blank glyph such as the
		// space has height 0 but keeps its width, so it still advances.
		glyph.height = blank ? 0 : last - first + 1;
		// Gives back the rows trimmed from the top: the single row of '-' is picture row 3, so its
		// v_ofs is CAP_TOP + 3.
		glyph.v_ofs = blank ? 0 : first;
		// A glyph may end exactly at the right edge, as the gap after it is not counted here. Only
		// x is tested, so when glyphs are added the shelves must still fit within ATLAS_SIZE rows.
		if (x + glyph.width > BuiltinFont::ATLAS_SIZE) {
			x = 0;
			y += shelf_height + 1;
			shelf_height = 0;
		}
		glyph.x = x;
		glyph.y = y;
		// Leaves the one-pixel gap. The space is 3 + 1 wide at x 0, so '!' starts at x 5.
		x += glyph.width + 1;
		shelf_height = MAX(shelf_height, glyph.height);
		p_place(glyph, cells);
	}
}

} // namespace

void BuiltinFont::get_glyphs(Glyph r_glyphs[GLYPH_COUNT]) {
	int index = 0;
	// pack_glyphs calls back exactly GLYPH_COUNT times, so the index stays inside the array, and
	// the entries end up in ascending code order.
	pack_glyphs([&](const Glyph &p_glyph, const GlyphCells &) { r_glyphs[index++] = p_glyph; });
}

Image BuiltinFont::make_atlas() {
	DVector<Uint8> data;
	// Two bytes per pixel, grey then alpha, to match FORMAT_GRAYSCALE_ALPHA below.
	data.resize(ATLAS_SIZE * ATLAS_SIZE * 2);
	data.write_lock();
	Uint8 *pixels = data.write();
	if (pixels) {
		for (int i = 0; i < ATLAS_SIZE * ATLAS_SIZE; i++) {
			pixels[i * 2] = 255; // white everywhere: the drawing colour tints it
			// Alpha starts at 0 and only dots raise it, so the gaps between glyphs and the blank
			// columns stay transparent.
			pixels[i * 2 + 1] = 0;
		}
		pack_glyphs([&](const Glyph &p_glyph, const GlyphCells &p_cells) {
			// Rows count from the glyph's first inked row, so v_ofs is added to reach the line row
			// in dots but not to find the pixel in the atlas.
			for (int row = 0; row < p_glyph.height; row++) {
				for (int column = 0; column < p_cells.width; column++) {
					if (p_cells.dots[p_glyph.v_ofs + row][column])
						pixels[((p_glyph.y + row) * ATLAS_SIZE + p_glyph.x + column) * 2 + 1] = 255;
				}
			}
		});
	}
	// Pairs with write_lock above and runs even when write() returned null; it comes before the
	// data is handed to the Image.
	data.unlock();
	return Image(ATLAS_SIZE, ATLAS_SIZE, Image::FORMAT_GRAYSCALE_ALPHA, data);
}

// 'X' black, '.' white, anything else transparent; rows shorter than the
// image are transparent past their end.
static const char *const cursor_picture[] = {
	"X",
	"XX",
	"X.X",
	"X..X",
	"X...X",
	"X....X",
	"X.....X",
	"X......X",
	"X.......X",
	"X........X",
	"X.........X",
	"X......XXXXX",
	"X...X..X",
	"X..XX..X",
	"X.X  X..X",
	"XX   X..X",
	"X     X..X",
	"      X..X",
	"       X..X",
	"       X..X",
	"        XX",
};

Image BuiltinCursor::make_image() {
	DVector<Uint8> data;
	// Four bytes per pixel: three for colour, then alpha.
	data.resize(SIZE * SIZE * 4);
	data.write_lock();
	Uint8 *pixels = data.write();
	if (pixels) {
		// Makes the whole image transparent first, so the loops need to touch only the black and
		// white dots.
		memset(pixels, 0, SIZE * SIZE * 4);
		// Taken from the array, so rows can be added without changing a count. y is not tested
		// against SIZE as x is, so SIZE must be at least the number of rows, now 21.
		const int rows = int(sizeof(cursor_picture) / sizeof(cursor_picture[0]));
		for (int y = 0; y < rows; y++) {
			// The terminator is tested before the character is used, which is what lets rows be
			// shorter than the image.
			for (int x = 0; cursor_picture[y][x] && x < SIZE; x++) {
				const char dot = cursor_picture[y][x];
				if (dot != 'X' && dot != '.')
					continue;
				Uint8 *pixel = pixels + (y * SIZE + x) * 4;
				// Black and white have three equal colour bytes, so one fill sets them all; alpha
				// is set apart from them to make both kinds of dot opaque.
				memset(pixel, dot == 'X' ? 0 : 255, 3);
				pixel[3] = 255;
			}
		}
	}
	data.unlock();
	return Image(SIZE, SIZE, Image::FORMAT_RGBA, data);
}

} // namespace GUI
