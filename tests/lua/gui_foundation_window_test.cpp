#include "gui/gui_tree_test_support.h"
#include "lua/lua_test_support.h"

// Frames written in Lua inside a GUI window on the recording painter: the
// window lays them out, draws them and hands them input through their Lua
// methods, as it does for its own frames.

namespace {

class GuiLuaWindowTest : public GuiTreeTest {
protected:
	lua_State *L = nullptr;
	GUI::FixedContainer *content = nullptr;

	void SetUp() override {
		GuiTreeTest::SetUp();
		L = open_test_lua_state();
		content = memnew(GUI::FixedContainer);
		set_content(root, content, GUI::Size(200, 100));
		lua_push_object(L, content, "GUI::Container");
		lua_setglobal(L, "content");
	}
	void TearDown() override {
		// The window deletes the script frames it holds while their state
		// is still open.
		memdelete(root);
		root = nullptr;
		lua_close(L);
		GuiTreeTest::TearDown();
	}

	std::string run(const std::string &p_code) { return lua_test_run(L, p_code); }
	std::string eval(const std::string &p_expression) { return lua_test_eval(L, p_expression); }

	// The frame held by the Lua global p_name. Every script frame class has
	// GUI::Frame as its first base, so the object's address is the frame's.
	GUI::Frame *script_frame(const char *p_name) {
		lua_getglobal(L, p_name);
		GUI::Frame *frame = static_cast<GUI::Frame *>(tolua_tousertype(L, -1, nullptr));
		lua_pop(L, 1);
		return frame;
	}
};

const char *const DIAL = R"(
class("Dial", GUI.Lua__Widget)
events = {}
local function note(p_text) table.insert(events, p_text) end
function Dial:draw(p_pos, p_size, p_exposed)
	note("draw " .. p_pos.x .. "," .. p_pos.y .. " " .. p_size.x .. "x" .. p_size.y)
end
function Dial:mouse_button(p_pos, p_button, p_pressed, p_mask)
	note((p_pressed and "press " or "release ") .. p_button .. " at " .. p_pos.x .. "," .. p_pos.y)
end
function Dial:key(p_unicode, p_scan, p_pressed)
	note("key " .. p_scan)
	return true
end
function Dial:get_minimum_size_internal()
	return GUI.Point(50, 20)
end
dial = Dial:new()
dial:set_minimum_size(GUI.Point(10, 40))
dial:set_focus_mode(GUI.FOCUS_ALL)
)";

TEST_F(GuiLuaWindowTest, AScriptWidgetIsLaidOutDrawnAndReceivesInput) {
	ASSERT_EQ(run(DIAL), "");
	content->add_frame(script_frame("dial"), GUI::Point(5, 5));
	frame_pass();
	EXPECT_EQ(eval("dial:get_minimum_size().x .. ',' .. dial:get_minimum_size().y"), "50,40");
	EXPECT_EQ(eval("events[1]"), "draw 5,5 50x40");
	EXPECT_EQ(eval("rawequal(dial:get_window(), nil)"), "false");
	EXPECT_EQ(eval("rawequal(dial:get_parent(), content) and rawequal(content:first_child():get(), dial)"), "true");

	root->mouse_button(GUI::Point(15, 10), GUI::BUTTON_LEFT, true, 0);
	root->mouse_button(GUI::Point(15, 10), GUI::BUTTON_LEFT, false, 0);
	root->key(0, 30, true, false, 0);
	EXPECT_EQ(eval("table.concat(events, '|', 2)"), "press 1 at 10,5|release 1 at 10,5|key 30");
	EXPECT_EQ(eval("dial:has_focus()"), "true");
	expect_no_reports();

}

// A script widget's get_minimum_size that gives no point (nil, a string, a
// rect) leaves the answer to the widget's own operation; a Lua frame's
// stylebox that gives none answers the frame's own style box.
TEST_F(GuiLuaWindowTest, SizesAndStyleBoxesAScriptDoesNotGiveComeFromTheClass) {
	ASSERT_EQ(run(DIAL), "");
	ASSERT_EQ(run("function Dial:get_minimum_size() return answer end "
				  "class('Plain', GUI.Lua__Frame) function Plain:stylebox() return nil end plain = Plain:new()"),
			"");
	GUI::Frame *dial = script_frame("dial");
	struct Case {
		const char *answer;
		GUI::Point size;
		size_t reports;
	};
	// Outside a window the widget's own answer is the minimum size it was set.
	const Case cases[] = {
		{ "nil", GUI::Point(10, 40), 0 },
		{ "'wide'", GUI::Point(10, 40), 1 },
		{ "GUI.Rect(GUI.Point(1, 2), GUI.Point(3, 4))", GUI::Point(10, 40), 1 },
		{ "GUI.Point(7, 9)", GUI::Point(7, 9), 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.answer);
		ASSERT_EQ(run(std::string("answer = ") + c.answer), "");
		GUI::Point size = dial->get_minimum_size();
		EXPECT_EQ(size.x, c.size.x);
		EXPECT_EQ(size.y, c.size.y);
		EXPECT_EQ(report_messages().size(), c.reports);
		take_reports();
	}
	GUI::Frame *plain = script_frame("plain");
	EXPECT_EQ(&plain->stylebox(0), &plain->GUI::Frame::stylebox(0));
	ASSERT_EQ(run("dial:delete() plain:delete()"), "");
}

TEST_F(GuiLuaWindowTest, AnErrorInAScriptHandlerReachesTheCallerAndTheWindowGoesOn) {
	ASSERT_EQ(run(DIAL), "");
	ASSERT_EQ(run("function Dial:draw() error('broken dial') end"), "");
	content->add_frame(script_frame("dial"), GUI::Point(5, 5));
	// The override's error unwinds to the caller's protected call: here the
	// test's.
	EXPECT_NE(run("GUI.Frame.draw(dial, GUI.Point(), GUI.Point(), GUI.Rect())").find("broken dial"), std::string::npos);
	ASSERT_EQ(run("Dial.draw = nil"), "");
	frame_pass();
	expect_no_reports();
}

TEST_F(GuiLuaWindowTest, AnUnboundScriptFrameReachedFromTheEngineReportsAndReturns) {
	ASSERT_EQ(run("lonely = GUI.Lua__Frame:new()"), "");
	GUI::Frame *lonely = script_frame("lonely");
	ASSERT_NE(lonely, nullptr);
	lonely->draw(GUI::Point(), GUI::Size(), GUI::Rect());
	EXPECT_EQ(lonely->key(1, 2, true, false, 0), false);
	EXPECT_EQ(report_messages(), (std::vector<std::string>{
										 "pure-virtual method GUI::Frame::draw called with no lua_state. Aborting",
										 "pure-virtual method GUI::Frame::key called with no lua_state. Aborting" }));
	take_reports();
	EXPECT_EQ(run("lonely:delete()"), "");
}

TEST_F(GuiLuaWindowTest, AScriptContainerGetsItsElementsAndLaysOutItsChildren) {
	ASSERT_EQ(run(R"(
class("Column", GUI.Lua__Container)
made = 0
function Column:get_minimum_size_internal() return GUI.Point(40, 40) end
function Column:resize_internal(p_size)
	local it = self:first_child()
	while not it:empty() do
		self_element.rect = GUI.Rect(GUI.Point(0, 0), p_size)
		it = self:next_child(it)
	end
end
function Column:create_new_element()
	made = made + 1
	self_element = GUI.Container.Element()
	return self_element
end
column = Column:new()
)"),
			"");
	// The container's own minimum (40, 40) raises the height it is given.
	content->add_frame(script_frame("column"), GUI::Point(0, 0), GUI::Size(60, 30));
	ASSERT_EQ(run("leaf = GUI.Widget:new()"), "");
	GUI::Container *column = static_cast<GUI::Container *>(script_frame("column"));
	column->add_frame_internal(script_frame("leaf"), true);
	frame_pass();
	EXPECT_EQ(eval("made"), "1");
	EXPECT_EQ(eval("column:get_child_size(leaf).x .. 'x' .. column:get_child_size(leaf).y"), "60x40");
	// Links of an element in a child list are not the script's to change.
	ASSERT_EQ(run("self_element.frame = nil self_element.next = self_element"), "");
	EXPECT_EQ(eval("rawequal(self_element.frame, leaf) and self_element.next == nil"), "true");
	EXPECT_EQ(report_messages(), (std::vector<std::string>{ "Condition ' held_by_a_container ' failed. returned: 0",
										 "Condition ' held_by_a_container ' failed. returned: 0" }));
	take_reports();
	// The element the script made is the container's now: collecting the
	// script's value leaves it alone.
	ASSERT_EQ(run("self_element = nil collectgarbage() collectgarbage()"), "");
	EXPECT_EQ(eval("column:is_child(leaf)"), "true");
	// A script that answers nil gets the container's own element.
	ASSERT_EQ(run("function Column:create_new_element() end other = GUI.Widget:new()"), "");
	EXPECT_NE(column->add_frame_internal(script_frame("other"), true), nullptr);
	ASSERT_EQ(run("Column.resize_internal = function() end"), "");
	frame_pass();
	expect_no_reports();
}

// A frame's parent and window are its place in a tree, which only its
// container and window set: a script may set them only to what they are.
TEST_F(GuiLuaWindowTest, AScriptCannotGiveAFrameAParentOrWindowItsPlaceDoesNotGive) {
	ASSERT_EQ(run(DIAL), "");
	content->add_frame(script_frame("dial"), GUI::Point(5, 5));
	ASSERT_EQ(run("loose = GUI.Widget:new() window = dial:get_window()"), "");
	struct Case {
		const char *call;
		const char *report; // null: allowed
	} cases[] = {
		{ "dial:set_parent(nil)", "disagrees_with_its_container" },
		{ "dial:set_parent(loose)", "disagrees_with_its_container" },
		{ "dial:set_window(nil)", "disagrees_with_its_place" },
		{ "loose:set_parent(content)", "disagrees_with_its_container" },
		{ "loose:set_window(window)", "disagrees_with_its_place" },
		{ "content:set_window(nil)", "disagrees_with_its_place" }, // the window's root frame
		{ "dial:set_parent(content)", nullptr },
		{ "dial:set_window(window)", nullptr },
		{ "loose:set_parent(nil)", nullptr },
		{ "loose:set_window(nil)", nullptr },
		{ "content:set_window(window)", nullptr },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.call);
		ASSERT_EQ(run(c.call), "");
		std::vector<std::string> messages = report_messages();
		take_reports();
		if (!c.report) {
			EXPECT_TRUE(messages.empty());
			continue;
		}
		ASSERT_EQ(messages.size(), 1u);
		EXPECT_EQ(messages[0], std::string("Condition ' ") + c.report + " ' failed. returned: 0");
	}
	EXPECT_EQ(eval("rawequal(dial:get_parent(), content) and rawequal(dial:get_window(), window)"), "true");
	EXPECT_EQ(eval("loose:get_parent() == nil and loose:get_window() == nil and not content:is_child(loose)"), "true");
	EXPECT_EQ(eval("rawequal(content:get_window(), window)"), "true");
	// Wrong arguments still get the generated checks' errors.
	EXPECT_NE(run("dial:set_parent(window)").find("error in function 'set_parent'"), std::string::npos);
	EXPECT_NE(run("GUI.Frame.set_window(nil, window)").find("set_window"), std::string::npos);
	ASSERT_EQ(run("loose:delete()"), "");
	frame_pass();
	expect_no_reports();
}

// A script frame that passes its parent and window on to the frame's own
// setters follows every move its container makes, without a report; set by
// the script itself, a disagreeing value is refused there too.
TEST_F(GuiLuaWindowTest, AScriptFrameChainingItsSettersFollowsItsContainer) {
	ASSERT_EQ(run(R"(
class("Tracked", GUI.Lua__Frame)
seen = {}
function Tracked:set_parent(p_parent)
	table.insert(seen, "parent " .. tostring(p_parent ~= nil))
	self:Frame__set_parent(p_parent)
end
function Tracked:set_window(p_window)
	table.insert(seen, "window " .. tostring(p_window ~= nil))
	self:Frame__set_window(p_window)
end
tracked = Tracked:new()
)"),
			"");
	GUI::Frame *tracked = script_frame("tracked");
	content->add_frame_internal(tracked, true);
	EXPECT_EQ(eval("rawequal(tracked:get_parent(), content) and tracked:get_window() ~= nil"), "true");
	ASSERT_EQ(run("tracked:Frame__set_parent(nil) tracked:Frame__set_window(nil)"), "");
	EXPECT_EQ(report_messages(), (std::vector<std::string>{ "Condition ' disagrees_with_its_container ' failed. returned: 0",
										 "Condition ' disagrees_with_its_place ' failed. returned: 0" }));
	take_reports();
	EXPECT_EQ(tracked->get_parent(), content);
	content->remove(tracked);
	EXPECT_EQ(eval("table.concat(seen, '|')"), "parent true|window true|parent false|window false");
	EXPECT_EQ(eval("tracked:get_parent() == nil and tracked:get_window() == nil"), "true");
	ASSERT_EQ(run("tracked:delete()"), "");
	expect_no_reports();
}

// What a script hands the engine arrives converted as an engine caller's
// would be, and what the engine emits arrives as the script's type: a
// label's alpha keeps the low 8 bits of the truncated number (the text is
// drawn with it), and a container's size signal gives its slot one point.
TEST_F(GuiLuaWindowTest, ValuesCrossAsTheirTypesSay) {
	ASSERT_EQ(run("label = GUI.Label:new('a')"), "");
	content->add_frame(script_frame("label"), GUI::Point(0, 0), GUI::Size(60, 20));
	struct Case {
		const char *given;
		int drawn;
	} cases[] = { { "255.9", 255 }, { "256", 0 }, { "300", 44 }, { "-1", 255 } };
	for (const Case &c : cases) {
		ASSERT_EQ(run(std::string("label:set_alpha(") + c.given + ")"), "");
		painter.primitives.clear();
		root->redraw_all();
		frame_pass();
		int text_alpha = -1;
		for (const RecordingPainter::Primitive &p : painter.primitives) {
			if (p.kind == RecordingPainter::Primitive::BITMAP)
				text_alpha = p.color.a;
		}
		EXPECT_EQ(text_alpha, c.drawn) << c.given;
	}

	ASSERT_EQ(run(R"(
got = {}
content.top_size_adjust_signal:connect(content, function(self, ...) got = { n = select('#', ...), ... } end)
)"),
			"");
	content->top_size_adjust_signal.call(GUI::Point(3, 4));
	EXPECT_EQ(eval("got.n .. ' ' .. tolua.type(got[1]) .. ' ' .. got[1].x .. ',' .. got[1].y"), "1 GUI::Point 3,4");
	expect_no_reports();
}

} // namespace
