/*
 * Drives Animation through the generic object interface (path-based get and set, property and
 * method lists, call by name, and the create function) and checks it against the typed methods.
 * Most tests add keys on one side and read them back on the other, so flat key arrays and sampled
 * tracks must agree. Refusals are read from a shared report log that each check has to empty
 * before the next one. The fixture makes a fresh Animation for each test and drops it before the
 * base fixture shuts down.
 */
#include "animation/animation_test_support.h"
#include "types/iapi/iapi_test_support.h"

namespace {

// Source path expected in reports raised by the property layer itself; a refusal from add_track
// carries the path of animation.cpp instead.
const char *const PROPERTIES_FILE = "animation/animation_properties.cpp";

// Flattens each property to "path:type:usage" so that one vector comparison checks names, order,
// types and flags together. Type and usage are raw enum numbers, so renumbering either enum
// changes the expected strings.
std::vector<std::string> property_paths(const IAPI &p_obj) {
	List<IAPI::PropertyInfo> list;
	p_obj.get_property_list(&list);
	std::vector<std::string> out;
	for (const List<IAPI::PropertyInfo>::Iterator *E = list.begin(); E; E = E->next())
		out.push_back(str(E->get().path) + ":" + std::to_string(E->get().type) + ":" + std::to_string(E->get().usage_flags));
	return out;
}

// Widens each element to double; comparing with exact literals works for values a float holds
// exactly, such as the small whole numbers used here.
std::vector<double> reals_of(const Variant &p_array) {
	std::vector<double> out;
	for (int i = 0; i < p_array.size(); i++)
		out.push_back(p_array.array_get_real(i));
	return out;
}

// The array gets its full size on construction and is then filled by index, so no element is
// appended.
Variant reals(std::vector<double> p_values) {
	Variant array(Variant::REAL_ARRAY, int(p_values.size()));
	for (size_t i = 0; i < p_values.size(); i++)
		array.array_set_real(int(i), p_values[i]);
	return array;
}

// Builds the positional argument list that call() takes; the order of the values is the order of
// the parameters.
List<Variant> params(std::vector<Variant> p_values) {
	List<Variant> list;
	for (const Variant &v : p_values)
		list.push_back(v);
	return list;
}

class AnimationPropertiesTest : public PersistTest {
protected:
	IRef<Animation> anim;

	void SetUp() override {
		PersistTest::SetUp();
		anim = memnew(Animation); // the owner of references exists from here
	}
	// The reference has to go before the base teardown, mirroring the order in SetUp.
	void TearDown() override {
		anim = IRef<Animation>();
		PersistTest::TearDown();
	}
};

TEST_F(AnimationPropertiesTest, TheListNamesNonEmptyKeyFieldsInTrackOrder) {
	// An animation without tracks leaves out track_names as well, so just length and loops remain.
	EXPECT_EQ(property_paths(*anim.ptr()), std::vector<std::string>({ "length:3:7", "loops:1:7" }));
	int a = anim->add_track("a");
	anim->add_track("b");
	anim->add_location_key(a, 0, Vector3(1, 2, 3));
	anim->add_location_key(a, 1, Vector3(4, 5, 6));
	// Track 1 has no keys yet and so lists no key array, just its name and switch. Within a track
	// the order is name, key arrays, then on.
	EXPECT_EQ(property_paths(*anim.ptr()), std::vector<std::string>({ "track_names:22:32", "length:3:7", "loops:1:7", "tracks/0/name:4:7", "tracks/0/loc_keys:21:7", "tracks/0/on:1:7", "tracks/1/name:4:7", "tracks/1/on:1:7" }));
	anim->add_rotation_key(1, 0, Quat());
	anim->add_scale_key(1, 0, Vector3(1, 1, 1));
	anim->add_value_key(1, 0, "x", 1);
	// Three entries for the whole animation and three for track 0 put tracks/1/name at index 6, so
	// its first key array is at 7.
	EXPECT_EQ(property_paths(*anim.ptr())[7], "tracks/1/rot_keys:21:7");
	EXPECT_EQ(property_paths(*anim.ptr())[8], "tracks/1/scale_keys:21:7");
	EXPECT_EQ(property_paths(*anim.ptr())[9], "tracks/1/value_keys:24:7");
	expect_no_reports();
}

TEST_F(AnimationPropertiesTest, KeyArraysRoundTripThroughTheirProperties) {
	int t = anim->add_track("a");
	anim->add_location_key(t, 0, Vector3(1, 2, 3));
	anim->add_location_key(t, 1, Vector3(4, 5, 6));
	anim->add_rotation_key(t, 0.5, Quat(0, 0.6, 0, 0.8));
	anim->add_value_key(t, 0.25, "energy", Vector3(1, 0, 0));
	Variant loc = anim->get("tracks/0/loc_keys");
	// Four reals make one location key: the offset, then x, y and z. The two keys therefore read
	// 0,1,2,3 and 1,4,5,6.
	EXPECT_EQ(reals_of(loc), std::vector<double>({ 0, 1, 2, 3, 1, 4, 5, 6 }));
	EXPECT_TRUE(anim->get("tracks/0/scale_keys").is_nil()); // no empty arrays in a Variant

	IRef<Animation> copy = memnew(Animation);
	// Paths address tracks by index, so track 0 must exist before its fields can be set.
	copy->add_track("b");
	for (const char *field : { "loc_keys", "rot_keys", "value_keys" })
		copy->set(String("tracks/0/") + field, anim->get(String("tracks/0/") + field));
	copy->set("tracks/0/name", "renamed");
	copy->set("tracks/0/on", false);
	Animation::TrackState state;
	ASSERT_EQ(copy->get_track_state(0, 0.5, &state), OK);
	// Time 0.5 is halfway between the keys at 0 and 1, so y is halfway between 2 and 5. The
	// rotation has a single key, which is returned as it is.
	EXPECT_NEAR(state.location.y, 3.5, 1e-6);
	EXPECT_NEAR(state.rotation.y, 0.6, 1e-6);
	EXPECT_EQ(copy->get_value_offset(0, 0), 0.25f);
	EXPECT_EQ(str(copy->get_value_frame(0, 0).name), "energy");
	EXPECT_TRUE(copy->get_value_frame(0, 0).value.get_vector3() == Vector3(1, 0, 0));
	EXPECT_EQ(str(copy->get("tracks/0/name").get_string()), "renamed");
	EXPECT_FALSE(copy->is_on(0));
	expect_no_reports();
}

TEST_F(AnimationPropertiesTest, BulkSettersTakeWholeKeysAndRefuseOtherTypes) {
	anim->add_track("a");
	anim->add_track("b");
	// A rotation key takes five reals, the offset followed by x, y, z and w, so these ten values
	// are two keys.
	anim->set("tracks/0/rot_keys", reals({ 0, 0, 0, 0, 1, 1, 0, 1, 0, 0 }));
	EXPECT_EQ(anim->get("tracks/0/rot_keys").size(), 10);
	anim->set("tracks/0/loc_keys", reals({ 0, 1, 2, 3, 1, 4, 5 })); // the incomplete key is dropped
	EXPECT_EQ(anim->get("tracks/0/loc_keys").size(), 4);

	// Four elements would be one whole location key, so that case can be refused for its element
	// type alone.
	Variant ints(Variant::INT_ARRAY, 4);
	struct Case {
		const char *path;
		Variant value;
		const char *message;
	} cases[] = {
		{ "tracks/0/rot_keys", ints, "Condition ' p_value.get_type()!=Variant::REAL_ARRAY ' failed." },
		{ "tracks/0/loc_keys", ints, "Condition ' p_value.get_type()!=Variant::REAL_ARRAY ' failed." },
		{ "tracks/0/scale_keys", 3, "Condition ' p_value.get_type()!=Variant::REAL_ARRAY ' failed." },
		{ "tracks/0/value_keys", reals({ 1, 2, 3 }), "Condition ' p_value.get_type()!=Variant::VARIANT_ARRAY ' failed." },
		{ "tracks/5/on", true, "Index idx out of size (tracks.size())." },
		{ "tracks/-1/name", "x", "Index idx out of size (tracks.size())." },
		{ "length", -1, "Condition ' p_length<0 ' failed." },
	};
	// Messages are compared without their source file, and the log is emptied after each case so
	// that a report cannot leak into the next one.
	for (const Case &c : cases) {
		anim->set(c.path, c.value);
		EXPECT_EQ(report_messages(), std::vector<std::string>({ c.message })) << c.path;
		take_reports();
	}
	// The refused sets have left the arrays stored earlier in place: two rotation keys and one
	// location key.
	EXPECT_EQ(anim->get("tracks/0/rot_keys").size(), 10);
	EXPECT_EQ(anim->get("tracks/0/loc_keys").size(), 4);
	EXPECT_EQ(anim->get("length").get_real(), 0.0);
	// Reading a track that does not exist is reported too, and gives nil.
	EXPECT_TRUE(anim->get("tracks/9/name").is_nil());
	expect_single_report(PROPERTIES_FILE, "Index idx out of size (tracks.size()).");

	Variant names(Variant::STRING_ARRAY, 1);
	names.array_set_string(0, "z");
	// The set is ignored without a report: both tracks and their names are unchanged below.
	anim->set("track_names", names); // a creation parameter only
	anim->set("length", 2);
	anim->set("loops", true);
	EXPECT_EQ(anim->get_track_count(), 2);
	EXPECT_EQ(anim->get("length").get_real(), 2.0);
	EXPECT_TRUE(anim->get("loops").get_bool());
	EXPECT_EQ(str(anim->get("track_names").array_get_string(1)), "b");
	expect_no_reports();
}

TEST_F(AnimationPropertiesTest, TheCreateFunctionBuildsTheNamedTracks) {
	Table<String, Variant> none;
	IAPIRef plain = Animation::IAPI_DEFAULT_INSTANCE_FUNC("Animation", none);
	ASSERT_FALSE(plain.is_null());
	// Without a track_names parameter the result is a valid animation with no tracks, not a
	// failure.
	EXPECT_EQ(IRef<Animation>(plain)->get_track_count(), 0);

	Variant names(Variant::STRING_ARRAY, 2);
	names.array_set_string(0, "x");
	names.array_set_string(1, "y");
	Table<String, Variant> good;
	good.set("track_names", names);
	IRef<Animation> made = Animation::IAPI_DEFAULT_INSTANCE_FUNC("Animation", good);
	ASSERT_FALSE(made.is_null());
	EXPECT_EQ(str(made->get_track_name(1)), "y");

	names.array_set_string(1, "x");
	good.set("track_names", names);
	// The repeated name is refused by add_track first and then by the create function, which gives
	// up the whole animation; hence two reports in that order.
	EXPECT_TRUE(Animation::IAPI_DEFAULT_INSTANCE_FUNC("Animation", good).is_null());
	EXPECT_EQ(report_messages(), std::vector<std::string>({ "Condition ' (tracks[i]->name==p_name) ' failed. returned: -1", "Condition ' err ' failed. returned: IRef<IAPI>()" }));
	take_reports();
	Table<String, Variant> wrong;
	wrong.set("track_names", "x");
	EXPECT_TRUE(Animation::IAPI_DEFAULT_INSTANCE_FUNC("Animation", wrong).is_null());
	expect_single_report(PROPERTIES_FILE, "Condition ' v.get_type()!=Variant::STRING_ARRAY ' failed. returned: IRef<IAPI>()");
}

TEST_F(AnimationPropertiesTest, CallsHintsAndMethods) {
	int emitted = 0;
	struct Counter : public SignalTarget {
		int *count;
		void on(const String &) { (*count)++; }
	} counter;
	counter.count = &emitted;
	Method1<const String &> method;
	method.set(&counter, &Counter::on);
	anim->property_changed_signal.connect(method);

	// A call short of parameters returns before the change signal, which is why the count below is
	// 2 after three calls.
	EXPECT_TRUE(anim->call("add_track", List<Variant>()).is_nil());
	expect_single_report(PROPERTIES_FILE, "Condition ' p_params.size()<1 ' failed. returned: Variant()");
	anim->call("add_track", params({ "walk" }));
	anim->call("add_track", params({ "walk" })); // refused, still announced
	expect_single_report("animation/animation.cpp", "Condition ' (tracks[i]->name==p_name) ' failed. returned: -1");
	EXPECT_EQ(emitted, 2);
	EXPECT_EQ(anim->get_track_count(), 1);
	anim->call("import", List<Variant>());
	expect_single_report(PROPERTIES_FILE, "Condition ' p_params.size()<1 ' failed. returned: Variant()");
	anim->call("clear", List<Variant>());
	EXPECT_EQ(anim->get_track_count(), 0);

	IAPI::PropertyHint hint = anim->get_property_hint("length");
	EXPECT_EQ(hint.type, IAPI::PropertyHint::HINT_RANGE);
	EXPECT_EQ(str(hint.hint), "0,36000,0.001");
	EXPECT_EQ(str(hint.description), "");
	EXPECT_EQ(str(hint.default_value.get_string()), "Total time of animtion");
	EXPECT_EQ(anim->get_property_hint("loops").type, IAPI::PropertyHint::HINT_NONE);

	List<IAPI::MethodInfo> methods;
	anim->get_method_list(&methods);
	// A fatal check, because the entries are indexed directly below.
	ASSERT_EQ(methods.size(), 3);
	EXPECT_EQ(str(methods[0].name), "add_track");
	EXPECT_EQ(str(methods[0].parameters[0].name), "name");
	EXPECT_EQ(str(methods[1].name), "import");
	EXPECT_EQ(methods[1].parameters[0].hint.type, IAPI::PropertyHint::HINT_FILE);
	EXPECT_EQ(str(methods[1].parameters[0].hint.hint), "*.dae");
	EXPECT_EQ(str(methods[2].name), "clear");
	EXPECT_EQ(methods[2].parameters.size(), 0);
	expect_no_reports();
}

} // namespace
