// The cost of the list and table bindings from Lua: a begin/next/get walk of
// a 100,000-element List_int_ and 10^6 Table_String_Variant_ set/get pairs,
// against plain Lua C API functions doing the same on the same engine
// containers (elements as light userdata, the same value conversions).

#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench_support.h"
#include "lua/bindings/bindings.h"
#include "lua/lua_values.h"
#include "types/list.h"
#include "types/table.h"

namespace {

// A walk visits 100,000 elements, so the 20 iterations of WALK_ITERATIONS make 2,000,000 visits
// per benchmark.
const int LIST_SIZE = 100000;
const int PAIRS_PER_ITERATION = 1000;
const int TABLE_ITERATIONS = 1000; // 10^6 pairs per benchmark
const int WALK_ITERATIONS = 20;

typedef List<int>::Iterator IntElement;
typedef Table<String, Variant> VariantTable;

template <class T>
T *plain_object(lua_State *L, int p_index) {
	// A light userdata carries no type of its own, so this check proves only the kind of value.
	// The Lua loops must pass a pointer to exactly the T that the calling function names.
	luaL_checktype(L, p_index, LUA_TLIGHTUSERDATA);
	return static_cast<T *>(lua_touserdata(L, p_index));
}

void push_element(lua_State *L, IntElement *p_element) {
	// The end of the list has to become nil: a light userdata holding a null pointer counts as
	// true in Lua, and "while it do" would not stop.
	if (p_element)
		lua_pushlightuserdata(L, p_element);
	else
		lua_pushnil(L);
}

int plain_begin(lua_State *L) {
	push_element(L, plain_object<List<int> >(L, 1)->begin());
	return 1;
}

int plain_next(lua_State *L) {
	// The argument is the element itself, not the list, so a walk needs nothing but the pointer
	// returned by the step before.
	push_element(L, plain_object<IntElement>(L, 1)->next());
	return 1;
}

int plain_get(lua_State *L) {
	lua_pushnumber(L, plain_object<IntElement>(L, 1)->get());
	return 1;
}

int plain_set(lua_State *L) {
	// Raises an error if the value argument is absent, while an explicit nil passes and goes on to
	// lua_to_variant.
	luaL_checkany(L, 3);
	plain_object<VariantTable>(L, 1)->set(lua_to_string(L, 2), lua_to_variant(L, 3));
	return 0;
}

int plain_table_get(lua_State *L) {
	// The loops set a key right before they get it, so the lookup finds the number just stored.
	lua_push_variant(L, plain_object<VariantTable>(L, 1)->get(lua_to_string(L, 2)));
	return 1;
}

// The loops, each over the bound objects or through the plain functions.
const char *const LOOPS =
		"function bound_walk(l) local s, it = 0, l:begin() while it do s = s + it:get() it = it:next() end return s end "
		"function plain_walk(l) local s, it = 0, plain_begin(l) while it do s = s + plain_get(it) it = plain_next(it) end return s end "
		"keys = {} for i = 1, 100 do keys[i] = 'key' .. i end "
		"function bound_pairs(t, n) for i = 1, n do local k = keys[i % 100 + 1] t:set(k, i) local v = t:get(k) end end "
		"function plain_pairs(t, n) for i = 1, n do local k = keys[i % 100 + 1] plain_set(t, k, i) local v = plain_table_get(t, k) end end ";

// The containers are members handed to Lua by address, so a Containers must outlive every call
// made through its state. The destructor body closes the state first; the table and list are
// destroyed after it.
struct Containers {
	lua_State *L;
	List<int> list;
	VariantTable table;

	Containers() :
			L(luaL_newstate()) {
		luaL_openlibs(L);
		bindings_open(L);
		lua_register(L, "plain_begin", plain_begin);
		lua_register(L, "plain_next", plain_next);
		lua_register(L, "plain_get", plain_get);
		lua_register(L, "plain_set", plain_set);
		lua_register(L, "plain_table_get", plain_table_get);
		if (luaL_dostring(L, LOOPS))
			fprintf(stderr, "%s\n", lua_tostring(L, -1));
		// The list holds 0 to 99,999, so a walk adds up to 4,999,950,000. That is beyond a 32-bit
		// int but exact in a Lua number, which is a double by default.
		for (int i = 0; i < LIST_SIZE; i++)
			list.push_back(i);
	}
	~Containers() { lua_close(L); }

	// Calls p_loop with the container, as the bound object or as a light
	// userdata, and p_count when it is not 0.
	void call(const char *p_loop, void *p_container, const char *p_type, int p_count) {
		lua_getglobal(L, p_loop);
		// A null p_type selects the plain side; otherwise it is the bound type's name, such as
		// "List<int>".
		if (p_type)
			lua_push_object(L, p_container, p_type);
		else
			lua_pushlightuserdata(L, p_container);
		if (p_count)
			lua_pushnumber(L, p_count);
		// The walks take the container alone and the pair loops also take n, so the argument count
		// follows p_count. The sum a walk returns is discarded.
		lua_call(L, p_count ? 2 : 1, 0);
	}
};

void BM_ListWalk(benchmark::State &p_state, bool p_bound) {
	Containers c;
	for (auto _ : p_state)
		c.call(p_bound ? "bound_walk" : "plain_walk", &c.list, p_bound ? "List<int>" : nullptr, 0);
	p_state.SetItemsProcessed(p_state.iterations() * LIST_SIZE);
}

void BM_TablePairs(benchmark::State &p_state, bool p_bound) {
	// The key index i % 100 + 1 runs through 1 to 100: i = 1 picks key2 and i = 100 picks key1.
	// The 1000 pairs of an iteration thus set each key ten times, and later iterations work on
	// keys already present.
	Containers c;
	for (auto _ : p_state)
		c.call(p_bound ? "bound_pairs" : "plain_pairs", &c.table, p_bound ? "Table<String,Variant>" : nullptr,
				PAIRS_PER_ITERATION);
	p_state.SetItemsProcessed(p_state.iterations() * PAIRS_PER_ITERATION);
}

BENCHMARK_CAPTURE(BM_ListWalk, bound, true)->Iterations(WALK_ITERATIONS);
BENCHMARK_CAPTURE(BM_ListWalk, plain, false)->Iterations(WALK_ITERATIONS);
BENCHMARK_CAPTURE(BM_TablePairs, bound, true)->Iterations(TABLE_ITERATIONS);
BENCHMARK_CAPTURE(BM_TablePairs, plain, false)->Iterations(TABLE_ITERATIONS);

} // namespace

int main(int argc, char **argv) {
	// Has to precede bench_run, since the benchmarks build their containers as they run.
	bench_install_pools();
	RatioReporter reporter(RatioReporter::EACH_RUN, RatioReporter::CPU_TIME);
	bench_run(argc, argv, reporter);
	// These strings must equal the registered names, including the iteration count that the
	// library appends.
	reporter.print_ratio("List_int_ begin/next/get walk bound/plain (target 2 or less)", "BM_ListWalk/bound/iterations:20",
			"BM_ListWalk/plain/iterations:20");
	reporter.print_ratio("Table set/get pairs bound/plain (target 2 or less)", "BM_TablePairs/bound/iterations:1000",
			"BM_TablePairs/plain/iterations:1000");
	return 0;
}
