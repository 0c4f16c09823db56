/*
 * Pins down how the software sample store hands out ids, lays out data in its arena, clamps loop
 * points and answers bad requests. Each test gets a new server with a 1 MiB arena and works on the
 * store taken from it; the arena test swaps in a tiny one. Failures are checked by return value
 * and by the exact report, which quotes the failing condition as written in the store, so renaming
 * a variable there breaks these tests.
 */
#include "engine_test.h"

#include "audio/audio_test_support.h"

#include <cstring>

namespace {

const char *STORE_FILE = "audio/audio_sample_manager_software.cpp";

class AudioSampleStoreTest : public EngineTest {
protected:
	TestAudioServer *server = nullptr;
	AudioSampleManagerSoftware *store = nullptr;

	void make_server(int p_arena) {
		server = memnew(TestAudioServer(p_arena));
		store = server->store();
	}
	void SetUp() override {
		EngineTest::SetUp();
		make_server(1 << 20);
	}
	void TearDown() override {
		memdelete(server);
		EngineTest::TearDown();
	}
};

TEST_F(AudioSampleStoreTest, TableFillsAtMaxSamplesAndReusesTheLowestFreeId) {
	// Ids come out in order from 0. The samples are tiny, so the table runs out long before the
	// arena does.
	for (int i = 0; i < AudioSampleManagerSoftware::MAX_SAMPLES; i++)
		ASSERT_EQ(store->create_sample(AUDIO_SAMPLE_FORMAT_PCM8, false, 10), i);
	EXPECT_EQ(store->create_sample(AUDIO_SAMPLE_FORMAT_PCM8, false, 10), AUDIO_SAMPLE_INVALID_ID);
	expect_single_report(STORE_FILE, "Condition ' smpid==-1 ' failed. returned: AUDIO_SAMPLE_INVALID_ID");

	// Leaves a rate and a loop end in record 7, to show below which fields survive free_sample and
	// a new create_sample.
	store->set_mix_rate(7, 8000);
	store->set_loop_end(7, 5);
	store->free_sample(7);
	EXPECT_FALSE(store->check(7));
	ASSERT_EQ(store->create_sample(AUDIO_SAMPLE_FORMAT_PCM16, true, 20), 7);
	// A reused record starts without a loop but keeps the rate and loop end.
	EXPECT_EQ(store->get_loop_type(7), AUDIO_SAMPLE_LOOP_NONE);
	EXPECT_EQ(store->get_loop_begin(7), 0);
	EXPECT_EQ(store->get_loop_end(7), 5);
	EXPECT_EQ(store->get_mix_rate(7), 8000);
	EXPECT_EQ(store->get_length(7), 20);
	EXPECT_TRUE(store->is_stereo(7));
	EXPECT_EQ(store->get_format(7), AUDIO_SAMPLE_FORMAT_PCM16);
	expect_no_reports();
}

TEST_F(AudioSampleStoreTest, DataRoundTripsBetweenZeroGuards) {
	std::vector<Sint16> values = { 1, -2, 3, -4, 5, -32768 };
	AudioSampleID id = make_sample_16(store, values, true, 44100);
	ASSERT_GE(id, 0);
	// Length counts frames, not values: six values in stereo are 3 frames, or 12 bytes.
	EXPECT_EQ(store->get_length(id), 3);

	std::vector<Sint16> back(values.size());
	store->get_sample_data(id, back.data());
	EXPECT_EQ(back, values);

	const Uint8 *data = static_cast<const Uint8 *>(store->get_data_ptr(id));
	ASSERT_TRUE(data);
	const Uint8 zeros[8] = {};
	// The guards touch the data on both sides. The one behind it matters to the mixer, which
	// blends the last frame with the one after it.
	EXPECT_EQ(memcmp(data - AudioSampleManagerSoftware::ZERO_BEFORE, zeros, AudioSampleManagerSoftware::ZERO_BEFORE), 0);
	EXPECT_EQ(memcmp(data + 12, zeros, AudioSampleManagerSoftware::ZERO_AFTER), 0) << "a whole 16-bit stereo frame of silence after the data";
	EXPECT_EQ(memcmp(data, values.data(), 12), 0);
	expect_no_reports();
}

TEST_F(AudioSampleStoreTest, LoopPointsStayOrderedInsideTheSample) {
	struct {
		const char *name;
		bool set_begin; // else set the end
		int value;
		int begin_before, end_before;
		int begin, end;
	} cases[] = {
		{ "begin past the end moves the end", true, 50, 0, 0, 50, 51 },
		{ "end before the begin moves the begin", false, 10, 50, 51, 9, 10 },
		{ "end 0 becomes 1", false, 0, 0, 0, 0, 1 },
		{ "end past the length becomes the length", false, 1000, 0, 0, 0, 100 },
		{ "negative begin becomes 0", true, -5, 0, 10, 0, 10 },
		{ "begin past the length becomes the last frame", true, 500, 0, 10, 99, 100 },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		AudioSampleID id = store->create_sample(AUDIO_SAMPLE_FORMAT_PCM8, false, 100);
		// A 0 here means the setter is skipped, because set_loop_end(id, 0) would itself store 1.
		// As id 0 is reused each round and keeps its loop end, such a case begins with the end
		// left by the previous one: the third starts at 10.
		if (c.end_before)
			store->set_loop_end(id, c.end_before);
		if (c.begin_before)
			store->set_loop_begin(id, c.begin_before);
		// The point being set wins and pushes the other to stay one frame apart: begin 50 with end
		// 0 gives end 51, and end 10 with begin 50 gives begin 9. Begin 500 is first cut to 99,
		// the last of 100 frames, which moves the end to 100.
		if (c.set_begin)
			store->set_loop_begin(id, c.value);
		else
			store->set_loop_end(id, c.value);
		EXPECT_EQ(store->get_loop_begin(id), c.begin);
		EXPECT_EQ(store->get_loop_end(id), c.end);
		store->free_sample(id);
	}
	expect_no_reports();
}

TEST_F(AudioSampleStoreTest, RatesOutsideTheirRangeAreRefused) {
	AudioSampleID id = store->create_sample(AUDIO_SAMPLE_FORMAT_PCM8, false, 10);
	store->set_mix_rate(id, 22050);
	struct {
		int rate;
		const char *report; // null: accepted
	} cases[] = {
		{ 0, "Condition ' p_freq<=0 ' failed." },
		{ -1, "Condition ' p_freq<=0 ' failed." },
		{ 16777215, "Condition ' p_freq>=0xFFFFFF ' failed." },
		{ 16777214, nullptr },
		{ 1, nullptr },
	};
	// The last accepted rate. A refused one must leave it in place, so the refused rows check
	// against 22050.
	int expected = 22050;
	for (auto &c : cases) {
		SCOPED_TRACE(c.rate);
		store->set_mix_rate(id, c.rate);
		if (c.report) {
			expect_single_report(STORE_FILE, c.report);
		} else {
			expect_no_reports();
			expected = c.rate;
		}
		EXPECT_EQ(store->get_mix_rate(id), expected);
	}
}

TEST_F(AudioSampleStoreTest, SizesTheArenaCannotHoldChangeNothing) {
	// TearDown deletes whatever server points to, so the one from SetUp has to go before it is
	// replaced.
	memdelete(server);
	// Room for exactly one 100-frame 8-bit chunk and its guards.
	make_server(100 + 12);
	struct {
		const char *name;
		AudioSampleFormat format;
		bool stereo;
		int frames;
		std::vector<std::string> reports;
	} cases[] = {
		{ "frames that wrap 32 bits", AUDIO_SAMPLE_FORMAT_PCM16, true, 0x7FFFFFFF, { "Condition ' chunk_size>arena_size ' failed. returned: AUDIO_SAMPLE_INVALID_ID" } },
		{ "more than the arena", AUDIO_SAMPLE_FORMAT_PCM8, false, 101, { "Condition ' chunk_size>arena_size ' failed. returned: AUDIO_SAMPLE_INVALID_ID" } },
		{ "no length", AUDIO_SAMPLE_FORMAT_PCM8, false, 0, { "Condition ' p_len<=0 ' failed. returned: AUDIO_SAMPLE_INVALID_ID" } },
	};
	// The sizes compared include the 12 guard bytes: 101 frames need 113 of the 112 available. For
	// 0x7FFFFFFF stereo 16-bit frames a 32-bit product would wrap to -4, and with the guards to 8
	// bytes, which would seem to fit.
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(store->create_sample(c.format, c.stereo, c.frames), AUDIO_SAMPLE_INVALID_ID);
		EXPECT_EQ(report_messages(), c.reports);
		take_reports();
		EXPECT_FALSE(store->check(0));
	}
	// Getting id 0 shows that the refused calls used up no record.
	ASSERT_EQ(store->create_sample(AUDIO_SAMPLE_FORMAT_PCM8, false, 100), 0);
	// 13 bytes pass the test against the arena size, so this failure comes from the arena having
	// no room left.
	EXPECT_EQ(store->create_sample(AUDIO_SAMPLE_FORMAT_PCM8, false, 1), AUDIO_SAMPLE_INVALID_ID) << "the arena is full";
	EXPECT_FALSE(reports().empty()); // the arena says why
	take_reports();
	EXPECT_FALSE(store->check(1));
	EXPECT_EQ(store->get_length(0), 100);
}

TEST_F(AudioSampleStoreTest, BadAndFreedIdsReportAndGiveFailureValues) {
	AudioSampleID freed = store->create_sample(AUDIO_SAMPLE_FORMAT_PCM16, true, 10);
	// Forward loop, 16 bits and stereo all differ from the failure values expected below, so a
	// getter that returned the freed record's own fields would be caught.
	store->set_loop_type(freed, AUDIO_SAMPLE_LOOP_FORWARD);
	store->free_sample(freed);
	// check() is the quiet way to ask about an id; the getters and setters below report the same
	// ids.
	for (AudioSampleID id : { -1, 256, freed })
		EXPECT_FALSE(store->check(id)) << id;
	expect_no_reports();

	EXPECT_EQ(store->get_length(256), -1);
	expect_single_report(STORE_FILE, "Index p_id out of size (MAX_SAMPLES).");
	EXPECT_EQ(store->get_length(freed), -1);
	expect_single_report(STORE_FILE, "Condition ' !sample_data[p_id].active ' failed. returned: -1");
	EXPECT_EQ(store->get_data_ptr(freed), nullptr);
	expect_single_report(STORE_FILE, "Condition ' !sample_data[p_id].active ' failed. returned: 0");
	store->free_sample(freed);
	expect_single_report(STORE_FILE, "Condition ' !sample_data[p_id].active ' failed.");
	store->set_loop_end(freed, 3);
	expect_single_report(STORE_FILE, "Condition ' !sd.active ' failed.");
	EXPECT_EQ(store->get_loop_begin(freed), -1);
	expect_single_report(STORE_FILE, "Condition ' !sd.active ' failed. returned: -1");
	EXPECT_EQ(store->get_loop_type(freed), AUDIO_SAMPLE_LOOP_NONE);
	expect_single_report(STORE_FILE, "Condition ' !sd.active ' failed. returned: AUDIO_SAMPLE_LOOP_NONE");
	EXPECT_EQ(store->get_format(freed), AUDIO_SAMPLE_FORMAT_PCM8);
	expect_single_report(STORE_FILE, "Condition ' !sd.active ' failed. returned: AUDIO_SAMPLE_FORMAT_PCM8");
	EXPECT_FALSE(store->is_stereo(freed));
	expect_single_report(STORE_FILE, "Condition ' !sd.active ' failed. returned: false");
}

} // namespace
