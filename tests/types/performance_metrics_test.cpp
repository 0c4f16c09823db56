#include "engine_test.h"

#include "os/time.h"
#include "types/performance_metrics.h"

#include <climits>
#include <string>
#include <vector>

// The profiler's figures are process-wide and never removed, so every test
// uses area names of its own and compares section totals by difference.

namespace {

const char *const METRICS_SOURCE = "types/performance_metrics.cpp";
const char *const BAD_SECTION = "Index p_section out of size (SECTION_MAX).";

typedef PerformanceMetrics PM;

// A clock the test moves by hand; it is the Time singleton while it lives.
class ManualTime : public Time {
public:
	Uint64 now = 1000;
	void delay_usec(Uint32 p_usec) override { now += p_usec; }
	Uint64 get_ticks_usec() override { return now; }
};

class PerformanceMetricsTest : public EngineTest {
protected:
	ManualTime clock;

	// One begin/end pair lasting p_usec.
	void measure(int p_section, const String &p_name, Uint64 p_usec) {
		PM::begin_area(p_section, p_name);
		clock.now += p_usec;
		PM::end_area(p_section, p_name);
	}

	static std::vector<std::string> area_names(int p_section) {
		List<String> list;
		PM::get_area_list(p_section, &list);
		std::vector<std::string> out;
		for (const List<String>::Iterator *e = list.begin(); e; e = e->next())
			out.push_back(e->get().utf8().get_data());
		return out;
	}

	static bool has_area(int p_section, const std::string &p_name) {
		for (const std::string &name : area_names(p_section)) {
			if (name == p_name)
				return true;
		}
		return false;
	}
};

TEST_F(PerformanceMetricsTest, TwoMeasurementsInOneSectionFrameAddUp) {
	PM::begin_section_frame(PM::SECTION_PHYSICS);
	measure(PM::SECTION_PHYSICS, "pm_pairs", 100);
	clock.now += 7;
	measure(PM::SECTION_PHYSICS, "pm_pairs", 100);
	PM::end_section_frame(PM::SECTION_PHYSICS);

	EXPECT_EQ(PM::get_area_frame_time(PM::SECTION_PHYSICS, "pm_pairs"), 200u);
	EXPECT_EQ(PM::get_area_total_time(PM::SECTION_PHYSICS, "pm_pairs"), 200u);
	// The second end sees the running sum 200.
	EXPECT_EQ(PM::get_area_max(PM::SECTION_PHYSICS, "pm_pairs"), 200u);
	// (0·0 + 100) / 1, then (1·100 + 200) / 2.
	EXPECT_EQ(PM::get_area_average(PM::SECTION_PHYSICS, "pm_pairs"), 150u);

	// The next section frame starts the sum again; the total goes on.
	measure(PM::SECTION_PHYSICS, "pm_pairs", 30);
	PM::end_section_frame(PM::SECTION_PHYSICS);
	EXPECT_EQ(PM::get_area_frame_time(PM::SECTION_PHYSICS, "pm_pairs"), 30u);
	EXPECT_EQ(PM::get_area_total_time(PM::SECTION_PHYSICS, "pm_pairs"), 230u);
	expect_no_reports();
}

TEST_F(PerformanceMetricsTest, ReadingMinMaxAndAverageResetsThem) {
	measure(PM::SECTION_DRAW, "pm_reads", 40);
	PM::end_section_frame(PM::SECTION_DRAW);
	// min starts at 0, below any measurement, until its first read.
	EXPECT_EQ(PM::get_area_min(PM::SECTION_DRAW, "pm_reads"), 0u);
	EXPECT_EQ(PM::get_area_max(PM::SECTION_DRAW, "pm_reads"), 40u);
	EXPECT_EQ(PM::get_area_max(PM::SECTION_DRAW, "pm_reads"), 0u);
	EXPECT_EQ(PM::get_area_average(PM::SECTION_DRAW, "pm_reads"), 40u);
	EXPECT_EQ(PM::get_area_average(PM::SECTION_DRAW, "pm_reads"), 0u);

	measure(PM::SECTION_DRAW, "pm_reads", 90);
	PM::end_section_frame(PM::SECTION_DRAW);
	measure(PM::SECTION_DRAW, "pm_reads", 25);
	PM::end_section_frame(PM::SECTION_DRAW);
	EXPECT_EQ(PM::get_area_min(PM::SECTION_DRAW, "pm_reads"), 25u);
	EXPECT_EQ(PM::get_area_min(PM::SECTION_DRAW, "pm_reads"), UINT64_MAX);
	EXPECT_EQ(PM::get_area_max(PM::SECTION_DRAW, "pm_reads"), 90u);
	EXPECT_EQ(PM::get_area_average(PM::SECTION_DRAW, "pm_reads"), (90u + 25u) / 2);
	expect_no_reports();
}

TEST_F(PerformanceMetricsTest, SectionFramesAreTimedAndSummed) {
	Uint64 total_before = PM::get_section_total_time(PM::SECTION_PROCESS);
	clock.now = 5000;
	PM::begin_section_frame(PM::SECTION_PROCESS);
	clock.now = 5300;
	PM::end_section_frame(PM::SECTION_PROCESS);
	EXPECT_EQ(PM::get_section_frame_time(PM::SECTION_PROCESS), 300u);
	EXPECT_EQ(PM::get_section_total_time(PM::SECTION_PROCESS), total_before + 300);
	expect_no_reports();
}

TEST_F(PerformanceMetricsTest, AStartedAreaIsNotRestartedAndAStoppedOneNotStopped) {
	PM::begin_area(PM::SECTION_PROCESS, "pm_nested");
	clock.now += 50;
	PM::begin_area(PM::SECTION_PROCESS, "pm_nested");
	expect_single_report(METRICS_SOURCE, "Condition ' m->from!=0 ' failed.");
	clock.now += 50;
	PM::end_area(PM::SECTION_PROCESS, "pm_nested");
	// Measured from the first start.
	EXPECT_EQ(PM::get_area_max(PM::SECTION_PROCESS, "pm_nested"), 100u);

	PM::end_area(PM::SECTION_PROCESS, "pm_nested");
	expect_single_report(METRICS_SOURCE, "Condition ' m->from==0 ' failed.");
	PM::end_area(PM::SECTION_PROCESS, "pm_never_begun");
	expect_single_report(METRICS_SOURCE, "Condition ' !m ' failed.");
	PM::end_section_frame(PM::SECTION_PROCESS);
	EXPECT_EQ(PM::get_area_frame_time(PM::SECTION_PROCESS, "pm_nested"), 100u);
	EXPECT_FALSE(has_area(PM::SECTION_PROCESS, "pm_never_begun"));
	expect_no_reports();
}

TEST_F(PerformanceMetricsTest, AreaColoursComeFromTheName) {
	PM::begin_area(PM::SECTION_DRAW, "ab");
	PM::end_area(PM::SECTION_DRAW, "ab");
	Color c = PM::get_area_color(PM::SECTION_DRAW, "ab");
	EXPECT_EQ(c.to_32(), 0xFFC3186Du);
	EXPECT_TRUE(has_area(PM::SECTION_DRAW, "ab"));

	c = PM::get_area_color(PM::SECTION_DRAW, "pm_no_colour");
	EXPECT_EQ(c.to_32(), 0xFF000000u);
	expect_single_report(METRICS_SOURCE, "Condition ' !m ' failed. returned: Color(0,0,0)");
}

TEST_F(PerformanceMetricsTest, UnknownAreasReadAsZero) {
	typedef Uint64 (*Getter)(int, String);
	const Getter getters[] = { PM::get_area_frame_time, PM::get_area_average, PM::get_area_min,
		PM::get_area_max, PM::get_area_total_time };
	for (Getter get : getters) {
		EXPECT_EQ(get(PM::SECTION_PHYSICS, "pm_unknown"), 0u);
		expect_single_report(METRICS_SOURCE, "Condition ' !m ' failed. returned: 0");
	}
}

TEST_F(PerformanceMetricsTest, SectionsOutsideTheListAreRefused) {
	for (int section : { -1, int(PM::SECTION_MAX) }) {
		SCOPED_TRACE(section);
		PM::begin_area(section, "pm_outside");
		PM::end_area(section, "pm_outside");
		PM::begin_section_frame(section);
		PM::end_section_frame(section);
		List<String> list;
		PM::get_area_list(section, &list);
		EXPECT_TRUE(list.empty());
		EXPECT_EQ(PM::get_area_frame_time(section, "pm_outside"), 0u);
		EXPECT_EQ(PM::get_area_average(section, "pm_outside"), 0u);
		EXPECT_EQ(PM::get_area_min(section, "pm_outside"), 0u);
		EXPECT_EQ(PM::get_area_max(section, "pm_outside"), 0u);
		EXPECT_EQ(PM::get_area_total_time(section, "pm_outside"), 0u);
		EXPECT_EQ(PM::get_section_frame_time(section), 0u);
		EXPECT_EQ(PM::get_section_total_time(section), 0u);
		EXPECT_EQ(PM::get_area_color(section, "pm_outside").to_32(), 0xFF000000u);
		EXPECT_EQ(report_messages(), std::vector<std::string>(13, BAD_SECTION));
		take_reports();
	}
	for (int section = 0; section < PM::SECTION_MAX; section++)
		EXPECT_FALSE(has_area(section, "pm_outside"));
}

// Hot callers time an area through one String made once; the cache that
// serves them must follow the name's text, never the object it came in.
TEST_F(PerformanceMetricsTest, OneNameObjectAndCopiesOfItsTextShareTheArea) {
	String name("pm_kept");
	measure(PM::SECTION_PHYSICS, name, 10);
	measure(PM::SECTION_PHYSICS, name, 20);
	String copy = name; // shares the text
	measure(PM::SECTION_PHYSICS, copy, 30);
	measure(PM::SECTION_PHYSICS, String("pm_kept"), 40); // equal text, new object
	name += "_changed"; // copy-on-write: a new text at a new place
	measure(PM::SECTION_PHYSICS, name, 5);
	PM::end_section_frame(PM::SECTION_PHYSICS);
	EXPECT_EQ(PM::get_area_frame_time(PM::SECTION_PHYSICS, "pm_kept"), 100u);
	EXPECT_EQ(PM::get_area_frame_time(PM::SECTION_PHYSICS, "pm_kept_changed"), 5u);
	expect_no_reports();
}

// A hot caller finds its area once and keeps it: the kept area is the named
// one, whichever way it is then begun or ended, and stays valid while many
// areas are added after it.
TEST_F(PerformanceMetricsTest, AKeptAreaIsTheNamedOne) {
	PM::Area *kept = PM::get_area(PM::SECTION_PHYSICS, "pm_handle");
	ASSERT_NE(kept, nullptr);
	EXPECT_EQ(PM::get_area(PM::SECTION_PHYSICS, String("pm_handle")), kept);
	EXPECT_NE(PM::get_area(PM::SECTION_DRAW, "pm_handle"), kept);
	for (int i = 0; i < 200; i++)
		measure(PM::SECTION_PHYSICS, String("pm_handle_filler_") + String::num(i), 1);
	PM::begin_area_at(kept, clock.now);
	clock.now += 10;
	PM::end_area(PM::SECTION_PHYSICS, "pm_handle");
	PM::begin_area(PM::SECTION_PHYSICS, "pm_handle");
	clock.now += 20;
	PM::end_area_at(kept, clock.now);
	PM::end_area_at(kept, clock.now);
	expect_single_report(METRICS_SOURCE, "Condition ' m->from==0 ' failed.");
	PM::end_section_frame(PM::SECTION_PHYSICS);
	EXPECT_EQ(PM::get_area_frame_time(PM::SECTION_PHYSICS, "pm_handle"), 30u);
	EXPECT_EQ(PM::get_area(-1, "pm_handle"), nullptr);
	expect_single_report(METRICS_SOURCE, BAD_SECTION);
	PM::begin_area_at(nullptr, clock.now);
	expect_single_report(METRICS_SOURCE, "Condition ' !p_area ' failed.");
	expect_no_reports();
}

// A kept area begun while it runs, or ended while it does not, and no area
// at all, are refused with the reports of a named area's calls, and leave
// the running measurement as it was.
TEST_F(PerformanceMetricsTest, RefusedCallsOnKeptAreasReportAndChangeNothing) {
	PM::Area *kept = PM::get_area(PM::SECTION_PHYSICS, "pm_refused");
	ASSERT_NE(kept, nullptr);
	PM::begin_section_frame(PM::SECTION_PHYSICS);
	PM::begin_area_at(kept, 100);
	const struct {
		void (*call)(PM::Area *, Uint64);
		PM::Area *area;
		const char *message;
	} cases[] = {
		{ PM::begin_area_at, kept, "Condition ' m->from!=0 ' failed." }, // already running
		{ PM::begin_area_at, nullptr, "Condition ' !p_area ' failed." },
		{ PM::end_area_at, nullptr, "Condition ' !p_area ' failed." },
	};
	for (const auto &c : cases) {
		c.call(c.area, 150);
		expect_single_report(METRICS_SOURCE, c.message);
	}
	PM::end_area_at(kept, 170);
	PM::end_area_at(kept, 190); // no longer running
	expect_single_report(METRICS_SOURCE, "Condition ' m->from==0 ' failed.");
	PM::end_section_frame(PM::SECTION_PHYSICS);
	EXPECT_EQ(PM::get_area_frame_time(PM::SECTION_PHYSICS, "pm_refused"), 70u);
	EXPECT_EQ(PM::get_area_max(PM::SECTION_PHYSICS, "pm_refused"), 70u);
	EXPECT_EQ(PM::get_area_average(PM::SECTION_PHYSICS, "pm_refused"), 70u);
	expect_no_reports();
}

// A name made and dropped for each call (as a script's name arrives) may be
// made again where the last one lay: each must still reach its own area.
TEST_F(PerformanceMetricsTest, NamesRemadeForEachCallReachTheirOwnAreas) {
	for (int i = 0; i < 100; i++) {
		measure(PM::SECTION_DRAW, String(i % 2 ? "pm_remade_odd" : "pm_remade_even"), i % 2 ? 3 : 1);
		PM::end_area(PM::SECTION_DRAW, String("pm_remade_unknown"));
		expect_single_report(METRICS_SOURCE, "Condition ' !m ' failed.");
	}
	PM::end_section_frame(PM::SECTION_DRAW);
	EXPECT_EQ(PM::get_area_frame_time(PM::SECTION_DRAW, "pm_remade_even"), 50u);
	EXPECT_EQ(PM::get_area_frame_time(PM::SECTION_DRAW, "pm_remade_odd"), 150u);
	EXPECT_FALSE(has_area(PM::SECTION_DRAW, "pm_remade_unknown"));
	expect_no_reports();
}

// More names than the cache holds, areas added between uses of kept names,
// and one name in two sections: every figure lands where it belongs.
TEST_F(PerformanceMetricsTest, ManyKeptNamesAndNewAreasKeepTheirOwnFigures) {
	const int NAMES = 300;
	std::vector<String> names;
	for (int i = 0; i < NAMES; i++)
		names.push_back(String("pm_many_") + String::num(i));
	for (int round = 0; round < 3; round++) {
		for (int i = 0; i < NAMES; i++) {
			int k = round == 1 ? NAMES - 1 - i : i; // another order each round
			measure(PM::SECTION_PROCESS, names[k], k + 1);
			measure(PM::SECTION_DRAW, names[k], 2 * (k + 1));
		}
		measure(PM::SECTION_PROCESS, String("pm_many_added_") + String::num(round), 1);
	}
	PM::end_section_frame(PM::SECTION_PROCESS);
	PM::end_section_frame(PM::SECTION_DRAW);
	for (int i = 0; i < NAMES; i++) {
		SCOPED_TRACE(i);
		ASSERT_EQ(PM::get_area_frame_time(PM::SECTION_PROCESS, names[i]), Uint64(3 * (i + 1)));
		ASSERT_EQ(PM::get_area_frame_time(PM::SECTION_DRAW, names[i]), Uint64(6 * (i + 1)));
	}
	EXPECT_EQ(PM::get_area_frame_time(PM::SECTION_PROCESS, "pm_many_added_2"), 1u);
	expect_no_reports();
}

// Names of one length whose characters differ away from the middle and the
// end share a place in the cache: taking turns there, each keeps its own
// figures, kept or made anew.
TEST_F(PerformanceMetricsTest, NamesSharingACachePlaceTakeTurnsWithoutMixing) {
	const String kept[2] = { String("pm_turn_a_x"), String("pm_turn_b_x") };
	for (int i = 0; i < 10; i++) {
		measure(PM::SECTION_PHYSICS, kept[i % 2], i % 2 ? 5 : 1);
		measure(PM::SECTION_PHYSICS, String(i % 2 ? "pm_turn_a_x" : "pm_turn_b_x"), 100);
	}
	PM::end_section_frame(PM::SECTION_PHYSICS);
	EXPECT_EQ(PM::get_area_frame_time(PM::SECTION_PHYSICS, "pm_turn_a_x"), 5u * 1 + 5u * 100);
	EXPECT_EQ(PM::get_area_frame_time(PM::SECTION_PHYSICS, "pm_turn_b_x"), 5u * 5 + 5u * 100);
	expect_no_reports();
}

// Three names in one cache place, which holds two: in every order of turns
// (the oldest pushed out, the newest met again, one met twice running) each
// name keeps its own figures.
TEST_F(PerformanceMetricsTest, ThreeNamesInOnePlaceKeepTheirOwnFigures) {
	const String names[3] = { String("pm_three_a_x"), String("pm_three_b_x"), String("pm_three_c_x") };
	const int turns[] = { 0, 1, 2, 0, 0, 2, 1, 1, 0, 2, 2, 1 };
	Uint64 expected[3] = {};
	for (int i = 0; i < int(sizeof(turns) / sizeof(turns[0])); i++) {
		int which = turns[i];
		measure(PM::SECTION_PROCESS, names[which], which + 1 + i);
		expected[which] += which + 1 + i;
	}
	PM::end_section_frame(PM::SECTION_PROCESS);
	for (int which = 0; which < 3; which++)
		EXPECT_EQ(PM::get_area_frame_time(PM::SECTION_PROCESS, names[which]), expected[which]) << which;
	expect_no_reports();
}

// Areas begun or ended together at one clock read take the time given, and
// keep the refusals of the areas that read the clock themselves.
TEST_F(PerformanceMetricsTest, AreasTimedAtAGivenReadTakeThatTime) {
	clock.now = 5000;
	const Uint64 start = PM::now();
	EXPECT_EQ(start, 5000u);
	PM::begin_area_at(PM::SECTION_PHYSICS, "pm_at_outer", start);
	PM::begin_area_at(PM::SECTION_PHYSICS, "pm_at_inner", start);
	PM::end_area_at(PM::SECTION_PHYSICS, "pm_at_inner", start + 30);
	PM::end_area_at(PM::SECTION_PHYSICS, "pm_at_outer", start + 30);
	measure(PM::SECTION_PHYSICS, "pm_at_outer", 4); // the clock's own read adds to the same area
	PM::end_section_frame(PM::SECTION_PHYSICS);
	EXPECT_EQ(PM::get_area_frame_time(PM::SECTION_PHYSICS, "pm_at_inner"), 30u);
	EXPECT_EQ(PM::get_area_frame_time(PM::SECTION_PHYSICS, "pm_at_outer"), 34u);
	expect_no_reports();

	PM::begin_area_at(PM::SECTION_PHYSICS, "pm_at_twice", 10);
	PM::begin_area_at(PM::SECTION_PHYSICS, "pm_at_twice", 20);
	expect_single_report(METRICS_SOURCE, "Condition ' m->from!=0 ' failed.");
	PM::end_area_at(PM::SECTION_PHYSICS, "pm_at_twice", 25);
	PM::end_area_at(PM::SECTION_PHYSICS, "pm_at_twice", 26);
	expect_single_report(METRICS_SOURCE, "Condition ' m->from==0 ' failed.");
	PM::end_area_at(PM::SECTION_PHYSICS, "pm_at_never_begun", 26);
	expect_single_report(METRICS_SOURCE, "Condition ' !m ' failed.");
	PM::begin_area_at(PM::SECTION_MAX, "pm_at_outside", 10);
	expect_single_report(METRICS_SOURCE, BAD_SECTION);
	PM::end_section_frame(PM::SECTION_PHYSICS);
	EXPECT_EQ(PM::get_area_frame_time(PM::SECTION_PHYSICS, "pm_at_twice"), 15u);
	expect_no_reports();
}

// Closing a section frame closes the areas of that section, wherever they
// were made among the others', and leaves the other sections' sums running.
TEST_F(PerformanceMetricsTest, ClosingASectionFrameClosesOnlyItsOwnAreas) {
	const int sections[] = { PM::SECTION_PROCESS, PM::SECTION_DRAW, PM::SECTION_PROCESS, PM::SECTION_PHYSICS, PM::SECTION_DRAW };
	for (int i = 0; i < 5; i++)
		measure(sections[i], String("pm_closed_") + String::num(i), 10 * (i + 1));
	PM::end_section_frame(PM::SECTION_DRAW);
	for (int i = 0; i < 5; i++) {
		SCOPED_TRACE(i);
		Uint64 closed = sections[i] == PM::SECTION_DRAW ? 10 * (i + 1) : 0;
		EXPECT_EQ(PM::get_area_frame_time(sections[i], String("pm_closed_") + String::num(i)), closed);
	}
	PM::end_section_frame(PM::SECTION_PROCESS);
	EXPECT_EQ(PM::get_area_frame_time(PM::SECTION_PROCESS, "pm_closed_0"), 10u);
	EXPECT_EQ(PM::get_area_frame_time(PM::SECTION_PROCESS, "pm_closed_2"), 30u);
	EXPECT_EQ(PM::get_area_frame_time(PM::SECTION_PHYSICS, "pm_closed_3"), 0u);
	expect_no_reports();
}

// A timed scope finds its named area once and times every pass through it,
// also one that a script error (an exception) leaves early.
TEST_F(PerformanceMetricsTest, ATimedScopeTimesEveryPassInItsNamedArea) {
	auto timed = [this](Uint64 p_usec, bool p_throw) {
		PERFORMANCE_AREA(area, PM::SECTION_DRAW, "pm_scope");
		clock.now += p_usec;
		if (p_throw)
			throw 1;
	};
	timed(10, false);
	EXPECT_THROW(timed(20, true), int);
	timed(40, false);
	PM::end_section_frame(PM::SECTION_DRAW);
	EXPECT_EQ(PM::get_area_frame_time(PM::SECTION_DRAW, "pm_scope"), 70u);
	EXPECT_EQ(PM::get_area_max(PM::SECTION_DRAW, "pm_scope"), 70u);
	expect_no_reports();
}

} // namespace
