// Hand-written entries of the painter, skin and file-system rows.
#include "lua/bindings/gui_painter.h"

#include <climits>
#include <cstring>
#include <tolua++.h>

#include "lua/bindings/handwritten_checks.h"
#include "lua/lua_object_boxes.h"
#include "lua/lua_views.h"
#include "lua/tolua_support.h"
#include "types/error_macros.h"
#include "types/vector.h"

namespace {

const GUI::Color WHITE(255, 255, 255, 255);
const GUI::Color BLACK(0, 0, 0, 255);

} // namespace

void gui_painter_draw_bitmap_white(GUI::Painter *p_self, int p_bitmap, const GUI::Point &p_pos) {
	p_self->draw_bitmap(p_bitmap, p_pos, WHITE);
}

void gui_painter_draw_bitmap_region_white(GUI::Painter *p_self, int p_bitmap, const GUI::Point &p_pos, const GUI::Rect &p_source) {
	p_self->draw_bitmap(p_bitmap, p_pos, p_source, WHITE);
}

void gui_painter_draw_bitmap_turned_white(GUI::Painter *p_self, int p_bitmap, const GUI::Point &p_pos, GUI::Direction p_dir) {
	p_self->draw_bitmap(p_bitmap, p_pos, p_dir, WHITE);
}

void gui_painter_draw_bitmap_region_turned_white(GUI::Painter *p_self, int p_bitmap, const GUI::Point &p_pos, const GUI::Rect &p_source, GUI::Direction p_dir) {
	p_self->draw_bitmap(p_bitmap, p_pos, p_source, p_dir, WHITE);
}

void gui_painter_draw_tiled_bitmap_region_white(GUI::Painter *p_self, int p_bitmap, const GUI::Rect &p_source, const GUI::Rect &p_dest, const GUI::Point &p_origin) {
	p_self->draw_tiled_bitmap_region(p_bitmap, p_source, p_dest, p_origin, WHITE);
}

void gui_painter_draw_tiled_bitmap_white(GUI::Painter *p_self, int p_bitmap, const GUI::Rect &p_dest, const GUI::Point &p_origin) {
	p_self->draw_tiled_bitmap(p_bitmap, p_dest, p_origin, WHITE);
}

void gui_painter_draw_tiled_bitmap_from_area_white(GUI::Painter *p_self, int p_bitmap, const GUI::Rect &p_dest) {
	p_self->draw_tiled_bitmap(p_bitmap, p_dest, WHITE);
}

void gui_painter_draw_text_black(GUI::Painter *p_self, int p_font, const GUI::Point &p_pos, const String &p_text) {
	p_self->draw_text(p_font, p_pos, p_text, BLACK, -1);
}

void gui_painter_draw_text_turned_black(GUI::Painter *p_self, int p_font, const GUI::Point &p_pos, const String &p_text, GUI::Direction p_dir) {
	p_self->draw_text(p_font, p_pos, p_text, p_dir, BLACK, -1);
}

void gui_painter_draw_char_black(GUI::Painter *p_self, int p_font, const GUI::Point &p_pos, CharType p_char) {
	p_self->draw_char(p_font, p_pos, p_char, BLACK);
}

void gui_painter_draw_stylebox_clipped_to_box(GUI::Painter *p_self, const GUI::StyleBox &p_stylebox, const GUI::Point &p_pos, const GUI::Point &p_size) {
	p_self->draw_stylebox(p_stylebox, p_pos, p_size, GUI::Rect(p_pos, p_size));
}

namespace {

// The lines of p_text (split at line feeds) as pointers into p_copy, a
// writable copy whose line feeds become terminators.
void split_lines(char *p_copy, Vector<const char *> &r_lines) {
	// The first line starts at the copy's start whatever the text holds, so even an empty text
	// yields one empty line and r_lines is never left empty. The caller relies on this when it
	// takes the address of the first entry.
	r_lines.push_back(p_copy);
	for (char *c = p_copy; *c; c++) {
		if (*c != '\n')
			continue;
		*c = 0;
		// The byte after a line feed is at worst the final terminator, so this pointer stays
		// inside the copy. "ab\ncd" gives the offsets 0 and 3; "ab\n" gives 0 and 3 too, the
		// second being an empty line.
		r_lines.push_back(c + 1);
	}
}

int load_xpm_text(GUI::Painter *p_painter, const char *p_text, size_t p_length) {
	// The copy needs one byte more than the text and its size is an int. The longest text let
	// through has INT_MAX - 1 bytes, which makes the size exactly INT_MAX; a longer one would
	// overflow the sum below.
	ERR_FAIL_COND_V(p_length >= size_t(INT_MAX), GUI::INVALID_BITMAP_ID);
	Vector<char> copy;
	ERR_FAIL_COND_V(copy.resize(int(p_length) + 1) != OK, GUI::INVALID_BITMAP_ID);
	// The extra byte is the terminator Lua keeps behind each string, and the split stops on it. A
	// zero byte inside the text stops the split as well, so line feeds after it start no new line.
	memcpy(&copy[0], p_text, p_length + 1);
	Vector<const char *> lines;
	split_lines(&copy[0], lines);
	// The line pointers lead into the local copy, so they are valid only until this function
	// returns.
	return p_painter->load_xpm(&lines[0], lines.size());
}

} // namespace

int gui_painter_load_xpm(lua_State *L) {
	tolua_Error error;
	bool passed = tolua_isusertype(L, 1, "GUI::Painter", 0, &error) && tolua_isstring(L, 2, 0, &error) &&
			tolua_isnoobj(L, 3, &error);
	check_arguments(L, passed, "load_xpm", &error);
	GUI::Painter *self = check_self<GUI::Painter>(L, "load_xpm");
	size_t length = 0;
	const char *text = lua_tolstring(L, 2, &length);
	// A nil text passes tolua's string test and reads as a null pointer. The painter is then asked
	// with no lines at all, as there is nothing to copy or split.
	int id = text ? load_xpm_text(self, text, length) : self->load_xpm(nullptr, 0);
	lua_pushnumber(L, id);
	// lua_tolstring converts a number in its stack slot, so a number given as the text comes back
	// as a string.
	lua_pushvalue(L, 2);
	return 2;
}

int gui_skin_get_stylebox(lua_State *L) {
	tolua_Error error;
	bool passed = tolua_isusertype(L, 1, "GUI::Skin", 0, &error) && tolua_isnumber(L, 2, 0, &error) &&
			tolua_isnoobj(L, 3, &error);
	check_arguments(L, passed, "get_stylebox", &error);
	GUI::Skin *self = check_self<GUI::Skin>(L, "get_stylebox");
	int key = lua_tonumber_typed(L, 2, 0);
	const GUI::StyleBox &box = self->get_stylebox(key);
	// The range test repeats what decides between an entry of the skin and the default. With 5
	// style boxes, keys 0 to 4 give a view tied to the skin at stack index 1, while -1 and 5 give
	// a copy.
	if (key >= 0 && key < self->get_stylebox_count())
		lua_push_view(L, 1, (void *)&box, "const GUI::StyleBox");
	else
		lua_push_copy(L, box, "GUI::StyleBox");
	return 1;
}

int gui_file_system_get_next(lua_State *L) {
	tolua_Error error;
	bool passed = tolua_isusertype(L, 1, "GUI::FileSystem", 0, &error) && tolua_isboolean(L, 2, 1, &error) &&
			tolua_isnoobj(L, 3, &error);
	check_arguments(L, passed, "get_next", &error);
	GUI::FileSystem *self = check_self<GUI::FileSystem>(L, "get_next");
	bool is_dir = lua_toboolean(L, 2) != 0;
	// The name must be fetched before the flag is pushed, because get_next writes the flag through
	// the pointer. Pushing in this order also makes the name the first result.
	lua_push_string(L, self->get_next(&is_dir));
	lua_pushboolean(L, is_dir);
	return 2;
}

int gui_file_system_instance_func(lua_State *L) {
	tolua_Error error;
	// The function is called on the class table, not on an object, so there is no self to fetch or
	// test for null.
	bool passed = tolua_isusertable(L, 1, "GUI::FileSystem", 0, &error) && tolua_isnoobj(L, 2, &error);
	check_arguments(L, passed, "instance_func", &error);
	bool registered = GUI::FileSystem::has_instance_func();
	// The nil has to be on the stack before the macro below, which reports and leaves the function
	// at once with a result count of 1.
	if (!registered)
		lua_pushnil(L);
	ERR_FAIL_COND_V(!registered, 1);
	lua_push_object(L, GUI::FileSystem::instance_func(), "GUI::FileSystem");
	return 1;
}
