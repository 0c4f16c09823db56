// GUI bindings from Lua: 1,000 calls of Rect has_point, Frame is_visible
// and Point + through their bindings, against hand-written Lua C functions
// doing the same work on the same objects; and the toolkit asking a script
// widget for get_minimum_size_internal (the wrapper's lookup, call and
// Point read-back) against a plain lua_pcall of the same Lua function.

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "gui/base/widget.h"
#include "lua/bindings/bindings.h"
#include "lua/lua_object_boxes.h"

namespace {

// Passes of the script's loop in one benchmark iteration. Each pass makes three calls, so one
// iteration times 3,000 of them on either side.
const int CALLS = 1000;

// `bound` and `raw` must stay the same loop apart from how the three calls are made, or the ratio
// would also measure the difference between the loops. Both copy the objects into locals first, so
// global lookups of them stay out of the loop.
const char *const SCRIPT = R"(
rect = GUI.Rect(GUI.Point(0, 0), GUI.Point(10, 10))
point = GUI.Point(3, 4)
other = GUI.Point(5, 6)
frame = GUI.Widget()
class("Sized", GUI.Lua__Widget)
function Sized:get_minimum_size_internal() return GUI.Point(50, 20) end
sized = Sized:new()
function bound(p_count)
	local r, p, f, o = rect, point, frame, other
	local hit, visible, sum
	for i = 1, p_count do
		hit = r:has_point(p)
		visible = f:is_visible()
		sum = p + o
	end
	return sum
end
function raw(p_count)
	local r, p, f, o = rect, point, frame, other
	local hit, visible, sum
	for i = 1, p_count do
		hit = raw_has_point(r, p)
		visible = raw_is_visible(f)
		sum = raw_add(p, o)
	end
	return sum
end
)";

// The hand-written peers: tolua's reads, the same engine calls, no checks.
int raw_has_point(lua_State *L) {
	GUI::Rect *rect = (GUI::Rect *)tolua_tousertype(L, 1, nullptr);
	lua_pushboolean(L, rect->has_point(*(GUI::Point *)tolua_tousertype(L, 2, nullptr)));
	return 1;
}

// The cast from void pointer adjusts nothing, so it relies on the Frame part of the script's
// GUI.Widget sitting at the address tolua hands back.
int raw_is_visible(lua_State *L) {
	lua_pushboolean(L, ((GUI::Frame *)tolua_tousertype(L, 1, nullptr))->is_visible());
	return 1;
}

int raw_add(lua_State *L) {
	GUI::Point *a = (GUI::Point *)tolua_tousertype(L, 1, nullptr);
	lua_push_copy(L, *a + *(GUI::Point *)tolua_tousertype(L, 2, nullptr), "GUI::Point");
	return 1;
}

struct GuiState {
	lua_State *L;

	GuiState() {
		L = luaL_newstate();
		luaL_openlibs(L);
		bindings_open(L);
		lua_register(L, "raw_has_point", raw_has_point);
		lua_register(L, "raw_is_visible", raw_is_visible);
		lua_register(L, "raw_add", raw_add);
		// A compile error skips the pcall. Either failure leaves its message on top of the stack,
		// where the print reads it.
		if (luaL_loadstring(L, SCRIPT) || lua_pcall(L, 0, 0, 0))
			fprintf(stderr, "GUI script: %s\n", lua_tostring(L, -1));
	}
	// The delete is itself a script call, so it has to run before the state closes.
	~GuiState() {
		luaL_dostring(L, "sized:delete()");
		lua_close(L);
	}

	// The pointer outlives the pop because the global `sized` still refers to the object. It is
	// good until the destructor deletes that object.
	GUI::Widget *sized() {
		lua_getglobal(L, "sized");
		GUI::Widget *widget = static_cast<GUI::Widget *>(tolua_tousertype(L, -1, nullptr));
		lua_pop(L, 1);
		return widget;
	}
};

void run_calls(benchmark::State &p_state, const char *p_function) {
	GuiState s;
	for (auto _ : p_state) {
		lua_getglobal(s.L, p_function);
		lua_pushnumber(s.L, CALLS);
		lua_call(s.L, 1, 1);
		// Drops the returned sum, so the stack is level again before the next iteration.
		lua_pop(s.L, 1);
	}
}

void BM_Calls_Binding(benchmark::State &p_state) {
	run_calls(p_state, "bound");
}

void BM_Calls_Raw(benchmark::State &p_state) {
	run_calls(p_state, "raw");
}

void BM_Override_FromToolkit(benchmark::State &p_state) {
	GuiState s;
	GUI::Widget *widget = s.sized();
	int width = 0;
	for (auto _ : p_state)
		width += widget->get_minimum_size_internal().x;
	// Each call should add the x of Point(50, 20), so 3 iterations must total 150.
	if (width != 50 * p_state.iterations())
		p_state.SkipWithError("the script's size did not arrive");
}

void BM_Override_PlainPCall(benchmark::State &p_state) {
	GuiState s;
	lua_State *L = s.L;
	int width = 0;
	for (auto _ : p_state) {
		// The function is looked up by name inside the timed loop, since the wrapper's side pays
		// for a lookup too.
		lua_getglobal(L, "Sized");
		lua_getfield(L, -1, "get_minimum_size_internal");
		lua_getglobal(L, "sized");
		lua_pcall(L, 1, 1, 0);
		width += ((GUI::Point *)tolua_tousertype(L, -1, nullptr))->x;
		// The pcall consumed the function and its argument, leaving the result above the `Sized`
		// table, hence two to pop.
		lua_pop(L, 2);
	}
	if (width != 50 * p_state.iterations())
		p_state.SkipWithError("the script's size did not arrive");
}

BENCHMARK(BM_Calls_Binding);
BENCHMARK(BM_Calls_Raw);
BENCHMARK(BM_Override_FromToolkit);
BENCHMARK(BM_Override_PlainPCall);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	RatioReporter reporter(RatioReporter::BEST, RatioReporter::CPU_TIME);
	bench_run(argc, argv, reporter, true);
	reporter.print_ratio("has_point, is_visible and Point + bindings/hand-written C functions (target 1.5 or less)",
			"BM_Calls_Binding", "BM_Calls_Raw");
	reporter.print_ratio("toolkit calling a script get_minimum_size_internal/plain lua_pcall (target 2.0 or less)",
			"BM_Override_FromToolkit", "BM_Override_PlainPCall");
	return 0;
}
