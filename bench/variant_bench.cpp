// Variant against std::variant over the same kinds of value: each iteration
// constructs a value, converts it back to its plain type and copies it, for
// an int, a real, a text and an array of ints; the value, the converted
// result and the copy are all kept observable, so neither side can skip one. Variant keeps text and array
// elements shared (counted), where std::variant copies them.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "bench_support.h"
#include "types/variant.h"

namespace {

typedef std::variant<std::monostate, bool, int, double, std::string, std::vector<int> > StdVariant;

const int BATCH = 64;
// Each ratio compares the medians of interleaved repetitions, so load from
// other processes does not decide it.
const int REPETITIONS = 9;
const int ARRAY_LEN = 16;
const char *const TEXT = "a property name";

template <class F>
void run_batch(benchmark::State &p_state, F p_work) {
	for (auto _ : p_state)
		for (int i = 0; i < BATCH; i++)
			p_work(i);
	p_state.SetItemsProcessed(p_state.iterations() * BATCH);
}

void BM_Variant_INT(benchmark::State &p_state) {
	run_batch(p_state, [](int i) {
		Variant v(i);
		int n = v.get_int();
		Variant copy = v;
		benchmark::DoNotOptimize(n);
		benchmark::DoNotOptimize(v);
		benchmark::DoNotOptimize(copy);
	});
}

void BM_Std_INT(benchmark::State &p_state) {
	run_batch(p_state, [](int i) {
		StdVariant v(i);
		int n = std::get<int>(v);
		StdVariant copy = v;
		benchmark::DoNotOptimize(n);
		benchmark::DoNotOptimize(v);
		benchmark::DoNotOptimize(copy);
	});
}

void BM_Variant_REAL(benchmark::State &p_state) {
	run_batch(p_state, [](int i) {
		Variant v(i * 0.5);
		double r = v.get_real();
		Variant copy = v;
		benchmark::DoNotOptimize(r);
		benchmark::DoNotOptimize(v);
		benchmark::DoNotOptimize(copy);
	});
}

void BM_Std_REAL(benchmark::State &p_state) {
	run_batch(p_state, [](int i) {
		StdVariant v(i * 0.5);
		double r = std::get<double>(v);
		StdVariant copy = v;
		benchmark::DoNotOptimize(r);
		benchmark::DoNotOptimize(v);
		benchmark::DoNotOptimize(copy);
	});
}

void BM_Variant_STRING(benchmark::State &p_state) {
	run_batch(p_state, [](int) {
		Variant v(TEXT);
		String s = v.get_string();
		Variant copy = v;
		benchmark::DoNotOptimize(s);
		benchmark::DoNotOptimize(v);
		benchmark::DoNotOptimize(copy);
	});
}

void BM_Std_STRING(benchmark::State &p_state) {
	run_batch(p_state, [](int) {
		StdVariant v{ std::string(TEXT) };
		std::string s = std::get<std::string>(v);
		StdVariant copy = v;
		benchmark::DoNotOptimize(s);
		benchmark::DoNotOptimize(v);
		benchmark::DoNotOptimize(copy);
	});
}

void BM_Variant_INT_ARRAY(benchmark::State &p_state) {
	DVector<int> source;
	source.resize(ARRAY_LEN);
	for (int i = 0; i < ARRAY_LEN; i++)
		source.set(i, i);
	run_batch(p_state, [&source](int i) {
		Variant v;
		v.set_int_array(source);
		int n = v.array_get_int(i % ARRAY_LEN);
		Variant copy = v;
		benchmark::DoNotOptimize(n);
		benchmark::DoNotOptimize(v);
		benchmark::DoNotOptimize(copy);
	});
}

void BM_Std_INT_ARRAY(benchmark::State &p_state) {
	std::vector<int> source(ARRAY_LEN);
	for (int i = 0; i < ARRAY_LEN; i++)
		source[i] = i;
	run_batch(p_state, [&source](int i) {
		StdVariant v(source);
		int n = std::get<std::vector<int> >(v)[i % ARRAY_LEN];
		StdVariant copy = v;
		benchmark::DoNotOptimize(n);
		benchmark::DoNotOptimize(v);
		benchmark::DoNotOptimize(copy);
	});
}

BENCHMARK(BM_Variant_INT)->Repetitions(REPETITIONS);
BENCHMARK(BM_Std_INT)->Repetitions(REPETITIONS);
BENCHMARK(BM_Variant_REAL)->Repetitions(REPETITIONS);
BENCHMARK(BM_Std_REAL)->Repetitions(REPETITIONS);
BENCHMARK(BM_Variant_STRING)->Repetitions(REPETITIONS);
BENCHMARK(BM_Std_STRING)->Repetitions(REPETITIONS);
BENCHMARK(BM_Variant_INT_ARRAY)->Repetitions(REPETITIONS);
BENCHMARK(BM_Std_INT_ARRAY)->Repetitions(REPETITIONS);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	RatioReporter reporter(RatioReporter::MEDIAN, RatioReporter::CPU_TIME);
	bench_run(argc, argv, reporter, true);

	for (const char *kind : { "INT", "REAL", "STRING", "INT_ARRAY" })
		reporter.print_ratio(std::string("Variant/std::variant ") + kind,
				std::string("BM_Variant_") + kind, std::string("BM_Std_") + kind);
	return 0;
}
