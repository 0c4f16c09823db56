#ifndef ENGINE_RUN_SUPPORT_H
#define ENGINE_RUN_SUPPORT_H

#include <string>
#include <utility>
#include <vector>

// The engine program run by tests: what it printed on standard output and
// on standard error, and how it ended (its exit status, or 128 + the signal
// that ended it).
struct EngineRun {
	std::string output;
	std::string errors;
	int status = -1;
};

// Environment variables a run sets over the defaults, as name and value.
typedef std::vector<std::pair<std::string, std::string> > EngineEnvironment;

// Runs the engine program in p_dir with p_args. Sound goes nowhere (unless
// p_environment names another SDL audio driver); video uses the test run's
// X display and never falls back to a text driver.
EngineRun run_engine(const std::vector<std::string> &p_args, const std::string &p_dir,
		const EngineEnvironment &p_environment = EngineEnvironment());

#endif
