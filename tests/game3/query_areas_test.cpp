#include "engine_test.h"

#include "game3/query_areas.h"
#include "os/time.h"

using namespace Zennavold;

namespace {

typedef PerformanceMetrics PM;

// A clock moved by hand that counts its reads.
class ReadCountingClock : public Time {
public:
	Uint64 now = 1000;
	int reads = 0;
	void delay_usec(Uint32 p_usec) override { now += p_usec; }
	Uint64 get_ticks_usec() override {
		reads++;
		return now;
	}
};

class QueryAreasTest : public EngineTest {
protected:
	ReadCountingClock clock;

	static Uint64 frame_time(const String &p_name) { return PM::get_area_frame_time(PM::SECTION_PHYSICS, p_name); }
};

// Nested areas begun together, one swapped for the next, one begun deeper
// and the rest left to the scope: one read for each of those four points,
// and each area timed from its own beginning to its own end.
TEST_F(QueryAreasTest, AreasBegunOrEndedTogetherShareOneRead) {
	const String outer("qa_outer"), reading("qa_reading"), separating("qa_separating"), deepest("qa_deepest");
	QueryAreas::Area *outer_area = QueryAreas::physics_area(outer), *reading_area = QueryAreas::physics_area(reading);
	QueryAreas::Area *separating_area = QueryAreas::physics_area(separating), *deepest_area = QueryAreas::physics_area(deepest);
	PM::begin_section_frame(PM::SECTION_PHYSICS);
	clock.reads = 0;
	{
		QueryAreas areas;
		areas.begin({ outer_area, reading_area });
		clock.now += 10;
		areas.end_and_begin(1, { separating_area });
		clock.now += 5;
		areas.begin({ deepest_area });
		EXPECT_EQ(areas.get_open_count(), 3);
		clock.now += 7;
	}
	EXPECT_EQ(clock.reads, 4);
	PM::end_section_frame(PM::SECTION_PHYSICS);
	EXPECT_EQ(frame_time(outer), 22u);
	EXPECT_EQ(frame_time(reading), 10u);
	EXPECT_EQ(frame_time(separating), 12u);
	EXPECT_EQ(frame_time(deepest), 7u);
	expect_no_reports();
}

// Ending nothing reads no clock; ending more than is open ends what is
// open; a scope left with nothing open reads nothing.
TEST_F(QueryAreasTest, EndsOnlyWhatIsOpen) {
	const String only("qa_only");
	PM::begin_section_frame(PM::SECTION_PHYSICS);
	clock.reads = 0;
	{
		QueryAreas areas;
		areas.end(0);
		areas.end(2);
		EXPECT_EQ(clock.reads, 0);
		areas.begin({ QueryAreas::physics_area(only) });
		clock.now += 3;
		areas.end(5);
		EXPECT_EQ(areas.get_open_count(), 0);
		EXPECT_EQ(clock.reads, 2);
	}
	EXPECT_EQ(clock.reads, 2);
	PM::end_section_frame(PM::SECTION_PHYSICS);
	EXPECT_EQ(frame_time(only), 3u);
	expect_no_reports();
}

} // namespace
