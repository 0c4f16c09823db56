#ifndef SCRIPT_RUN_CHECKS_H
#define SCRIPT_RUN_CHECKS_H

// Checks on test scripts run through the engine program. Such a script
// prints one "ok ..." or "FAIL ..." line per check and "done" at its end.

#include "main/engine_run_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

// The run ended well, printed p_checks "ok" lines and no failure, got to its
// end and raised no uncaught error.
inline void expect_all_ok(const EngineRun &p_run, int p_checks) {
	EXPECT_EQ(p_run.status, 0) << p_run.errors;
	std::istringstream lines(p_run.output);
	int ok = 0;
	for (std::string line; std::getline(lines, line);) {
		EXPECT_NE(line.rfind("FAIL", 0), 0u) << line;
		ok += line.rfind("ok ", 0) == 0;
	}
	EXPECT_EQ(ok, p_checks) << p_run.output;
	EXPECT_NE(p_run.output.find("\ndone\n"), std::string::npos) << p_run.output;
	EXPECT_EQ(p_run.output.find("stack traceback"), std::string::npos) << p_run.output;
}

// Every one of p_reports appears in what the run printed.
inline void expect_reported(const EngineRun &p_run, const std::vector<std::string> &p_reports) {
	for (const std::string &report : p_reports)
		EXPECT_NE(p_run.output.find(report), std::string::npos) << "not reported: " << report << "\nin:\n"
																  << p_run.output;
}

#endif
