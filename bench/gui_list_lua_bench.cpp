// A List driven from Lua: 10^5 add_string then get_string through their
// bindings, against hand-written Lua C functions calling the same List
// methods; and 10^5 select calls from Lua, each emission running a Lua slot
// connected to selected_signal, against a hand-written C function calling
// select on a list without slots and then the same Lua function with a
// plain lua_pcall.

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "gui/widgets/list.h"
#include "lua_bench_state.h"
#include "lua/lua_values.h"

namespace {

const int CALLS = 100000;
const int ROWS = 10; // the rows select walks

const char *const SCRIPT = R"(
filled = GUI.List()
function bound_fill(p_count)
	local list, text = filled, "row"
	for i = 1, p_count do
		list:add_string(text)
	end
	for i = 0, p_count - 1 do
		text = list:get_string(i)
	end
	list:clear()
	return text
end
function raw_fill(p_count)
	local list, text = filled, "row"
	for i = 1, p_count do
		raw_add_string(list, text)
	end
	for i = 0, p_count - 1 do
		text = raw_get_string(list, i)
	end
	list:clear()
	return text
end

emitted = 0
local slot = {}
function slot.selected(p_self, p_row)
	emitted = emitted + 1
end
selecting = GUI.List()
selecting.selected_signal:connect(slot, slot.selected)
quiet = GUI.List()
for i = 1, ROWS do
	selecting:add_string("r")
	quiet:add_string("r")
end
function bound_select(p_count)
	local list = selecting
	for i = 1, p_count do
		list:select(i % ROWS)
	end
end
function raw_select(p_count)
	local list, selected = quiet, slot.selected
	for i = 1, p_count do
		raw_select_and_call(list, i % ROWS, slot, selected)
	end
end
)";

// The hand-written peers: tolua's reads and the engine's text conversions,
// the same List calls, no checks.
int raw_add_string(lua_State *L) {
	((GUI::List *)tolua_tousertype(L, 1, nullptr))->add_string(lua_to_string(L, 2));
	return 0;
}

int raw_get_string(lua_State *L) {
	GUI::List *list = (GUI::List *)tolua_tousertype(L, 1, nullptr);
	lua_push_string(L, list->get_string(lua_tointeger(L, 2)));
	return 1;
}

// select on a list no slot watches, then the slot's function with a plain
// protected call, as one emission would run it.
int raw_select_and_call(lua_State *L) {
	int row = lua_tointeger(L, 2);
	((GUI::List *)tolua_tousertype(L, 1, nullptr))->select(row);
	lua_pushvalue(L, 4);
	lua_pushvalue(L, 3);
	lua_pushinteger(L, row);
	lua_pcall(L, 2, 0, 0);
	return 0;
}

struct ListState {
	lua_State *L;

	ListState() {
		L = bench_lua_state();
		lua_register(L, "raw_add_string", raw_add_string);
		lua_register(L, "raw_get_string", raw_get_string);
		lua_register(L, "raw_select_and_call", raw_select_and_call);
		bench_set_number(L, "ROWS", ROWS);
		bench_run_lua(L, SCRIPT);
	}
	~ListState() {
		bench_run_lua(L, "filled:delete() selecting:delete() quiet:delete()");
		lua_close(L);
	}

	void call(const char *p_function) {
		lua_getglobal(L, p_function);
		lua_pushinteger(L, CALLS);
		lua_call(L, 1, 0);
	}

	double emitted() {
		lua_getglobal(L, "emitted");
		double count = lua_tonumber(L, -1);
		lua_pop(L, 1);
		return count;
	}
};

void run_fill(benchmark::State &p_state, const char *p_function) {
	ListState s;
	for (auto _ : p_state)
		s.call(p_function);
}

void BM_Fill_Binding(benchmark::State &p_state) {
	run_fill(p_state, "bound_fill");
}

void BM_Fill_Raw(benchmark::State &p_state) {
	run_fill(p_state, "raw_fill");
}

void run_select(benchmark::State &p_state, const char *p_function) {
	ListState s;
	for (auto _ : p_state)
		s.call(p_function);
	if (s.emitted() != double(CALLS) * p_state.iterations())
		p_state.SkipWithError("not every select reached the slot");
}

void BM_Select_SlotEmission(benchmark::State &p_state) {
	run_select(p_state, "bound_select");
}

void BM_Select_PlainPCall(benchmark::State &p_state) {
	run_select(p_state, "raw_select");
}

BENCHMARK(BM_Fill_Binding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fill_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Select_SlotEmission)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Select_PlainPCall)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	RatioReporter reporter(RatioReporter::BEST, RatioReporter::CPU_TIME);
	bench_run(argc, argv, reporter, true);
	reporter.print_ratio("List add_string and get_string bindings/hand-written C functions (target 1.5 or less)",
			"BM_Fill_Binding", "BM_Fill_Raw");
	reporter.print_ratio("select emitting to a Lua slot/select plus a plain lua_pcall (target 2.0 or less)",
			"BM_Select_SlotEmission", "BM_Select_PlainPCall");
	return 0;
}
