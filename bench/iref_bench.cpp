// Copying an object reference against copying a std::shared_ptr. An IRef
// copy is a plain count change in the owner's record (references live on
// one thread), where shared_ptr pays for an atomic count.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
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

} // namespace

int main(int argc, char **argv) {
	// The owner of the reference records comes after the pools and
	// outlives every reference.
	bench_install_pools();
	IAPI_Persist *persist = memnew(IAPI_Persist);

	RatioReporter reporter(RatioReporter::EACH_RUN, RatioReporter::CPU_TIME);
	bench_run(argc, argv, reporter);
	memdelete(persist);

	reporter.print_ratio("iref/shared_ptr", "BM_IRefCopy", "BM_SharedPtrCopy");
	return 0;
}
