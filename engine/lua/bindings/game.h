#ifndef LUA_BINDINGS_GAME_H
#define LUA_BINDINGS_GAME_H

// Game module bindings written by hand: records a level or the catalogue
// lends by address (pushed as views of their owner, so they keep it alive
// and are detached with it), and the calls whose arguments the engine
// methods take in another form.

#include <lua.hpp>

#include "game3/map.h"
#include "game3/map_render.h"

// MapData get_floor(self, theme): the catalogue's own slot.
int map_data_get_floor(lua_State *L);

// Map get_floor(self, floor), get_edit_data(self), get_bundles(self) and
// get_item_map(self): the level's own floor, editing record, bundle array
// and item table.
int map_get_floor(lua_State *L);
int map_get_edit_data(lua_State *L);
int map_get_bundles(lua_State *L);
int map_get_item_map(lua_State *L);

// Floor get_row(self, row): the floor's own row.
int floor_get_row(lua_State *L);

// Floor get_cell(self, column, row) and Map get_cell(self, floor, column,
// row): a copy of the cell that Lua owns, kept inside its userdata.
// set_cell(self, [floor,] column, row, cell): nil removes the cell of that
// place.
int floor_get_cell(lua_State *L);
int floor_set_cell(lua_State *L);
int map_get_cell(lua_State *L);
int map_set_cell(lua_State *L);

// Map set(self, path, value) and the base call Map__set: the value is
// pushed back after the call.
int map_set(lua_State *L);
int map_base_set(lua_State *L);

// Map__call(self, method, arguments): the level's own call, which hands it
// to the gameplay script's instance (IAPI's call is not redeclared by the
// level, so this base call is written here).
int map_base_call(lua_State *L);

// add_item(self, floor, column, row, item, names): no value list.
void map_add_item_named(Zennavold::Map *p_self, int p_floor, int p_column, int p_row, Zennavold::Item &p_item, Variant &p_names);

void map_set_map_data(Zennavold::Map *p_self, Zennavold::MapData *p_map_data);
void item_scene_set_map(Zennavold::MapItemScene *p_self, IRef<Zennavold::Map> p_map);

// A renderer needs its level: without one (nil, or another kind of object
// cast to an empty reference) scripts' new reports and gives nil.
inline bool lua_construction_refused(const Zennavold::MapRender *p_render) {
	ERR_FAIL_COND_V(p_render->get_map().is_null(), true);
	return false;
}

#endif
