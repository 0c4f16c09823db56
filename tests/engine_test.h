#ifndef ENGINE_TEST_H
#define ENGINE_TEST_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

// One report that reached the error hook during a test.
struct CapturedReport {
	std::string file; // path below engine/, with extension
	int line;
	std::string message;
};

// Every test that touches engine code derives from this fixture: the pools
// are installed once for the process (test_main.cpp) and the error hook
// captures each report so a test can assert exactly what it caused.
class EngineTest : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	// Reports captured since SetUp (or the last take_reports()). Unlocked:
	// while another thread may still report, use the calls below instead.
	const std::vector<CapturedReport> &reports() const;
	std::vector<CapturedReport> take_reports();
	// Messages alone, in order; handy for table comparisons.
	std::vector<std::string> report_messages() const;
	// Expects exactly one report with this file and message, then clears.
	void expect_single_report(const std::string &p_file, const std::string &p_message);
	// Expects no report so far.
	void expect_no_reports();
};

#endif
