// Level cells from scripts: 10^6 calls from a Lua loop on a 100 x 100 floor,
// half set_cell and half get_cell, through the generated bindings, against
// two plain Lua C functions doing the same (the cell crossing as a userdata
// both ways, a fresh one for each read). Ratios are times, engine over peer.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <new>

#include "bench_support.h"
#include "game3/map_grid.h"
#include "lua_bench_state.h"
#include "lua/lua_number.h"

namespace {

using Zennavold::Cell;
using Zennavold::Floor;

Floor *floor_of(lua_State *L) {
	return (Floor *)lua_touserdata(L, lua_upvalueindex(1));
}

// A stored (non-empty) cell, as the bound loop stores.
int plain_new_cell(lua_State *L) {
	Cell *cell = new (lua_newuserdata(L, sizeof(Cell))) Cell();
	cell->floor_theme = 1;
	return 1;
}

int plain_set_cell(lua_State *L) {
	const Cell *cell = (const Cell *)lua_touserdata(L, 3);
	floor_of(L)->set_cell(lua_number_to_integer<int>(lua_tonumber(L, 1)), lua_number_to_integer<int>(lua_tonumber(L, 2)), cell ? *cell : Cell());
	return 0;
}

int plain_get_cell(lua_State *L) {
	Cell cell = floor_of(L)->get_cell(lua_number_to_integer<int>(lua_tonumber(L, 1)), lua_number_to_integer<int>(lua_tonumber(L, 2)));
	new (lua_newuserdata(L, sizeof(Cell))) Cell(cell);
	return 1;
}

// Each iteration stores a cell and reads one back, walking the floor.
void BM_BoundSetGetCell(benchmark::State &p_state) {
	lua_State *L = bench_lua_state();
	bench_run_lua(L, "floor = Zennavold.Floor(100, 100) cell = Zennavold.Cell() cell.floor_theme = 1");
	for (auto _ : p_state)
		bench_run_lua(L, "local f, c = floor, cell for i = 0, 499999 do local col, row = i % 100, (i / 100) % 100 "
				   "f:set_cell(col, row, c) local got = f:get_cell(col, row) end");
	lua_close(L);
}

void BM_PlainSetGetCell(benchmark::State &p_state) {
	lua_State *L = bench_lua_state();
	Floor floor(100, 100);
	bench_register_closure(L, "plain_set_cell", plain_set_cell, &floor);
	bench_register_closure(L, "plain_get_cell", plain_get_cell, &floor);
	lua_register(L, "plain_new_cell", plain_new_cell);
	for (auto _ : p_state)
		bench_run_lua(L, "local set, get, c = plain_set_cell, plain_get_cell, plain_new_cell() for i = 0, 499999 do "
				   "local col, row = i % 100, (i / 100) % 100 set(col, row, c) local got = get(col, row) end");
	lua_close(L);
}

BENCHMARK(BM_BoundSetGetCell)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PlainSetGetCell)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	RatioReporter reporter(RatioReporter::BEST, RatioReporter::CPU_TIME);
	bench_run(argc, argv, reporter);
	reporter.print_ratio("bound set_cell/get_cell over plain C functions (target 1.5 or less)", "BM_BoundSetGetCell", "BM_PlainSetGetCell");
	return 0;
}
