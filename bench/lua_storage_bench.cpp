// Storage from Lua: 10^6 add_uint32 calls through the Serializer_File
// binding, against a plain Lua C function that fwrites each value; and 1000
// IAPIData objects saved through IAPI_DB_SQL from Lua, against the sqlite3
// program inserting the same number of rows in one transaction.

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "drivers/posix/dir_access_posix.h"
#include "drivers/posix/file_access_posix.h"
#include "lua/bindings/bindings.h"
#include "types/iapi/iapi_persist.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const int VALUES = 1000000;
const int OBJECTS = 1000;

std::string folder;

// plain_open(path) gives a FILE* as a light userdata; plain_add_uint32(f, v)
// writes the value's four bytes, least significant first, as add_uint32 does.
int plain_open(lua_State *L) {
	lua_pushlightuserdata(L, fopen(luaL_checkstring(L, 1), "wb"));
	return 1;
}

int plain_add_uint32(lua_State *L) {
	FILE *f = static_cast<FILE *>(lua_touserdata(L, 1));
	Uint32 value = Uint32(Sint64(luaL_checknumber(L, 2)));
	unsigned char bytes[4] = { Uint8(value), Uint8(value >> 8), Uint8(value >> 16), Uint8(value >> 24) };
	fwrite(bytes, 1, 4, f);
	return 0;
}

int plain_close(lua_State *L) {
	fclose(static_cast<FILE *>(lua_touserdata(L, 1)));
	return 0;
}

const char *const LOOPS =
		"function bound_write(path, n) local f = FileAccess:create() f:open(path, FileAccess.WRITE) "
		"  local s = Serializer_File:new(f) for i = 1, n do s:add_uint32(i) end s:delete() f:close() f:delete() end "
		"function plain_write(path, n) local f = plain_open(path) "
		"  for i = 1, n do plain_add_uint32(f, i) end plain_close(f) end "
		"function store_objects(path, n) os.remove(path) local c = SQL_Client_SQLite:new(path) "
		"  local store = IAPI_DB_SQL:new(c) c:transaction_begin() "
		"  for i = 1, n do local o = IAPIData:new_local() o:set('value', i) store:save(o, 'object ' .. i) end "
		"  c:transaction_end() store:delete() c:delete() collectgarbage() end ";

lua_State *make_state() {
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	bindings_open(L);
	lua_register(L, "plain_open", plain_open);
	lua_register(L, "plain_add_uint32", plain_add_uint32);
	lua_register(L, "plain_close", plain_close);
	if (luaL_dostring(L, LOOPS))
		fprintf(stderr, "%s\n", lua_tostring(L, -1));
	return L;
}

void run_loop(benchmark::State &p_state, lua_State *L, const char *p_loop, const std::string &p_path, int p_count) {
	lua_getglobal(L, p_loop);
	lua_pushstring(L, p_path.c_str());
	lua_pushnumber(L, p_count);
	if (lua_pcall(L, 2, 0, 0)) {
		p_state.SkipWithError(lua_tostring(L, -1));
		lua_pop(L, 1);
	}
}

void BM_AddUint32(benchmark::State &p_state, const char *p_loop) {
	lua_State *L = make_state();
	for (auto _ : p_state)
		run_loop(p_state, L, p_loop, folder + "/values.bin", VALUES);
	lua_close(L);
}

void BM_SaveObjects_Lua(benchmark::State &p_state) {
	lua_State *L = make_state();
	for (auto _ : p_state)
		run_loop(p_state, L, "store_objects", folder + "/objects.db", OBJECTS);
	lua_close(L);
}

// The same rows inserted by the sqlite3 program in one transaction.
void BM_SaveObjects_Sqlite3(benchmark::State &p_state) {
	std::string script = folder + "/rows.sql";
	FILE *sql = fopen(script.c_str(), "w");
	fprintf(sql, "create table objects (id integer primary key, path text, type text, creation_params blob, data blob);\nbegin;\n");
	for (int i = 1; i <= OBJECTS; i++)
		fprintf(sql, "insert into objects (path, type, creation_params, data) values ('object %d', 'IAPIData', x'', x'0500000076616c7565020000000%d');\n", i, i % 10);
	fprintf(sql, "commit;\n");
	fclose(sql);
	std::string command = "rm -f '" + folder + "/rows.db' && sqlite3 '" + folder + "/rows.db' < '" + script + "'";
	for (auto _ : p_state) {
		if (system(command.c_str()) != 0)
			p_state.SkipWithError("sqlite3 failed");
	}
}

// Single runs of a few hundred milliseconds on a shared machine vary by half;
// the median of several agrees from one run of the program to the next.
BENCHMARK_CAPTURE(BM_AddUint32, bound, "bound_write")->Iterations(1)->Repetitions(9)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AddUint32, plain, "plain_write")->Iterations(1)->Repetitions(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveObjects_Lua)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveObjects_Sqlite3)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	FileAccessPosix::set_as_default();
	DirAccessPosix::set_as_default();
	char pattern[] = "/tmp/lua_storage_bench_XXXXXX";
	folder = mkdtemp(pattern);
	IAPI_Persist persist; // the store's saves go through the object registry
	RatioReporter reporter(RatioReporter::MEDIAN, RatioReporter::REAL_TIME);
	bench_run(argc, argv, reporter);
	reporter.print_ratio("10^6 add_uint32 bound/plain (target 1.5 or less)", "BM_AddUint32/bound", "BM_AddUint32/plain");
	reporter.print_ratio("1000 objects sqlite3/IAPI_DB_SQL from Lua (target 0.5 or more)",
			"BM_SaveObjects_Sqlite3", "BM_SaveObjects_Lua");
	std::string cleanup = "rm -rf '" + folder + "'";
	return system(cleanup.c_str()) == 0 ? 0 : 1;
}
