// Copying an object reference against copying a std::shared_ptr. An IRef
// copy is a plain count change in the owner's record (references live on
// one thread), where shared_ptr pays for an atomic count.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "drivers/libc/memory_pool_dynamic_malloc.h"
#include "drivers/libc/memory_pool_static_malloc.h"
#include "os/memory.h"
#include "types/iapi/iapi.h"
#include "types/iapi/iapi_persist.h"

namespace {

class BenchObject : public IAPI {
public:
	void set(String p_path, const Variant &p_value) override {}
	Variant get(String p_path) const override { return Variant(); }
	void get_property_list(List<PropertyInfo> *p_list) const override {}
};

// Each copy is made and dropped, as when a reference is passed by value.
const int BATCH = 64;

void BM_IRefCopy(benchmark::State &p_state) {
	IAPIRef source(memnew(BenchObject));
	for (auto _ : p_state) {
		for (int i = 0; i < BATCH; i++) {
			IAPIRef copy(source);
			benchmark::DoNotOptimize(copy);
		}
	}
	p_state.SetItemsProcessed(p_state.iterations() * BATCH);
}

void BM_SharedPtrCopy(benchmark::State &p_state) {
	std::shared_ptr<BenchObject> source = std::make_shared<BenchObject>();
	for (auto _ : p_state) {
		for (int i = 0; i < BATCH; i++) {
			std::shared_ptr<BenchObject> copy(source);
			benchmark::DoNotOptimize(copy);
		}
	}
	p_state.SetItemsProcessed(p_state.iterations() * BATCH);
}

BENCHMARK(BM_IRefCopy);
BENCHMARK(BM_SharedPtrCopy);

// Prints the usual table and keeps each benchmark's time per iteration.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
	std::map<std::string, double> times;

	void ReportRuns(const std::vector<Run> &p_runs) override {
		for (const Run &run : p_runs)
			times[run.benchmark_name()] = run.GetAdjustedCPUTime();
		ConsoleReporter::ReportRuns(p_runs);
	}
};

} // namespace

int main(int argc, char **argv) {
	// As the engine's set-up does: the pools first, then the owner of the
	// reference records, which outlives every reference.
	new MemoryPoolStaticMalloc;
	Memory::add_dynamic_pool(new MemoryPoolDynamicMalloc);
	IAPI_Persist *persist = memnew(IAPI_Persist);

	benchmark::Initialize(&argc, argv);
	RecordingReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();
	memdelete(persist);

	double iref = reporter.times["BM_IRefCopy"];
	double shared = reporter.times["BM_SharedPtrCopy"];
	if (iref > 0 && shared > 0)
		printf("ratio iref/shared_ptr: %.2f\n", iref / shared);
	return 0;
}
