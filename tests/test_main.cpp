/*
 * Starts the test program and gives the tests their record of engine error reports. A hook in
 * error_func appends each report to one shared list, which a mutex guards because several threads
 * may report. SetUp empties the list, the tests take or inspect it, and TearDown empties it again,
 * so reports don't carry over into the next test.
 */
#include "engine_test.h"

#include "drivers/libc/memory_pool_dynamic_malloc.h"
#include "drivers/libc/memory_pool_static_malloc.h"
#include "os/memory.h"
#include "types/error_macros.h"

#include <mutex>

namespace {

std::vector<CapturedReport> captured;
// Reports also come from audio and worker threads.
std::mutex captured_mutex;

// Null texts are stored as empty strings, since a std::string can't be built from a null pointer.
void capture_report(const char *p_file, int p_line, const char *p_message) {
	std::lock_guard<std::mutex> guard(captured_mutex);
	captured.push_back({ p_file ? p_file : "", p_line, p_message ? p_message : "" });
}

// The pools live for the whole process, as they do in the engine.
void install_pools() {
	new MemoryPoolStaticMalloc;
	Memory::add_dynamic_pool(new MemoryPoolDynamicMalloc);
}

std::vector<std::string> messages_of(const std::vector<CapturedReport> &p_reports) {
	std::vector<std::string> out;
	for (const CapturedReport &r : p_reports)
		out.push_back(r.message);
	return out;
}

} // namespace

void EngineTest::SetUp() {
	std::lock_guard<std::mutex> guard(captured_mutex);
	captured.clear();
	error_func = capture_report;
}

void EngineTest::TearDown() {
	std::lock_guard<std::mutex> guard(captured_mutex);
	// Puts the hook back in case the test installed another.
	error_func = capture_report;
	captured.clear();
}

const std::vector<CapturedReport> &EngineTest::reports() const {
	return captured;
}

std::vector<CapturedReport> EngineTest::take_reports() {
	std::lock_guard<std::mutex> guard(captured_mutex);
	std::vector<CapturedReport> out;
	// The swap leaves the shared list empty, so later checks see only newer reports.
	out.swap(captured);
	return out;
}

std::vector<std::string> EngineTest::report_messages() const {
	std::lock_guard<std::mutex> guard(captured_mutex);
	return messages_of(captured);
}

void EngineTest::expect_single_report(const std::string &p_file, const std::string &p_message) {
	std::vector<CapturedReport> taken = take_reports();
	// A fatal check, as the lines below read the first element.
	ASSERT_EQ(taken.size(), 1u) << "reports: " << ::testing::PrintToString(messages_of(taken));
	EXPECT_EQ(taken[0].file, p_file);
	EXPECT_EQ(taken[0].message, p_message);
}

// Looks without taking: the reports stay in the list.
void EngineTest::expect_no_reports() {
	std::vector<std::string> messages = report_messages();
	EXPECT_TRUE(messages.empty()) << "unexpected reports: " << ::testing::PrintToString(messages);
}

int main(int argc, char **argv) {
	::testing::InitGoogleTest(&argc, argv);
	// Comes before the tests run, so the pools are there for their engine allocations.
	install_pools();
	error_func = capture_report;
	return RUN_ALL_TESTS();
}
