/*
 * Tests Animation's own methods: how keys are stored in offset order, how a track is sampled
 * between and beyond its keys, and which value keys a step of playback fires. Keys are mostly
 * added through the typed methods; bulk property sets are used where a test needs to bypass their
 * placement rules. Sampling fills a caller's state, so tests preload it with odd values to see
 * what was left unwritten. Refusals must produce one report and keep the animation unchanged. The
 * import test goes through a shared test loader, which the fixture empties after each test.
 */
#include <cmath>
#include <cstring>

#include "animation/animation_test_support.h"
#include "types/iapi/iapi_test_support.h"

namespace {

const char *const ANIMATION_FILE = "animation/animation.cpp";
// Shared by each method that checks p_track against the track count; the text repeats the source
// expression exactly.
const char *const BAD_TRACK = "Index p_track out of size (tracks.size()).";

// Counts property_changed_signal emissions of one object.
struct ChangeCounter : public SignalTarget {
	// Keeps the path of each emission, so a test can check both how often and with what the signal
	// was sent.
	std::vector<std::string> paths;
	void on_changed(const String &p_path) { paths.push_back(str(p_path)); }
	void watch(IAPI *p_obj) {
		Method1<const String &> method;
		method.set(this, &ChangeCounter::on_changed);
		p_obj->property_changed_signal.connect(method);
	}
};

// Compares each component within 1e-5, as interpolated values carry float rounding.
void expect_vector(const Vector3 &p_actual, const Vector3 &p_expected) {
	EXPECT_NEAR(p_actual.x, p_expected.x, 1e-5);
	EXPECT_NEAR(p_actual.y, p_expected.y, 1e-5);
	EXPECT_NEAR(p_actual.z, p_expected.z, 1e-5);
}

// The key indices a window fires, walked as the animation node walks them.
std::vector<int> fired(const Animation::ValueTrackState &p_state) {
	// With has_frames false the indices are not looked at, and the result is empty.
	std::vector<int> out;
	if (!p_state.has_frames)
		return out;
	// end_frame is exclusive in the direction of travel, hence "!=" instead of "<". A backward
	// window firing keys 1 and 0 starts at 1, steps by -1 and ends at -1. The cap of 100 stops the
	// walk if the end is never met.
	for (int k = p_state.start_frame; k != p_state.end_frame && out.size() < 100; k += p_state.direction)
		out.push_back(k);
	return out;
}

class AnimationTest : public PersistTest {
protected:
	IRef<Animation> anim;

	void SetUp() override {
		PersistTest::SetUp();
		anim = memnew(Animation); // the owner of references exists from here
	}
	void TearDown() override {
		anim = IRef<Animation>();
		// The loader is a shared instance that would carry published animations into the next
		// test. It is emptied before the base teardown, like the fixture's own reference.
		TestAnimationLoader::get().clear();
		PersistTest::TearDown();
	}
};

TEST_F(AnimationTest, KeysStaySortedAndAKeyAtAnOccupiedOffsetReplacesIt) {
	int t = anim->add_track("walk");
	// Added out of order, so that the sorted result below cannot come from insertion order.
	for (float offset : { 3.0f, 1.0f, 2.0f })
		anim->add_location_key(t, offset, Vector3(offset, 0, 0));
	// The last argument is the number of reals per key in the flat array, four for a location key:
	// offset, x, y and z.
	EXPECT_EQ(offsets_of(*anim.ptr(), t, "loc_keys", 4), std::vector<float>({ 1, 2, 3 }));
	anim->add_location_key(t, 2, Vector3(9, 9, 9));
	EXPECT_EQ(offsets_of(*anim.ptr(), t, "loc_keys", 4), std::vector<float>({ 1, 2, 3 }));
	Animation::TrackState state;
	// Sampling exactly at the key's offset returns the key, which shows that the new value took
	// the old one's place.
	ASSERT_EQ(anim->get_track_state(t, 2, &state), OK);
	expect_vector(state.location, Vector3(9, 9, 9));
	expect_no_reports();
}

// add_value_key returns the index where the key landed, and later keys shift up. Value keys are
// events, so two at one time are both kept unless replacement is asked for.
TEST_F(AnimationTest, AValueKeyAtAnOccupiedOffsetMovesToTheNextFreeTime) {
	int t = anim->add_track("events");
	EXPECT_EQ(anim->add_value_key(t, 1.0, "a", 1), 0);
	EXPECT_EQ(anim->add_value_key(t, 2.0, "b", 2), 1);
	// Offset 1.5 falls between the two stored keys, takes index 1 and pushes "b" to 2.
	EXPECT_EQ(anim->add_value_key(t, 1.5, "c", 3), 1);
	EXPECT_EQ(anim->add_value_key(t, 1.0, "d", 4), 1); // lands 0.00001 later
	EXPECT_EQ(anim->get_value_offset(t, 1), float(1.0 + 0.00001));
	// With the last argument true the key at 1.0 is overwritten, so the track still has four keys:
	// e, d, c and b.
	EXPECT_EQ(anim->add_value_key(t, 1.0, "e", 5, true), 0); // replaces
	EXPECT_EQ(str(anim->get_value_frame(t, 0).name), "e");

	// Where 0.00001 no longer changes a float, the key takes the next one.
	EXPECT_EQ(anim->add_value_key(t, 300.0, "f", 6), 4);
	// Floats near 300 are about 0.00003 apart, so adding 0.00001 rounds back to 300. Without the
	// step to the next float the search for a free time could not advance.
	EXPECT_EQ(anim->add_value_key(t, 300.0, "g", 7), 5);
	// Both 300 and the float after it are taken by now, so this key moves two floats up.
	EXPECT_EQ(anim->add_value_key(t, 300.0, "h", 8), 6);
	EXPECT_EQ(anim->get_value_offset(t, 5), nextafterf(300.0f, INFINITY));
	EXPECT_EQ(anim->get_value_offset(t, 6), nextafterf(nextafterf(300.0f, INFINITY), INFINITY));
	// Four keys around 1 to 2 plus three near 300; none was lost to a collision.
	EXPECT_EQ(anim->get_value_frames_count(t), 7);
	expect_no_reports();
}

TEST_F(AnimationTest, TracksInterpolateBetweenKeysAndHoldBeyondThem) {
	int t = anim->add_track("box");
	anim->add_location_key(t, 0, Vector3(0, 0, 0));
	anim->add_location_key(t, 2, Vector3(2, 4, 6));
	anim->add_rotation_key(t, 0, Quat());
	anim->add_rotation_key(t, 1, Quat(Vector3(0, 1, 0), M_PI / 2));
	int single = anim->add_track("single");
	// A lone key has no neighbour to interpolate with, so its value holds both before and after
	// its offset.
	anim->add_scale_key(single, 2, Vector3(1, 2, 3));

	// At 0.5, a quarter of the way from 0 to 2, the location is a quarter of (2,4,6), that is
	// (0.5,1,1.5). The (7,7,7) rows expect the preloaded value back, as that track has no location
	// keys.
	struct Case {
		int track;
		float time;
		Vector3 location;
		bool has_scale;
	} cases[] = {
		{ t, 0.5, Vector3(0.5, 1, 1.5), false },
		{ t, 2, Vector3(2, 4, 6), false },
		{ t, 5, Vector3(2, 4, 6), false },
		{ single, 0, Vector3(7, 7, 7), true }, // before its only key
		{ single, 9, Vector3(7, 7, 7), true },
	};
	for (const Case &c : cases) {
		Animation::TrackState state;
		state.location = Vector3(7, 7, 7);
		ASSERT_EQ(anim->get_track_state(c.track, c.time, &state), OK);
		expect_vector(state.location, c.location);
		EXPECT_EQ(state.has_scale, c.has_scale) << c.time;
		if (c.has_scale)
			expect_vector(state.scale, Vector3(1, 2, 3));
	}

	Animation::TrackState half;
	// Preloaded with a value that is no valid result, so a rotation left unwritten would fail the
	// check.
	half.rotation = Quat(1, 2, 3, 4);
	ASSERT_EQ(anim->get_track_state(t, 0.5, &half), OK);
	Quat expected(Vector3(0, 1, 0), M_PI / 4);
	// A quaternion and its negative are the same rotation, so the absolute dot product is
	// compared: 1 means equal. Halfway through a quarter turn is an angle of pi/4.
	EXPECT_NEAR(fabs(half.rotation.dot(expected)), 1.0, 1e-5);
	Animation::TrackState none;
	none.rotation = Quat(1, 2, 3, 4);
	ASSERT_EQ(anim->get_track_state(single, 1, &none), OK);
	EXPECT_FALSE(none.has_rotation);
	EXPECT_TRUE(none.rotation == Quat(1, 2, 3, 4)); // not written
	expect_no_reports();
}

// Sampling keeps the angle between two keys from one step to the next: the
// samples must stay Quat::slerp's bit for bit, also after a key changes in
// place, by replacement or by a bulk set, and across the turn's branches
// (the short way round, nearly equal keys, a half turn).
TEST_F(AnimationTest, RotationSamplesAreSlerpsBitForBitWhateverChangedTheKeys) {
	int t = anim->add_track("hinge");
	const Quat start(Vector3(0, 1, 0), 0.1);
	// The second end has w = cos(2.75), about -0.92, which makes its dot product with the start
	// negative and forces the short way round. The half turn has w near 0 and a dot product near
	// 0.
	struct Case {
		const char *what;
		Quat end;
	} cases[] = {
		{ "a quarter turn", Quat(Vector3(0, 1, 0), 0.1 + M_PI / 2) },
		{ "the long way round", Quat(Vector3(1, 0, 0), 5.5) },
		{ "nearly equal", Quat(Vector3(0, 1, 0), 0.1000001) },
		{ "a half turn", Quat(Vector3(0, 0, 1), M_PI) },
		{ "equal", start },
	};
	// Compares 21 samples from 0 to 1 with a slerp computed on the spot from the two keys, so
	// nothing kept from an earlier pair can match by accident.
	auto expect_slerps = [&](const Quat &p_a, const Quat &p_b, const char *p_what) {
		for (int step = 0; step <= 20; step++) {
			float time = 0.05f * step;
			Animation::TrackState state;
			ASSERT_EQ(anim->get_track_state(t, time, &state), OK);
			Quat expected;
			// The fraction is computed in float with the offsets 0 and 1 written out; a different
			// form or precision could round differently and break a bitwise match.
			expected.slerp(p_a, p_b, float((time - 0.0f) / (1.0f - 0.0f)));
			// 0.05f times 20 rounds to exactly 1, the last key's offset, where sampling returns
			// the key itself instead of a slerp.
			if (step == 20)
				expected = p_b; // at the last key itself
			// memcmp also tells apart values that compare equal, such as 0 and -0, which a
			// component comparison would let through.
			EXPECT_EQ(memcmp(&state.rotation, &expected, sizeof(Quat)), 0) << p_what << " at " << time;
		}
	};
	anim->add_rotation_key(t, 0, start);
	// The track keeps two keys at the same offsets throughout, so a change of value is the sole
	// sign that the kept angle is out of date.
	for (const Case &c : cases) {
		anim->add_rotation_key(t, 1, c.end); // replaces the end key
		expect_slerps(start, c.end, c.what);
	}
	Quat turned(Vector3(1, 1, 0).normalize(), 1.2);
	// Two keys of five reals each, offset then x, y, z and w. The first equals the stored start,
	// and the second brings a new end through the property path.
	const double bulk[] = { 0, start.x, start.y, start.z, start.w, 1, turned.x, turned.y, turned.z, turned.w };
	Variant keys(Variant::REAL_ARRAY, 10);
	for (int i = 0; i < 10; i++)
		keys.array_set_real(i, bulk[i]);
	anim->set("tracks/0/rot_keys", keys);
	expect_slerps(start, turned, "after a bulk set");
	expect_no_reports();
}

TEST_F(AnimationTest, RefusalsReportAndLeaveTheAnimationAsItWas) {
	int t = anim->add_track("walk");
	anim->add_location_key(t, 1, Vector3(1, 1, 1));
	anim->add_value_key(t, 1, "x", 1);
	anim->set_length(3);
	// Some rows break two rules to pin the order of checks: with track 5 and offset -1, the offset
	// is reported and the track is not reached. Removing by an unknown name reports a negative
	// index, because the name is looked up first.
	struct Case {
		std::function<void()> call;
		const char *message;
	} cases[] = {
		{ [&] { EXPECT_EQ(anim->add_track(""), -1); }, "Condition ' p_name==\"\" ' failed. returned: -1" },
		{ [&] { EXPECT_EQ(anim->add_track("walk"), -1); }, "Condition ' (tracks[i]->name==p_name) ' failed. returned: -1" },
		{ [&] { anim->remove_track("run"); }, "Condition ' p_track < 0 ' failed." },
		{ [&] { anim->clear_track_keys("run"); }, "Condition ' p_track < 0 ' failed." },
		{ [&] { anim->remove_track_by_index(1); }, BAD_TRACK },
		{ [&] { anim->add_location_key(t, -1, Vector3()); }, "Condition ' p_offset<0 ' failed." },
		{ [&] { anim->add_rotation_key(t, -1, Quat()); }, "Condition ' p_offset<0 ' failed." },
		{ [&] { anim->add_scale_key(5, -1, Vector3()); }, "Condition ' p_offset<0 ' failed." },
		{ [&] { anim->add_scale_key(5, 1, Vector3()); }, BAD_TRACK },
		{ [&] { EXPECT_EQ(anim->add_value_key(5, -1), -1); }, "Condition ' p_offset < 0 ' failed. returned: -1" },
		{ [&] { EXPECT_EQ(anim->add_value_key(5, 1), -1); }, BAD_TRACK },
		{ [&] { anim->remove_value_key(t, 1); }, "Index p_key out of size (t.value_keys.size())." },
		{ [&] { EXPECT_TRUE(anim->get_value_frame(t, 5).value.is_nil()); }, "Index p_frame out of size (t.value_keys.size())." },
		{ [&] { EXPECT_EQ(anim->get_value_offset(t, 5), -1.0f); }, "Index p_frame out of size (t.value_keys.size())." },
		{ [&] { EXPECT_EQ(anim->get_value_frames_count(-1), -1); }, BAD_TRACK },
		{ [&] { EXPECT_EQ(str(anim->get_track_name(2)), ""); }, BAD_TRACK },
		{ [&] { EXPECT_FALSE(anim->is_on(2)); }, BAD_TRACK },
		{ [&] { anim->set_length(-1); }, "Condition ' p_length<0 ' failed." },
		{ [&] {
			 Animation::ValueTrackState state;
			 // Sampling methods return an error code, unlike the editing methods above, which
			 // return nothing or a fallback such as -1.
			 EXPECT_EQ(anim->get_value_track_state(3, 1, 1, &state), ERR_INVALID_PARAMETER);
		 },
				BAD_TRACK },
	};
	// Each call must leave exactly one report; the cases share one animation, so a refusal that
	// changed it would show in the checks after the loop.
	for (const Case &c : cases) {
		c.call();
		expect_single_report(ANIMATION_FILE, c.message);
	}
	EXPECT_EQ(anim->get_track_count(), 1);
	EXPECT_EQ(anim->get_value_frames_count(t), 1);
	EXPECT_EQ(anim->get_length(), 3.0f);
	EXPECT_EQ(offsets_of(*anim.ptr(), t, "loc_keys", 4), std::vector<float>({ 1 }));

	// A failed sample leaves the whole state untouched.
	Animation::TrackState state;
	// Both the value and its flag are preset, as a failed call must not even reset the flags.
	state.location = Vector3(5, 5, 5);
	state.has_location = true;
	EXPECT_EQ(anim->get_track_state(t, -0.1, &state), ERR_INVALID_PARAMETER);
	expect_single_report(ANIMATION_FILE, "Condition ' p_time<0 ' failed. returned: ERR_INVALID_PARAMETER");
	EXPECT_EQ(anim->get_track_state(4, 1, &state), ERR_INVALID_PARAMETER);
	expect_single_report(ANIMATION_FILE, BAD_TRACK);
	expect_vector(state.location, Vector3(5, 5, 5));
	EXPECT_TRUE(state.has_location);
}

TEST_F(AnimationTest, EqualNeighbouringOffsetsFromABulkSetAreABug) {
	// Typed insertion would replace the first key, so a bulk set is used to get two keys at one
	// offset; it stores them without a report.
	int t = anim->add_track("walk");
	Variant keys(Variant::REAL_ARRAY, 8);
	for (int i = 0; i < 8; i++)
		keys.array_set_real(i, i < 4 ? 1.0 : (i == 4 ? 1.0 : 2.0)); // two keys at 1.0
	anim->set("tracks/0/loc_keys", keys);
	Animation::TrackState state;
	EXPECT_EQ(anim->get_track_state(t, 0.5, &state), OK); // before both: the first
	// At 1.0 the two equal offsets become the interval to interpolate over. Its length is zero, so
	// the sample is refused before a division by it.
	EXPECT_EQ(anim->get_track_state(t, 1.0, &state), ERR_BUG);
	expect_single_report(ANIMATION_FILE, "Condition ' a.offset==b.offset ' failed. returned: ERR_BUG");
}

TEST_F(AnimationTest, RemovingATrackRenumbersTheOnesAfterIt) {
	for (const char *name : { "a", "b", "c" })
		anim->add_track(name);
	anim->remove_track_by_index(1);
	// Indices after the removed track drop by one, so an index kept across a removal has to be
	// looked up again by name.
	EXPECT_EQ(anim->get_track_index("c"), 1);
	EXPECT_EQ(str(anim->get_track_name(1)), "c");
	EXPECT_FALSE(anim->has_track("b"));
	anim->clear();
	EXPECT_EQ(anim->get_track_count(), 0);
	expect_no_reports();
}

// Each key fires once each time playback passes it: [from, to) forwards,
// (to, from] backwards, within the length; the end a pass runs into counts
// when reached, and a pass that starts there passes nothing.
TEST_F(AnimationTest, ValueKeysFireOncePerPass) {
	int t = anim->add_track("events");
	// One key per whole second, so a key's index equals its offset and the expected lists can be
	// read as times.
	for (float offset : { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f })
		anim->add_value_key(t, offset, "k", offset);
	// The last key sits exactly at the length, which makes the rule for the end of the animation
	// testable.
	anim->set_length(4);
	// Times outside 0 to 4 are clamped first: 3.5 to 6 becomes 3.5 to 4 and fires key 4. A step
	// from 4 to 4.5 has no movement left and fires nothing, so a held animation does not repeat
	// its last key.
	struct Case {
		float from, to;
		std::vector<int> keys;
	} cases[] = {
		{ 0.5, 1.5, { 1 } },
		{ 1.5, 2.5, { 2 } },
		{ 2.5, 3.5, { 3 } },
		{ 0, 1, { 0 } }, // the key at the end of a step waits for the next one
		{ 1, 2, { 1 } },
		{ 3.5, 4, { 4 } }, // the end counts when reached
		{ 3.5, 6, { 4 } }, // and once only, past it too
		{ 4, 4.5, {} }, // held at the end
		{ 0, 9, { 0, 1, 2, 3, 4 } }, // a long step
		{ 1.5, 1.5, {} }, // no movement
		{ 2.5, 1.5, { 2 } }, // backwards
		{ 2, 1, { 2 } },
		{ 1, 0, { 1, 0 } }, // the start counts when reached
		{ 0.5, -3, { 0 } },
		{ 0, -0.5, {} }, // held at the start
		{ 9, 3.5, { 4 } }, // from beyond the end
		{ 0.5, 0.75, {} },
	};
	for (const Case &c : cases) {
		Animation::ValueTrackState state;
		ASSERT_EQ(anim->get_value_window(t, c.from, c.to, &state), OK);
		EXPECT_EQ(fired(state), c.keys) << c.from << " -> " << c.to;
		// Direction depends on the times as given, before clamping; equal times count as forwards.
		EXPECT_EQ(state.direction, c.to < c.from ? -1 : 1);
	}
	// The window of a step arriving at 1.5 after 1 s.
	Animation::ValueTrackState state;
	// Arriving at 1.5 after one second means the step began at 0.5, the same window as the first
	// case.
	ASSERT_EQ(anim->get_value_track_state(t, 1.5, 1, &state), OK);
	EXPECT_EQ(fired(state), std::vector<int>({ 1 }));
	int empty = anim->add_track("empty");
	// A track without value keys is no error: the call succeeds with has_frames false.
	ASSERT_EQ(anim->get_value_track_state(empty, 1.5, 1, &state), OK);
	EXPECT_FALSE(state.has_frames);
	expect_no_reports();
}

TEST_F(AnimationTest, ImportCopiesALoadedAnimationDeeply) {
	FileAccessPosix::set_as_default();
	ChangeCounter changes;
	changes.watch(anim.ptr());
	anim->add_track("mine");
	// A failed load is refused before anything is cleared, so the track "mine" survives.
	anim->import("test-anim:missing");
	expect_single_report(ANIMATION_FILE, "Condition ' anim.is_null() ' failed.");
	EXPECT_EQ(anim->get_track_count(), 1);

	IRef<Animation> source = memnew(Animation);
	int t = source->add_track("walk");
	source->add_location_key(t, 0.5, Vector3(1, 2, 3));
	source->add_value_key(t, 0.25, "energy", 2);
	source->set_on(t, false);
	source->set_length(2);
	source->set_loop(true);
	TestAnimationLoader::get().publish("walk", source);
	// Replaces the tracks, length and loop setting as a whole; the track "mine" is gone
	// afterwards.
	anim->import("test-anim:walk");
	// The source is changed after the import to catch shared keys: a shallow copy would show a
	// second location key and a length of 7.
	source->add_location_key(t, 1.5, Vector3()); // the copy does not follow
	source->set_length(7);

	EXPECT_EQ(anim->get_track_count(), 1);
	EXPECT_EQ(str(anim->get_track_name(0)), "walk");
	EXPECT_EQ(offsets_of(*anim.ptr(), 0, "loc_keys", 4), std::vector<float>({ 0.5 }));
	EXPECT_EQ(anim->get_value_frame(0, 0).value.get_int(), 2);
	EXPECT_FALSE(anim->is_on(0));
	EXPECT_EQ(anim->get_length(), 2.0f);
	EXPECT_TRUE(anim->has_loop());
	// One emission with an empty path comes from the successful import. Neither the failed one nor
	// the direct add_track call sent the signal, although the counter was already watching.
	EXPECT_EQ(changes.paths, std::vector<std::string>({ "" }));
	expect_no_reports();
}

} // namespace
