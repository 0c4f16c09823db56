/*
 * Times named stretches of code and sums them per section frame. Beginning an area stores a clock
 * value in its from, ending it adds the elapsed time to accum, and end_section_frame moves accum
 * into the frame time and the total. A name leads to its area through recent_names first and the
 * areas table second, while area_chains lets the closing of a frame visit the areas without names.
 * The state is static and shared by all callers, so begins and ends must alternate for each area.
 * An area still running when the frame closes is counted in the frame where it ends.
 */
#include "types/performance_metrics.h"

#include "os/time.h"
#include "types/error_macros.h"

PerformanceMetrics::SectionTimes PerformanceMetrics::sections[SECTION_MAX] = {};
Table<String, PerformanceMetrics::Area> PerformanceMetrics::areas[SECTION_MAX];
PerformanceMetrics::AreaChain PerformanceMetrics::area_chains[SECTION_MAX] = {};
PerformanceMetrics::RecentName PerformanceMetrics::recent_names[SECTION_MAX][RECENT_NAMES][RECENT_WAYS];

Uint64 PerformanceMetrics::no_clock() {
	ERR_FAIL_COND_V(!Time::get_singleton(), 0);
	return 0;
}

Color PerformanceMetrics::color_of(const String &p_name) {
	// The sum wraps at 256 and so do the two channels shifted from it: "ab" sums to 195, which
	// gives 195, 24 and 109.
	Uint8 r = 0;
	for (int i = 0; i < p_name.length(); i++)
		r += Uint8(p_name[i]);
	return Color(r, Uint8(r + 85), Uint8(r - 86), 255);
}

// Cheaper than the table's hash, which reads every character.
int PerformanceMetrics::recent_place(const String &p_name) {
	int length = p_name.length();
	// An empty name has no last character, so it is placed before the text is read.
	if (length == 0)
		return 0;
	const String::CharType *text = p_name.c_str();
	// For "draw" this is 4 * 31 + 'a' * 7 + 'w' = 124 + 679 + 119 = 922, and the mask keeps 922 %
	// 64 = 26. The mask equals a remainder only because RECENT_NAMES is a power of two.
	Uint32 key = Uint32(length) * 31u + Uint32(text[length / 2]) * 7u + Uint32(text[length - 1]);
	return int(key & (RECENT_NAMES - 1));
}

// A name found in the table goes first in its place, and the name that was
// first there moves second.
PerformanceMetrics::Area *PerformanceMetrics::lookup_area(int p_section, const String &p_name) {
	RecentName *place = recent_names[p_section][recent_place(p_name)];
	// An unused slot has a null area, so an empty name cannot match it. A hit leaves the order of
	// the slots as it is.
	for (int way = 0; way < RECENT_WAYS; way++)
		if (place[way].area && place[way].name == p_name)
			return place[way].area;
	Area *m = areas[p_section].getptr(p_name);
	if (m) {
		// Runs from the back so that each entry is copied before it is overwritten; the last one
		// drops out. A name the table lacks is not cached, so it reaches the table again next
		// time.
		for (int way = RECENT_WAYS - 1; way > 0; way--)
			place[way] = place[way - 1];
		place[0].name = p_name;
		place[0].area = m;
	}
	return m;
}

// Reports a bad section and an unknown area, the failures every getter
// shares.
PerformanceMetrics::Area *PerformanceMetrics::find_area(int p_section, const String &p_name) {
	ERR_FAIL_INDEX_V(p_section, SECTION_MAX, 0);
	Area *m = lookup_area(p_section, p_name);
	ERR_FAIL_COND_V(!m, 0);
	return m;
}

// Expects a valid p_section; get_area checks it first.
PerformanceMetrics::Area *PerformanceMetrics::create_area(int p_section, const String &p_name) {
	Area *m = lookup_area(p_section, p_name);
	if (!m) {
		Area area;
		area.color = color_of(p_name);
		areas[p_section].set(p_name, area);
		// The chain needs the address of the table's own Area, not that of the local one, which
		// ends with this block.
		m = areas[p_section].getptr(p_name);
		if (m)
			chain_made(p_section, m);
	}
	ERR_FAIL_COND_V(!m, 0);
	return m;
}

void PerformanceMetrics::chain_made(int p_section, Area *p_area) {
	AreaChain &chain = area_chains[p_section];
	if (chain.last_made)
		chain.last_made->next_made = p_area;
	else
		chain.first_made = p_area;
	// The new area's next_made is still null, which ends the walk in end_section_frame.
	chain.last_made = p_area;
}

void PerformanceMetrics::start(Area *m, Uint64 p_now) {
	// A nonzero from also serves as the running flag, so a second begin is refused and the first
	// start time is kept.
	ERR_FAIL_COND(m->from!=0);
	m->from = p_now;
}

void PerformanceMetrics::stop(Area *m, Uint64 p_now) {
	ERR_FAIL_COND(m->from==0);
	// The average is taken over accum, not over single measurements: runs of 10 and then 20 in one
	// frame give accum 10 and 30, and an average of (1 * 10 + 30) / 2 = 20.
	record(m, p_now);
}

void PerformanceMetrics::begin_area(int p_section, const String &p_name) {
	begin_area_at(p_section, p_name, now());
}

void PerformanceMetrics::end_area(int p_section, const String &p_name) {
	end_area_at(p_section, p_name, now());
}

void PerformanceMetrics::begin_area_at(int p_section, const String &p_name, Uint64 p_now) {
	Area *m = get_area(p_section, p_name);
	if (m)
		start(m, p_now);
}

PerformanceMetrics::Area *PerformanceMetrics::get_area(int p_section, const String &p_name) {
	ERR_FAIL_INDEX_V(p_section, SECTION_MAX, nullptr);
	return create_area(p_section, p_name);
}

// Only reached with no area, or one already running: start reports that.
void PerformanceMetrics::refuse_begin(Area *p_area) {
	ERR_FAIL_COND(!p_area);
	// The 0 is never stored, because start returns on the nonzero from before using it.
	start(p_area, 0);
}

// Only reached with no area, or one not running: stop reports that.
void PerformanceMetrics::refuse_end(Area *p_area) {
	ERR_FAIL_COND(!p_area);
	stop(p_area, 0);
}

void PerformanceMetrics::end_area_at(int p_section, const String &p_name, Uint64 p_now) {
	ERR_FAIL_INDEX(p_section, SECTION_MAX);
	// Looks up without creating, so ending a name that was never begun is reported and makes no
	// area.
	Area *m = lookup_area(p_section, p_name);
	ERR_FAIL_COND(!m);
	stop(m, p_now);
}

Uint64 PerformanceMetrics::get_area_frame_time(int p_section, String p_name) {
	Area *m = find_area(p_section, p_name);
	return m ? m->frame_time : 0;
}

Uint64 PerformanceMetrics::get_area_average(int p_section, String p_name) {
	Area *m = find_area(p_section, p_name);
	if (!m)
		return 0;
	Uint64 average = m->average;
	m->average = 0;
	// Goes back to 0 together with the average; a count left behind would weigh the next
	// measurement against an average of 0.
	m->count = 0;
	return average;
}

Uint64 PerformanceMetrics::get_area_min(int p_section, String p_name) {
	Area *m = find_area(p_section, p_name);
	if (!m)
		return 0;
	Uint64 min = m->min;
	// The largest value lets the next measurement replace it; a second read before then returns
	// UINT64_MAX.
	m->min = UINT64_MAX;
	return min;
}

Uint64 PerformanceMetrics::get_area_max(int p_section, String p_name) {
	Area *m = find_area(p_section, p_name);
	if (!m)
		return 0;
	Uint64 max = m->max;
	m->max = 0;
	return max;
}

Uint64 PerformanceMetrics::get_area_total_time(int p_section, String p_name) {
	Area *m = find_area(p_section, p_name);
	return m ? m->total_time : 0;
}

Color PerformanceMetrics::get_area_color(int p_section, String p_name) {
	ERR_FAIL_INDEX_V(p_section, SECTION_MAX, Color(0,0,0));
	Area *m = lookup_area(p_section, p_name);
	ERR_FAIL_COND_V(!m, Color(0,0,0));
	return m->color;
}

void PerformanceMetrics::get_area_list(int p_section, List<String> *p_list) {
	ERR_FAIL_INDEX(p_section, SECTION_MAX);
	const Table<String, Area> &table = areas[p_section];
	for (const String *name = table.next(nullptr); name; name = table.next(name))
		p_list->push_back(*name);
}

void PerformanceMetrics::begin_section_frame(int p_section) {
	ERR_FAIL_INDEX(p_section, SECTION_MAX);
	sections[p_section].from = now();
}

void PerformanceMetrics::end_section_frame(int p_section) {
	ERR_FAIL_INDEX(p_section, SECTION_MAX);
	SectionTimes &section = sections[p_section];
	// Relies on begin_section_frame having set from for this frame.
	section.frame = now() - section.from;
	section.total += section.frame;
	for (Area *m = area_chains[p_section].first_made; m; m = m->next_made) {
		m->total_time += m->accum;
		// Overwritten rather than added, so an area that recorded nothing in this frame reads 0.
		m->frame_time = m->accum;
		m->accum = 0;
	}
}

Uint64 PerformanceMetrics::get_section_frame_time(int p_section) {
	ERR_FAIL_INDEX_V(p_section, SECTION_MAX, 0);
	return sections[p_section].frame;
}

Uint64 PerformanceMetrics::get_section_total_time(int p_section) {
	ERR_FAIL_INDEX_V(p_section, SECTION_MAX, 0);
	return sections[p_section].total;
}

void PerformanceMetrics::print() {
}
