// Game module bindings written by hand.
#include "lua/bindings/game.h"

#include "lua/bindings/handwritten_checks.h"
#include "lua/bindings/iapi_set_binding.h"
#include "lua/lua_number.h"
#include "lua/lua_views.h"
#include "lua/tolua_support.h"

using namespace Zennavold;

namespace {

// f(self) on a T registered as p_type: the member p_member hands out, as a
// view of self of the type p_view_type (nil for none).
template <class T>
int push_member_view(lua_State *L, const char *p_type, const char *p_function, const char *p_view_type, void *(*p_member)(T *)) {
	tolua_Error err;
	// The chain stops at the first check that fails, so err describes that argument. The zero
	// means no default is allowed, and tolua_isnoobj rejects anything passed after self.
	check_arguments(L, tolua_isusertype(L, 1, p_type, 0, &err) && tolua_isnoobj(L, 2, &err), p_function, &err);
	T *self = check_self<T>(L, p_function);
	// Slot 1 is the owner the view is tied to, so self must still be there at this point. The
	// member itself is not copied, and a change made through the view reaches the owner.
	lua_push_view(L, 1, p_member(self), p_view_type);
	return 1;
}

// f(self, index) on a T: the record p_member hands out for the index.
template <class T>
int push_indexed_view(lua_State *L, const char *p_type, const char *p_function, const char *p_view_type, void *(*p_member)(T *, int)) {
	tolua_Error err;
	check_arguments(L, tolua_isusertype(L, 1, p_type, 0, &err) && tolua_isnumber(L, 2, 0, &err) && tolua_isnoobj(L, 3, &err), p_function, &err);
	T *self = check_self<T>(L, p_function);
	// Read only after the checks above have passed, so slot 2 holds a number here.
	int index = lua_tonumber_typed(L, 2, 0);
	lua_push_view(L, 1, p_member(self, index), p_view_type);
	return 1;
}

// tolua's test of a "const Zennavold::Cell" argument: a cell, or nil.
bool is_cell_argument(lua_State *L, int p_index, tolua_Error *r_error) {
	return lua_is_usertype_argument(L, p_index, "const Zennavold::Cell", 0, r_error);
}

// The column and row at p_first and p_first + 1.
void read_place(lua_State *L, int p_first, int &r_column, int &r_row) {
	// Floor calls pass 2 and read slots 2 and 3; Map calls pass 3, because their slot 2 holds the
	// floor number, and read slots 3 and 4.
	r_column = lua_tonumber_typed(L, p_first, 0);
	r_row = lua_tonumber_typed(L, p_first + 1, 0);
}

// The cell argument at p_index, checked: nil stands for the empty cell,
// which removes the cell of the place.
Cell cell_argument(lua_State *L, int p_index) {
	// The cell is returned by value, so the engine call does not work on memory that belongs to a
	// Lua userdata.
	const Cell *cell = static_cast<const Cell *>(lua_usertype_object(L, p_index));
	return cell ? *cell : Cell();
}

// Cells read from a floor or a map.
const LuaClassKey CELL_CLASS = { "Zennavold::Cell" };

} // namespace

int floor_get_cell(lua_State *L) {
	tolua_Error err;
	check_arguments(L, lua_is_const_self(L, "const Zennavold::Floor", &err) && lua_is_number_argument(L, 2, 0, &err) && lua_is_number_argument(L, 3, 0, &err) && lua_is_noobj(L, 4, &err), "get_cell", &err);
	const Floor *self = check_self<const Floor>(L, "get_cell");
	int column, row;
	read_place(L, 2, column, row);
	// Changing the returned cell leaves the floor as it was; a script has to hand it back through
	// set_cell for the change to count.
	lua_push_copy(L, self->get_cell(column, row), CELL_CLASS);
	return 1;
}

int floor_set_cell(lua_State *L) {
	tolua_Error err;
	check_arguments(L, lua_is_self(L, "Zennavold::Floor", &err) && lua_is_number_argument(L, 2, 0, &err) && lua_is_number_argument(L, 3, 0, &err) && is_cell_argument(L, 4, &err) && lua_is_noobj(L, 5, &err), "set_cell", &err);
	Floor *self = check_self<Floor>(L, "set_cell");
	int column, row;
	read_place(L, 2, column, row);
	self->set_cell(column, row, cell_argument(L, 4));
	return 0;
}

int map_get_cell(lua_State *L) {
	tolua_Error err;
	// Slots are self, floor, column and row: map:get_cell(1, 4, 7) reads floor 1, column 4, row 7,
	// and a fifth argument is an error.
	check_arguments(L, lua_is_const_self(L, "const Zennavold::Map", &err) && lua_is_number_argument(L, 2, 0, &err) && lua_is_number_argument(L, 3, 0, &err) && lua_is_number_argument(L, 4, 0, &err) && lua_is_noobj(L, 5, &err), "get_cell", &err);
	const Map *self = check_self<const Map>(L, "get_cell");
	int floor = lua_tonumber_typed(L, 2, 0);
	int column, row;
	read_place(L, 3, column, row);
	lua_push_copy(L, self->get_cell(floor, column, row), CELL_CLASS);
	return 1;
}

int map_set_cell(lua_State *L) {
	tolua_Error err;
	// Writing asks for the plain type name, where get_cell is content with the const one. The cell
	// sits in slot 5, one further than in floor_set_cell.
	check_arguments(L, lua_is_self(L, "Zennavold::Map", &err) && lua_is_number_argument(L, 2, 0, &err) && lua_is_number_argument(L, 3, 0, &err) && lua_is_number_argument(L, 4, 0, &err) && is_cell_argument(L, 5, &err) && lua_is_noobj(L, 6, &err), "set_cell", &err);
	Map *self = check_self<Map>(L, "set_cell");
	int floor = lua_tonumber_typed(L, 2, 0);
	int column, row;
	read_place(L, 3, column, row);
	self->set_cell(floor, column, row, cell_argument(L, 5));
	return 0;
}

int map_data_get_floor(lua_State *L) {
	// The const_cast only serves the callback's void * result; the view's type name puts the const
	// back for scripts. The getter returns a reference, so this view does not come out as nil.
	return push_indexed_view<MapData>(L, "Zennavold::MapData", "get_floor", "const Zennavold::FloorThemeModel", [](MapData *p_self, int p_theme) -> void * {
		return const_cast<FloorThemeModel *>(&p_self->get_floor(p_theme));
	});
}

int map_get_floor(lua_State *L) {
	// get_floor gives a pointer here, and a null one reaches the script as nil.
	return push_indexed_view<Map>(L, "Zennavold::Map", "get_floor", "Zennavold::Floor", [](Map *p_self, int p_floor) -> void * {
		return p_self->get_floor(p_floor);
	});
}

int map_get_edit_data(lua_State *L) {
	return push_member_view<Map>(L, "Zennavold::Map", "get_edit_data", "const Zennavold::Map::Edit", [](Map *p_self) -> void * {
		return const_cast<Map::Edit *>(&p_self->get_edit_data());
	});
}

int map_get_bundles(lua_State *L) {
	return push_member_view<Map>(L, "Zennavold::Map", "get_bundles", "DVector<Zennavold::Map::BundleBlock>", [](Map *p_self) -> void * {
		return const_cast<DVector<Map::BundleBlock> *>(&p_self->get_bundles());
	});
}

// The const type name in the check lets a const level through as well as a plain one, and the
// table is handed out as const too.
int map_get_item_map(lua_State *L) {
	return push_member_view<Map>(L, "const Zennavold::Map", "get_item_map", "const std::map<Zennavold::ItemMapPosition,Zennavold::Item>", [](Map *p_self) -> void * {
		return const_cast<ItemMap *>(&p_self->get_item_map());
	});
}

int floor_get_row(lua_State *L) {
	return push_indexed_view<Floor>(L, "Zennavold::Floor", "get_row", "Zennavold::Row", [](Floor *p_self, int p_row) -> void * {
		return p_self->get_row(p_row);
	});
}

// The call is left to virtual dispatch, so a class that overrides set gets its own version;
// map_base_set is the way around that.
int map_set(lua_State *L) {
	return iapi_set_and_push<Map>(L, "Zennavold::Map", "set", [](Map *p_self, const String &p_path, const Variant &p_value) {
		p_self->set(p_path, p_value);
	});
}

int map_base_set(lua_State *L) {
	// Only the Lua__Map wrapper type is accepted. The qualified Map::set skips virtual dispatch: a
	// script's override that calls Map__set would otherwise be able to end up in itself again.
	return iapi_set_and_push<Map>(L, "Zennavold::Lua__Map", "Map__set", [](Map *p_self, const String &p_path, const Variant &p_value) {
		p_self->Map::set(p_path, p_value);
	});
}

int map_base_call(lua_State *L) {
	tolua_Error err;
	// The order matters: tolua_isusertype alone lets nil pass, so lua_is_present comes first, and
	// the deleted-object test runs once the type is known. The list is dereferenced below, which
	// needs all three.
	check_arguments(L, tolua_isusertype(L, 1, "Zennavold::Lua__Map", 0, &err) && tolua_isstring(L, 2, 0, &err) && lua_is_present(L, 3, "const List<Variant>", &err) && tolua_isusertype(L, 3, "const List<Variant>", 0, &err) && !lua_is_deleted_object(L, 3, &err) && tolua_isnoobj(L, 4, &err), "Map__call", &err);
	Map *self = check_self<Map>(L, "Map__call");
	const List<Variant> *arguments = static_cast<const List<Variant> *>(tolua_tousertype(L, 3, nullptr));
	// Qualified for the same reason as in map_base_set. The list is passed by reference and stays
	// owned by its Lua userdata, which slot 3 keeps alive during the call.
	lua_push_variant(L, self->Map::call(lua_to_string(L, 2), *arguments));
	return 1;
}

// p_item and p_names are handed on as the caller's own objects; no copy is made here.
void map_add_item_named(Map *p_self, int p_floor, int p_column, int p_row, Item &p_item, Variant &p_names) {
	p_self->add_item(p_floor, p_column, p_row, p_item, p_names);
}

void map_set_map_data(Map *p_self, MapData *p_map_data) {
	p_self->set_map_data(p_map_data);
}

// The by-value reference holds the map for the length of this call, while the scene is given the
// bare pointer. An empty reference is not stopped here.
void item_scene_set_map(MapItemScene *p_self, IRef<Map> p_map) {
	p_self->set_map(p_map.ptr());
}
