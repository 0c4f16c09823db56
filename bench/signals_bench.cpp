// Signal emission against the plain peer: a loop over std::function slots.
// Prints the time ratio signal/std::function for 1 and 10 slots.

#include "bench_support.h"
#include "types/signals/signals.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Sink : public SignalTarget {
	Uint64 sum = 0;
	void add(int p_value) { sum += p_value; }
};

void signal_emission(benchmark::State &p_state) {
	int slots = int(p_state.range(0));
	std::vector<Sink> sinks(slots);
	Signal<Method1<int> > signal;
	for (Sink &sink : sinks) {
		Method1<int> method;
		method.set(&sink, &Sink::add);
		signal.connect(method);
	}
	int value = 0;
	for (auto _ : p_state) {
		signal.call(value++);
		benchmark::ClobberMemory();
	}
	benchmark::DoNotOptimize(sinks[0].sum);
}

void function_loop(benchmark::State &p_state) {
	int slots = int(p_state.range(0));
	std::vector<Sink> sinks(slots);
	std::vector<std::function<void(int)> > functions;
	for (Sink &sink : sinks)
		functions.push_back([&sink](int p_value) { sink.add(p_value); });
	int value = 0;
	for (auto _ : p_state) {
		int v = value++;
		for (const std::function<void(int)> &f : functions)
			f(v);
		benchmark::ClobberMemory();
	}
	benchmark::DoNotOptimize(sinks[0].sum);
}

// Each pair is registered side by side and repeated, and the ratios use the
// best repetition, so load from other processes skews them less.
const int REPETITIONS = 5;
BENCHMARK(signal_emission)->Arg(1)->Repetitions(REPETITIONS);
BENCHMARK(function_loop)->Arg(1)->Repetitions(REPETITIONS);
BENCHMARK(signal_emission)->Arg(10)->Repetitions(REPETITIONS);
BENCHMARK(function_loop)->Arg(10)->Repetitions(REPETITIONS);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	RatioReporter reporter(RatioReporter::BEST);
	bench_run(argc, argv, reporter);

	for (int slots : { 1, 10 }) {
		std::string arg = "/" + std::to_string(slots);
		reporter.print_ratio("signal/std::function (" + std::to_string(slots) + (slots == 1 ? " slot)" : " slots)"),
				"signal_emission" + arg, "function_loop" + arg);
	}
	return 0;
}
