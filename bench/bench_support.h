// What every benchmark program shares: the engine's pools, running the
// selected benchmarks through a reporter that keeps their times, and the
// "ratio <name>: <x>" lines printed from those times.

#ifndef BENCH_SUPPORT_H
#define BENCH_SUPPORT_H

#include <benchmark/benchmark.h>

#include "drivers/libc/memory_pool_dynamic_malloc.h"
#include "drivers/libc/memory_pool_static_malloc.h"
#include "os/memory.h"

#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

// As the engine's set-up does: the pools live until the process exits.
inline void bench_install_pools() {
	new MemoryPoolStaticMalloc;
	Memory::add_dynamic_pool(new MemoryPoolDynamicMalloc);
}

// Shows the runs as usual and keeps one time per benchmark for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
	enum Keep {
		EACH_RUN, // every run, by its full name
		MEDIAN, // the median of repeated runs, by function name and arguments
		BEST, // the fastest repetition, by function name and arguments
	};
	enum Clock {
		REAL_TIME,
		CPU_TIME,
	};

private:
	Keep keep;
	Clock clock;
	std::map<std::string, double> times;

	static std::string short_name(const Run &p_run) {
		const benchmark::BenchmarkName &name = p_run.run_name;
		return name.function_name + (name.args.empty() ? "" : "/" + name.args);
	}

	double time_of(const Run &p_run) const {
		return clock == CPU_TIME ? p_run.GetAdjustedCPUTime() : p_run.GetAdjustedRealTime();
	}

	void keep_run(const Run &p_run) {
		if (keep == EACH_RUN) {
			times[p_run.benchmark_name()] = time_of(p_run);
		} else if (keep == MEDIAN) {
			if (p_run.run_type == Run::RT_Aggregate && p_run.aggregate_name == "median")
				times[short_name(p_run)] = time_of(p_run);
		} else if (p_run.run_type == Run::RT_Iteration && !p_run.error_occurred) {
			std::string name = short_name(p_run);
			double time = time_of(p_run);
			if (!times.count(name) || time < times[name])
				times[name] = time;
		}
	}

public:
	explicit RatioReporter(Keep p_keep = EACH_RUN, Clock p_clock = REAL_TIME) :
			keep(p_keep), clock(p_clock) {}

	void ReportRuns(const std::vector<Run> &p_runs) override {
		ConsoleReporter::ReportRuns(p_runs);
		for (const Run &run : p_runs)
			keep_run(run);
	}

	// The kept time, or 0 when the benchmark did not run.
	double time(const std::string &p_name) const {
		auto found = times.find(p_name);
		return found == times.end() ? 0 : found->second;
	}

	// p_engine's time over p_peer's, or 0 when either is missing.
	double ratio(const std::string &p_engine, const std::string &p_peer) const {
		double engine = time(p_engine);
		double peer = time(p_peer);
		return engine > 0 && peer > 0 ? engine / peer : 0;
	}

	// Prints "ratio <label>: <x>" when both benchmarks ran.
	void print_ratio(const std::string &p_label, const std::string &p_engine, const std::string &p_peer) const {
		double value = ratio(p_engine, p_peer);
		if (value > 0)
			printf("ratio %s: %.2f\n", p_label.c_str(), value);
	}
};

// Runs the benchmarks the command line selects through p_reporter. With
// p_interleave, repetitions are interleaved so that load from other
// processes falls on every side; flags given on the command line come later
// and win.
inline void bench_run(int p_argc, char **p_argv, RatioReporter &p_reporter, bool p_interleave = false) {
	std::vector<char *> args(p_argv, p_argv + p_argc);
	char interleave[] = "--benchmark_enable_random_interleaving=true";
	if (p_interleave)
		args.insert(args.begin() + 1, interleave);
	int arg_count = int(args.size());
	benchmark::Initialize(&arg_count, args.data());
	benchmark::RunSpecifiedBenchmarks(&p_reporter);
	benchmark::Shutdown();
}

// Runs a peer program that prints one number (its measured rate) and returns
// that number, or 0 when the peer cannot run or prints none.
inline double bench_peer_number(const std::string &p_command) {
	FILE *peer = popen(p_command.c_str(), "r");
	if (!peer)
		return 0;
	double number = 0;
	if (fscanf(peer, "%lf", &number) != 1)
		number = 0;
	pclose(peer);
	return number;
}

// CPU time this process has used, in seconds.
inline double bench_cpu_seconds() {
	timespec t;
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
	return t.tv_sec + t.tv_nsec / 1e9;
}

// The SDL_mixer peer's answer to p_arguments (see bench/peers), or 0 when the
// peer was not built.
inline double bench_sdl_mixer_peer(const std::string &p_arguments) {
#ifdef SDL_MIXER_PEER
	return bench_peer_number(std::string(SDL_MIXER_PEER) + " " + p_arguments);
#else
	(void)p_arguments;
	return 0;
#endif
}

#endif // BENCH_SUPPORT_H
