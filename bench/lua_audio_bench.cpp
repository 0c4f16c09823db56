// The cost of the audio bindings from Lua: server:is_fx_active(id) and an
// effect record's volume read and written back, through the generated
// bindings, against the same operations written with the plain Lua C API
// (a userdata checked with luaL_checkudata, a field read and written by
// name). Target: bound/plain at most 1.5.

#include "bench_support.h"
#include "lua_bench_state.h"

#include <lua.hpp>
#include <cstring>
#include <mutex>
#include <new>

#include "audio/audio_server_software.h"

namespace {

const int LOOPS_PER_ITERATION = 1000;
// Google Benchmark appends a fixed iteration count to the benchmark's name, so the
// "iterations:1000" strings in main have to change together with this number.
const int ITERATIONS = 1000; // 10^6 Lua loop turns per benchmark

// The software server with a plain mutex as its audio lock (no device).
class BenchServer : public AudioServerSoftware {
	// std::mutex is not recursive, so a thread that already holds the audio lock must not call
	// lock() again.
	std::mutex audio_mutex;

public:
	void lock() override { audio_mutex.lock(); }
	void unlock() override { audio_mutex.unlock(); }
	BenchServer() :
			AudioServerSoftware(1 << 20) {}
};

int plain_is_fx_active(lua_State *L) {
	// The userdata is a box holding a pointer, hence the extra dereference. make_state takes an
	// AudioServer *, so the address stored as void * is already the base pointer that this cast
	// reads back.
	AudioServer *server = *static_cast<AudioServer **>(luaL_checkudata(L, 1, "PlainServer"));
	lua_pushboolean(L, server->is_fx_active(int(luaL_checknumber(L, 2))));
	return 1;
}

AudioServer::FxParams *check_plain_params(lua_State *L) {
	// Unlike the server, the record lives inside the userdata itself, so the checked address is
	// the record and needs no second dereference.
	return static_cast<AudioServer::FxParams *>(luaL_checkudata(L, 1, "PlainFxParams"));
}

int plain_params_index(lua_State *L) {
	AudioServer::FxParams *params = check_plain_params(L);
	// Returning no results makes Lua read any other field as nil.
	if (strcmp(luaL_checkstring(L, 2), "volume") != 0)
		return 0;
	lua_pushnumber(L, params->volume);
	return 1;
}

int plain_params_newindex(lua_State *L) {
	AudioServer::FxParams *params = check_plain_params(L);
	// Lua calls __newindex with the userdata, the key and the new value at 1, 2 and 3. Any other
	// key is ignored without an error.
	if (strcmp(luaL_checkstring(L, 2), "volume") == 0)
		params->volume = float(luaL_checknumber(L, 3));
	return 0;
}

const char *const LOOPS =
		"function active_loop(s, n) for i = 1, n do s:is_fx_active(5) end end "
		"function volume_loop(p, n) for i = 1, n do p.volume = p.volume end end "
		"bound = { server = AudioServer:get_singleton(), params = AudioServer.FxParams() } ";

// The chunk in LOOPS calls AudioServer:get_singleton() as it runs, so the server must be
// constructed before this is called.
lua_State *make_state(AudioServer *p_server) {
	lua_State *L = bench_lua_state();
	bench_plain_type(L, "PlainServer", { { "is_fx_active", plain_is_fx_active } });
	luaL_newmetatable(L, "PlainFxParams");
	lua_pushcfunction(L, plain_params_index);
	lua_setfield(L, -2, "__index");
	lua_pushcfunction(L, plain_params_newindex);
	lua_setfield(L, -2, "__newindex");
	// The metatable stays in the registry under its name; the pop only clears the stack, and
	// luaL_getmetatable finds it again below.
	lua_pop(L, 1);
	bench_run_lua(L, LOOPS);
	lua_newtable(L);
	bench_push_plain(L, p_server, "PlainServer");
	lua_setfield(L, -2, "server");
	new (lua_newuserdata(L, sizeof(AudioServer::FxParams))) AudioServer::FxParams();
	luaL_getmetatable(L, "PlainFxParams");
	lua_setmetatable(L, -2);
	lua_setfield(L, -2, "params");
	lua_setglobal(L, "plain");
	return L;
}

void run_loop(benchmark::State &p_state, const char *p_values, const char *p_loop, const char *p_value) {
	BenchServer *server = memnew(BenchServer);
	lua_State *L = make_state(server);
	for (auto _ : p_state) {
		lua_getglobal(L, p_loop);
		lua_getglobal(L, p_values);
		lua_getfield(L, -1, p_value);
		// Dropping the values table leaves the loop function and its object. With the count
		// pushed, lua_call consumes all three, so the stack is level after each iteration.
		lua_remove(L, -2);
		lua_pushnumber(L, LOOPS_PER_ITERATION);
		lua_call(L, 2, 0);
	}
	p_state.SetItemsProcessed(p_state.iterations() * LOOPS_PER_ITERATION);
	// The state holds pointers to the server in both tables, so it is closed while the server
	// still exists.
	lua_close(L);
	memdelete(server);
}

void BM_IsFxActive(benchmark::State &p_state, const char *p_values) {
	run_loop(p_state, p_values, "active_loop", "server");
}

void BM_FxParamsVolume(benchmark::State &p_state, const char *p_values) {
	run_loop(p_state, p_values, "volume_loop", "params");
}

BENCHMARK_CAPTURE(BM_IsFxActive, bound, "bound")->Iterations(ITERATIONS);
BENCHMARK_CAPTURE(BM_IsFxActive, plain, "plain")->Iterations(ITERATIONS);
BENCHMARK_CAPTURE(BM_FxParamsVolume, bound, "bound")->Iterations(ITERATIONS);
BENCHMARK_CAPTURE(BM_FxParamsVolume, plain, "plain")->Iterations(ITERATIONS);

} // namespace

int main(int argc, char **argv) {
	// Runs ahead of the benchmarks because run_loop creates its server with memnew.
	bench_install_pools();
	RatioReporter reporter(RatioReporter::EACH_RUN, RatioReporter::CPU_TIME);
	bench_run(argc, argv, reporter);

	reporter.print_ratio("is_fx_active bound/plain (target 1.5 or less)", "BM_IsFxActive/bound/iterations:1000",
			"BM_IsFxActive/plain/iterations:1000");
	reporter.print_ratio("FxParams.volume read and write bound/plain (target 1.5 or less)",
			"BM_FxParamsVolume/bound/iterations:1000", "BM_FxParamsVolume/plain/iterations:1000");
	return 0;
}
