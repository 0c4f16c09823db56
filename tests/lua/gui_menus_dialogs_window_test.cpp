/*
 * Lets Lua scripts build menus, dialogs, trees and buttons in a real root window, then plays the
 * user from C++ with clicks and keys and checks what happened. Scripts note the signals they
 * receive in a Lua table, usually called seen, whose joined text shows both which signals came and
 * in what order. The C++ side fetches the same objects through their Lua globals to find buttons,
 * read lists and place frames. Widgets without a window of their own have to be placed in the
 * root's content before they can be clicked, while menus and dialogs take the root as parent. The
 * root is deleted before the Lua state is closed.
 */
#include <algorithm>
#include <sys/stat.h>

#include "gui/base/file_system_dir_access.h"
#include "gui/containers/combo_box.h"
#include "gui/containers/fixed_container.h"
#include "gui/containers/spin_box.h"
#include "gui/dialogs/file_dialog.h"
#include "gui/dialogs/input_dialogs.h"
#include "gui/dialogs/message_box.h"
#include "gui/menu_test_support.h"
#include "gui/widgets/check_button.h"
#include "gui/widgets/list.h"
#include "gui/widgets/line_edit.h"
#include "gui/widgets/menu_box.h"
#include "gui/widgets/menu_button.h"
#include "gui/widgets/option_box.h"
#include "gui/widgets/popup_menu.h"
#include "gui/widgets/separator.h"
#include "gui/widgets/tree.h"
#include "gui/base/range.h"
#include "lua/lua_object_boxes.h"
#include "lua/lua_test_support.h"
#include "os/file_test_support.h"

// Menus, dialogs, trees and buttons made by scripts inside a GUI window on
// the recording painter: the test clicks and types through the root window
// as a user would, and reads what the script's slots saw.

namespace {

// is_shown(window): whether a window a script holds is shown (scripts get
// the window's own functions from another package).
int lua_is_shown(lua_State *L) {
	// The argument is cast without a check of its type, so scripts must pass a window or a class
	// derived from it. A null pointer counts as not shown.
	GUI::Window *window = static_cast<GUI::Window *>(tolua_tousertype(L, 1, nullptr));
	lua_pushboolean(L, window && window->is_visible());
	return 1;
}

// A C++ slot for a toggled signal. It counts the calls and ignores the new state, for tests that
// ask whether the signal came at all.
class ToggleCount : public SignalTarget {
public:
	int count = 0;
	void toggled(bool) { count++; }
};

class GuiMenusDialogsLua : public GuiMenuTest {
protected:
	lua_State *L = nullptr;
	TempDir tmp;

	// The base SetUp comes first because it makes the root that is handed to Lua here. Lua only
	// borrows the root; the fixture deletes it.
	void SetUp() override {
		GuiMenuTest::SetUp();
		L = open_test_lua_state();
		lua_push_object(L, root, "GUI::Window");
		lua_setglobal(L, "root");
		lua_register(L, "is_shown", lua_is_shown);
	}
	// The root goes first and takes its child windows with it while the Lua state is still open,
	// since script-made objects may call into that state as they go. Clearing the pointer keeps
	// the base TearDown, which runs last, from seeing a deleted window.
	void TearDown() override {
		memdelete(root);
		root = nullptr;
		lua_close(L);
		GuiMenuTest::TearDown();
	}

	std::string run(const std::string &p_code) { return lua_test_run(L, p_code); }
	std::string eval(const std::string &p_expression) { return lua_test_eval(L, p_expression); }

	template <class T>
	T *global(const char *p_name) { return lua_test_global_object<T>(L, p_name); }
	// Places the frame a Lua global holds in the window.
	void place(const char *p_name, const GUI::Point &p_pos, const GUI::Size &p_size = GUI::Size()) {
		// The frame pass follows at once so that the frame has its final place and size before a
		// test computes where to click.
		content->add_frame(global<GUI::Frame>(p_name), p_pos, p_size);
		frame_pass();
	}
	// Finds a menu entry by its exact text, so the entries a test clicks need texts of their own.
	GUI::MenuButton *item(GUI::Window *p_menu, const char *p_text) {
		return find_in<GUI::MenuButton>(p_menu, [p_text](GUI::MenuButton *b) { return ascii(b->get_text()) == p_text; });
	}
	// The strings of a list in order, joined by "|".
	static std::string rows_of(GUI::List *p_list) {
		std::string out;
		for (int i = 0; i < p_list->get_size(); i++)
			out += (i ? "|" : "") + ascii(p_list->get_string(i));
		return out;
	}
	// The entries of a shown popup menu top to bottom: item texts, "-" for
	// a separator.
	std::string entries_of(GUI::Window *p_menu) {
		// Positions are read below, so pending layout has to be done first.
		frame_pass();
		std::vector<std::pair<int, std::string> > found;
		find_frame(p_menu->get_root_frame(), [&](GUI::Frame *f) {
			if (GUI::MenuButton *b = dynamic_cast<GUI::MenuButton *>(f))
				found.push_back({ f->get_global_pos().y, ascii(b->get_text()) });
			else if (dynamic_cast<GUI::HSeparator *>(f))
				found.push_back({ f->get_global_pos().y, "-" });
			// Answering false keeps the search going, which turns a find into a walk over the
			// whole frame tree.
			return false;
		});
		// The walk follows the frame tree, not the screen. Pairs compare by their first member, so
		// this orders the entries by their vertical position; the text decides only between equal
		// heights.
		std::sort(found.begin(), found.end());
		std::string out;
		for (const auto &entry : found)
			out += (out.empty() ? "" : " ") + entry.second;
		return out;
	}
};

// Ids count from 0 in the order of adding, so b is 1. The signal carrying the user data comes
// before the plain one, and the menu is already hidden by then, so a slot may open another window.
// A plain item leaves the checked signal silent.
TEST_F(GuiMenusDialogsLua, ChoosingAPopupItemHidesTheMenuThenReportsItsUserDataAndId) {
	ASSERT_EQ(run(R"(
holder = GUI.Widget:new()
menu = GUI.PopUpMenu:new(root)
menu:add_item("a", holder)
menu:add_item("b", holder)
seen = {}
menu.selected_id_userdata_signal:connect(menu, function(p_self, p_id, p_data)
	picked_data = p_data
	table.insert(seen, "userdata " .. p_id .. (is_shown(menu) and " shown" or " hidden"))
end)
menu.selected_id_signal:connect(menu, function(p_self, p_id) table.insert(seen, "id " .. p_id) end)
menu.checked_id_signal:connect(menu, function() table.insert(seen, "checked") end)
menu:popup(GUI.Point(20, 20))
)"),
			"");
	GUI::PopUpMenu *menu = global<GUI::PopUpMenu>("menu");
	ASSERT_TRUE(menu->is_visible());
	click_frame(item(menu, "b"));
	EXPECT_EQ(eval("table.concat(seen, ',')"), "userdata 1 hidden,id 1");
	// The user data reaches the script as a bare pointer, not as a wrapped object. It equals the
	// address of the holder, and asking the menu for it later gives an equal value.
	lua_getglobal(L, "picked_data");
	EXPECT_TRUE(lua_islightuserdata(L, -1));
	EXPECT_EQ(lua_touserdata(L, -1), global<GUI::Frame>("holder"));
	lua_pop(L, 1);
	EXPECT_EQ(eval("rawequal(menu:get_item_userdata(1), picked_data)"), "true");
	// The menu only keeps the pointer, so the holder remains the script's to delete.
	EXPECT_EQ(run("holder:delete()"), "");
	expect_no_reports();
}

TEST_F(GuiMenusDialogsLua, PopupItemIdsAndTheOverloadRouting) {
	// An item without an id gets the one after the highest so far: x is 0, y is 1, t asks for 10
	// and u follows with 11, which leaves 2 unused. The result goes into ids at once because the
	// clear further down removes these items.
	ASSERT_EQ(run(R"(
m = GUI.PopUpMenu(root)
m:add_item("x")
m:add_item("y")
m:add_item("t", 10)
m:add_item("u")
ids = tostring(m:has_ID(0) and m:has_ID(1) and m:has_ID(10) and m:has_ID(11) and not m:has_ID(2))
m:add_item(4, "icon text")
m:add_check_item("c", true)
m:add_check_item("d", 20, false)
m:clear()
m:add_item("v")
)"),
			"");
	// Clearing also starts the numbering again: v gets 0 and not the next free id from before, and
	// the 12 that the icon item had is gone.
	EXPECT_EQ(eval("ids"), "true");
	EXPECT_EQ(eval("m:get_item_text(0)"), "v");
	EXPECT_EQ(eval("m:has_ID(12)"), "false");
	// Before clear the icon form took (number, string), the check form 2
	// took (string, bool).
	ASSERT_EQ(run("m:clear() m:add_item(4, 'icon text') m:add_check_item('c', true)"), "");
	// The number in front of a text is an icon and not an id. The item still gets the automatic id
	// 0, and the check item after it gets 1.
	EXPECT_EQ(eval("m:get_item_icon(0) .. ' ' .. m:get_item_text(0)"), "4 icon text");
	EXPECT_EQ(eval("tostring(m:is_item_checked(1)) .. ' ' .. m:get_item_text(1)"), "true c");
	// Queries of an unknown id raise nothing.
	EXPECT_EQ(eval("tostring(m:is_item_checked(9)) .. '|' .. m:get_item_text(9) .. '|' .. m:get_item_icon(9) .. '|' .. tostring(m:get_item_userdata(9))"), "false||-1|nil");
	// A table is no user data: every form refuses it.
	EXPECT_NE(eval("select(2, pcall(m.add_item, m, 't', {}))").find("error in function 'add_item'."), std::string::npos);
	EXPECT_NE(eval("select(2, pcall(m.add_check_item, m, 't', 1, true, {}))").find("error in function 'add_check_item'."), std::string::npos);
	expect_no_reports();
}

// pre_show arrives while the menu is still hidden, which lets a slot change the items before they
// are seen. Clicking the check item flips it from false to true and emits the two checked signals,
// user data form first; the selected signals stay silent.
TEST_F(GuiMenusDialogsLua, ACheckItemReportsOnlyItsToggleAndPopupAnnouncesItselfOnce) {
	ASSERT_EQ(run(R"(
m = GUI.PopUpMenu:new(root)
m:add_check_item("c", 5, false)
seen = {}
m.pre_show_signal:connect(m, function() table.insert(seen, "pre_show" .. (is_shown(m) and " shown" or " hidden")) end)
m.checked_id_userdata_signal:connect(m, function(p_self, p_id, p_on, p_data) table.insert(seen, "checked_userdata " .. p_id .. " " .. tostring(p_on)) end)
m.checked_id_signal:connect(m, function(p_self, p_id, p_on) table.insert(seen, "checked " .. p_id .. " " .. tostring(p_on)) end)
m.selected_id_signal:connect(m, function() table.insert(seen, "selected") end)
m.selected_id_userdata_signal:connect(m, function() table.insert(seen, "selected_userdata") end)
m:popup(GUI.Point(10, 10))
)"),
			"");
	GUI::PopUpMenu *menu = global<GUI::PopUpMenu>("m");
	click_frame(item(menu, "c"));
	EXPECT_EQ(eval("table.concat(seen, ',')"), "pre_show hidden,checked_userdata 5 true,checked 5 true");
	EXPECT_EQ(eval("m:is_item_checked(5)"), "true");
	expect_no_reports();
}

TEST_F(GuiMenusDialogsLua, MenuAndOptionBoxesFilledBeforePlacementShowTheirEntriesInOrder) {
	// Nothing here is in a window yet, so the boxes keep their items pending until they are
	// placed. add_item with a text gives that text back, while the icon form returns nothing at
	// all, which select('#') counts as 0.
	ASSERT_EQ(run(R"(
menu_box = GUI.MenuBox:new("menu")
first = menu_box:add_item("one")
menu_box:add_separator()
menu_box:add_item("two", 7)
icon_only = select("#", menu_box:add_item(3))
options = GUI.OptionBox:new()
options:add_item("red", 1)
options:add_separator()
options:add_item("blue", 2)
options:select(2)
before = options:get_text(2)
chosen = {}
options.selected_signal:connect(options, function(p_self, p_id) table.insert(chosen, p_id) end)
)"),
			"");
	EXPECT_EQ(eval("first .. ' ' .. icon_only"), "one 0");
	EXPECT_EQ(eval("'[' .. before .. ']'"), "[]"); // no popup outside a window
	EXPECT_EQ(eval("options:get_selected()"), "2"); // no popup yet: select finds the pending item
	// Placing the boxes in the window gives them their popups and moves the pending items there,
	// in the order in which they were added.
	place("menu_box", GUI::Point(0, 0), GUI::Size(80, 20));
	place("options", GUI::Point(100, 0), GUI::Size(80, 20));
	GUI::MenuBox *menu_box = global<GUI::MenuBox>("menu_box");
	GUI::OptionBox *options = global<GUI::OptionBox>("options");
	menu_box->get_popup()->show();
	// The trailing space is the last entry: the item with only an icon has an empty text, joined
	// on behind a space.
	EXPECT_EQ(entries_of(menu_box->get_popup()), "one - two ");
	options->get_popup()->show();
	EXPECT_EQ(entries_of(options->get_popup()), "red - blue");
	EXPECT_EQ(eval("options:get_selected() .. ' ' .. options:get_text(2)"), "2 blue");
	// An unknown id leaves the selection where it was, here on 2.
	ASSERT_EQ(run("options:select(99)"), "");
	EXPECT_EQ(eval("options:get_selected()"), "2");
	click_frame(item(options->get_popup(), "red"));
	// The table holds just the click: neither the placement nor the select(99) reached the slot.
	EXPECT_EQ(eval("table.concat(chosen, ',') .. ' ' .. options:get_selected()"), "1 1");
	expect_no_reports();
}

// The two dialogs differ in when they hide. The string dialog is hidden before its signal, the
// option dialog still shown during its signal and hidden afterwards, so a slot that opens another
// window meets a different state in each.
TEST_F(GuiMenusDialogsLua, InputDialogsReportThroughTheirSignals) {
	ASSERT_EQ(run(R"(
seen = {}
text = GUI.StringInputDialog:new(root)
text.entered_string_signal:connect(text, function(p_self, p_text)
	table.insert(seen, "string " .. p_text .. (is_shown(text) and " shown" or " hidden"))
end)
option = GUI.OptionInputDialog:new(root)
option:add_option("left")
option:add_option("right")
option.option_selected_signal:connect(option, function(p_self, p_index, p_text)
	table.insert(seen, "option " .. p_index .. " " .. p_text .. (is_shown(option) and " shown" or " hidden"))
end)
number = GUI.NumericInputDialog:new(root)
text:show("Name", "")
)"),
			"");
	// show puts the focus in the text field, so the keys need no click first.
	type("ab");
	press_key(KEY_RETURN);
	EXPECT_EQ(eval("table.concat(seen, ',')"), "string ab hidden");

	ASSERT_EQ(run("seen = {} option:show('Which?')"), "");
	GUI::OptionInputDialog *option = global<GUI::OptionInputDialog>("option");
	// Options are numbered from 0, so 1 is right, and the signal passes both the index and the
	// text.
	option->get_combo()->select(1);
	click_frame(find_in<GUI::Button>(option, [](GUI::Button *b) { return ascii(b->get_text()) == "Ok"; }));
	EXPECT_EQ(eval("table.concat(seen, ',')"), "option 1 right shown");
	EXPECT_FALSE(option->is_visible());

	ASSERT_EQ(run("number:show('How many?', -5, 5, 1)"), "");
	// The spin box starts at 0 and not at either bound, -5 or 5.
	EXPECT_EQ(global<GUI::NumericInputDialog>("number")->get_spin_box()->get_range()->get(), 0);
	expect_no_reports();
}

TEST_F(GuiMenusDialogsLua, FileDialogsBrowseATemporaryTree) {
	// The dialog is to read the real disk, so the POSIX file and directory access become the
	// defaults before a dialog is made.
	FileAccessPosix::set_as_default();
	DirAccessPosix::set_as_default();
	FileSystem_DirAccess::make_default();
	for (const char *dir : { "one", "two" })
		ASSERT_EQ(mkdir((tmp / dir).c_str(), 0700), 0);
	for (const char *file : { "a.png", "b.txt", ".hidden" })
		write_bytes(tmp / file, Bytes{ 'x' });
	// The path is handed over as a global instead of being pasted into the script, so no character
	// in it needs quoting.
	lua_pushstring(L, tmp.get().c_str());
	lua_setglobal(L, "dir");
	ASSERT_EQ(run(R"(
seen = {}
opener = GUI.FileDialog:new(root)
opener:set_dir(dir)
opener:add_filter("Pictures", "*.png")
opener.file_activated_signal:connect(opener, function(p_self, p_path) table.insert(seen, p_path) end)
opener:show(GUI.FileDialog.MODE_OPEN)
)"),
			"");
	GUI::FileDialog *opener = global<GUI::FileDialog>("opener");
	// Folders come first, with a leading space and a trailing slash, then the files that pass the
	// filter. b.txt fails *.png and is left out.
	EXPECT_EQ(rows_of(opener->get_file_list()), " ../| one/| two/|a.png");
	EXPECT_EQ(eval("opener:get_file_count() .. '[' .. opener:get_path(0) .. ']'"), "0[]");

	// Keys reach the topmost shown dialog: the opener is the only one here.
	opener->set_focus(opener->get_file_edit());
	type("missing.png");
	// A name that does not exist activates nothing and leaves the dialog open for another try.
	press_key(KEY_RETURN);
	EXPECT_EQ(eval("#seen"), "0");
	EXPECT_TRUE(opener->is_visible());
	// set_text replaces the whole field, including the name typed before.
	opener->get_file_edit()->set_text("a.png");
	press_key(KEY_RETURN);
	// The signal passes the full path, the folder joined to the name with a slash, and the dialog
	// closes.
	EXPECT_EQ(eval("table.concat(seen, ',')"), tmp.get() + "/a.png");
	EXPECT_FALSE(opener->is_visible());

	// Same folder and filter, but the script's ignore_filter answers true, so b.txt is listed as
	// well.
	ASSERT_EQ(run(R"(
class("Everything", GUI.Lua__FileDialog)
function Everything:ignore_filter() return true end
everything = Everything:new(root)
everything:set_dir(dir)
everything:add_filter("Pictures", "*.png")
everything:show(GUI.FileDialog.MODE_OPEN)
)"),
			"");
	// The disk has no drives: dotfiles are not listed.
	EXPECT_EQ(rows_of(global<GUI::FileDialog>("everything")->get_file_list()), " ../| one/| two/|a.png|b.txt");
	// The FileDialog__ name reaches the class's own answer, which stays false whatever the script
	// defines.
	EXPECT_EQ(eval("everything:FileDialog__ignore_filter()"), "false");
	// The object in front counts as argument #1, so the nil is #2. pcall gives false and then the
	// message, which select picks out.
	EXPECT_EQ(eval("select(2, pcall(opener.set_custom_filesystem, opener, nil, true)):find('argument #2 is', 1, true) ~= nil"), "true");
	expect_no_reports();
}

TEST_F(GuiMenusDialogsLua, AClickOnATreeRowSelectsIt) {
	ASSERT_EQ(run(R"(
tree = GUI.Tree:new()
top = tree:create_item()
top:set_text(0, "top")
row = tree:create_item(top)
row:set_text(0, "row")
)"),
			"");
	// The tree sits in the top left corner of the content, and the click is measured from its
	// global position, so the offset stays true wherever the content lies in the window.
	place("tree", GUI::Point(0, 0), GUI::Size(200, 100));
	GUI::Tree *tree = global<GUI::Tree>("tree");
	GUI::Point at = tree->get_global_pos();
	// The second row starts below the first one's height (font 10 plus
	// spacing); a click in its middle third picks it.
	click(at + GUI::Point(60, 20));
	// get_selected gives three values, whether a row was found, the item and the column, so the
	// next check names them inside a function of its own.
	EXPECT_EQ(eval("select('#', tree:get_selected(nil))"), "3");
	EXPECT_EQ(eval("(function() local found, item, column = tree:get_selected(nil) return tostring(found) .. ' ' .. item:get_text(0) .. ' ' .. column end)()"), "true row 0");
	expect_no_reports();
}

// A number given as text is taken as its string, so 3 becomes the label "3". Changing the state
// from a script does not emit toggled, which spares a slot that calls set_checked from being
// called again. A window button hides the window it sits in when clicked.
TEST_F(GuiMenusDialogsLua, ButtonsKeepTheirQuirks) {
	ASSERT_EQ(run(R"(
check = GUI.CheckButton:new(3)
close = GUI.WindowButton:new()
box = GUI.MessageBox:new(root)
)"),
			"");
	GUI::CheckButton *check = global<GUI::CheckButton>("check");
	EXPECT_EQ(ascii(check->get_text()), "3");
	ToggleCount toggles;
	Method1<bool> toggled;
	toggled.set(&toggles, &ToggleCount::toggled);
	check->toggled_signal.connect(toggled);
	ASSERT_EQ(run("check:set_checked(true)"), "");
	EXPECT_EQ(eval("check:is_checked()"), "true");
	EXPECT_EQ(toggles.count, 0);
	// This button was never put in a window, so no parent would delete it and the script has to.
	ASSERT_EQ(run("check:delete()"), "");

	GUI::MessageBox *box = global<GUI::MessageBox>("box");
	box->get_custom_vb()->add_frame(global<GUI::Frame>("close"));
	ASSERT_EQ(run("box:show('closing')"), "");
	ASSERT_TRUE(box->is_visible());
	click_frame(global<GUI::Frame>("close"));
	EXPECT_FALSE(box->is_visible());
	expect_no_reports();
}

// The buttons' wrappers leave pressed and toggled to the class: a script
// class defining them changes nothing of what a click does.
TEST_F(GuiMenusDialogsLua, ScriptButtonsKeepTheirClassPressAndToggle) {
	// The loop derives one script class from each wrapper and gives it pressed and toggled
	// functions that would write into seen. Only the slot connected to the real toggled signal is
	// expected to write there.
	ASSERT_EQ(run(R"(
seen = {}
for _, made in ipairs({ "CheckButton", "MenuButton", "WindowButton", "OptionBox", "MenuBox" }) do
	local script_class = "Script" .. made
	class(script_class, GUI["Lua__" .. made])
	_G[script_class].pressed = function() table.insert(seen, made .. " pressed") end
	_G[script_class].toggled = function() table.insert(seen, made .. " toggled") end
end
check = ScriptCheckButton:new("c")
check.toggled_signal:connect(check, function(p_self, p_on) table.insert(seen, "check signal " .. tostring(p_on)) end)
item = ScriptMenuButton:new("m", -1, true)
options = ScriptOptionBox:new("o")
options:add_item("x")
commands = ScriptMenuBox:new("b")
commands:add_item("y")
box = GUI.MessageBox:new(root)
close = ScriptWindowButton:new()
)"),
			"");
	place("check", GUI::Point(0, 0), GUI::Size(60, 20));
	place("item", GUI::Point(0, 30), GUI::Size(60, 20));
	place("options", GUI::Point(0, 60), GUI::Size(60, 20));
	place("commands", GUI::Point(0, 90), GUI::Size(60, 20));
	click_frame(global<GUI::Frame>("check"));
	click_frame(global<GUI::Frame>("item"));
	// Both buttons changed their state, so the press and toggle of the C++ classes ran although
	// the script tables define the same names.
	EXPECT_EQ(eval("tostring(check:is_checked()) .. ' ' .. tostring(item:is_checked())"), "true true");
	for (const char *name : { "options", "commands" }) {
		GUI::PopupMenuButton *button = global<GUI::PopupMenuButton>(name);
		click_frame(button);
		ASSERT_TRUE(button->get_popup()) << name;
		EXPECT_TRUE(button->get_popup()->is_visible()) << name;
		// Hidden before the next button is clicked, so that the click does not meet an open popup.
		button->get_popup()->hide();
	}
	GUI::MessageBox *box = global<GUI::MessageBox>("box");
	box->get_custom_vb()->add_frame(global<GUI::Frame>("close"));
	ASSERT_EQ(run("box:show('closing')"), "");
	click_frame(global<GUI::Frame>("close"));
	EXPECT_FALSE(box->is_visible());
	// One entry in all five classes' worth of clicks: the signal of the check button. A script
	// function called by mistake would have added its own line.
	EXPECT_EQ(eval("table.concat(seen, ',')"), "check signal true");
	expect_no_reports();
}

// A script popup menu behaves as a popup menu, whatever its table defines.
TEST_F(GuiMenusDialogsLua, AScriptPopupMenuKeepsItsSkinChange) {
	ASSERT_EQ(run(R"(
class("ScriptMenu", GUI.Lua__PopUpMenu)
function ScriptMenu:skin_changed() changed = true end
menu = ScriptMenu:new(root)
)"),
			"");
	// The root passes the change on to its child windows, the script's menu among them. Had the
	// menu called the script's skin_changed, the global would read true instead of nil.
	root->skin_changed();
	EXPECT_EQ(eval("tostring(changed)"), "nil");
	EXPECT_EQ(run("menu:delete()"), "");
	expect_no_reports();
}

// Both ways of constructing are covered, new and calling the class itself. In each the class table
// is argument #1, so the missing parent is reported as #2.
TEST_F(GuiMenusDialogsLua, DialogsAndMenusNeedAParentWindow) {
	for (const char *made : { "GUI.PopUpMenu:new(nil)", "GUI.Lua__PopUpMenu(nil)", "GUI.MessageBox(nil)",
				 "GUI.FileDialog:new_local(nil)", "GUI.StringInputDialog(nil)", "GUI.NumericInputDialog(nil)",
				 "GUI.QuestionInputDialog(nil)", "GUI.OptionInputDialog(nil)" }) {
		EXPECT_NE(run(std::string("return ") + made).find("argument #2 is 'nil'"), std::string::npos) << made;
	}
	expect_no_reports();
}

// Calling a class without new makes an object that the Lua collector owns, yet the parent deletes
// its child windows too. When the parent goes first, the Lua side must let go of the object, or
// the collector would delete it a second time.
TEST_F(GuiMenusDialogsLua, ALocalDialogWhoseParentGoesFirstIsDetachedWithIt) {
	GUI::Window *parent = memnew(GUI::Window(root, GUI::Window::MODE_POPUP, GUI::Window::SIZE_CENTER));
	lua_push_object(L, parent, "GUI::Window");
	lua_setglobal(L, "parent");
	ASSERT_EQ(run("local_dialog = GUI.StringInputDialog(parent) kept_menu = GUI.PopUpMenu(parent)"), "");
	memdelete(parent);
	EXPECT_NE(run("local_dialog:show('x', 'y')").find("invalid 'self'"), std::string::npos);
	// Dropping the variables makes the wrappers garbage. The first collection runs their
	// finalizers and the second frees them, so a double delete would show here rather than at
	// lua_close.
	ASSERT_EQ(run("parent = nil local_dialog = nil kept_menu = nil collectgarbage() collectgarbage()"), "");
	expect_no_reports();
}

} // namespace
