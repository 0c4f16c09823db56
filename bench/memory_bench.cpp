// Static pool allocation against the platform heap it sits on. The pool is a
// virtual call and two checks over malloc, so the ratio shows what that
// layer costs per allocate/free pair.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

// Sizes from small records to buffers; a batch of live blocks keeps the heap
// from handing the same block back on every iteration.
const size_t SIZES[] = { 16, 48, 200, 1024, 4000 };
const int BATCH = 64;

void BM_StaticPool(benchmark::State &p_state) {
	void *blocks[BATCH];
	for (auto _ : p_state) {
		for (int i = 0; i < BATCH; i++)
			blocks[i] = Memory::alloc_static(SIZES[i % 5], "bench");
		benchmark::DoNotOptimize(blocks);
		for (int i = 0; i < BATCH; i++)
			Memory::free_static(blocks[i]);
	}
	p_state.SetItemsProcessed(p_state.iterations() * BATCH);
}

void BM_Malloc(benchmark::State &p_state) {
	void *blocks[BATCH];
	for (auto _ : p_state) {
		for (int i = 0; i < BATCH; i++)
			blocks[i] = malloc(SIZES[i % 5]);
		benchmark::DoNotOptimize(blocks);
		for (int i = 0; i < BATCH; i++)
			free(blocks[i]);
	}
	p_state.SetItemsProcessed(p_state.iterations() * BATCH);
}

// Repeated, and interleaved by default (see main), so that load from other
// processes falls on both sides; the ratio uses the medians.
BENCHMARK(BM_StaticPool)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_Malloc)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	RatioReporter reporter(RatioReporter::MEDIAN, RatioReporter::CPU_TIME);
	bench_run(argc, argv, reporter, true);
	reporter.print_ratio("pool/malloc", "BM_StaticPool", "BM_Malloc");
	return 0;
}
