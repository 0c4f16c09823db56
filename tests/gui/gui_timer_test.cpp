/*
 * Drives the GUI timers with a hand-moved clock and checks late polls, removal from inside a
 * callback, refused ids and a wrapping millisecond count; a last test covers key names, mouse
 * button names and keycode lookup. Time passes only through pass_ms, which advances the clock and
 * then polls, so callbacks run inside that call and their counts can be compared right after it.
 */
#include <climits>

#include "gui/base/key_names.h"
#include "gui/gui_tree_test_support.h"

namespace {

// Counts its calls; may remove a timer (its own or another) on a call.
class Tick : public SignalTarget {
public:
	int calls = 0;
	GUI_Timer *timer = nullptr;
	// Compared with the count after it is raised, so the first call is 1 and the default of -1
	// matches no call.
	int remove_on_call = -1;
	int id_to_remove = -1;
	void tick() {
		if (++calls == remove_on_call)
			timer->remove_timer(id_to_remove);
	}
	Method method() {
		Method m;
		m.set(this, &Tick::tick);
		return m;
	}
};

class GuiTimerTest : public EngineTest {
protected:
	// As a member the clock outlives the timer, which TearDown deletes first.
	FakeClock clock;
	GUI_Timer *timer = nullptr;
	void SetUp() override {
		EngineTest::SetUp();
		timer = memnew(GUI_Timer);
	}
	void TearDown() override {
		memdelete(timer);
		EngineTest::TearDown();
	}
	void pass_ms(int p_ms) {
		clock.advance_ms(p_ms);
		timer->poll();
	}
};

TEST_F(GuiTimerTest, LatePollsCatchUpOnceForEveryWholeInterval) {
	Tick quarter, third;
	timer->create_timer(quarter.method(), 250);
	timer->create_timer(third.method(), 300);
	pass_ms(1000);
	EXPECT_EQ(quarter.calls, 4);
	EXPECT_EQ(third.calls, 3);
	// At 1200 ms the third's fourth interval ends (4 * 300), while the quarter's fifth would end
	// at 1250.
	pass_ms(200); // 100 ms left of the third's running interval
	EXPECT_EQ(third.calls, 4);
	EXPECT_EQ(quarter.calls, 4);
}

TEST_F(GuiTimerTest, TheTableHolds2048TimersAndHandsOutTheLowestFreeId) {
	Tick tick;
	for (int i = 0; i < GUI_Timer::MAX_TIMERS; i++)
		ASSERT_EQ(timer->create_timer(tick.method(), 10), i);
	EXPECT_EQ(timer->create_timer(tick.method(), 10), GUI::INVALID_TIMER_ID);
	timer->remove_timer(7);
	timer->remove_timer(3);
	timer->remove_timer(3); // inactive: ignored
	EXPECT_EQ(timer->create_timer(tick.method(), 10), 3);
	expect_no_reports();
}

TEST_F(GuiTimerTest, ATimerRemovedByACallbackIsNotCalledAgainEvenWithinOneCatchUp) {
	Tick self_removing, other;
	self_removing.timer = timer;
	self_removing.id_to_remove = timer->create_timer(self_removing.method(), 100);
	self_removing.remove_on_call = 2;
	// Ten calls are due in this one poll; the second removes the timer and the other eight are
	// dropped.
	pass_ms(1000);
	EXPECT_EQ(self_removing.calls, 2);
	// The new timer takes over the freed id, so a call still tied to the old owner would show up
	// in self_removing.
	EXPECT_EQ(timer->create_timer(other.method(), 100), self_removing.id_to_remove);
	pass_ms(100);
	EXPECT_EQ(self_removing.calls, 2);
	EXPECT_EQ(other.calls, 1);
}

TEST_F(GuiTimerTest, IntervalsAreCheckedAndAtLeastOneMillisecond) {
	Tick tick;
	int id = timer->create_timer(tick.method(), 0);
	EXPECT_EQ(timer->get_interval(id), 1);
	// Clears what the zero interval may have reported, so that each later check sees only its own
	// report.
	take_reports();
	pass_ms(5);
	EXPECT_EQ(tick.calls, 5);
	timer->change_timer_interval(id, 40);
	EXPECT_EQ(timer->get_interval(id), 40);
	// The first two ids fail the range check; 9 is in range but holds no timer, so it fails the
	// active check instead.
	struct Case {
		int id;
		int result;
		const char *message;
	} cases[] = {
		{ GUI_Timer::MAX_TIMERS, -1, "Index p_timer out of size (MAX_TIMERS)." },
		{ -1, -1, "Index p_timer out of size (MAX_TIMERS)." },
		{ 9, -1, "Condition ' !timers[p_timer].active ' failed. returned: -1" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(timer->get_interval(c.id), c.result);
		expect_single_report("gui/gui_timer.cpp", c.message);
	}
	timer->change_timer_interval(9, 10);
	expect_single_report("gui/gui_timer.cpp", "Condition ' !timers[p_timer].active ' failed.");
}

TEST_F(GuiTimerTest, TheMillisecondCountMayWrap) {
	// The timer is made anew after the clock is set, so it holds no earlier time. It starts 100 ms
	// short of UINT_MAX, the 200 ms step carries the count past zero, and 200 / 50 still gives
	// four calls.
	memdelete(timer);
	clock.now_usec = (Uint64(UINT_MAX) - 100) * 1000;
	timer = memnew(GUI_Timer);
	Tick tick;
	timer->create_timer(tick.method(), 50);
	pass_ms(200);
	EXPECT_EQ(tick.calls, 4);
}

TEST(GuiKeyNames, KeyAndMouseButtonNames) {
	// Modifiers are named in one fixed order, whatever order the masks are joined in, and an
	// unknown key loses its modifiers.
	struct Case {
		int code;
		const char *name;
	} keys[] = {
		{ KEY_a | KEY_MASK_CTRL | KEY_MASK_SHIFT, "Shift + Ctrl + A" },
		{ KEY_UNKNOWN | KEY_MASK_ALT, "Unknown" },
		{ KEY_F15 | KEY_MASK_ALT | KEY_MASK_SHIFT | KEY_MASK_CTRL | KEY_MASK_META, "Alt + Shift + Ctrl + Meta + F15" },
		{ KEY_LEFTPAREN, "Left Pharentesis" },
		{ KEY_WORLD_95, "Intl. 95" },
		{ KEY_MAX, "Unknown" },
	};
	for (const Case &c : keys)
		EXPECT_EQ(GUI::get_code_name(c.code), String(c.name));
	const char *buttons[] = { "Unknown", "Left Mouse Button", "Middle Mouse Button", "Right Mouse Button", "Mouse Wheel Up", "Mouse Wheel Down", "Unknown" };
	for (int i = 0; i < 7; i++)
		EXPECT_EQ(GUI::get_mouse_button_name(i), String(buttons[i]));
	EXPECT_EQ(GUI::get_mouse_button_name(-3), String("Unknown"));

	GUI::KeycodeTranslator translator;
	translator.add_code(KEY_a, 97);
	translator.add_code(KEY_MAX, 5); // outside the table: ignored
	EXPECT_EQ(translator.get_code(97), int(KEY_a));
	EXPECT_EQ(translator.get_code(5), 0);
}

} // namespace
