/*
 * Exercises popup menus, their item buttons and the option and menu boxes that open them, using
 * simulated clicks and keys. Listeners turn each signal into a line of text, often with the menu's
 * visibility at that moment, so comparing the log checks both the order of reports and that the
 * menu closes first. Items are found by ID in the live widget tree and clicked there, not called
 * directly. Later tests delete or rebuild a menu from inside a signal and move boxes between
 * windows, where ownership and lifetime matter most.
 */
#include "gui/containers/fixed_container.h"
#include "gui/menu_test_support.h"
#include "gui/widgets/menu_box.h"
#include "gui/widgets/menu_button.h"
#include "gui/widgets/option_box.h"
#include "gui/widgets/popup_menu.h"
#include "gui/widgets/separator.h"

namespace {

using GUI::Point;
using GUI::Size;

// Logs the menus' signals in the order they arrive, with whether the
// watched window was visible then.
class MenuSignals : public SignalTarget {
public:
	std::vector<std::string> log;
	// Set this before a choice whose visibility matters: while it is null, state() answers
	// "(hidden)". It must not point at a deleted window when an ID signal arrives.
	GUI::Window *watched = nullptr;

	std::string state() const { return watched && watched->is_visible() ? "(shown)" : "(hidden)"; }
	// User data is read as a C string, so a test that logs it must pass null or a terminated char
	// array.
	void id_userdata(int p_id, void *p_data) { log.push_back("id_userdata:" + std::to_string(p_id) + ":" + (p_data ? static_cast<const char *>(p_data) : "null") + state()); }
	void id(int p_id) { log.push_back("id:" + std::to_string(p_id) + state()); }
	void checked_userdata(int p_id, bool p_on, void *p_data) { log.push_back("checked_userdata:" + std::to_string(p_id) + ":" + (p_on ? "on" : "off") + ":" + (p_data ? static_cast<const char *>(p_data) : "null")); }
	void checked(int p_id, bool p_on) { log.push_back("checked:" + std::to_string(p_id) + ":" + (p_on ? "on" : "off")); }
	void command() { log.push_back("command"); }
	void toggled(bool p_on) { log.push_back(std::string("toggled:") + (p_on ? "on" : "off")); }
	void pressed() { log.push_back("pressed"); }
	// Swapping leaves the log empty, so the next check starts afresh.
	std::vector<std::string> take() {
		std::vector<std::string> taken;
		taken.swap(log);
		return taken;
	}

	// Connects both forms of each report, with and without user data, to see which comes first.
	// Listening to a second menu moves watched to that one, while the first stays connected.
	void listen(GUI::PopUpMenu *p_menu) {
		watched = p_menu;
		Method2<int, void *> a;
		a.set(this, &MenuSignals::id_userdata);
		p_menu->selected_id_userdata_signal.connect(a);
		Method1<int> b;
		b.set(this, &MenuSignals::id);
		p_menu->selected_id_signal.connect(b);
		Method3<int, bool, void *> c;
		c.set(this, &MenuSignals::checked_userdata);
		p_menu->checked_id_userdata_signal.connect(c);
		Method2<int, bool> d;
		d.set(this, &MenuSignals::checked);
		p_menu->checked_id_signal.connect(d);
	}
};

class GuiMenus : public GuiMenuTest {
protected:
	MenuSignals signals;

	GUI::PopUpMenu *menu() {
		GUI::PopUpMenu *made = memnew(GUI::PopUpMenu(root));
		signals.listen(made);
		return made;
	}
	// Meant for IDs that occur once in the menu; with duplicates the result depends on the order
	// in which find_in searches.
	static GUI::MenuButton *item(GUI::Window *p_menu, int p_id) {
		return find_in<GUI::MenuButton>(p_menu, [p_id](GUI::MenuButton *b) { return b->ID == p_id; });
	}
	// The texts of the items and separators ("-") top to bottom.
	static std::vector<std::string> rows(GUI::Window *p_menu) {
		std::vector<std::string> out;
		// The window's root frame is a container too, so it is passed over to reach the one that
		// holds the items.
		GUI::Container *items = find_in<GUI::Container>(p_menu, [p_menu](GUI::Container *c) { return c != p_menu->get_root_frame(); });
		// The element list runs from the newest to the oldest, so walking it backwards gives the
		// rows from top to bottom. Anything that is not a MenuButton is written as "-".
		for (GUI::Container::Element *e = items->get_element_list_last(); e; e = e->prev) {
			GUI::MenuButton *b = dynamic_cast<GUI::MenuButton *>(e->frame);
			out.push_back(b ? ascii(b->get_text()) + "#" + std::to_string(b->ID) : "-");
		}
		return out;
	}
};

TEST_F(GuiMenus, ItemIdsFollowExplicitAndAutomaticNumbering) {
	GUI::PopUpMenu *m = menu();
	m->add_item("a", 5, nullptr);
	// An automatic ID is one more than the last ID given: 5 leads to 6, and the separator leaves 7
	// for "c".
	m->add_item("b", nullptr);
	m->add_separator(); // takes no ID
	m->add_item("c", nullptr);
	EXPECT_EQ(rows(m), (std::vector<std::string>{ "a#5", "b#6", "-", "c#7" }));

	m->clear();
	// Clearing also restarts the numbering at 0.
	m->add_item("d", nullptr);
	m->add_item("e", nullptr);
	m->add_item("f", nullptr);
	m->add_item("g", 0, nullptr); // lower than the automatic ID: resets it
	m->add_item("h", nullptr);
	EXPECT_EQ(rows(m), (std::vector<std::string>{ "d#0", "e#1", "f#2", "g#0", "h#1" }));
	EXPECT_EQ(ascii(m->get_item_text(0)), "g"); // the newest of an ID answers
	EXPECT_EQ(ascii(m->get_item_text(1)), "h");

	Method callable;
	callable.set(&signals, &MenuSignals::command);
	// The numbering goes on from "h" with 1, so "i" gets 2 and shares it with "f". Had it gone on
	// from the highest ID, 3 would exist.
	m->add_item("i", callable);
	EXPECT_TRUE(m->has_ID(2));
	EXPECT_FALSE(m->has_ID(3));
	EXPECT_TRUE(signals.take().empty()); // adding reports nothing
}

TEST_F(GuiMenus, LookupsAnswerForTheNewestItemOfAnId) {
	GUI::PopUpMenu *m = menu();
	char first[] = "first", second[] = "second";
	int icon = painter.add_bitmap(Size(4, 4), GUI::Color(255));
	// The older item is checked and has other user data, so an answer taken from it would differ
	// from the newer item's in each lookup below.
	m->add_check_item("old", 9, true, first);
	m->add_item(icon, "new", 9, second);
	EXPECT_EQ(ascii(m->get_item_text(9)), "new");
	EXPECT_EQ(m->get_item_userdata(9), second);
	EXPECT_FALSE(m->is_item_checked(9));
	EXPECT_EQ(m->get_item_icon(9), icon);

	struct Missing {
		const char *what;
		bool ok;
	} missing[] = {
		{ "text", m->get_item_text(4).empty() },
		{ "icon", m->get_item_icon(4) == -1 },
		{ "userdata", m->get_item_userdata(4) == nullptr },
		{ "checked", !m->is_item_checked(4) },
		{ "has", !m->has_ID(4) },
	};
	for (const Missing &c : missing)
		EXPECT_TRUE(c.ok) << c.what;
}

TEST_F(GuiMenus, ChoosingAnItemHidesTheMenuThenReports) {
	GUI::PopUpMenu *m = menu();
	char data[] = "data";
	m->add_item("open", 3, data);
	m->add_item("save", 4, nullptr);
	Method callable;
	callable.set(&signals, &MenuSignals::command);
	// The automatic ID follows 4, so this item is 5. It has no user data, which the log shows as
	// "null".
	m->add_item("bound", callable);
	m->popup(Point(20, 20));
	EXPECT_TRUE(m->is_visible());
	EXPECT_EQ(m->get_focused_child(), nullptr); // no item is focused at first

	click_frame(item(m, 3));
	EXPECT_FALSE(m->is_visible());
	// The form with user data comes first, and "(hidden)" on both lines shows that the menu had
	// closed before either was sent.
	EXPECT_EQ(signals.take(), (std::vector<std::string>{ "id_userdata:3:data(hidden)", "id:3(hidden)" }));

	m->popup();
	click_frame(item(m, 5)); // the menu's signals come before the callable
	EXPECT_EQ(signals.take(), (std::vector<std::string>{ "id_userdata:5:null(hidden)", "id:5(hidden)", "command" }));
}

// Deletes the menu it listens to when an ID arrives, as a script closing
// its menu for good would.
class MenuCloser : public SignalTarget {
public:
	// Dangling once id() has run. A second report would delete the menu twice, so each closer
	// serves for one choice.
	GUI::PopUpMenu *menu = nullptr;
	int seen = 0;
	void id(int) {
		seen++;
		memdelete(menu);
	}
	// Passes through id(), so both kinds of item delete the menu and are counted in the same way.
	void checked(int, bool) { id(0); }
};

// The menu goes, and with it the item whose press or toggle is being
// reported: nothing of either is touched afterwards (the item's own
// callable is not reached).
TEST_F(GuiMenus, ASlotMayDeleteTheMenuOfTheItemChosen) {
	// Both paths are needed: a plain item reports through selected_id_signal and a checkable one
	// through checked_id_signal. Each round builds its own menu, since the slot destroys it.
	for (bool checkable : { false, true }) {
		MenuCloser closer;
		// Made directly and not with menu(), so the shared log receives only the item's own
		// callable and must stay empty.
		closer.menu = memnew(GUI::PopUpMenu(root));
		Method command;
		command.set(&signals, &MenuSignals::command);
		Method1<bool> toggled;
		toggled.set(&signals, &MenuSignals::toggled);
		if (checkable)
			closer.menu->add_check_item("close", toggled, false);
		else
			closer.menu->add_item("close", command);
		Method1<int> on_id;
		on_id.set(&closer, &MenuCloser::id);
		closer.menu->selected_id_signal.connect(on_id);
		Method2<int, bool> on_checked;
		on_checked.set(&closer, &MenuCloser::checked);
		closer.menu->checked_id_signal.connect(on_checked);
		closer.menu->popup(Point(20, 20));
		// The first automatic ID is 0. The menu is deleted inside this call, so closer.menu must
		// not be used after it.
		click_frame(item(closer.menu, 0));
		EXPECT_EQ(closer.seen, 1) << checkable;
		EXPECT_TRUE(signals.take().empty()) << checkable;
	}
}

TEST_F(GuiMenus, CheckItemsToggleAndReportTheirState) {
	GUI::PopUpMenu *m = menu();
	char data[] = "data";
	m->add_check_item("grid", 1, false, data);
	// Numbered 2 after the explicit 1; the "bound" item below becomes 3.
	m->add_check_item("snap", true, nullptr);
	Method1<bool> callable;
	callable.set(&signals, &MenuSignals::toggled);
	m->add_check_item("bound", callable, false);
	EXPECT_TRUE(m->is_item_checked(2)); // checked when added, with no signal
	EXPECT_TRUE(signals.take().empty());

	m->popup();
	click_frame(item(m, 1));
	// A checkable item sends the checked signals only. No "id" line appears, so a listener for
	// plain choices does not hear about it.
	EXPECT_EQ(signals.take(), (std::vector<std::string>{ "checked_userdata:1:on:data", "checked:1:on" }));
	EXPECT_TRUE(m->is_item_checked(1));
	m->popup();
	click_frame(item(m, 3));
	// The item's own callable comes last here as well, and receives the new state.
	EXPECT_EQ(signals.take(), (std::vector<std::string>{ "checked_userdata:3:on:null", "checked:3:on", "toggled:on" }));
}

TEST_F(GuiMenus, EscapeAndClicksOutsideCloseWithoutAReport) {
	GUI::PopUpMenu *m = menu();
	m->add_item("a", nullptr);
	m->popup(Point(20, 20));
	frame_pass();
	key_down(KEY_ESCAPE);
	EXPECT_FALSE(m->is_visible());
	m->popup(Point(20, 20));
	frame_pass();
	// Far from the menu, which opened at (20, 20). The log is read once at the end and covers both
	// ways of closing.
	click(Point(300, 250));
	EXPECT_FALSE(m->is_visible());
	EXPECT_TRUE(signals.take().empty());
}

TEST_F(GuiMenus, PreShowMayRebuildTheItems) {
	GUI::PopUpMenu *m = menu();
	m->add_item("stale", nullptr);
	int shows = 0;
	struct Rebuilder : SignalTarget {
		GUI::PopUpMenu *menu;
		int *shows;
		void rebuild() {
			menu->clear(); // deletes the items shown last time
			// The counter is raised before it is used, so the first popup shows "fresh1" and the
			// second "fresh2". The ID is 0 both times because clear() restarts the numbering.
			menu->add_item("fresh" + String::num(++*shows), nullptr);
		}
	} rebuilder;
	rebuilder.menu = m;
	rebuilder.shows = &shows;
	Method rebuild;
	rebuild.set(&rebuilder, &Rebuilder::rebuild);
	m->pre_show_signal.connect(rebuild);
	m->popup();
	m->hide();
	m->popup(Point(10, 10));
	EXPECT_EQ(rows(m), (std::vector<std::string>{ "fresh2#0" }));
	click_frame(item(m, 0));
	// The listeners are connected to the menu, not to its items, so a choice among the rebuilt
	// items is still reported.
	EXPECT_EQ(signals.take(), (std::vector<std::string>{ "id_userdata:0:null(hidden)", "id:0(hidden)" }));
}

TEST_F(GuiMenus, MenuButtonsReportThemselvesBeforeTheirSignals) {
	GUI::MenuButton *plain = place(memnew(GUI::MenuButton("plain")), Point(10, 10), Size(80, 20));
	// The third argument makes the button checkable. It starts unchecked, as the first click
	// reports "on".
	GUI::MenuButton *check = place(memnew(GUI::MenuButton("check", -1, true)), Point(10, 40), Size(80, 20));
	std::vector<std::string> order;
	struct Recorder : SignalTarget {
		std::vector<std::string> *order;
		void item(GUI::MenuButton *p_button) { order->push_back("item:" + ascii(p_button->get_text())); }
		void item_toggled(GUI::MenuButton *p_button, bool p_on) { order->push_back("item_toggled:" + ascii(p_button->get_text()) + (p_on ? ":on" : ":off")); }
		void pressed() { order->push_back("pressed"); }
		void toggled(bool p_on) { order->push_back(p_on ? "toggled:on" : "toggled:off"); }
	} recorder;
	recorder.order = &order;
	// Both buttons get all four connections, so the missing toggle lines for "plain" show that it
	// sends none.
	for (GUI::MenuButton *b : { plain, check }) {
		Method1<GUI::MenuButton *> item;
		item.set(&recorder, &Recorder::item);
		b->item_pressed_signal.connect(item);
		Method2<GUI::MenuButton *, bool> item_toggled;
		item_toggled.set(&recorder, &Recorder::item_toggled);
		b->item_toggled_signal.connect(item_toggled);
		Method pressed;
		pressed.set(&recorder, &Recorder::pressed);
		b->pressed_signal.connect(pressed);
		Method1<bool> toggled;
		toggled.set(&recorder, &Recorder::toggled);
		b->toggled_signal.connect(toggled);
	}
	EXPECT_EQ(plain->ID, -1);
	EXPECT_EQ(plain->get_type(), "MenuButton");
	click(Point(20, 20));
	click(Point(20, 50));
	// Each signal that carries the button comes just before its bare counterpart, and a checkable
	// button finishes its press pair before the toggle pair.
	EXPECT_EQ(order, (std::vector<std::string>{ "item:plain", "pressed", "item:check", "pressed", "item_toggled:check:on", "toggled:on" }));
	EXPECT_TRUE(check->is_checked());
}

class GuiMenuBoxes : public GuiMenus {
protected:
	// An option box with two options and a separator, queued before it
	// had a window.
	GUI::OptionBox *queued_box() {
		// The caller owns the box until it is placed in a container. "beta" follows 7 and so gets
		// ID 8.
		GUI::OptionBox *box = memnew(GUI::OptionBox("pick"));
		box->add_item("alpha", 7);
		box->add_separator();
		box->add_item("beta");
		return box;
	}
};

TEST_F(GuiMenuBoxes, OptionBoxReplaysQueuedItemsInOrder) {
	GUI::OptionBox *box = queued_box();
	box->select(42); // unknown: nothing changes
	EXPECT_EQ(box->get_selected(), 0);
	EXPECT_EQ(ascii(box->get_text()), "pick");
	box->select(7); // found among the queued items
	EXPECT_EQ(ascii(box->get_text()), "alpha");
	// Entering a window creates the popup and fills it from the queue; the IDs and the separator
	// keep their places.
	place(box, Point(30, 40), Size(120, 20));
	ASSERT_TRUE(box->get_popup());
	EXPECT_EQ(rows(box->get_popup()), (std::vector<std::string>{ "alpha#7", "-", "beta#8" }));
	// An unknown ID is ignored now that the popup exists, just as it was before. Asking for the
	// text of 8 below reads it without selecting it.
	box->select(99);
	EXPECT_EQ(box->get_selected(), 7);
	EXPECT_EQ(ascii(box->get_text(8)), "beta");
}

TEST_F(GuiMenuBoxes, OptionBoxOpensBelowItselfAndShowsTheChoice) {
	GUI::OptionBox *box = place(queued_box(), Point(30, 40), Size(120, 20));
	Method1<int> chosen;
	chosen.set(&signals, &MenuSignals::id);
	// Only possible after placing: the box has no popup outside a window.
	signals.watched = box->get_popup();
	box->selected_signal.connect(chosen);
	click(Point(40, 50));
	GUI::PopUpMenu *popup = box->get_popup();
	ASSERT_TRUE(popup->is_visible());
	// The popup starts at the box's lower edge, 40 + 20 = 60, and takes over its width of 120.
	EXPECT_EQ(popup->get_pos(), Point(30, 60));
	EXPECT_EQ(popup->get_size().x, 120);

	click_frame(item(popup, 8));
	EXPECT_FALSE(popup->is_visible());
	// The choice is reported once, after the popup has closed, and the box's own text changes to
	// the chosen item's.
	EXPECT_EQ(signals.take(), (std::vector<std::string>{ "id:8(hidden)" }));
	EXPECT_EQ(box->get_selected(), 8);
	EXPECT_EQ(ascii(box->get_text()), "beta");
}

TEST_F(GuiMenuBoxes, MenuBoxReportsCommandsAndKeepsItsText) {
	GUI::MenuBox *box = place(memnew(GUI::MenuBox("File")), Point(30, 40), Size(80, 20));
	box->add_item("new", 1);
	box->add_item("quit", 2);
	Method1<int> chosen;
	chosen.set(&signals, &MenuSignals::id);
	box->item_selected_signal.connect(chosen);
	Method pre_show;
	pre_show.set(&signals, &MenuSignals::command);
	// Logged as "command" when the popup opens, so it comes before the ID of the item chosen.
	box->pre_show_signal.connect(pre_show);
	click(Point(40, 50));
	ASSERT_TRUE(box->get_popup()->is_visible());
	EXPECT_GE(box->get_popup()->get_size().y, 100);
	click_frame(item(box->get_popup(), 2));
	EXPECT_EQ(signals.take(), (std::vector<std::string>{ "command", "id:2(hidden)" }));
	// Unlike an option box, a menu box keeps its own caption after a choice.
	EXPECT_EQ(ascii(box->get_text()), "File");
	EXPECT_EQ(box->get_type(), "MenuBox");
}

TEST_F(GuiMenuBoxes, BoxesKeepTheirItemsAcrossWindows) {
	GUI::Window *other = memnew(GUI::Window(root, GUI::Window::MODE_NORMAL, GUI::Window::SIZE_NORMAL));
	GUI::FixedContainer *other_content = memnew(GUI::FixedContainer);
	set_content(other, other_content, Size(200, 100));
	other->show();
	GUI::OptionBox *option = place(queued_box(), Point(10, 10), Size(100, 20));
	GUI::MenuBox *menu_box = place(memnew(GUI::MenuBox("m")), Point(10, 40), Size(100, 20));
	menu_box->add_item("x");
	// The vector names the common base class because the two boxes have different pointer types,
	// which a bare braced list could not deduce.
	for (GUI::PopupMenuButton *box : std::vector<GUI::PopupMenuButton *>{ option, menu_box }) {
		content->remove(box);
		EXPECT_EQ(box->get_popup(), nullptr); // a cleared window takes it back
		// The box gets a popup that belongs to the new window. Coming back to root does the same
		// again, so a popup pointer kept from before a move must not be used.
		other_content->add_frame(box, Point(0, 0), Size(100, 20));
		ASSERT_TRUE(box->get_popup());
		EXPECT_EQ(box->get_popup()->get_parent(), other);
		other_content->remove(box);
		content->add_frame(box, Point(10, 10), Size(100, 20));
		EXPECT_EQ(box->get_popup()->get_parent(), root);
	}
	// Two moves later the texts, IDs and separator are the same, so the items belong to the box
	// and not to one popup.
	EXPECT_EQ(rows(option->get_popup()), (std::vector<std::string>{ "alpha#7", "-", "beta#8" }));
	EXPECT_EQ(rows(menu_box->get_popup()), (std::vector<std::string>{ "x#0" }));
	content->remove(option);
	// A removed box belongs to the caller again, so the test deletes it. The menu box is still in
	// content and is left to it.
	memdelete(option); // out of any window
	memdelete(other); // with nothing of the boxes left in it
	// One more pass after both deletions, to bring out anything that still refers to the deleted
	// box or window.
	frame_pass();
}

} // namespace
