/*
 * Pins down the numeric rules of GUI::Range and how GUI::RangeOwner holds one. A listener logs the
 * range's signals in order, so the tests check both the stored value and which notifications were
 * sent and when. The owner tests then follow ownership, reconnection and automatic hiding as
 * ranges are swapped. Later expectations build on earlier calls within a test, so the order of
 * statements matters.
 */
#include "engine_test.h"

#include <cmath>
#include <string>
#include <vector>

#include "gui/base/range.h"
#include "gui/base/range_owner.h"
#include "os/memory.h"

namespace {

std::string range_text(const String &p_text) {
	return p_text.utf8().get_data();
}

// Logs the range's signals in order: "range" and "value <v>".
class RangeListener : public SignalTarget {
public:
	std::vector<std::string> log;

	void on_range() { log.push_back("range"); }
	void on_value(double p_value) { log.push_back("value " + range_text(String::num(p_value, -1))); }

	explicit RangeListener(GUI::RangeBase *p_range) {
		Method r;
		r.set(this, &RangeListener::on_range);
		p_range->range_changed_signal.connect(r);
		Method1<double> v;
		v.set(this, &RangeListener::on_value);
		p_range->value_changed_signal.connect(v);
	}
	// Swapping hands over the log and leaves it empty, so each expectation covers just the signals
	// since the previous take().
	std::vector<std::string> take() {
		std::vector<std::string> taken;
		taken.swap(log);
		return taken;
	}
};

using Strings = std::vector<std::string>;

using GuiRange = EngineTest;

TEST_F(GuiRange, DefaultsAndClampingWithSignals) {
	GUI::Range range;
	RangeListener listener(&range);
	EXPECT_EQ(range.get_min(), 0);
	EXPECT_EQ(range.get_max(), 100);
	EXPECT_EQ(range.get(), 0);
	EXPECT_EQ(range.get_step(), 1);
	EXPECT_EQ(range.get_page(), 0);
	EXPECT_TRUE(range.is_valid());
	EXPECT_EQ(range_text(range.get_as_text()), "0");

	// 150 is clamped to the maximum 100. Repeating the call gives the same stored value and
	// therefore no signal.
	range.set(150);
	EXPECT_EQ(range.get(), 100);
	EXPECT_EQ(listener.take(), Strings({ "value 100" }));
	range.set(150);
	EXPECT_TRUE(listener.take().empty());

	range.set_page(10);
	EXPECT_EQ(range.get(), 90); // the page pushed the value down first
	EXPECT_EQ(listener.take(), Strings({ "value 90", "range" }));
	// The limit is max - page, 100 - 10 = 90, which is already the value. The log taken after the
	// next page change shows that this call emitted nothing.
	range.set(95);
	EXPECT_EQ(range.get(), 90);
	range.set_page(20);
	EXPECT_EQ(range.get(), 80);
	EXPECT_EQ(listener.take(), Strings({ "value 80", "range" }));

	range.set_max(50); // bounds never move the value
	EXPECT_EQ(range.get(), 80);
	// (80 - 0) / (50 - 0) = 1.6: the unit value is not limited to 1, and the page does not enter
	// into it.
	EXPECT_DOUBLE_EQ(range.get_unit_value(), 1.6);
	range.set_min(50);
	EXPECT_EQ(range.get_unit_value(), 0); // empty range: no division by zero
	expect_no_reports();
}

TEST_F(GuiRange, RoundsToMultiplesOfTheStepCountedFromZero) {
	// The rule is floor(value / step + 0.5) * step. For 1.3 and step 0.5 that is floor(3.1) * 0.5
	// = 1.5. With min 1 and step 3, an input of 4 gives 3 because steps are not counted from min.
	struct Case {
		double min, step, input, stored;
	} cases[] = {
		{ 0, 0.5, 1.3, 1.5 },
		{ 1, 3, 4, 3 },
		{ 0, 0, 1.3, 1.3 }, // step 0: no rounding
		{ 0, -2, 5, 4 }, // negative steps: floor(5 / -2 + 0.5) * -2
		{ 10, 4, 3, 12 }, // clamped to min, then rounded past it
	};
	for (const Case &c : cases) {
		GUI::Range range;
		range.set_min(c.min);
		range.set_step(c.step);
		range.set(c.input);
		EXPECT_DOUBLE_EQ(range.get(), c.stored) << "step " << c.step << " input " << c.input;
	}
}

TEST_F(GuiRange, UnitValueAndText) {
	GUI::Range range;
	range.config(0, 10, 0, 1);
	// 0.26 of the span 0 to 10 is 2.6, which step 1 rounds to 3.
	range.set_unit_value(0.26);
	EXPECT_EQ(range.get(), 3);
	range.set_page(2);
	range.set_unit_value(1.0);
	EXPECT_EQ(range.get(), 8); // max - page

	// The step decides the number of decimals: 0.5 needs one, 0.25 two and 0.125 three, while
	// steps 1 and 0 print a whole number.
	struct Case {
		double step, value;
		const char *text;
	} cases[] = {
		{ 1, 3, "3" },
		{ 0, 3, "3" },
		{ 0.5, 2.5, "2.5" },
		{ 0.25, 2.25, "2.25" },
		{ 0.125, 2.125, "2.125" },
		{ 0.00001, 2, "2.0000" }, // never more than four decimals
	};
	for (const Case &c : cases) {
		GUI::Range text_range;
		text_range.set_step(c.step);
		text_range.set(c.value);
		EXPECT_EQ(range_text(text_range.get_as_text()), c.text) << "step " << c.step;
	}
}

TEST_F(GuiRange, ConfigEmitsThreeRangeSignalsThenTheValue) {
	GUI::Range range;
	RangeListener listener(&range);
	// The arguments are min, max, value and step. Min 0 and step 1 equal the defaults and still
	// signal, so these setters do not skip unchanged values as set() does.
	range.config(0, 10, 5, 1);
	EXPECT_EQ(listener.take(), Strings({ "range", "range", "range", "value 5" }));
	range.step_increment();
	range.step_increment();
	range.step_decrement();
	EXPECT_EQ(range.get(), 6);
}

TEST_F(GuiRange, NotANumberIsRefusedAndKeepsTheFields) {
	GUI::Range range;
	range.config(0, 10, 5, 1);
	range.set_page(2);
	// Connected after the set-up, so anything in the log would come from a refused call.
	RangeListener listener(&range);
	const double nan = std::nan("");
	range.set(nan);
	range.set_min(nan);
	range.set_max(nan);
	range.set_step(nan);
	range.set_page(nan);
	range.set_unit_value(nan);
	EXPECT_EQ(range.get(), 5);
	EXPECT_EQ(range.get_min(), 0);
	EXPECT_EQ(range.get_max(), 10);
	EXPECT_EQ(range.get_step(), 1);
	EXPECT_EQ(range.get_page(), 2);
	EXPECT_TRUE(listener.take().empty());
	std::vector<CapturedReport> refused = take_reports();
	// One report for each of the six setters called with NaN.
	ASSERT_EQ(refused.size(), 6u);
	for (const CapturedReport &report : refused) {
		EXPECT_EQ(report.message.rfind("GUI: gui/base/range.cpp:", 0), 0u) << report.message;
		EXPECT_NE(report.message.find(" - Range refuses a value that is not a number"), std::string::npos) << report.message;
	}

	// An infinite step cannot smuggle NaN in through the rounding.
	range.set_step(INFINITY);
	// 7 / infinity is 0 and floor(0 + 0.5) is 0, but 0 * infinity would be NaN, which every later
	// comparison would fail on.
	range.set(7);
	EXPECT_FALSE(std::isnan(range.get()));
}

TEST_F(GuiRange, ValuesBecomePixelsOnlyInsideInt) {
	// Fractions are cut towards zero. Converting a double outside the range of int is undefined in
	// C++, hence the limits for huge values and 0 for NaN.
	struct Case {
		double value;
		int pixels;
	} cases[] = {
		{ 2.9, 2 }, { -2.9, -2 }, { 1e30, INT_MAX }, { -1e30, INT_MIN }, { INFINITY, INT_MAX }, { std::nan(""), 0 },
	};
	for (const Case &c : cases)
		EXPECT_EQ(GUI::clamp_to_int(c.value), c.pixels) << c.value;
}

// A widget that logs its range hooks.
class HookedOwner : public GUI::RangeOwner {
public:
	Strings log;
	void range_changed() override { log.push_back("range_changed"); }
	void value_changed(double p_value) override { log.push_back("value_changed " + range_text(String::num(p_value, -1))); }
	void range_ptr_changed() override { log.push_back("range_ptr_changed"); }
};

// Tells when it is destroyed.
class WatchedRange : public GUI::Range {
public:
	// The destructor writes through this pointer, so the flag has to outlive the range.
	bool *destroyed;
	explicit WatchedRange(bool *p_destroyed) :
			destroyed(p_destroyed) {}
	~WatchedRange() override { *destroyed = true; }
};

using GuiRangeOwner = EngineTest;

TEST_F(GuiRangeOwner, OwnedRangesAreFreedAndLentOnesKept) {
	// Declared before the owner and the lent range so that both flags still exist when those are
	// destroyed.
	bool owned_gone = false, lent_gone = false;
	HookedOwner owner;
	ASSERT_TRUE(owner.get_range());
	WatchedRange *owned = memnew(WatchedRange(&owned_gone));
	owner.set_range(owned, true);
	WatchedRange lent(&lent_gone);
	// Without the second argument the range is lent. It lives on the stack, so the owner must
	// never delete it.
	owner.set_range(&lent);
	EXPECT_TRUE(owned_gone);
	EXPECT_EQ(owner.get_range(), &lent);

	lent.set(40);
	// A single entry also shows that the two set_range() calls triggered none of the logged hooks.
	EXPECT_EQ(owner.log, Strings({ "value_changed 40" }));
	owner.log.clear();

	// The range already held: only the ownership changes, nothing is freed.
	WatchedRange *again = memnew(WatchedRange(&owned_gone));
	// The new range shares its flag with the one already freed, so the flag is cleared before it
	// can tell anything.
	owned_gone = false;
	owner.set_range(again, true);
	owner.set_range(again, true);
	EXPECT_FALSE(owned_gone);
	again->set(10);
	EXPECT_EQ(owner.log, Strings({ "value_changed 10" })); // still connected once

	// The old lent range no longer drives the widget.
	owner.log.clear();
	lent.set(60);
	EXPECT_TRUE(owner.log.empty());

	// Frees the owned range and leaves the owner without one.
	owner.set_range(nullptr, true);
	EXPECT_TRUE(owned_gone);
	EXPECT_EQ(owner.get_range(), nullptr);
	owner.set_auto_hide(true); // no range: nothing to check, still hides
	EXPECT_FALSE(lent_gone);
	expect_no_reports();
}

TEST_F(GuiRangeOwner, AutoHideFollowsTheRoomLeft) {
	HookedOwner owner;
	GUI::RangeBase *range = owner.get_range();
	EXPECT_TRUE(owner.is_visible());
	owner.set_auto_hide(true);
	EXPECT_FALSE(owner.is_visible()); // hidden even though the range has room
	// A change of the range is what makes the owner look again: with max 200 and page 0 there is
	// room. A page of 200 then leaves 200 - 200 = 0 and hides it.
	range->set_max(200);
	EXPECT_TRUE(owner.is_visible());
	range->set_page(200);
	EXPECT_FALSE(owner.is_visible());
	owner.set_auto_hide(false);
	EXPECT_TRUE(owner.is_visible());
	EXPECT_EQ(owner.log, Strings({ "range_changed", "range_changed" }));
}

} // namespace
