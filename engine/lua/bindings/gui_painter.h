#ifndef BINDINGS_GUI_PAINTER_H
#define BINDINGS_GUI_PAINTER_H

#include <lua.hpp>

#include "gui/base/file_system.h"
#include "gui/base/painter.h"
#include "gui/base/skin.h"

// Hand-written entries of the painter, skin and file-system rows of
// gui_foundation.pkg.

// The painter forms without a colour: bitmaps in opaque white, text and
// characters in opaque black, text without a width limit.
void gui_painter_draw_bitmap_white(GUI::Painter *p_self, int p_bitmap, const GUI::Point &p_pos);
void gui_painter_draw_bitmap_region_white(GUI::Painter *p_self, int p_bitmap, const GUI::Point &p_pos, const GUI::Rect &p_source);
void gui_painter_draw_bitmap_turned_white(GUI::Painter *p_self, int p_bitmap, const GUI::Point &p_pos, GUI::Direction p_dir);
void gui_painter_draw_bitmap_region_turned_white(GUI::Painter *p_self, int p_bitmap, const GUI::Point &p_pos, const GUI::Rect &p_source, GUI::Direction p_dir);
void gui_painter_draw_tiled_bitmap_region_white(GUI::Painter *p_self, int p_bitmap, const GUI::Rect &p_source, const GUI::Rect &p_dest, const GUI::Point &p_origin);
void gui_painter_draw_tiled_bitmap_white(GUI::Painter *p_self, int p_bitmap, const GUI::Rect &p_dest, const GUI::Point &p_origin);
void gui_painter_draw_tiled_bitmap_from_area_white(GUI::Painter *p_self, int p_bitmap, const GUI::Rect &p_dest);
void gui_painter_draw_text_black(GUI::Painter *p_self, int p_font, const GUI::Point &p_pos, const String &p_text);
void gui_painter_draw_text_turned_black(GUI::Painter *p_self, int p_font, const GUI::Point &p_pos, const String &p_text, GUI::Direction p_dir);
void gui_painter_draw_char_black(GUI::Painter *p_self, int p_font, const GUI::Point &p_pos, CharType p_char);
// The box clipped to itself.
void gui_painter_draw_stylebox_clipped_to_box(GUI::Painter *p_self, const GUI::StyleBox &p_stylebox, const GUI::Point &p_pos, const GUI::Point &p_size);

// load_xpm(self, text) -> id, text: the text split at line feeds, each
// line one line of the image; the painter reads no line it was not given.
int gui_painter_load_xpm(lua_State *L);

// get_stylebox(self, key): the skin's entry, as a view that keeps the skin
// alive; for a key outside the table a copy of the shared default, which
// Lua owns.
int gui_skin_get_stylebox(lua_State *L);

// get_next(self, is_dir = false) -> name, is_dir: the flag goes in and comes
// back as the implementation set it (true for a directory).
int gui_file_system_get_next(lua_State *L);
// GUI.FileSystem:instance_func(): a new file system the script frees; nil
// with a report while no create function is registered.
int gui_file_system_instance_func(lua_State *L);

#endif
