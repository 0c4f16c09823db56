#include "engine_test.h"
#include "main/engine_run_support.h"
#include "os/file_test_support.h"
#include "test_paths.h"

// A game script using key names, a key translator, a static block, a
// semaphore, profiler areas and the thread id, run by the engine program.

namespace {

class OsServicesScript : public EngineTest {
protected:
	TempDir tmp;
};

TEST_F(OsServicesScript, KeysMemoryLocksProfilerAndThreadId) {
	EngineRun run = run_engine({ test_data_path("/lua/os_services.lua") }, tmp.get());
	EXPECT_EQ(run.status, 0) << run.errors;
	EXPECT_EQ(run.output,
			"Shift + Ctrl + A\n"
			"codes: 46 3 8 0\n"
			"static block: userdata, grown: userdata\n"
			"semaphore after three posts: 3\n"
			"try_wait on an empty one: 22\n"
			"draw areas: hud, sky, terrain\n"
			"total at least the frame: true\n"
			"thread id twice: true\n");
}

} // namespace
