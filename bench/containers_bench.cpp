// Table<String,int> insert and lookup against std::unordered_map at growing
// sizes (the table keeps 8 buckets, so its chains grow with the entry
// count), and DVector's copy-then-write against std::vector's copy.
// Prints each engine/std time ratio after the runs; above 1 means slower.

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "types/dvector.h"
#include "types/string/ustring.h"
#include "types/table.h"

#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Times string-keyed inserts and lookups in Table and std::unordered_map, and a copy followed by
// one write in DVector and std::vector. Both maps get the same keys, built once per size and
// shared by the benchmarks. With 8 buckets, the sizes take the average chain from 1 entry (8 / 8)
// to 2048 (16384 / 8). Main registers the benchmarks and runs them before print_ratios looks up
// their times by name.
const int TABLE_SIZES[] = { 8, 64, 1024, 16384 };
const int ARRAY_SIZE = 4096;

// The same keys in both forms, made once per size outside the timing.
struct Keys {
	std::vector<String> engine;
	std::vector<std::u16string> peer;
};

// An empty list marks a size not made yet, so later calls with that size return the stored keys.
// The references stay valid while other sizes are added, because std::map doesn't move its
// elements.
const Keys &keys(int p_count) {
	static std::map<int, Keys> made;
	Keys &k = made[p_count];
	if (k.engine.empty()) {
		for (int i = 0; i < p_count; i++) {
			String key = String("entity/") + String::num(i);
			k.engine.push_back(key);
			k.peer.emplace_back(key.c_str(), key.length());
		}
	}
	return k;
}

void table_insert(benchmark::State &state) {
	const Keys &k = keys(int(state.range(0)));
	for (auto _ : state) {
		// The table is made and destroyed inside the loop, so both are timed along with the
		// inserts, as they are in map_insert.
		Table<String, int> t;
		for (size_t i = 0; i < k.engine.size(); i++)
			t.set(k.engine[i], int(i));
		benchmark::DoNotOptimize(t.size());
	}
}

void map_insert(benchmark::State &state) {
	const Keys &k = keys(int(state.range(0)));
	for (auto _ : state) {
		std::unordered_map<std::u16string, int> m;
		for (size_t i = 0; i < k.peer.size(); i++)
			m[k.peer[i]] = int(i);
		benchmark::DoNotOptimize(m.size());
	}
}

void table_lookup(benchmark::State &state) {
	const Keys &k = keys(int(state.range(0)));
	// Filled before the loop, so only lookups are timed.
	Table<String, int> t;
	for (size_t i = 0; i < k.engine.size(); i++)
		t.set(k.engine[i], int(i));
	for (auto _ : state) {
		// Every key was inserted above, so the pointer is dereferenced unchecked. The sum uses
		// each value found: 8 keys give 0 + 1 + ... + 7 = 28.
		long sum = 0;
		for (const String &key : k.engine)
			sum += *t.getptr(key);
		benchmark::DoNotOptimize(sum);
	}
}

void map_lookup(benchmark::State &state) {
	const Keys &k = keys(int(state.range(0)));
	std::unordered_map<std::u16string, int> m;
	for (size_t i = 0; i < k.peer.size(); i++)
		m[k.peer[i]] = int(i);
	for (auto _ : state) {
		long sum = 0;
		for (const std::u16string &key : k.peer)
			sum += m.find(key)->second;
		benchmark::DoNotOptimize(sum);
	}
}

// A copy, then one write through it: the write pays for the private copy.
void dvector_copy_write(benchmark::State &state) {
	DVector<int> source;
	source.resize(ARRAY_SIZE);
	int i = 0;
	for (auto _ : state) {
		// The source stays alive throughout, so the write below can't simply take over its data.
		DVector<int> copy = source;
		copy.set(0, i++);
		benchmark::DoNotOptimize(copy.size());
	}
}

void vector_copy_write(benchmark::State &state) {
	std::vector<int> source(ARRAY_SIZE);
	int i = 0;
	for (auto _ : state) {
		// Here the copy itself duplicates all 4096 ints, and the write adds almost nothing.
		std::vector<int> copy = source;
		copy[0] = i++;
		benchmark::DoNotOptimize(copy.data());
	}
}

void register_benchmarks() {
	for (int n : TABLE_SIZES) {
		// Arg(n) adds "/n" to the reported name, which keeps the four sizes apart.
		benchmark::RegisterBenchmark("table_insert", table_insert)->Arg(n);
		benchmark::RegisterBenchmark("map_insert", map_insert)->Arg(n);
		benchmark::RegisterBenchmark("table_lookup", table_lookup)->Arg(n);
		benchmark::RegisterBenchmark("map_lookup", map_lookup)->Arg(n);
	}
	benchmark::RegisterBenchmark("dvector_copy_write", dvector_copy_write);
	benchmark::RegisterBenchmark("vector_copy_write", vector_copy_write);
}

void print_ratios(const RatioReporter &p_reporter) {
	printf("\nTable<String,int> / std::unordered_map<std::u16string,int> time ratio:\n");
	printf("%10s %12s %12s\n", "entries", "insert", "lookup");
	for (int n : TABLE_SIZES) {
		// This must match the library's naming, as in "table_insert/64", or the lookup finds no
		// result.
		std::string arg = "/" + std::to_string(n);
		printf("%10d %12.2f %12.2f\n", n,
				p_reporter.ratio("table_insert" + arg, "map_insert" + arg),
				p_reporter.ratio("table_lookup" + arg, "map_lookup" + arg));
	}
	printf("ratio DVector/std::vector copy+write (%d ints): %.2f\n", ARRAY_SIZE,
			p_reporter.ratio("dvector_copy_write", "vector_copy_write"));
}

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	register_benchmarks();
	RatioReporter reporter;
	bench_run(argc, argv, reporter);
	print_ratios(reporter);
	return 0;
}
