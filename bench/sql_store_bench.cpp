// The SQL object store against plain SQLite: 10,000 small objects are saved
// (each a new row) and loaded back by id, all in one transaction. The store
// serializes each object, keeps its path unique and binds every value; the
// peer inserts and selects the same rows with one reused prepared statement.
// The ratios are throughputs, store over plain SQLite (1.0 would be as fast).

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "drivers/libc/memory_pool_dynamic_malloc.h"
#include "drivers/libc/memory_pool_static_malloc.h"
#include "fileio/iapi_db_sql.h"
#include "fileio/serializer_array.h"
#include "fileio/sql_client_sqlite.h"
#include "os/memory.h"
#include "types/iapi/iapi_persist.h"

namespace {

const int OBJECT_COUNT = 10000;

// The store's own table layout, so that both sides write the same rows.
const char *CREATE_TABLES =
		"CREATE TABLE IF NOT EXISTS \"objects\" (\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, "
		"\"path\" TEXT NOT NULL UNIQUE, \"type\" TEXT NOT NULL, \"creation_params\" BLOB, \"data\" BLOB);"
		"CREATE TABLE IF NOT EXISTS \"dependencies\" (\"id\" INTEGER NOT NULL, \"depends_id\" INTEGER NOT NULL);"
		"CREATE INDEX IF NOT EXISTS \"dependencies_by_id\" ON \"dependencies\" (\"id\");";

// A small object: a number, a real and a short name.
class BenchObject : public IAPI {
	int count = 0;
	double weight = 0;
	String name;

public:
	String get_type() const override { return "BenchObject"; }
	bool is_type(String p_type) const override { return p_type == "BenchObject" || IAPI::is_type(p_type); }
	void set(String p_path, const Variant &p_value) override {
		if (p_path == "count")
			count = p_value.get_int();
		else if (p_path == "weight")
			weight = p_value.get_real();
		else if (p_path == "name")
			name = p_value.get_string();
	}
	Variant get(String p_path) const override {
		if (p_path == "count")
			return count;
		if (p_path == "weight")
			return weight;
		return p_path == "name" ? Variant(name) : Variant();
	}
	void get_property_list(List<PropertyInfo> *p_list) const override {
		p_list->push_back(PropertyInfo(Variant::INT, "count"));
		p_list->push_back(PropertyInfo(Variant::REAL, "weight"));
		p_list->push_back(PropertyInfo(Variant::STRING, "name"));
	}
};

IAPIRef make_object(int p_index) {
	IAPIRef obj(memnew(BenchObject));
	obj->set("count", p_index);
	obj->set("weight", p_index * 0.5);
	obj->set("name", String("object ") + String::num(p_index));
	return obj;
}

std::string object_path(int p_index) {
	return "/bench/objects/" + std::to_string(p_index);
}

// What the store writes for an object: its row's blobs.
struct Row {
	std::string path;
	std::vector<Uint8> params;
	std::vector<Uint8> data;
};

std::vector<Uint8> bytes_of(SerializerArray &p_writer) {
	DVector<Uint8> data = p_writer.get_data();
	std::vector<Uint8> out(data.size());
	for (int i = 0; i < data.size(); i++)
		out[i] = data[i];
	return out;
}

const std::vector<Row> &rows() {
	static std::vector<Row> all = [] {
		std::vector<Row> out;
		for (int i = 0; i < OBJECT_COUNT; i++) {
			IAPIRef obj = make_object(i);
			SerializerArray writer;
			obj->serialize_creation_params(&writer);
			std::vector<Uint8> params = bytes_of(writer);
			writer.clear();
			obj->serialize(&writer, IAPI::PropertyInfo::USAGE_DATABASE);
			out.push_back({ object_path(i), params, bytes_of(writer) });
		}
		return out;
	}();
	return all;
}

std::string temp_db(const char *p_name) {
	static std::string dir = [] {
		char pattern[] = "/tmp/sql_store_bench_XXXXXX";
		return std::string(mkdtemp(pattern));
	}();
	return dir + "/" + p_name;
}

sqlite3 *open_plain(const std::string &p_path) {
	sqlite3 *db = nullptr;
	sqlite3_open_v2(p_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
	sqlite3_exec(db, CREATE_TABLES, nullptr, nullptr, nullptr);
	return db;
}

void BM_StoreSave(benchmark::State &p_state) {
	std::vector<IAPIRef> objects;
	for (int i = 0; i < OBJECT_COUNT; i++)
		objects.push_back(make_object(i));
	std::vector<String> paths;
	for (int i = 0; i < OBJECT_COUNT; i++)
		paths.push_back(String(object_path(i).c_str()));
	for (auto _ : p_state) {
		p_state.PauseTiming();
		std::string file = temp_db("store_save.db");
		std::remove(file.c_str());
		for (int i = 0; i < OBJECT_COUNT; i++)
			objects[i] = make_object(i); // new objects, so each save inserts
		SQL_Client_SQLite client(file.c_str());
		IAPI_DB_SQL store(&client);
		p_state.ResumeTiming();

		client.transaction_begin();
		for (int i = 0; i < OBJECT_COUNT; i++)
			store.save(objects[i], paths[i]);
		client.transaction_end();
	}
}

void BM_PlainInsert(benchmark::State &p_state) {
	const std::vector<Row> &all = rows();
	for (auto _ : p_state) {
		p_state.PauseTiming();
		std::string file = temp_db("plain_insert.db");
		std::remove(file.c_str());
		sqlite3 *db = open_plain(file);
		p_state.ResumeTiming();

		sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
		sqlite3_stmt *stmt = nullptr;
		sqlite3_prepare_v2(db, "INSERT INTO \"objects\" (\"path\",\"type\",\"creation_params\",\"data\") VALUES(?,?,?,?);", -1, &stmt, nullptr);
		for (const Row &row : all) {
			sqlite3_bind_text(stmt, 1, row.path.c_str(), int(row.path.size()), SQLITE_TRANSIENT);
			sqlite3_bind_text(stmt, 2, "BenchObject", -1, SQLITE_STATIC);
			sqlite3_bind_blob(stmt, 3, row.params.data(), int(row.params.size()), SQLITE_TRANSIENT);
			sqlite3_bind_blob(stmt, 4, row.data.data(), int(row.data.size()), SQLITE_TRANSIENT);
			sqlite3_step(stmt);
			sqlite3_reset(stmt);
		}
		sqlite3_finalize(stmt);
		sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

		p_state.PauseTiming();
		sqlite3_close(db);
		p_state.ResumeTiming();
	}
}

// One database of OBJECT_COUNT objects, saved by the store, for both
// loaders.
const std::string &filled_db() {
	static std::string file = [] {
		std::string path = temp_db("filled.db");
		std::remove(path.c_str());
		SQL_Client_SQLite client(path.c_str());
		IAPI_DB_SQL store(&client);
		client.transaction_begin();
		for (int i = 0; i < OBJECT_COUNT; i++)
			store.save(make_object(i), String(object_path(i).c_str()));
		client.transaction_end();
		return path;
	}();
	return file;
}

void BM_StoreLoad(benchmark::State &p_state) {
	SQL_Client_SQLite client(filled_db().c_str());
	IAPI_DB_SQL store(&client);
	for (auto _ : p_state) {
		client.transaction_begin();
		for (int id = 1; id <= OBJECT_COUNT; id++) {
			IAPIRef obj(memnew(BenchObject));
			store.load(obj, id);
			benchmark::DoNotOptimize(obj);
		}
		client.transaction_end();
	}
}

void BM_PlainSelect(benchmark::State &p_state) {
	sqlite3 *db = open_plain(filled_db());
	for (auto _ : p_state) {
		sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
		sqlite3_stmt *stmt = nullptr;
		sqlite3_prepare_v2(db, "SELECT \"data\" FROM \"objects\" WHERE \"id\"=?;", -1, &stmt, nullptr);
		for (int id = 1; id <= OBJECT_COUNT; id++) {
			sqlite3_bind_int(stmt, 1, id);
			if (sqlite3_step(stmt) == SQLITE_ROW) {
				const Uint8 *blob = (const Uint8 *)sqlite3_column_blob(stmt, 0);
				std::vector<Uint8> data(blob, blob + sqlite3_column_bytes(stmt, 0));
				benchmark::DoNotOptimize(data.data());
			}
			sqlite3_reset(stmt);
		}
		sqlite3_finalize(stmt);
		sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
	}
	sqlite3_close(db);
}

BENCHMARK(BM_StoreSave)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_PlainInsert)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_StoreLoad)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_PlainSelect)->Unit(benchmark::kMillisecond)->Repetitions(5);

// Prints the usual table and keeps each benchmark's best time per
// iteration: the machine is shared, and the best of several runs is the one
// least disturbed by others.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
	std::map<std::string, double> times;

	void ReportRuns(const std::vector<Run> &p_runs) override {
		for (const Run &run : p_runs) {
			if (run.run_type != Run::RT_Iteration)
				continue;
			double &best = times[run.run_name.function_name];
			if (best == 0 || run.GetAdjustedRealTime() < best)
				best = run.GetAdjustedRealTime();
		}
		ConsoleReporter::ReportRuns(p_runs);
	}
};

void print_ratio(RecordingReporter &p_reporter, const char *p_what, const char *p_store, const char *p_plain) {
	double store = p_reporter.times[p_store];
	double plain = p_reporter.times[p_plain];
	if (store > 0 && plain > 0)
		printf("ratio store/plain %s: %.2f\n", p_what, plain / store);
}

} // namespace

int main(int argc, char **argv) {
	new MemoryPoolStaticMalloc;
	Memory::add_dynamic_pool(new MemoryPoolDynamicMalloc);
	// As the engine's set-up does: the pools first, then the owner of the
	// reference records, which outlives every reference.
	IAPI_Persist *persist = memnew(IAPI_Persist);

	benchmark::Initialize(&argc, argv);
	RecordingReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();
	memdelete(persist);

	print_ratio(reporter, "save", "BM_StoreSave", "BM_PlainInsert");
	print_ratio(reporter, "load", "BM_StoreLoad", "BM_PlainSelect");
	return 0;
}
