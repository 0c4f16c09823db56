#include "lua/lua_signal_support.h"

#include "drivers/posix/time_posix.h"
#include "physics/broad_phase_basic.h"
#include "scene/main/scene_main_loop.h"
#include "types/engine_drives.h"

namespace {

// Who runs a frame: the engine with no script running (the phase calls the
// script nodes in a batch), a script through a loop the engine drives
// (errors are printed there too, so the batch takes the calls) or a script
// calling loop:iteration itself (slot errors wait for it: the nodes are
// called through their signals).
enum Driver {
	ENGINE,
	DRIVEN_FROM_SCRIPT,
	SCRIPT,
};

const Driver drivers[] = { ENGINE, DRIVEN_FROM_SCRIPT, SCRIPT };
const char *const driver_names[] = { "engine", "driven from a script", "script" };

// drive(step): one frame inside a script call, as the engine's own loop
// runs them.
int drive(lua_State *L) {
	EngineDrives frames;
	SceneMainLoop::get_singleton()->iteration(float(luaL_checknumber(L, 1)));
	return 0;
}

// A scene main loop and a scene root made from Lua, whose script nodes log
// their process calls.
class LuaSlotBatchTest : public LuaSignalTest {
	TimePosix time; // the frame profiler reads it

protected:
	void SetUp() override {
		LuaSignalTest::SetUp();
		BroadPhaseBasic::make_default(); // the loop's physics world needs one
		lua_register(L, "drive", drive);
		ASSERT_EQ(run(R"(
			loop = SceneMainLoop:new()
			loop:set_process_flags(Node.MODE_FLAG_GAME)
			function reset()
				loop:set_scene_tree(nil)
				root = SceneNode:new()
				loop:set_scene_tree(root)
				nodes, ids, log, on_a = {}, {}, {}, nil
				collectgarbage()
			end
			function taken()
				local text = table.concat(log, ' ')
				log = {}
				return text
			end
			-- A slot logging its name, the callback flag and the step; the
			-- node a runs on_a once first.
			function mark(p_name)
				return function(self, p_flag, p_step)
					if p_name == 'a' and on_a then
						local action = on_a
						on_a = nil
						action(self)
					end
					log[#log + 1] = p_name .. ':' .. p_flag .. ':' .. p_step
				end
			end
			-- A node joining the frame phase, its process signal connected
			-- to mark(p_name) unless told otherwise.
			function add(p_name, p_connect)
				local node = Lua__Node:new()
				node:set_process_flags(Node.MODE_FLAG_GAME + Node.CALLBACK_FLAG_NORMAL)
				nodes[p_name] = node
				ids[p_name] = (p_connect or function(n) return n.process_signal:connect(n, mark(p_name)) end)(node)
				root:add_child(node)
				return node
			end
			reset()
		)"),
				"");
	}

	void TearDown() override {
		EXPECT_EQ(run("loop:set_scene_tree(nil) loop:delete() root, nodes = nil, nil collectgarbage()"), "");
		LuaSignalTest::TearDown();
	}

	// The error a script driver's call ended with, or "".
	std::string frame(Driver p_driver) {
		switch (p_driver) {
			case ENGINE:
				SceneMainLoop::get_singleton()->iteration(0.125f);
				return "";
			case DRIVEN_FROM_SCRIPT:
				return run("drive(0.125)");
			case SCRIPT:
				return run("loop:iteration(0.125)");
		}
		return "";
	}
};

// Every shape of slot is called once per frame in the order the nodes
// joined, with the callback flag and the step, the node as the object of a
// slot that has one: whether the phase calls it in a batch or through the
// node's signal (two slots, bound values) makes no difference.
TEST_F(LuaSlotBatchTest, EveryShapeOfSlotIsCalledInJoinOrder) {
	ASSERT_EQ(run(R"(
		add('a')
		add('static', function(n)
			local slot = LuaSlot(nil, function(p_flag, p_step) log[#log + 1] = 'static:' .. p_flag end)
			return _global_signal_handler:connect_signal(n.process_signal, tolua.type(n.process_signal), slot)
		end)
		add('b', function(n)
			n.process_signal:connect(n, mark('b1'))
			return n.process_signal:connect(n, mark('b2'))
		end)
		add('bound', function(n) return n.process_signal:connect(n, function(self, p_flag, p_step, p_tag) log[#log + 1] = p_tag end, 'bound') end)
		add('self', function(n) return n.process_signal:connect(n, function(self) log[#log + 1] = tostring(self == nodes.self) end) end)
		add('c')
	)"),
			"");
	const std::string expected = "a:8:0.125 static:8 b1:8:0.125 b2:8:0.125 bound true c:8:0.125";
	for (Driver driver : drivers) {
		SCOPED_TRACE(driver_names[driver]);
		lua_pushstring(L, "below");
		int top = lua_gettop(L);
		ASSERT_EQ(frame(driver), "");
		EXPECT_EQ(eval("taken()"), expected);
		EXPECT_EQ(lua_gettop(L), top);
		EXPECT_STREQ(lua_tostring(L, top), "below");
		lua_pop(L, 1);
	}
	expect_no_reports();
}

// A slot may change what the phase calls while it runs: the frame it runs
// in and the next one see the change as if every node were called through
// its signal.
TEST_F(LuaSlotBatchTest, ASlotChangingTheSceneMidFrameIsHonoured) {
	struct Case {
		const char *action; // on_a's body; self is the node a
		const char *first_frame;
		const char *second_frame;
	};
	const Case cases[] = {
		{ "nodes.b.process_signal:disconnect(ids.b)", "a c", "a c" },
		{ "self.process_signal:disconnect(ids.a)", "a b c", "b c" },
		{ "root:take_child(nodes.c)", "a b", "a b" },
		{ "nodes.b:set_process_flags(0)", "a c", "a c" },
		{ "add('d')", "a b c", "a b c d" },
		{ "nodes.b.process_signal:connect(nodes.b, mark('b2'))", "a b b2 c", "a b b2 c" },
		{ "root:take_child(self) nodes.a = nil collectgarbage()", "a b c", "b c" },
		{ "objects.c = nil collectgarbage()", "a b", "a b" },
		{ "loop:set_process_flags(0)", "a", "" },
	};
	for (const Case &c : cases) {
		for (Driver driver : drivers) {
			SCOPED_TRACE(std::string(c.action) + " / " + driver_names[driver]);
			ASSERT_EQ(run("reset() add('a') add('b') "
						  "objects = { c = {} } " // c's slot holds its object weakly
						  "add('c', function(n) return n.process_signal:connect(objects.c, mark('c')) end) "
						  "loop:set_process_flags(Node.MODE_FLAG_GAME) "
						  "on_a = function(self) " +
							std::string(c.action) + " end"),
					"");
			ASSERT_EQ(frame(driver), "");
			EXPECT_EQ(run("for i, line in ipairs(log) do log[i] = string.sub(line, 1, string.find(line, ':') - 1) end"), "");
			EXPECT_EQ(eval("taken()"), c.first_frame);
			ASSERT_EQ(frame(driver), "");
			EXPECT_EQ(run("for i, line in ipairs(log) do log[i] = string.sub(line, 1, string.find(line, ':') - 1) end"), "");
			EXPECT_EQ(eval("taken()"), c.second_frame);
		}
	}
	expect_no_reports();
}

// A raising slot is printed with its traceback and the nodes after it still
// run; a script calling loop:iteration itself gets the first error back.
TEST_F(LuaSlotBatchTest, ARaisingSlotIsPrintedAndTheOthersRun) {
	ASSERT_EQ(run(R"(
		add('a', function(n) return n.process_signal:connect(n, function() error('boom a', 0) end) end)
		add('b')
		add('c', function(n) return n.process_signal:connect(n, function() error('boom c', 0) end) end)
		add('d')
	)"),
			"");
	for (Driver driver : drivers) {
		SCOPED_TRACE(driver_names[driver]);
		lua_pushstring(L, "below");
		int top = lua_gettop(L);
		std::string error;
		std::string out = printed([&] { error = frame(driver); });
		EXPECT_EQ(error, driver == SCRIPT ? "boom a" : "");
		EXPECT_EQ(out.find("boom a\nstack traceback:") != std::string::npos, driver != SCRIPT) << out;
		EXPECT_NE(out.find("boom c\nstack traceback:"), std::string::npos) << out;
		EXPECT_EQ(eval("taken()"), "b:8:0.125 d:8:0.125");
		EXPECT_EQ(lua_gettop(L), top);
		lua_pop(L, 1);
	}
	expect_no_reports();
}

// The message handler is print_traceback as each node's call finds it: a
// slot replacing it changes how the next node's error is handled in the
// same frame.
TEST_F(LuaSlotBatchTest, EachCallUsesTheHandlerOfThatMoment) {
	ASSERT_EQ(run(R"(
		kept_handler = print_traceback
		add('a', function(n)
			return n.process_signal:connect(n, function()
				print_traceback = function(m) log[#log + 1] = 'handled ' .. m end
			end)
		end)
		add('b', function(n) return n.process_signal:connect(n, function() error('boom', 0) end) end)
	)"),
			"");
	for (Driver driver : { ENGINE, DRIVEN_FROM_SCRIPT }) {
		SCOPED_TRACE(driver_names[driver]);
		ASSERT_EQ(run("print_traceback = kept_handler"), "");
		std::string out = printed([&] { EXPECT_EQ(frame(driver), ""); });
		EXPECT_EQ(out, "");
		EXPECT_EQ(eval("taken()"), "handled boom");
	}
	ASSERT_EQ(run("print_traceback = kept_handler"), "");
	expect_no_reports();
}

} // namespace
