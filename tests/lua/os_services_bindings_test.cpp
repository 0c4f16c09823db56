/*
 * Drives the engine's OS bindings from Lua and checks the values and error reports that come back.
 * A test prepares globals with run, which gives an empty string on success, then lists rows for
 * expect_cases: an expression, the text it should give and the reports it should raise. Rows of
 * one test share a Lua state, so a later row may rest on an earlier one. Where Lua cannot show the
 * effect, as with a lent event or a kept pointer, the test calls the engine side itself.
 */
#include "lua/lua_test_support.h"
#include "lua/os_services_test_support.h"

#include "drivers/libc/memory_pool_dynamic_malloc.h"
#include "lua/bindings/os_memory.h"
#include "main/input_event.h"
#include "os/keyboard.h"
#include "os/memory.h"
#include "scene/main/main_loop.h"

#include <gmock/gmock.h>

#include <chrono>

// Key names, memory services, locks and the frame profiler as scripts use
// them, with the engine's reports on the way.

using ::testing::HasSubstr;

namespace {

class LuaOsServices : public LuaTest {
protected:
	// Built before SetUp, so SDL's threads and locks are registered before a script can create
	// one. The script's advance function holds the address of the clock inside this object.
	OsServicesForScripts services;

	void SetUp() override {
		LuaTest::SetUp();
		services.expose_clock(L);
	}
};

TEST_F(LuaOsServices, KeyNamesAndTheTranslatorTable) {
	ASSERT_EQ(run("t = KeycodeTranslator:new_local()"), "");
	// The translator keeps its entries from row to row: code 5 first gives KEY_a, 46, then 3 once
	// KEY_TAB is added under it, so the order matters. 2^32 + 8 is cut to 8, and -1 and 4294967295
	// are the same 32 bits, so both find 47.
	expect_cases({
			{ "Keyboard:get_code_name(KEY_a + KEY_MASK_SHIFT + KEY_MASK_CTRL)", "Shift + Ctrl + A" },
			{ "Keyboard:get_code_name(KEY_F1 + KEY_MASK_META + KEY_MASK_ALT)", "Alt + Meta + F1" },
			{ "Keyboard:get_code_name(0) .. '|' .. Keyboard:get_code_name(233 + KEY_MASK_SHIFT)", "Unknown|Unknown" },
			{ "t:get_code(5)", "0" },
			{ "(function() t:add_code(5, KEY_a) return t:get_code(5) end)()", "46" },
			// The lower key wins when two keys share a platform code.
			{ "(function() t:add_code(5, KEY_TAB) return t:get_code(5) end)()", "3" },
			// KEY_MAX counts the keys: ignored without a word.
			{ "(function() t:add_code(9, KEY_MAX) return t:get_code(9) end)()", "0" },
			{ "(function() t:add_code(7, 500) t:add_code(7, -1) return t:get_code(7) end)()", "0",
					{ "Index p_key out of size (KEY_MAX).", "Index p_key out of size (KEY_MAX)." } },
			// Codes keep their low 32 bits both ways.
			{ "(function() t:add_code(-1, KEY_b) return t:get_code(4294967295) .. ' ' .. t:get_code(-1) end)()", "47 47" },
			{ "(function() t:add_code(2^32 + 8, KEY_c) return t:get_code(8) end)()", "48" },
	});
	EXPECT_THAT(eval("t:add_code(1)"), HasSubstr("argument #3"));
}

TEST_F(LuaOsServices, EventRecordsCutValuesAndShareMembers) {
	ASSERT_EQ(run("e = InputEvent:new_local() m = InputEventMouse:new_local()"), "");
	// The mouse's x keeps 16 bits, 70000 - 65536 = 4464, and fractions are dropped towards zero.
	// Writing e.key.mod.shift changes e itself, while assigning e.key replaces the whole record:
	// shift, set to true a row earlier, reads false afterwards.
	expect_cases({
			{ "(function() m.x = 70000 m.y = -2.9 m.global_x = 2.9 return m.x .. ' ' .. m.y .. ' ' .. m.global_x end)()", "4464 -2 2" },
			{ "(function() e.key.mod.shift = true return e.key.mod.shift end)()", "true" },
			{ "(function() local k = InputEventKey() k.scancode = KEY_z k.echo = true e.key = k return e.key.scancode .. ' ' .. tostring(e.key.echo) .. ' ' .. tostring(e.key.mod.shift) end)()",
					"71 true false" },
			{ "(function() local a, b = InputModifierStatus(), InputModifierStatus() a.meta = true return a == b end)()", "true" },
	});
	EXPECT_THAT(eval("select(2, pcall(function() e.key = nil end))"), HasSubstr("value"));
}

// An event lent to a script loop's override reads as gone once the call has
// returned, and so does a member record taken from it.
TEST_F(LuaOsServices, AnEventKeptPastItsCallIsRefused) {
	ASSERT_EQ(run("class('KeepingLoop', Lua__MainLoop) "
				  "function KeepingLoop:event(e) kept = e kept_key = e.key seen = e.key.scancode end "
				  "loop = KeepingLoop:new()"),
			"");
	// The comma expression pushes the global and then yields -1, its index, which the pop below
	// balances. The object was made with new, so it lives until loop:delete().
	MainLoop *loop = static_cast<MainLoop *>(tolua_tousertype(L, (lua_getglobal(L, "loop"), -1), nullptr));
	lua_pop(L, 1);
	ASSERT_NE(loop, nullptr);
	InputEvent event;
	event.type = InputEvent::KEY;
	event.key.scancode = KEY_q;
	loop->event(event);
	EXPECT_EQ(eval("seen"), "62");
	EXPECT_THAT(eval("select(2, pcall(function() return kept.type end))"), HasSubstr("invalid 'self'"));
	EXPECT_THAT(eval("select(2, pcall(function() return kept_key.scancode end))"), HasSubstr("invalid 'self'"));
	ASSERT_EQ(run("loop:delete()"), "");
}

TEST_F(LuaOsServices, StaticBlocksRoundTripAndForeignAddressesAreRefused) {
	// Allocated by the engine and handed over as a bare pointer, so it does not count as a
	// script's block. It must survive every attempt below, as the test frees it at the end.
	void *engine_block = Memory::alloc_static(32, "engine");
	lua_pushlightuserdata(L, engine_block);
	lua_setglobal(L, "engine_block");
	const std::string refused = "Condition ' !is_script_address(L, p_index, p_pool) ' failed.";
	const std::string refused_resize = "Condition ' !is_script_address(L, p_index, p_pool) ' failed. returned: nullptr";
	// After a resize the script owns q, not p, and an address already freed is refused. Memory:get
	// gives the address of a dynamic block, which free_static refuses, so that row still unlocks
	// and frees the handle. nil is caught by a null check with a message of its own.
	expect_cases({
			{ "(function() local p = Memory:alloc_static(16, 'script') local q = Memory:realloc_static(p, 64) Memory:free_static(q) return type(p) .. ' ' .. type(q) end)()",
					"userdata userdata" },
			{ "(function() local p = Memory:calloc_static(4, 8) local zero = p ~= nil Memory:free_static(p) return zero end)()", "true" },
			{ "(function() local p = MemoryPoolStatic:get_singleton():alloc(8, nil) MemoryPoolStatic:get_singleton():free(p) return type(p) end)()", "userdata" },
			// A size of 0 frees the block: it is no longer the script's.
			{ "(function() local p = Memory:alloc_static(8) local q = Memory:realloc_static(p, 0) Memory:free_static(p) return q end)()", "nil",
					{ refused } },
			{ "(function() local p = Memory:alloc_static(8) Memory:free_static(p) Memory:free_static(p) end)()", "nil", { refused } },
			{ "Memory:free_static(Vector3())", "nil", { refused } },
			{ "Memory:free_static(engine_block)", "nil", { refused } },
			{ "Memory:realloc_static(engine_block, 64)", "nil", { refused_resize } },
			{ "MemoryPoolStatic:get_singleton():free(engine_block)", "nil", { refused } },
			{ "(function() local h = Memory:alloc_dynamic(32) Memory:lock(h) local p = Memory:get(h) Memory:free_static(p) Memory:unlock(h) Memory:free_dynamic(h) return type(p) end)()",
					"userdata", { refused } },
			{ "Memory:free_static(nil)", "nil", { "Condition ' p_ptr==0 ' failed." } },
	});
	Memory::free_static(engine_block);
}

TEST_F(LuaOsServices, DynamicHandlesAndPools) {
	// Index 3 has to lie past the pools in use, so this test cannot run after
	// TheSeventeenthPoolIsReported in the same process. A failed allocation gives a null handle,
	// and asking its size adds a second report and answers -1.
	expect_cases({
			{ "Memory.MAX_MEMORY_POOLS .. ' ' .. Memory.DEFAULT_MEMORY_POOL", "16 0" },
			{ "Memory:alloc_dynamic(16, 'x', 3):is_null()", "true",
					{ "Index p_pool_index out of size (memory_pools_in_use)." } },
			{ "Memory:get_size(Memory:alloc_dynamic(16, nil, 3))", "-1",
					{ "Index p_pool_index out of size (memory_pools_in_use).", "Index p_MID._pool_index out of size (memory_pools_in_use)." } },
			{ "Memory:lock(MemoryPoolDynamic_Handle())", "25", { "Index p_MID._pool_index out of size (memory_pools_in_use)." } },
			{ "MemoryPoolDynamic_Handle() == MemoryPoolDynamic_Handle:new_local()", "true" },
			{ "MemoryPoolDynamic_Handle(Vector3(), 7) == MemoryPoolDynamic_Handle()", "false" },
			{ "(function() local h = Memory:alloc_dynamic(24) local size = Memory:get_size(h) local valid = Memory:is_valid(h) Memory:free_dynamic(h) return size .. ' ' .. tostring(valid) end)()",
					"24 true" },
	});
	EXPECT_THAT(eval("Memory:add_dynamic_pool(nil)"), HasSubstr("argument #2"));
	EXPECT_THAT(eval("MemoryPoolDynamic_Handle(1)"), HasSubstr("argument #2"));
}

// Pools are never removed, so the spare ones live as long as the process.
// They are made on the heap when this test runs: as a static array they
// were 12 MB of zeroed data that the leak check of every other test
// process scanned at its exit.
TEST_F(LuaOsServices, TheSeventeenthPoolIsReported) {
	static MemoryPoolDynamicMalloc *const spares = new MemoryPoolDynamicMalloc[MAX_MEMORY_POOLS];
	int added = 0;
	// In a fresh process the default pool holds slot 0, so 15 additions fill the table and the
	// 16th is reported, which ends the loop. The bound on added keeps the index inside the array
	// if no report comes.
	while (report_messages().empty() && added < MAX_MEMORY_POOLS) {
		tolua_pushusertype(L, &spares[added++], "MemoryPoolDynamic");
		lua_setglobal(L, "pool");
		ASSERT_EQ(run("Memory:add_dynamic_pool(pool)"), "");
	}
	EXPECT_EQ(report_messages(), std::vector<std::string>({ "Condition ' memory_pools_in_use == MAX_MEMORY_POOLS ' failed." }));
	take_reports();
	// Index 15 is the last slot, so the table is full and usable. The global pool is the refused
	// one, hence its 0 bytes in use after this allocation.
	EXPECT_EQ(eval("Memory:alloc_dynamic(8, 'last', 15):is_null()"), "false");
	EXPECT_EQ(eval("pool:get_total_mem_used()"), "0");
}

// A dynamic pool that remembers the description of its last block.
class DescriptionRecordingPool : public MemoryPoolDynamicMalloc {
public:
	const char *last_description = nullptr;

	// Stores the pointer itself, not the text, so the test can compare addresses, then leaves the
	// allocation to the malloc pool.
	MemoryPoolDynamic_Handle alloc_mem(int p_bytes, const char *p_description) override {
		last_description = p_description;
		return MemoryPoolDynamicMalloc::alloc_mem(p_bytes, p_description);
	}
};

// A pool keeps a block's description by pointer: the one a script passes
// must outlive its Lua string.
TEST_F(LuaOsServices, APoolKeepsItsOwnCopyOfAScriptsDescription) {
	DescriptionRecordingPool pool;
	tolua_pushusertype(L, &pool, "MemoryPoolDynamic");
	lua_setglobal(L, "pool");
	lua_pushstring(L, "script block");
	const char *lua_text = lua_tostring(L, -1);
	lua_setglobal(L, "text");
	// Dropping the global and collecting lets the Lua string go while the block h still carries
	// its description.
	ASSERT_EQ(run("h = pool:alloc_mem(16, text) text = nil collectgarbage() collectgarbage()"), "");
	ASSERT_NE(pool.last_description, nullptr);
	EXPECT_NE(pool.last_description, lua_text);
	EXPECT_STREQ(pool.last_description, "script block");
	const char *kept = pool.last_description;
	// Equal texts share one copy; no text stays null.
	ASSERT_EQ(run("pool:free_mem(h) h = pool:alloc_mem(8, 'script ' .. 'block') pool:free_mem(h)"), "");
	EXPECT_EQ(pool.last_description, kept);
	ASSERT_EQ(run("h = pool:alloc_mem(8, 'other') pool:free_mem(h) h = pool:alloc_mem(8) pool:free_mem(h)"), "");
	EXPECT_EQ(pool.last_description, nullptr);
	EXPECT_EQ(pool.get_total_mem_used(), 0);
}

TEST_F(LuaOsServices, SemaphoresCountAndMutexesCannotTry) {
	ASSERT_EQ(run("s = Semaphore:create() m = Mutex:create()"), "");
	// The semaphore's count runs through the rows: 0, so try_wait gives 22; three posts make 3; a
	// try_wait that succeeds gives 0 and leaves 2; two waits use those up. In another order a
	// plain wait could block forever. The double lock shows that a thread may lock its own mutex
	// again.
	expect_cases({
			{ "s:try_wait()", "22" },
			{ "(function() s:post() s:post() s:post() return s:get() end)()", "3" },
			{ "(function() local r = s:try_wait() return r .. ' ' .. s:get() end)()", "0 2" },
			{ "(function() s:wait() s:wait() return s:wait_with_timeout(0) end)()", "22" },
			{ "m:try_lock()", "false", { "SDL_mutex can't try_lock()!" } },
			{ "(function() m:lock() m:lock() m:unlock() m:unlock() return true end)()", "true" },
	});
	// The semaphore waits in real time, so the fake clock cannot measure it. The limits leave room
	// for a timer that fires slightly early and for a busy machine.
	auto start = std::chrono::steady_clock::now();
	EXPECT_EQ(eval("s:wait_with_timeout(50)"), "22");
	double waited = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
	EXPECT_GE(waited, 45.0);
	EXPECT_LT(waited, 2000.0);
	EXPECT_THAT(eval("Mutex:create(1)"), HasSubstr("'[no object]' expected"));
	ASSERT_EQ(run("s:delete() m:delete()"), "");
}

// The self check every Mutex method makes: a mutex without a peer or with
// one (its class metatable) passes and is the object locked; anything else
// gets tolua's verdict.
TEST_F(LuaOsServices, MutexMethodsTakeOnlyALiveMutexAsSelf) {
	ASSERT_EQ(run("s = Semaphore:create() m = Mutex:create() d = Mutex:create() d:delete()"), "");
	// Setting m.owner gives the mutex a peer table. A value of the wrong type fails as an argument
	// error, whereas nil and the deleted d get past the type check and are stopped by the missing
	// object.
	expect_cases({
			{ "(function() for i = 1, 3 do m:lock() end for i = 1, 3 do m:unlock() end return true end)()", "true" },
			{ "(function() m.owner = 'script' m:lock() m:unlock() return m.owner end)()", "script" },
			{ "Mutex.lock(s)", "error: test:1: error in function 'lock'.\n     argument #1 is 'Semaphore'; 'Mutex' expected.\n" },
			{ "Mutex.unlock({})", "error: test:1: error in function 'unlock'.\n     argument #1 is 'table'; 'Mutex' expected.\n" },
			{ "Mutex.lock(newproxy(false))", "error: test:1: error in function 'lock'.\n     argument #1 is 'userdata'; 'Mutex' expected.\n" },
			{ "m:lock(1)", "error: test:1: error in function 'lock'.\n     argument #2 is 'number'; '[no object]' expected.\n" },
			{ "Mutex.unlock(nil)", "error: test:1: invalid 'self' in function 'unlock'" },
			{ "d:lock()", "error: test:1: invalid 'self' in function 'lock'" },
	});
	ASSERT_EQ(run("s:delete() m:delete()"), "");
}

TEST_F(LuaOsServices, ProfilerAreasOnAFakeClock) {
	// The global before is read after the area ends but before its section frame does, so it is
	// still 0: end_section_frame is what makes the frame time readable.
	ASSERT_EQ(run("P = PerformanceMetrics list = List_String_() "
				  "P:begin_section_frame(P.SECTION_PHYSICS) P:begin_area(1, 'solver') advance(250) P:end_area(1, 'solver') "
				  "before = P:get_area_frame_time(1, 'solver') "
				  "P:begin_area(1, 'solver') advance(100) P:end_area(1, 'solver') P:end_section_frame(1) "
				  "P:get_area_list(1, list)"),
			"");
	// The two runs of the area add up, 250 + 100 = 350, and with one frame ended the total is the
	// same. Reading the maximum resets it, so the second call gives 0. Ending an area that is not
	// open changes nothing here but raises a report.
	expect_cases({
			{ "P.SECTION_PROCESS .. P.SECTION_PHYSICS .. P.SECTION_DRAW .. P.SECTION_MAX", "0123" },
			{ "before", "0" },
			{ "P:get_area_frame_time(1, 'solver') .. ' ' .. P:get_area_total_time(1, 'solver')", "350 350" },
			{ "P:get_area_max(1, 'solver') .. ' ' .. P:get_area_max(1, 'solver')", "350 0" },
			{ "P:get_section_frame_time(1)", "350" },
			{ "list:size() .. ' ' .. list:begin():get()", "1 solver" },
			{ "(function() local a, b = P:get_area_color(1, 'solver'), P:get_area_color(1, 'solver') return a.r == b.r and a.g == b.g and a.b == b.b and a.a == 255 end)()",
					"true" },
			{ "P:get_area_frame_time(3, 'solver')", "0", { "Index p_section out of size (SECTION_MAX)." } },
			{ "P:get_area_frame_time(1, 'never begun')", "0", { "Condition ' !m ' failed. returned: 0" } },
			{ "P:end_area(1, 'solver')", "nil", { "Condition ' m->from==0 ' failed." } },
	});
	EXPECT_THAT(eval("P:get_area_list(1, nil)"), HasSubstr("argument #3"));
	EXPECT_THAT(eval("P.begin_area(0, 'x')"), HasSubstr("'PerformanceMetrics' expected"));
}

TEST_F(LuaOsServices, AScriptNeverReplacesOrDeletesTheStaticPool) {
	MemoryPoolStatic *pool = MemoryPoolStatic::get_singleton();
	for (const char *make : { "Lua__MemoryPoolStatic:new()", "Lua__MemoryPoolStatic:new_local()", "Lua__MemoryPoolStatic()" })
		EXPECT_THAT(eval(make), HasSubstr("a static memory pool cannot be made by a script")) << make;
	EXPECT_EQ(MemoryPoolStatic::get_singleton(), pool);
	// The refused delete only raises a report; the next row calls the pool to show that it still
	// answers.
	expect_cases({
			{ "MemoryPoolStatic:get_singleton():delete()", "nil",
					{ "Condition ' self == MemoryPoolStatic::get_singleton() ' failed. returned: 0" } },
			{ "MemoryPoolStatic:get_singleton():get_alloc_count()", "0" },
	});
	EXPECT_EQ(MemoryPoolStatic::get_singleton(), pool);
}

// A script pool's description outlives the Lua string it came from.
TEST_F(LuaOsServices, AScriptPoolsDescriptionIsCopied) {
	ASSERT_EQ(run("function describe(pool, index) return 'block ' .. index .. string.rep('!', 3) end "
				  "function unreadable(pool, index) return {} end"),
			"");
	// The override takes the function and then the instance from the stack, in that order, and
	// leaves neither behind.
	lua_getglobal(L, "describe");
	lua_newtable(L); // the instance
	const char *text = memory_pool_static_override_get_alloc_description(L, 12);
	EXPECT_EQ(lua_gettop(L), 0);
	// The text was joined at run time, so with the stack empty nothing in Lua holds it and this
	// collection can free it.
	lua_gc(L, LUA_GCCOLLECT, 0);
	EXPECT_STREQ(text, "block 12!!!");
	lua_getglobal(L, "unreadable");
	lua_newtable(L);
	EXPECT_EQ(memory_pool_static_override_get_alloc_description(L, 0), nullptr);
	EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaOsServices, ThreadObjectsWithoutAThread) {
	// A Thread object that was never started is treated like nil: wait_to_finish raises a report
	// and returns instead of blocking.
	expect_cases({
			{ "Thread:get_thread_ID() == Thread:get_thread_ID()", "true" },
			{ "Thread.Settings:new_local().priority .. ' ' .. Thread.PRIORITY_LOW", "1 2" },
			{ "Thread:wait_to_finish(Thread:new_local())", "nil", { "Condition ' !t ' failed." } },
			{ "Thread:wait_to_finish(nil)", "nil", { "Condition ' !t ' failed." } },
	});
	EXPECT_THAT(eval("Thread:create(nil)"), HasSubstr("'value' expected"));
}

} // namespace
