#ifndef PERFORMANCE_METRICS_H
#define PERFORMANCE_METRICS_H

#include "os/time.h"
#include "types/list.h"
#include "types/math/color.h"
#include "types/string/ustring.h"
#include "types/table.h"
#include "types/typedefs.h"

// The frame profiler. Code areas are timed by name within three fixed
// sections of a frame; each area keeps its time in the last section frame,
// its running total, and an average, minimum and maximum that a read resets.
// Times are microseconds from the Time singleton. Main thread only.
// Areas are found by name through a small cache in front of the table: a
// name is placed by its length and a few of its characters, so a caller
// that passes the same String every time (a name made once) is served
// without hashing the name or comparing its text, and one that makes the
// name anew for each call (a script) by one comparison. Each place holds
// the last two names that met there, so two areas timed in turn whose
// names happen to share a place do not push each other out.
class PerformanceMetrics {
public:
	enum Section {
		SECTION_PROCESS,
		SECTION_PHYSICS,
		SECTION_DRAW,
		SECTION_MAX
	};

	static void begin_area(int p_section, const String &p_name);
	static void end_area(int p_section, const String &p_name);
	// The same at a time the caller read from now(): areas that begin or
	// end at one point of the code can share one clock read, which costs
	// more than a short area's own work.
	static void begin_area_at(int p_section, const String &p_name, Uint64 p_now);
	static void end_area_at(int p_section, const String &p_name, Uint64 p_now);
	// The clock the areas are timed by, in microseconds. Inline: a short
	// area's timing costs little more than its two clock reads.
	static Uint64 now() {
		if (Time *time = Time::get_singleton())
			return time->get_ticks_usec();
		return no_clock();
	}

	// One area's figures. Areas are never removed and stay where they were
	// made, so a caller that times one area very often may find it once and
	// keep the pointer for the life of the process.
	struct Area {
		Color color;
		Uint64 total_time = 0;
		Uint64 frame_time = 0;
		Uint64 accum = 0; // summed in the current section frame
		Uint64 from = 0; // start of the running measurement, 0 when none runs
		Uint64 max = 0;
		Uint64 min = 0;
		Uint64 average = 0;
		int count = 0; // measurements averaged since the average was read
		Area *next_made = nullptr; // the section's area made after this one
	};
	// The area of that name, made when there is none; null, with a report,
	// for a section outside the list.
	static Area *get_area(int p_section, const String &p_name);
	// begin_area_at and end_area_at for an area kept from get_area, with
	// the same reports. Inline: a short area's timing costs little more
	// than its clock reads; only a refused call goes out of line.
	static void begin_area_at(Area *p_area, Uint64 p_now) {
		if (p_area && p_area->from == 0)
			p_area->from = p_now;
		else
			refuse_begin(p_area);
	}
	static void end_area_at(Area *p_area, Uint64 p_now) {
		if (p_area && p_area->from != 0)
			record(p_area, p_now);
		else
			refuse_end(p_area);
	}

	static Uint64 get_area_frame_time(int p_section, String p_name);
	// Each of these three resets what it returns: the average and its
	// count to 0, the minimum to the largest value, the maximum to 0.
	static Uint64 get_area_average(int p_section, String p_name);
	static Uint64 get_area_min(int p_section, String p_name);
	static Uint64 get_area_max(int p_section, String p_name);
	static Uint64 get_area_total_time(int p_section, String p_name);
	static Color get_area_color(int p_section, String p_name);
	// Appends the names of the section's areas.
	static void get_area_list(int p_section, List<String> *p_list);

	static void begin_section_frame(int p_section);
	// Closes the section frame: every area's time in it becomes its frame
	// time and is added to its total.
	static void end_section_frame(int p_section);
	static Uint64 get_section_frame_time(int p_section);
	static Uint64 get_section_total_time(int p_section);

	static void print();

private:
	struct SectionTimes {
		Uint64 total;
		Uint64 frame;
		Uint64 from;
	};

	// The cached name is a copy sharing the caller's text, so the same
	// String is recognised by its text's address. Areas are never removed
	// and stay where the table put them.
	struct RecentName {
		String name;
		Area *area = nullptr;
	};
	enum {
		RECENT_NAMES = 64, // places per section; a power of two
		RECENT_WAYS = 2, // names per place, the last one met first
	};

	// Each section's areas are chained in the order they were made, from
	// first_made to last_made, so closing a section frame walks them
	// without hashing a name.
	struct AreaChain {
		Area *first_made;
		Area *last_made;
	};

	static SectionTimes sections[SECTION_MAX];
	static Table<String, Area> areas[SECTION_MAX];
	static AreaChain area_chains[SECTION_MAX];
	static RecentName recent_names[SECTION_MAX][RECENT_NAMES][RECENT_WAYS];

	// Reports that there is no clock to read; 0. The set-up makes the clock
	// before anything is timed.
	static Uint64 no_clock();
	// The same name always gets the same colour.
	static Color color_of(const String &p_name);
	static Area *find_area(int p_section, const String &p_name);
	static Area *create_area(int p_section, const String &p_name);
	// Appends a new area to its section's chain.
	static void chain_made(int p_section, Area *p_area);
	static int recent_place(const String &p_name);
	// The area of that name, null when there is none; p_section is valid.
	static Area *lookup_area(int p_section, const String &p_name);
	// Begins or ends m at p_now, with the reports begin_area and end_area give.
	static void start(Area *m, Uint64 p_now);
	static void stop(Area *m, Uint64 p_now);
	// Ends the measurement m runs, at p_now.
	static void record(Area *m, Uint64 p_now) {
		m->accum += p_now - m->from;
		m->from = 0;
		// The figures follow the time summed so far in this section frame.
		m->average = (m->count * m->average + m->accum) / (m->count + 1);
		m->count++;
		if (m->accum > m->max)
			m->max = m->accum;
		if (m->accum < m->min)
			m->min = m->accum;
	}
	// The reports of a kept area's begin or end that cannot be made.
	static void refuse_begin(Area *p_area);
	static void refuse_end(Area *p_area);
};

// Times the scope it lives in as one area, kept from get_area, so every
// exit path (early returns, a script error unwinding) closes what it
// opened and the end looks up no name; hot paths pass an area found once
// (PERFORMANCE_AREA), so timing costs two clock reads and no text handling
// per call.
// Invariant: inner is null, or an area begun at `from` within this one,
// which ends first, at the same clock read.
class PerformanceArea {
	PerformanceMetrics::Area *const area;
	PerformanceMetrics::Area *inner = nullptr;
	const Uint64 from;

public:
	explicit PerformanceArea(PerformanceMetrics::Area *p_area) :
			area(p_area), from(PerformanceMetrics::now()) { PerformanceMetrics::begin_area_at(area, from); }
	~PerformanceArea() {
		Uint64 now = PerformanceMetrics::now();
		if (inner)
			PerformanceMetrics::end_area_at(inner, now);
		PerformanceMetrics::end_area_at(area, now);
	}

	// Times p_inner within this area from this area's start to its end.
	// Areas that begin and end at one point of the code share the clock
	// reads, which cost more than the code between them. Once per scope.
	void nest(PerformanceMetrics::Area *p_inner) {
		PerformanceMetrics::begin_area_at(p_inner, from);
		inner = p_inner;
	}

	PerformanceArea(const PerformanceArea &) = delete;
	PerformanceArea &operator=(const PerformanceArea &) = delete;
};

// Times the rest of the scope as the area m_name (a literal) of section
// m_section; the area is found once, at the first pass, so a step timed
// every frame makes no name and looks none up.
#define PERFORMANCE_AREA(m_var, m_section, m_name)                                                      \
	static PerformanceMetrics::Area *const m_var##_area = PerformanceMetrics::get_area(m_section, m_name); \
	PerformanceArea m_var(m_var##_area)

// The same for a section frame.
class PerformanceSectionFrame {
	int section;

public:
	explicit PerformanceSectionFrame(int p_section) :
			section(p_section) { PerformanceMetrics::begin_section_frame(section); }
	~PerformanceSectionFrame() { PerformanceMetrics::end_section_frame(section); }
	PerformanceSectionFrame(const PerformanceSectionFrame &) = delete;
	PerformanceSectionFrame &operator=(const PerformanceSectionFrame &) = delete;
};

#endif
