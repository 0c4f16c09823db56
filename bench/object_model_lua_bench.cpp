// Engine objects from scripts. First, 10^6 set/get pairs from a Lua loop on
// a native object (the settings) through its bindings, against two plain Lua
// C functions calling the same C++ methods. Then 1,000 objects of a type
// written in Lua, saved through persistence into the SQLite store and loaded
// back by id, against the same rows inserted and selected through SQLite's
// C API; both sides run in one transaction. Ratios are times, engine over
// peer. A third line shows the least any engine could take for the second:
// the same script's own work on plain Lua tables (no engine object, no
// store) added to plain SQLite's time.

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "bench_support.h"
#include "fileio/iapi_db_sql.h"
#include "fileio/sql_client_sqlite.h"
#include "lua_bench_state.h"
#include "lua/lua_iapi_factory.h"
#include "lua/lua_values.h"
#include "types/iapi/global_vars.h"
#include "types/iapi/iapi_persist.h"

namespace {

const int PAIRS = 1000000;
const int OBJECTS = 1000;

GlobalVars *settings_of(lua_State *L) {
	return (GlobalVars *)lua_touserdata(L, lua_upvalueindex(1));
}

int plain_set(lua_State *L) {
	settings_of(L)->set(lua_to_string(L, 1), lua_to_variant(L, 2));
	return 0;
}

int plain_get(lua_State *L) {
	lua_push_variant(L, settings_of(L)->get(lua_to_string(L, 1)));
	return 1;
}

void BM_BoundSetGet(benchmark::State &p_state) {
	lua_State *L = bench_lua_state();
	bench_run_lua(L, "settings = GlobalVars:get_singleton()");
	for (auto _ : p_state)
		bench_run_lua(L, "local s = settings for i = 1, 1000000 do s:set('speed', i) local v = s:get('speed') end");
	lua_close(L);
}

void BM_PlainSetGet(benchmark::State &p_state) {
	lua_State *L = bench_lua_state();
	bench_register_closure(L, "plain_set", plain_set, GlobalVars::get_singleton());
	bench_register_closure(L, "plain_get", plain_get, GlobalVars::get_singleton());
	for (auto _ : p_state)
		bench_run_lua(L, "local set, get = plain_set, plain_get for i = 1, 1000000 do set('speed', i) local v = get('speed') end");
	lua_close(L);
}

std::string temp_file(const char *p_name) {
	static std::string dir = [] {
		char pattern[] = "/tmp/object_model_bench_XXXXXX";
		return std::string(mkdtemp(pattern));
	}();
	std::string path = dir + "/" + p_name;
	std::remove(path.c_str());
	return path;
}

// A type written in Lua with three properties, registered with the factory.
const char *const LUA_TYPE = R"(
class("Stored", Lua__IAPI)
local types = { Stored = true, IAPI = true, IObj = true }
function Stored:__init__() self.v = {} end
function Stored:get_type() return "Stored" end
function Stored:is_type(t) return types[t] == true end
function Stored:set(p, v) self.v[p] = v end
function Stored:get(p) return self.v[p] end
function Stored:get_property_list(l)
	l:push_back(IAPI.PropertyInfo(Variant.REAL, "count"))
	l:push_back(IAPI.PropertyInfo(Variant.REAL, "weight"))
	l:push_back(IAPI.PropertyInfo(Variant.STRING, "name"))
end
LuaIAPIFactory:get_singleton():register_type("Stored", function() return Stored:new() end)
)";

const char *const SAVE_AND_LOAD = R"(
local persist = IAPI_Persist:get_singleton()
for i = 1, 1000 do
	local o = Stored:new()
	o:set("count", i) o:set("weight", i * 0.5) o:set("name", "object " .. i)
	persist:save(o, "bench/" .. i)
	o:delete()
end
for id = first_id, first_id + 999 do
	persist:load(id):delete()
end
)";

// The persistence script's own work with nothing of the engine in it: the
// object, its property list and its records are plain tables, "saving" keeps
// what the listed properties read, "loading" makes an object through a
// factory function and sets them again.
const char *const PLAIN_TABLES = R"(
local Plain = {} Plain.__index = Plain
function Plain.new() local o = setmetatable({}, Plain) o.v = {} return o end
function Plain:set(p, v) self.v[p] = v end
function Plain:get(p) return self.v[p] end
local List = {} List.__index = List
function List:push_back(x) self[#self + 1] = x end
local function PropertyInfo(t, n) return { type = t, name = n } end
function Plain:get_property_list(l)
	l:push_back(PropertyInfo(3, "count"))
	l:push_back(PropertyInfo(3, "weight"))
	l:push_back(PropertyInfo(4, "name"))
end
local factory = function() return Plain.new() end
local rows = {}
local function save(o, path)
	local list = setmetatable({}, List)
	o:get_property_list(list)
	local row = { path = path }
	for k = 1, #list do
		local name = list[k].name
		row[2 * k - 1], row[2 * k] = name, o:get(name)
	end
	rows[#rows + 1] = row
end
local function load(id)
	local row, o = rows[id], factory()
	for k = 1, #row, 2 do o:set(row[k], row[k + 1]) end
	return o
end
for i = 1, 1000 do
	local o = Plain.new()
	o:set("count", i) o:set("weight", i * 0.5) o:set("name", "object " .. i)
	save(o, "bench/" .. i)
end
for id = 1, 1000 do
	load(id)
end
)";

// The timed part, kept out of line so that a profile can be limited to it
// (callgrind --toggle-collect=*save_and_load*).
__attribute__((noinline)) void save_and_load(lua_State *L, SQL_Client_SQLite &p_client) {
	p_client.transaction_begin();
	bench_run_lua(L, SAVE_AND_LOAD);
	p_client.transaction_end();
}

void BM_PersistLuaObjects(benchmark::State &p_state) {
	lua_State *L = bench_lua_state();
	LuaIAPIFactory factory;
	bench_run_lua(L, LUA_TYPE);
	int first_id = 1;
	for (auto _ : p_state) {
		p_state.PauseTiming();
		std::string file = temp_file("persist.db");
		SQL_Client_SQLite client(file.c_str());
		IAPI_DB_SQL store(&client);
		IAPI_Persist::get_singleton()->set_db(&store);
		// The store makes its tables on its first read of an open database:
		// untimed, as the peer's CREATE TABLE is, so both sides time rows.
		client.transaction_begin();
		String unused_type;
		store.get_type(first_id, unused_type);
		client.transaction_end();
		lua_pushnumber(L, first_id);
		lua_setglobal(L, "first_id");
		p_state.ResumeTiming();

		save_and_load(L, client);

		p_state.PauseTiming();
		IAPI_Persist::get_singleton()->set_db(nullptr);
		lua_gc(L, LUA_GCCOLLECT, 0);
		p_state.ResumeTiming();
	}
	lua_close(L);
}

void BM_PlainLuaTables(benchmark::State &p_state) {
	lua_State *L = bench_lua_state();
	for (auto _ : p_state) {
		bench_run_lua(L, PLAIN_TABLES);
		p_state.PauseTiming();
		lua_gc(L, LUA_GCCOLLECT, 0); // as the engine's side collects untimed
		p_state.ResumeTiming();
	}
	lua_close(L);
}

void BM_PlainSQLiteRows(benchmark::State &p_state) {
	for (auto _ : p_state) {
		p_state.PauseTiming();
		std::string file = temp_file("plain.db");
		sqlite3 *db = nullptr;
		sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
		sqlite3_exec(db, "CREATE TABLE \"objects\" (\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, \"path\" TEXT NOT NULL UNIQUE, "
						 "\"type\" TEXT NOT NULL, \"creation_params\" BLOB, \"data\" BLOB);",
				nullptr, nullptr, nullptr);
		p_state.ResumeTiming();

		sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
		sqlite3_stmt *insert = nullptr;
		sqlite3_prepare_v2(db, "INSERT INTO \"objects\" (\"path\",\"type\",\"creation_params\",\"data\") VALUES(?,?,?,?);", -1, &insert, nullptr);
		for (int i = 1; i <= OBJECTS; i++) {
			std::string path = "/bench/" + std::to_string(i);
			std::string data = std::to_string(i) + " " + std::to_string(i * 0.5) + " object " + std::to_string(i);
			sqlite3_bind_text(insert, 1, path.c_str(), -1, SQLITE_TRANSIENT);
			sqlite3_bind_text(insert, 2, "Stored", -1, SQLITE_STATIC);
			sqlite3_bind_blob(insert, 3, "", 0, SQLITE_STATIC);
			sqlite3_bind_blob(insert, 4, data.data(), int(data.size()), SQLITE_TRANSIENT);
			sqlite3_step(insert);
			sqlite3_reset(insert);
		}
		sqlite3_finalize(insert);
		sqlite3_stmt *select = nullptr;
		sqlite3_prepare_v2(db, "SELECT \"type\",\"creation_params\",\"data\" FROM \"objects\" WHERE \"id\"=?;", -1, &select, nullptr);
		for (int id = 1; id <= OBJECTS; id++) {
			sqlite3_bind_int(select, 1, id);
			if (sqlite3_step(select) == SQLITE_ROW)
				benchmark::DoNotOptimize(sqlite3_column_blob(select, 2));
			sqlite3_reset(select);
		}
		sqlite3_finalize(select);
		sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

		p_state.PauseTiming();
		sqlite3_close(db);
		p_state.ResumeTiming();
	}
}

BENCHMARK(BM_BoundSetGet)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PlainSetGet)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PersistLuaObjects)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PlainSQLiteRows)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PlainLuaTables)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	memnew(IAPI_Persist);
	IAPIRef settings(memnew(GlobalVars)); // held for the run, as set-up holds it
	RatioReporter reporter(RatioReporter::BEST, RatioReporter::CPU_TIME);
	bench_run(argc, argv, reporter);
	reporter.print_ratio("bound set/get over plain C functions (target 2 or less)", "BM_BoundSetGet", "BM_PlainSetGet");
	reporter.print_ratio("persistence of Lua objects over plain SQLite (target: plain SQLite takes 0.3 of it or more)", "BM_PersistLuaObjects", "BM_PlainSQLiteRows");
	double plain_sqlite = reporter.time("BM_PlainSQLiteRows");
	double plain_lua = reporter.time("BM_PlainLuaTables");
	if (plain_sqlite > 0 && plain_lua > 0)
		printf("ratio floor of the above: the script's own work on plain Lua tables plus plain SQLite, over plain SQLite: %.2f\n",
				(plain_lua + plain_sqlite) / plain_sqlite);
	return 0;
}
