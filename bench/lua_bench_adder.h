#ifndef LUA_BENCH_ADDER_H
#define LUA_BENCH_ADDER_H

// The method both Lua bindings of the benchmark call: the generated one
// (lua_bench.pkg) and one written with the plain Lua C API.
struct BenchAdder {
	double add(double p_a, double p_b) const { return p_a + p_b; }
};

#endif
