/*
 * Drives the GUI's Lua bindings by running small Lua chunks inside the test process and comparing
 * the text they give back. The fixture opens one Lua state per test and leaves a painter, a timer,
 * a skin and a root window in it as globals, so later chunks build on what earlier ones set up.
 * Calls go from the script into the toolkit and, for classes derived from the Lua__ bases, back
 * out into script functions. An empty string from run means that the chunk succeeded, otherwise it
 * is the error text; complaints of the toolkit are collected separately as reports.
 */
#include "gui/gui_tree_test_support.h"
#include "gui/recording_painter.h"
#include "lua/lua_test_support.h"

// The GUI's services from Lua in process: the timer service on a clock the
// test moves, script timers and painters the toolkit calls, script skins,
// the window constructors and the arguments every binding refuses.

namespace {

// The painter is a C++ member lent to Lua, while timer, skin and root come from new_local and so
// belong to the Lua state. Members are destroyed after TearDown, so the painter outlives the
// lua_close that collects the window drawing on it.
class GuiGlueBindings : public EngineTest {
protected:
	FakeClock clock;
	RecordingPainter painter;
	lua_State *L = nullptr;

	void SetUp() override {
		EngineTest::SetUp();
		L = open_test_lua_state();
		lua_push_object(L, &painter, "GUI::Painter");
		lua_setglobal(L, "painter");
		// The window takes the other three in its constructor, so timer and skin have to exist
		// before it. As globals they stay reachable for the collector and for the chunks of the
		// tests.
		ASSERT_EQ(run("timer = GUI_Timer:new_local() skin = GUI.Skin:new_local() "
					  "root = GUI.Window:new_local(painter, timer, skin)"),
				"");
	}
	void TearDown() override {
		lua_close(L);
		EngineTest::TearDown();
	}

	std::string run(const std::string &p_code) { return lua_test_run(L, p_code); }
	std::string eval(const std::string &p_expression) { return lua_test_eval(L, p_expression); }
	// Moves the clock in one jump and polls once: when p_ms spans several intervals, that single
	// poll has to make up for all of them.
	void pass_ms(int p_ms) {
		clock.advance_ms(p_ms);
		ASSERT_EQ(run("timer:poll()"), "");
	}
};

TEST_F(GuiGlueBindings, SignalTimerFiresOncePerWholeIntervalOfTheEngineClock) {
	ASSERT_EQ(run("fired = 0 ticker = GUI.SignalTimer(root, 100) "
				  "receiver = {} ticker.timeout_signal:connect(receiver, function() fired = fired + 1 end)"),
			"");
	// 250 ms hold two whole intervals of 100, both fired by the one poll. The 50 ms left over are
	// not lost: the next 50 complete the third interval at 300.
	pass_ms(250);
	EXPECT_EQ(eval("fired"), "2");
	pass_ms(50);
	EXPECT_EQ(eval("fired"), "3");
	EXPECT_EQ(eval("ticker:get_interval(0)"), "100");
	ASSERT_EQ(run("ticker:change_timer_interval(0, 500)"), "");
	EXPECT_EQ(eval("ticker:get_interval(0)"), "500");
	// The timer id has no default, so leaving it out is a Lua error and run returns its text.
	EXPECT_NE(run("ticker:get_interval()"), "");
	expect_no_reports();
}

// At 10 ms the first jump of 100 covers ten intervals, so the slot deletes its own timer while the
// poll still has firings due. The count of 1 shows that the rest are dropped, and the second jump
// that a later poll does not find the timer either.
TEST_F(GuiGlueBindings, SignalTimerDeletedInItsOwnSlotNeverFiresAgain) {
	ASSERT_EQ(run("fired = 0 ticker = GUI.SignalTimer:new(root, 10) "
				  "receiver = {} ticker.timeout_signal:connect(receiver, function() fired = fired + 1 ticker:delete() end)"),
			"");
	pass_ms(100);
	pass_ms(100);
	EXPECT_EQ(eval("fired"), "1");
	take_reports(); // the signal says it was deleted while it called
}

// Both 0 and -5 read back as 1, at creation as well as on a later change, and the two calls leave
// two reports between them.
TEST_F(GuiGlueBindings, IntervalsBelowOneMillisecondAreClampedByTheService) {
	ASSERT_EQ(run("ticker = GUI.SignalTimer(root, 0)"), "");
	EXPECT_EQ(eval("ticker:get_interval(0)"), "1");
	ASSERT_EQ(run("ticker:change_timer_interval(0, -5)"), "");
	EXPECT_EQ(eval("ticker:get_interval(0)"), "1");
	EXPECT_EQ(take_reports().size(), 2u);
}

// NoTimers hands out no timer at all: its create_timer answers -1, the invalid id. Its tick count
// is 2^32 + 5, just past what 32 bits hold, to show the narrowing on the way back into C++.
// OnlyCreate leaves the other methods out, so calling one of them has no script function to reach.
const char *const SCRIPT_TIMER = R"LUA(
class("NoTimers", GUI.Lua__Timer)
function NoTimers:create_timer(p_method, p_interval) return -1 end
function NoTimers:remove_timer(p_id) end
function NoTimers:get_interval(p_id) return 0 end
function NoTimers:change_timer_interval(p_id, p_interval) end
function NoTimers:get_tick_ms() return 4294967296 + 5 end
none = NoTimers:new()
lone_root = GUI.Window:new_local(painter, none, skin)
idle = GUI.SignalTimer(lone_root, 100)
class("OnlyCreate", GUI.Lua__Timer)
function OnlyCreate:create_timer(p_method, p_interval) return 1 end
only = OnlyCreate:new()
)LUA";

TEST_F(GuiGlueBindings, ScriptTimersAnswerTheToolkit) {
	ASSERT_EQ(run(SCRIPT_TIMER), "");
	// The answer is -1 and not the 0 that NoTimers:get_interval returns, because the signal timer
	// checks its own id before it would ask the service.
	EXPECT_EQ(eval("idle:get_interval(0)"), "-1");
	expect_single_report("gui/signal_timer.cpp", "Condition ' id == INVALID_TIMER_ID ' failed. returned: -1");
	// Calling through GUI.Timer enters the C++ method, which calls the script's function and keeps
	// the low 32 bits: 4294967301 becomes 5.
	EXPECT_EQ(eval("GUI.Timer.get_tick_ms(none)"), "5"); // as the toolkit reads it
	EXPECT_NE(run("only:get_tick_ms()").find("pure-virtual method GUI::Timer::get_tick_ms not implemented."), std::string::npos);
	// Users go before what they use: the signal timer, then its window, then the service, which
	// the window would otherwise still hold.
	ASSERT_EQ(run("idle:delete() lone_root:delete() none:delete() only:delete()"), "");
	expect_no_reports();
}

// Both create_timer functions answer 1, a usable id, so the window believes it has a timer and
// asks for its removal later. That request is where Failing raises and where OnlyCreate has
// nothing to call.
const char *const FAILING_TIMERS = R"LUA(
class("Failing", GUI.Lua__Timer)
function Failing:create_timer(p_method, p_interval) return 1 end
function Failing:remove_timer(p_id) error("cannot remove timer " .. p_id) end
function Failing:get_tick_ms() return 0 end
class("OnlyCreate", GUI.Lua__Timer)
function OnlyCreate:create_timer(p_method, p_interval) return 1 end
)LUA";

// A root window removes its tooltip timer from its timer service as it
// goes. A script service raising there, or leaving remove_timer out, is
// reported (a raised error with its traceback) and the window still goes:
// it lets go of the service, whose delete is then no longer refused.
TEST_F(GuiGlueBindings, ScriptTimerFailingAsTheWindowGoesIsReportedAndTheWindowStillGoes) {
	ASSERT_EQ(run(FAILING_TIMERS), "");
	// One row per way of failing: the script class to use as service, the text expected on
	// standard output (empty when nothing is raised) and the report expected from the binding
	// layer.
	struct Case {
		const char *service;
		const char *printed;
		const char *report;
	};
	const Case cases[] = {
		{ "Failing", "cannot remove timer 1", "Condition ' status != 0 ' failed." },
		{ "OnlyCreate", "", "pure-virtual method GUI::Timer::remove_timer not implemented." },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.service);
		ASSERT_EQ(run(std::string("service = ") + c.service + ":new() window = GUI.Window:new(painter, service, skin)"), "");
		// Only the delete runs under the capture, so the text found in it comes from the window
		// going and not from building it.
		testing::internal::CaptureStdout();
		std::string deleted = run("window:delete()");
		std::string printed = testing::internal::GetCapturedStdout();
		EXPECT_EQ(deleted, "");
		EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
		// An empty expected text is found in any output, so the check above says nothing for
		// OnlyCreate. The traceback is asked for only where a Lua error was raised.
		if (*c.printed) {
			EXPECT_NE(printed.find("stack traceback"), std::string::npos) << printed;
		}
		expect_single_report("lua/tolua_base.cpp", c.report);
		// The Lua variable still exists, but the object behind it is gone, and the binding refuses
		// it by name before it calls anything.
		EXPECT_NE(run("window:get_mode()").find("invalid 'self'"), std::string::npos);
		// A service still held by a window would answer this with a report, so the silence checked
		// next proves that the window let go.
		ASSERT_EQ(run("service:delete()"), "");
		expect_no_reports();
	}
}

// The root keeps pointers to the frames that have the focus, the mouse
// over them and the mouse grab. Each such frame deleted by the script
// clears its pointer: moving the mouse, releasing its button, typing and
// drawing afterwards touch no freed frame.
TEST_F(GuiGlueBindings, DeletingTheFocusedHoveredOrGrabbingFrameLeavesTheWindowWorking) {
	// build makes a new window for each case and updates it before reading the position and size
	// of the edit, since inside, the middle of the edit, is computed from the layout. afterwards
	// sends the events that would follow the stale pointers: motion and a button release where the
	// edit was, a key, motion elsewhere and a redraw. It deletes the window at the end, so the
	// cases share nothing.
	ASSERT_EQ(run(R"LUA(
function build()
	form = GUI.Window:new(painter, timer, skin)
	form:set_size(GUI.Point(200, 100))
	local box = GUI.VBoxContainer:new()
	form:set_root_frame(box)
	edit = GUI.LineEdit:new()
	box:add_frame(edit)
	box:add_frame(GUI.Label:new("below"))
	form:check_for_updates()
	form:redraw_all()
	local pos, size = edit:get_global_pos(), edit:get_size_cache()
	inside = GUI.Point(pos.x + size.x / 2, pos.y + size.y / 2)
end
function afterwards()
	form:mouse_motion(GUI.Point(inside.x + 3, inside.y + 1), GUI.Point(3, 1), 0)
	form:mouse_button(inside, GUI.BUTTON_LEFT, false, 0)
	form:key(65, 65, true, false, 0)
	form:mouse_motion(GUI.Point(1, 90), GUI.Point(-1, 80), 0)
	form:check_for_updates()
	form:redraw_all()
	form:delete()
end
)LUA"),
			"");
	struct Case {
		const char *name;
		const char *take;
	};
	// The take chunk of a row points one of the root's pointers at the edit by the route a user or
	// script would take: asking for the focus, moving the mouse over it, or pressing a button on
	// it without releasing.
	const Case cases[] = {
		{ "focus", "edit:get_focus() assert(rawequal(form:get_focused_child(), edit))" },
		{ "hover", "form:mouse_motion(inside, GUI.Point(1, 1), 0)" },
		{ "grab", "form:mouse_button(inside, GUI.BUTTON_LEFT, true, 0)" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_EQ(run(std::string("build() ") + c.take), "");
		ASSERT_EQ(run("edit:delete()"), "");
		EXPECT_EQ(eval("form:get_focused_child()"), "nil");
		ASSERT_EQ(run("afterwards()"), "");
		// The recording painter has no fonts; text drawing says so, nothing else may.
		for (const CapturedReport &report : take_reports())
			EXPECT_NE(report.message.find(" - Invalid Font"), std::string::npos) << report.message;
	}
}

// Writes each painter call down as name(arguments) so that a test can compare plain text. Numbers
// and strings appear as their value, a colour as red/alpha, so that c reads 7/10, and other
// objects as the last word of their type, so that GUI::Point reads Point. take empties the list,
// runs the code and joins what was recorded with spaces.
const char *const RECORDING_PAINTER = R"LUA(
class("Log", GUI.Lua__Painter)
calls = {}
local function kind(p_value)
	local t = tolua.type(p_value)
	if t == "number" then return "n" end
	return string.match(t, "(%a+)$")
end
local function record(p_name, ...)
	local kinds = {}
	for i = 1, select("#", ...) do
		local value = select(i, ...)
		kinds[i] = kind(value)
		if kinds[i] == "Color" then kinds[i] = value.r .. "/" .. value.a end
		if kinds[i] == "n" then kinds[i] = tostring(value) end
		if type(value) == "string" then kinds[i] = value end
	end
	table.insert(calls, p_name .. "(" .. table.concat(kinds, ",") .. ")")
end
for _, name in ipairs({ "draw_bitmap", "draw_tiled_bitmap", "draw_text", "set_bitmap_pixel" }) do
	Log[name] = function(p_self, ...) record(name, ...) end
end
function Log:is_bitmap_valid(p_id) return true end
log = Log:new()
p = GUI.Point(1, 2)
r = GUI.Rect(p, p)
c = GUI.Color(7, 8, 9, 10)
function take(p_code)
	calls = {}
	assert(loadstring(p_code))()
	return table.concat(calls, " ")
end
)LUA";

// The overloads of the C++ painter all arrive at one script function per name, which tells them
// apart by its arguments. Values left out arrive filled in: 255/255 for the colour of a bitmap,
// 0/255 for that of a text, -1 as the last argument of draw_text and 255 as that of
// set_bitmap_pixel. A 300 in that last place is cut to eight bits and arrives as 44, which is 300
// - 256.
TEST_F(GuiGlueBindings, ScriptPainterReceivesEveryFormUnderOneName) {
	ASSERT_EQ(run(RECORDING_PAINTER), "");
	struct Route {
		const char *call;
		const char *reaches;
	} routes[] = {
		{ "GUI.Painter.draw_bitmap(log, 3, p)", "draw_bitmap(3,Point,255/255)" },
		{ "GUI.Painter.draw_bitmap(log, 3, p, c)", "draw_bitmap(3,Point,7/10)" },
		{ "GUI.Painter.draw_bitmap(log, 3, p, r)", "draw_bitmap(3,Point,Rect,255/255)" },
		{ "GUI.Painter.draw_bitmap(log, 3, p, r, c)", "draw_bitmap(3,Point,Rect,7/10)" },
		{ "GUI.Painter.draw_bitmap(log, 3, p, GUI.DOWN)", "draw_bitmap(3,Point,2,255/255)" },
		{ "GUI.Painter.draw_bitmap(log, 3, p, GUI.DOWN, c)", "draw_bitmap(3,Point,2,7/10)" },
		{ "GUI.Painter.draw_bitmap(log, 3, p, r, GUI.DOWN)", "draw_bitmap(3,Point,Rect,2,255/255)" },
		{ "GUI.Painter.draw_bitmap(log, 3, p, r, GUI.DOWN, c)", "draw_bitmap(3,Point,Rect,2,7/10)" },
		{ "GUI.Painter.draw_text(log, 0, p, 'abc')", "draw_text(0,Point,abc,0/255,-1)" },
		{ "GUI.Painter.draw_text(log, 0, p, 'abc', c, 40)", "draw_text(0,Point,abc,7/10,40)" },
		{ "GUI.Painter.draw_text(log, 0, p, 'abc', GUI.DOWN)", "draw_text(0,Point,abc,2,0/255,-1)" },
		{ "GUI.Painter.draw_text(log, 0, p, 'abc', GUI.DOWN, c)", "draw_text(0,Point,abc,2,7/10,-1)" },
		{ "GUI.Painter.draw_tiled_bitmap(log, 3, r, p)", "draw_tiled_bitmap(3,Rect,Point,255/255)" },
		{ "GUI.Painter.draw_tiled_bitmap(log, 3, r, p, c)", "draw_tiled_bitmap(3,Rect,Point,7/10)" },
		{ "GUI.Painter.draw_tiled_bitmap(log, 3, r)", "draw_tiled_bitmap(3,Rect,255/255)" },
		{ "GUI.Painter.draw_tiled_bitmap(log, 3, r, c)", "draw_tiled_bitmap(3,Rect,7/10)" },
		{ "GUI.Painter.set_bitmap_pixel(log, 3, p, c, 300)", "set_bitmap_pixel(3,Point,7/10,44)" },
		{ "GUI.Painter.set_bitmap_pixel(log, 3, p, c)", "set_bitmap_pixel(3,Point,7/10,255)" },
	};
	// Through the painter's binding: a call on the object itself would find
	// the script's function first.
	for (const Route &route : routes)
		EXPECT_EQ(eval(std::string("take([[") + route.call + "]])"), route.reaches) << route.call;
	// The base form without a direction calls the script's draw_text once,
	// toward the right, and gives the text back.
	EXPECT_EQ(eval("take([[result = log:Painter__draw_text(0, p, 'abc', c)]]) .. ' ' .. result"),
			"draw_text(0,Point,abc,3,7/10,-1) abc");
	ASSERT_EQ(run("log:delete()"), "");
}

// Constant 60 lies beyond the 57 that a skin made without sizes has, so only the script's hook can
// fill it. The hook does not run during construction, hence 0 0 at first, and runs once for each
// set_default after that.
TEST_F(GuiGlueBindings, ScriptSkinAddsItsEntriesAfterEachSetDefault) {
	ASSERT_EQ(run("class('Extra', GUI.Lua__Skin) extras = 0 "
				  "function Extra:set_default_extra() extras = extras + 1 self:set_constant(60, 7) end "
				  "extra = Extra:new(80, 70)"),
			"");
	EXPECT_EQ(eval("extras .. ' ' .. extra:get_constant(60)"), "0 0");
	ASSERT_EQ(run("extra:set_default()"), "");
	EXPECT_EQ(eval("extras .. ' ' .. extra:get_constant(60)"), "1 7");
	ASSERT_EQ(run("extra:set_default()"), "");
	EXPECT_EQ(eval("extras"), "2");
	ASSERT_EQ(run("extra:delete()"), "");
	// The shared box outside the table stays as it is.
	ASSERT_EQ(run("skin:get_stylebox(1000).mode = 2"), "");
	EXPECT_EQ(eval("skin:get_stylebox(1000).mode"), "0");
}

// A constructor call whose arguments do not fit the painter form is tried as the child form, which
// takes a parent window and a mode. The string '1' passes as a mode because Lua converts numeric
// strings to numbers.
TEST_F(GuiGlueBindings, WindowConstructorsFallBackToTheChildForm) {
	EXPECT_EQ(eval("GUI.Window:new_local(root):get_mode()"), "0");
	EXPECT_EQ(eval("GUI.Window:new_local(root, '1'):get_mode()"), "1");
	EXPECT_EQ(eval("rawequal(GUI.Window:new_local(root):get_root(), root)"), "true");
	EXPECT_EQ(eval("rawequal(root:get_parent(), nil)"), "true");
	// One argument too many for the painter form also ends in the child form, so the error
	// complains of the painter where a window should be. It is argument #2 because the class table
	// before the colon counts as the first.
	std::string extra = run("GUI.Window:new_local(painter, timer, skin, 1)");
	EXPECT_NE(extra.find("argument #2 is 'GUI::Painter'; 'GUI::Window' expected."), std::string::npos) << extra;
}

TEST_F(GuiGlueBindings, NilWhereAnObjectIsNeededIsTheArgumentError) {
	const char *const calls[] = {
		"GUI.Window:new_local(nil)",
		"GUI.Window:new_local(nil, timer, skin)",
		"GUI.Window:new_local(painter, nil, skin)",
		"GUI.Window:new_local(painter, timer, nil)",
		"GUI.SignalTimer(nil, 100)",
		"GUI_EventTranslator(nil)",
		"GUI.ThemeLoader(nil, root)",
		"root:set_root_frame(nil)",
		"GUI.CenterContainer():set_frame(nil)",
		"GUI.BoxContainer():add_frame(nil)",
	};
	for (const char *call : calls)
		EXPECT_NE(run(call).find("argument #"), std::string::npos) << call;
	// No report means that the nil was turned away in the binding, before toolkit code could
	// complain about it.
	expect_no_reports();
}

// load_xpm also gives its strings back after the bitmap id, so the extra parentheses cut the
// result to the id alone. The first text is a bare XPM header for 8 by 8 pixels with no colour or
// pixel rows after it, the second announces 32767 by 32767 pixels; both end in -1. Reports are
// taken after each call so that the last count covers only the margin query.
TEST_F(GuiGlueBindings, BadPainterInputGivesOrderlyAnswers) {
	EXPECT_EQ(eval("(painter:load_xpm('8 8 1 1'))"), "-1");
	take_reports();
	EXPECT_EQ(eval("(painter:load_xpm('32767 32767 2 1'))"), "-1");
	take_reports();
	EXPECT_EQ(eval("select(2, painter:load_xpm('x'))"), "x");
	take_reports();
	EXPECT_EQ(eval("painter:get_stylebox_margin(GUI.StyleBox(), 7)"), "0");
	EXPECT_EQ(take_reports().size(), 1u);
}

// A window holds its skin and its timer service. The refused deletes leave one report each and the
// objects usable, as the constant count shows; the same deletes pass in silence once the holder
// has gone first in the chunk.
TEST_F(GuiGlueBindings, HeldObjectsRefuseDeleteUntilTheirHolderGoes) {
	ASSERT_EQ(run("held_skin = GUI.Skin:new() held_timer = GUI_Timer:new() "
				  "holder = GUI.Window:new(painter, held_timer, held_skin)"),
			"");
	ASSERT_EQ(run("held_skin:delete() held_timer:delete()"), "");
	EXPECT_EQ(take_reports().size(), 2u);
	EXPECT_EQ(eval("held_skin:get_constant_count()"), "57");
	ASSERT_EQ(run("holder:delete() held_skin:delete() held_timer:delete()"), "");
	expect_no_reports();
}

} // namespace
