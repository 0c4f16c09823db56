// The cost of the math value bindings from Lua: Vector3 a + b, v:dot(w),
// Matrix4 m * m and Quat:slerp through the generated bindings, against the
// same operations written with the plain Lua C API on a plain userdata
// (checked with luaL_checkudata, new values collected by Lua).

#include <benchmark/benchmark.h>

#include <new>

#include "bench_support.h"
#include "lua/bindings/bindings.h"
#include "types/math/matrix4.h"
#include "types/math/quat.h"

namespace {

const int LOOPS_PER_ITERATION = 1000;
// Also part of the reported names: main looks the results up with "iterations:1000" in them.
const int ITERATIONS = 1000; // 10^6 Lua loop turns per benchmark

template <class T>
T *check_plain(lua_State *L, int p_index, const char *p_type) {
	// A value of another type raises a Lua error, so callers need no null test. The pointer leads
	// into the userdata's own memory and is good while Lua still holds that value, as it does for
	// a function's arguments.
	return static_cast<T *>(luaL_checkudata(L, p_index, p_type));
}

template <class T>
void push_plain(lua_State *L, const T &p_value, const char *p_type) {
	// The value is copied into memory that Lua owns. plain_type sets no __gc, so collection frees
	// that memory without running a destructor, and T must not depend on one.
	new (lua_newuserdata(L, sizeof(T))) T(p_value);
	luaL_getmetatable(L, p_type);
	lua_setmetatable(L, -2);
}

int plain_vector_new(lua_State *L) {
	push_plain(L, Vector3(luaL_checknumber(L, 1), luaL_checknumber(L, 2), luaL_checknumber(L, 3)), "PlainVector3");
	return 1;
}

int plain_vector_add(lua_State *L) {
	// Lua calls __add when either operand has it, so a number may arrive on one side; checking
	// both turns that into a Lua error.
	const Vector3 &a = *check_plain<Vector3>(L, 1, "PlainVector3");
	const Vector3 &b = *check_plain<Vector3>(L, 2, "PlainVector3");
	// The sum is complete before push_plain allocates, and neither operand changes.
	push_plain(L, a + b, "PlainVector3");
	return 1;
}

int plain_vector_dot(lua_State *L) {
	const Vector3 &a = *check_plain<Vector3>(L, 1, "PlainVector3");
	lua_pushnumber(L, a.dot(*check_plain<Vector3>(L, 2, "PlainVector3")));
	return 1;
}

int plain_matrix_new(lua_State *L) {
	// Takes no arguments and repeats the rotation and translation that LOOPS gives to bound.m. The
	// two must stay equal for both sides to multiply the same matrix.
	push_plain(L, Matrix4().rotate_x(0.5).translate(1, 2, 3), "PlainMatrix4");
	return 1;
}

int plain_matrix_mul(lua_State *L) {
	const Matrix4 &a = *check_plain<Matrix4>(L, 1, "PlainMatrix4");
	// mul_loop passes one matrix as both operands, so both pointers may be the same. The product
	// goes into a new userdata and m keeps its value from turn to turn.
	push_plain(L, a * *check_plain<Matrix4>(L, 2, "PlainMatrix4"), "PlainMatrix4");
	return 1;
}

int plain_quat_new(lua_State *L) {
	push_plain(L, Quat(luaL_checknumber(L, 1), luaL_checknumber(L, 2), luaL_checknumber(L, 3), luaL_checknumber(L, 4)),
			"PlainQuat");
	return 1;
}

int plain_quat_slerp(lua_State *L) {
	Quat *self = check_plain<Quat>(L, 1, "PlainQuat");
	// Works in place: the first quaternion is overwritten and no userdata is created, so q carries
	// its value into the next turn of the loop.
	self->slerp(*check_plain<Quat>(L, 2, "PlainQuat"), luaL_checknumber(L, 3));
	// Cutting the stack to one entry drops the second quaternion and the weight, leaving the first
	// argument as the return value.
	lua_settop(L, 1);
	return 1;
}

// A metatable with the operator p_event and the methods of p_methods.
void plain_type(lua_State *L, const char *p_type, const char *p_event, lua_CFunction p_operator, const luaL_Reg *p_methods) {
	luaL_newmetatable(L, p_type);
	// PlainQuat has no operator and passes null here.
	if (p_event) {
		lua_pushcfunction(L, p_operator);
		lua_setfield(L, -2, p_event);
	}
	lua_newtable(L);
	// The array ends at an entry with a null name. A null p_methods, as for PlainMatrix4, skips
	// the loop and gives an empty __index table.
	for (; p_methods && p_methods->name; p_methods++) {
		lua_pushcfunction(L, p_methods->func);
		lua_setfield(L, -2, p_methods->name);
	}
	lua_setfield(L, -2, "__index");
	// The registry keeps the metatable under p_type, where push_plain looks it up.
	lua_pop(L, 1);
}

// The null entry stops the loop in plain_type and must stay last when methods are added.
const luaL_Reg VECTOR_METHODS[] = { { "dot", plain_vector_dot }, { nullptr, nullptr } };
const luaL_Reg QUAT_METHODS[] = { { "slerp", plain_quat_slerp }, { nullptr, nullptr } };

// Both kinds of values and the loops over them: the bound values are made by
// the class tables, the plain ones by PlainVector3, PlainMatrix4, PlainQuat.
const char *const LOOPS =
		"function add_loop(a, b, n) for i = 1, n do local c = a + b end end "
		"function dot_loop(a, b, n) local s = 0 for i = 1, n do s = s + a:dot(b) end return s end "
		"function mul_loop(m, n) for i = 1, n do local c = m * m end end "
		"function slerp_loop(q, r, n) for i = 1, n do q:slerp(r, 0.5) end end "
		"bound = { a = Vector3(1, 2, 3), b = Vector3(4, 5, 6), m = Matrix4():rotate_x(0.5):translate(1, 2, 3), "
		"  q = Quat(0, 0, 0, 1), r = Quat(0, 0.6, 0, 0.8) } "
		"plain = { a = PlainVector3(1, 2, 3), b = PlainVector3(4, 5, 6), m = PlainMatrix4(), "
		"  q = PlainQuat(0, 0, 0, 1), r = PlainQuat(0, 0.6, 0, 0.8) } ";

lua_State *make_state() {
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	bindings_open(L);
	// The metatables and constructors come before LOOPS because that chunk calls PlainVector3,
	// PlainMatrix4 and PlainQuat while it runs.
	plain_type(L, "PlainVector3", "__add", plain_vector_add, VECTOR_METHODS);
	plain_type(L, "PlainMatrix4", "__mul", plain_matrix_mul, nullptr);
	plain_type(L, "PlainQuat", nullptr, nullptr, QUAT_METHODS);
	lua_register(L, "PlainVector3", plain_vector_new);
	lua_register(L, "PlainMatrix4", plain_matrix_new);
	lua_register(L, "PlainQuat", plain_quat_new);
	if (luaL_dostring(L, LOOPS))
		fprintf(stderr, "%s\n", lua_tostring(L, -1));
	return L;
}

// Runs loop(values[first], [values[second],] LOOPS_PER_ITERATION).
void run_loop(benchmark::State &p_state, const char *p_values, const char *p_loop, const char *p_first,
		const char *p_second) {
	// A fresh state per run means that a q changed by slerp, or garbage from another loop, does
	// not carry over into the next benchmark.
	lua_State *L = make_state();
	for (auto _ : p_state) {
		lua_getglobal(L, p_loop);
		lua_getglobal(L, p_values);
		lua_getfield(L, -1, p_first);
		// Takes the values table out from under the field, so the stack goes from loop, values,
		// first to loop, first.
		lua_remove(L, -2);
		// Counts the first value and the loop count; a second value makes it 3. So mul_loop gets
		// (m, 1000) and add_loop gets (a, b, 1000).
		int args = 2;
		if (p_second) {
			lua_getglobal(L, p_values);
			lua_getfield(L, -1, p_second);
			lua_remove(L, -2);
			args++;
		}
		lua_pushnumber(L, LOOPS_PER_ITERATION);
		// Arguments and function are consumed and results dropped, so the stack does not grow over
		// the iterations.
		lua_call(L, args, 0);
	}
	p_state.SetItemsProcessed(p_state.iterations() * LOOPS_PER_ITERATION);
	lua_close(L);
}

void BM_Vector3_Add(benchmark::State &p_state, const char *p_values) {
	// On the plain side each turn creates a userdata that is dropped at once, so the collector's
	// work is part of the measured time.
	run_loop(p_state, p_values, "add_loop", "a", "b");
}

void BM_Vector3_Dot(benchmark::State &p_state, const char *p_values) {
	run_loop(p_state, p_values, "dot_loop", "a", "b");
}

void BM_Matrix4_Mul(benchmark::State &p_state, const char *p_values) {
	// The null second name makes run_loop leave that argument out, since mul_loop multiplies m by
	// itself.
	run_loop(p_state, p_values, "mul_loop", "m", nullptr);
}

void BM_Quat_Slerp(benchmark::State &p_state, const char *p_values) {
	run_loop(p_state, p_values, "slerp_loop", "q", "r");
}

BENCHMARK_CAPTURE(BM_Vector3_Add, bound, "bound")->Iterations(ITERATIONS);
BENCHMARK_CAPTURE(BM_Vector3_Add, plain, "plain")->Iterations(ITERATIONS);
BENCHMARK_CAPTURE(BM_Vector3_Dot, bound, "bound")->Iterations(ITERATIONS);
BENCHMARK_CAPTURE(BM_Vector3_Dot, plain, "plain")->Iterations(ITERATIONS);
BENCHMARK_CAPTURE(BM_Matrix4_Mul, bound, "bound")->Iterations(ITERATIONS);
BENCHMARK_CAPTURE(BM_Matrix4_Mul, plain, "plain")->Iterations(ITERATIONS);
BENCHMARK_CAPTURE(BM_Quat_Slerp, bound, "bound")->Iterations(ITERATIONS);
BENCHMARK_CAPTURE(BM_Quat_Slerp, plain, "plain")->Iterations(ITERATIONS);

} // namespace

int main(int argc, char **argv) {
	// Precedes bench_run so that the pools exist before a benchmark opens the bindings.
	bench_install_pools();
	RatioReporter reporter(RatioReporter::EACH_RUN, RatioReporter::CPU_TIME);
	bench_run(argc, argv, reporter);

	// The lookup is by full name: function, capture name and iteration count, joined by slashes.
	reporter.print_ratio("Vector3 a + b bound/plain (target 1.5 or less)", "BM_Vector3_Add/bound/iterations:1000",
			"BM_Vector3_Add/plain/iterations:1000");
	reporter.print_ratio("Vector3 dot bound/plain (target 2 or less)", "BM_Vector3_Dot/bound/iterations:1000",
			"BM_Vector3_Dot/plain/iterations:1000");
	reporter.print_ratio("Matrix4 m * m bound/plain (target 1.5 or less)", "BM_Matrix4_Mul/bound/iterations:1000",
			"BM_Matrix4_Mul/plain/iterations:1000");
	reporter.print_ratio("Quat slerp bound/plain", "BM_Quat_Slerp/bound/iterations:1000",
			"BM_Quat_Slerp/plain/iterations:1000");
	return 0;
}
