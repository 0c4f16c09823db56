/*
 * Runs the engine program on a Lua script and checks its exit status, then its whole printed
 * output, so an extra, missing or reordered line fails the test.
 */
#include "engine_test.h"
#include "main/engine_run_support.h"
#include "os/file_test_support.h"
#include "test_paths.h"

// A game script using Variants, lists, tables and method records, run by the
// engine program.

namespace {

class CoreValuesScript : public EngineTest {
protected:
	TempDir tmp;
};

TEST_F(CoreValuesScript, VariantsListsTablesAndMethodRecords) {
	EngineRun run = run_engine({ test_data_path("/lua/core_values.lua") }, tmp.get());
	EXPECT_EQ(run.status, 0) << run.errors;
	// Narrowing keeps the low bits: 300 as Uint8 is 300 - 256 = 44, and -1 as Uint32 is 2^32 - 1 =
	// 4294967295.
	EXPECT_EQ(run.output,
			"kinds: 0=void 1=bool 2=int 3=real_t 4=String 20=int[] 21=real_t[] 22=String[] 23=byte[] 24=Variant[] "
			"40=Vector3 41=Matrix4 42=Plane 43=Rect3 44=Quat 50=Color 70=Image 100=IObj 101=IObjOnDemand\n"
			"300 as Uint8: 44\n"
			"-1 as Uint8, Uint32, Sint32: 255, 4294967295, -1\n"
			"2.5 as int, string: 2, 2.5\n"
			"kept: 10,30,50\n"
			"has mass: true, size 2\n"
			"erased mass: true, again false\n"
			"name: crate, size 1\n"
			"move_to(target:Vector3[], speed:real_t[0,10]) -> bool\n");
}

} // namespace
