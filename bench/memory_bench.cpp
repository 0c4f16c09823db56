// Static pool allocation against the platform heap it sits on. The pool is a
// virtual call and two checks over malloc, so the ratio shows what that
// layer costs per allocate/free pair.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "drivers/libc/memory_pool_dynamic_malloc.h"
#include "drivers/libc/memory_pool_static_malloc.h"
#include "os/memory.h"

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

// Prints the usual table and keeps each benchmark's median time.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
	std::map<std::string, double> medians;

	void ReportRuns(const std::vector<Run> &p_runs) override {
		for (const Run &run : p_runs) {
			if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
				medians[run.run_name.function_name] = run.GetAdjustedCPUTime();
		}
		ConsoleReporter::ReportRuns(p_runs);
	}
};

} // namespace

int main(int argc, char **argv) {
	// As the engine's set-up does: the pools live until the process exits.
	new MemoryPoolStaticMalloc;
	Memory::add_dynamic_pool(new MemoryPoolDynamicMalloc);

	// Flags given on the command line come later and win.
	std::vector<char *> args(argv, argv + argc);
	char interleave[] = "--benchmark_enable_random_interleaving=true";
	args.insert(args.begin() + 1, interleave);
	int arg_count = int(args.size());
	benchmark::Initialize(&arg_count, args.data());
	RecordingReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();

	double pool = reporter.medians["BM_StaticPool"];
	double heap = reporter.medians["BM_Malloc"];
	if (pool > 0 && heap > 0)
		printf("ratio pool/malloc: %.2f\n", pool / heap);
	return 0;
}
