/*
 * Covers AnimationSet, which maps names to shared animations and ordered name pairs to blend
 * times, with "*" standing for any name. The first tests use the typed methods, then the same data
 * is reached through "set/" and "blend/" paths and calls by name. A counter on the change signal
 * shows which operations announce themselves, and each refusal must leave one report and no
 * change. The last fixture saves a set and its animation to SQLite and compares their serialized
 * state after loading.
 */
#include "animation/animation_set.h"
#include "fileio/iapi_db_sql.h"
#include "fileio/object_db_test_support.h"
#include "fileio/sql_client_sqlite.h"

namespace {

const char *const SET_FILE = "animation/animation_set.cpp";
// The text holds the condition exactly as written in the source, parameter name included, so
// renaming p_name there breaks the match. An empty name does not trip this condition; it is
// refused by a separate check.
const char *const NAME_RULE = "Condition ' p_name!=\"\" && p_name.find(\".\")!=-1 || p_name.find(\"/\")!=-1 || p_name.find(\":\")!=-1 ' failed.";

// Counts announcements and ignores the path they carry. Changes made before watch() are not
// counted.
struct ChangeCounter : public SignalTarget {
	int count = 0;
	void on_changed(const String &) { count++; }
	void watch(IAPI *p_obj) {
		Method1<const String &> method;
		method.set(this, &ChangeCounter::on_changed);
		p_obj->property_changed_signal.connect(method);
	}
};

std::vector<std::string> names_of(const AnimationSet &p_set) {
	List<String> list;
	// get_animation_list must empty the list it is given; if it appended instead, this entry would
	// show up in every expected result.
	list.push_back("stale");
	p_set.get_animation_list(&list);
	std::vector<std::string> out;
	for (const List<String>::Iterator *E = list.begin(); E; E = E->next())
		out.push_back(str(E->get()));
	return out;
}

List<Variant> params(std::vector<Variant> p_values) {
	List<Variant> list;
	for (const Variant &v : p_values)
		list.push_back(v);
	return list;
}

class AnimationSetTest : public PersistTest {
protected:
	IRef<AnimationSet> set;
	IRef<Animation> walk;
	// Lives in the fixture so that it outlasts the set's use in the test body.
	ChangeCounter changes;

	void SetUp() override {
		PersistTest::SetUp();
		set = memnew(AnimationSet); // the owner of references exists from here
		walk = memnew(Animation);
		// Connected while the set is still empty, so each test starts from a count of zero.
		changes.watch(set.ptr());
	}
	// Both references are released while the base fixture's services still exist.
	void TearDown() override {
		set = IRef<AnimationSet>();
		walk = IRef<Animation>();
		PersistTest::TearDown();
	}
};

TEST_F(AnimationSetTest, NamesFollowTheRuleAndTheLastStoredWins) {
	struct Case {
		const char *name;
		bool with_animation;
		const char *message;
	} refused[] = {
		{ "run.fast", true, NAME_RULE },
		{ "a/b", true, NAME_RULE },
		{ "a:b", true, NAME_RULE },
		{ "", true, "Condition ' p_name==\"\" ' failed." },
		{ "run", false, "Condition ' p_animation.is_null() ' failed." },
	};
	// A good animation goes with each bad name, and a good name with the missing animation, so
	// each case can fail for one reason only.
	for (const Case &c : refused) {
		set->add_animation(c.name, c.with_animation ? walk : IRef<Animation>());
		expect_single_report(SET_FILE, c.message);
	}
	// Refused additions neither store a name nor send the change signal.
	EXPECT_EQ(names_of(*set.ptr()), std::vector<std::string>());
	EXPECT_EQ(changes.count, 0);

	IRef<Animation> second = memnew(Animation);
	set->add_animation("walk", walk);
	// Storing under a name in use replaces the animation without a report.
	set->add_animation("walk", second);
	set->add_animation("idle", walk);
	set->add_animation("run", walk);
	EXPECT_EQ(set->get_animation("walk").ptr(), second.ptr());
	EXPECT_TRUE(set->get_animation("swim").is_null());
	// Names come back sorted, not in the order they were added.
	EXPECT_EQ(names_of(*set.ptr()), std::vector<std::string>({ "idle", "run", "walk" }));
	// Four additions were made and the replacement counts as one of them, although there are three
	// names.
	EXPECT_EQ(changes.count, 4);
	expect_no_reports();
}

TEST_F(AnimationSetTest, BlendTimesPreferASpecificTargetThenASpecificSource) {
	set->add_animation("walk", walk);
	set->add_animation("run", walk);
	set->add_animation("jump", walk);
	// With no matching entry at all the blend time is zero and nothing is reported.
	EXPECT_EQ(set->get_blend_time("walk", "run"), 0.0f);
	set->add_blend_time("*", "*", 0.2);
	EXPECT_EQ(set->get_blend_time("jump", "walk"), 0.2f);
	set->add_blend_time("*", "run", 0.5);
	set->add_blend_time("walk", "*", 0.3);
	// Both "*" to run (0.5) and walk to "*" (0.3) match this pair, and the entry naming the target
	// wins. The full order is the exact pair, then "*" to target, then source to "*", then "*" to
	// "*".
	EXPECT_EQ(set->get_blend_time("walk", "run"), 0.5f);
	// No entry names jump as target, so the search goes on to the one naming the source.
	EXPECT_EQ(set->get_blend_time("walk", "jump"), 0.3f);
	set->add_blend_time("walk", "run", 0.1);
	EXPECT_EQ(set->get_blend_time("walk", "run"), 0.1f);
	int before = changes.count;

	// Each end must be "*" or a stored animation, so an unknown source is refused even though the
	// target exists.
	set->add_blend_time("swim", "run", 0.2);
	expect_single_report(SET_FILE, "Condition ' (p_anim_from != \"*\" && !animation_set.has(p_anim_from)) || (p_anim_to != \"*\" && !animation_set.has(p_anim_to)) ' failed.");
	set->add_blend_time("walk", "run", -1);
	expect_single_report(SET_FILE, "Condition ' p_time<0 ' failed.");
	EXPECT_EQ(set->get_blend_time("walk", "run"), 0.1f);
	EXPECT_EQ(changes.count, before); // blend times announce nothing

	// Removing the exact pair uncovers the wildcard entry again, so the lookup goes from 0.1 back
	// to 0.5.
	set->clear_blend_time("walk", "run");
	EXPECT_EQ(set->get_blend_time("walk", "run"), 0.5f);
	// Clearing needs the exact key. A wildcard still answers for this pair, but that does not
	// count as an entry to clear.
	set->clear_blend_time("walk", "run");
	expect_single_report(SET_FILE, "Condition ' !blend_time.has(key) ' failed.");
	// Unlike adding a blend time, clearing one is announced; the refused second attempt is not.
	EXPECT_EQ(changes.count, before + 1);
}

TEST_F(AnimationSetTest, RenameRemoveAndDelete) {
	set->add_animation("walk", walk);
	set->add_animation("run", walk);
	set->add_blend_time("walk", "run", 0.4);
	int before = changes.count;
	// The animation moves to the new name as the same object, and the move is announced once.
	set->rename_animation("walk", "stroll");
	EXPECT_EQ(changes.count, before + 1);
	EXPECT_EQ(set->get_animation("stroll").ptr(), walk.ptr());
	EXPECT_TRUE(set->get_animation("walk").is_null());
	EXPECT_EQ(set->get("blend/walk:run").get_real(), 0.4f); // blend keys stay as they were

	// The last row has two acceptable names, so it gets as far as the lookup of the old one.
	struct Case {
		const char *from, *to, *message;
	} refused[] = {
		{ "", "x", "Condition ' p_anim_old==\"\" ' failed." },
		{ "run", "", "Condition ' p_anim_new==\"\" ' failed." },
		{ "run", "run", "Condition ' p_anim_old==p_anim_new ' failed." },
		{ "run", "a.b", "Condition ' p_anim_new!=\"\" && p_anim_new.find(\".\")!=-1 || p_anim_new.find(\"/\")!=-1 || p_anim_new.find(\":\")!=-1 ' failed." },
		{ "swim", "dive", "Condition ' !animation_set.has(p_anim_old) ' failed." },
	};
	for (const Case &c : refused) {
		set->rename_animation(c.from, c.to);
		expect_single_report(SET_FILE, c.message);
	}
	EXPECT_EQ(changes.count, before + 1);

	set->remove_animation("run");
	// remove_animation sends no change signal, whereas delete_animation below does. Code that
	// listens for changes depends on which of the two is called.
	EXPECT_EQ(changes.count, before + 1);
	set->remove_animation("run");
	expect_single_report(SET_FILE, "Condition ' !animation_set.has(p_name) ' failed.");
	set->delete_animation("stroll");
	EXPECT_EQ(changes.count, before + 2);
	set->delete_animation("stroll");
	expect_single_report(SET_FILE, "Condition ' !animation_set.has(p_anim_name) ' failed.");
}

TEST_F(AnimationSetTest, PropertiesAndCalls) {
	// Without a "/" the whole path is taken as the animation's name, so nothing is cut off the
	// front.
	set->set("settings", IObjRef(walk)); // begins with "set", holds no "/"
	EXPECT_EQ(set->get_animation("settings").ptr(), walk.ptr());
	set->set("set/walk", IObjRef(walk));
	// An integer is accepted for a blend time but is read back as a real.
	set->set("blend/walk:settings", 2);
	EXPECT_EQ(set->get("blend/walk:settings").get_type(), Variant::REAL);
	EXPECT_EQ(set->get("blend/walk:settings").get_real(), 2.0);
	set->set("blend/walk:settings", "x");
	expect_single_report(SET_FILE, "Condition ' p_value.get_type()!=Variant::REAL && p_value.get_type()!=Variant::INT ' failed.");
	set->add_blend_time("*", "walk", 1);
	// Reading the property looks up the exact key, unlike get_blend_time, which would find the "*"
	// to walk entry here.
	EXPECT_TRUE(set->get("blend/settings:walk").is_nil()); // no wildcard search
	expect_single_report(SET_FILE, "Condition ' !blend_time.has(str) ' failed. returned: Variant()");
	EXPECT_TRUE(set->get("set/swim").is_nil());
	expect_single_report(SET_FILE, "Condition ' !animation_set.has(anim) ' failed. returned: Variant()");
	// The cast converts to the base class pointer, so that both sides have the same type and
	// address the same part of the object.
	EXPECT_EQ(set->get("set/walk").get_IOBJ().ptr(), static_cast<IObj *>(walk.ptr()));

	List<IAPI::PropertyInfo> list;
	set->get_property_list(&list);
	// Two animations come first, sorted by name, followed by the two blend entries.
	ASSERT_EQ(list.size(), 4);
	EXPECT_EQ(str(list[0].path), "set/settings");
	EXPECT_EQ(str(list[1].path), "set/walk");
	EXPECT_EQ(list[1].type, Variant::IOBJ);
	EXPECT_EQ(list[2].type, Variant::REAL);
	EXPECT_EQ(set->get_property_hint("set/walk").type, IAPI::PropertyHint::HINT_IOBJ_TYPE);
	EXPECT_EQ(str(set->get_property_hint("set/walk").hint), "Animation");
	EXPECT_EQ(set->get_property_hint("blend/*:walk").type, IAPI::PropertyHint::HINT_NONE);

	set->call("add_animation", params({ "idle" })); // short of parameters: nothing
	EXPECT_TRUE(set->get_animation("idle").is_null());
	// A nil animation makes the call create a new, empty one, where add_animation itself refuses a
	// null reference.
	set->call("add_animation", params({ "idle", Variant() }));
	ASSERT_FALSE(set->get_animation("idle").is_null());
	EXPECT_EQ(set->get_animation("idle")->get_track_count(), 0);
	set->call("add_blend_time", params({ "idle", "walk", 0.75 }));
	EXPECT_EQ(set->get_blend_time("idle", "walk"), 0.75f);
	set->call("rename_animation", params({ "idle", "rest" }));
	set->call("delete_animation", params({ "settings" }));
	// "idle" has become "rest" and "settings" is gone, leaving two of the three names.
	EXPECT_EQ(names_of(*set.ptr()), std::vector<std::string>({ "rest", "walk" }));

	List<IAPI::MethodInfo> methods;
	set->get_method_list(&methods);
	ASSERT_EQ(methods.size(), 4);
	EXPECT_EQ(str(methods[1].name), "add_blend_time");
	EXPECT_EQ(str(methods[1].parameters[2].hint.hint), "0,16,0.01");
	EXPECT_EQ(methods[1].parameters[2].hint.default_value.get_real(), 0.0);
	EXPECT_EQ(str(methods[0].parameters[1].hint.hint), "Animation");
	expect_no_reports();
}

// An animation with every kind of key and a set holding it, saved to an
// SQLite store and loaded back as new objects, compare equal.
class AnimationStoreTest : public ObjectDBTest {
protected:
	// Raw pointers owned by this fixture; the store works through the client, so the client has to
	// outlive it.
	SQL_Client_SQLite *client = nullptr;
	IAPI_DB_SQL *store = nullptr;

	void SetUp() override {
		ObjectDBTest::SetUp();
		// Loading has to build objects from their stored type names, so both creators are
		// registered before any save or load.
		persist->register_type("Animation", Animation::IAPI_DEFAULT_INSTANCE_FUNC, true);
		persist->register_type("AnimationSet", [](const String &, const Table<String, Variant> &) { return IAPIRef(memnew(AnimationSet)); }, true);
		client = memnew(SQL_Client_SQLite(path("objects.db")));
		store = memnew(IAPI_DB_SQL(client));
		persist->set_db(store);
	}
	void TearDown() override {
		// The database is detached before it is deleted, so persist is not left pointing at a dead
		// store; then the store goes before its client.
		persist->set_db(nullptr);
		memdelete(store);
		memdelete(client);
		ObjectDBTest::TearDown();
	}
};

TEST_F(AnimationStoreTest, AnAnimationAndItsSetLoadBackEqual) {
	ObjID anim_id, set_id;
	// Declared outside the inner block so that the identifiers and serialized bytes outlive the
	// objects they describe.
	std::vector<Uint8> anim_state, set_state;
	{
		IRef<Animation> anim = memnew(Animation);
		int box = anim->add_track("Box");
		// A track name may contain ":", which the set refuses in animation names.
		int lamp = anim->add_track("Lamp:energy");
		anim->add_location_key(box, 0, Vector3(0, 0, 0));
		anim->add_location_key(box, 1, Vector3(0, 2, 0));
		anim->add_rotation_key(box, 0.5, Quat(Vector3(0, 1, 0), 0.3));
		anim->add_value_key(lamp, 0.25, "", 2.5);
		anim->set_on(lamp, false);
		anim->set_length(1);
		anim->set_loop(true);
		IRef<AnimationSet> set = memnew(AnimationSet);
		set->add_animation("slide", anim);
		set->add_blend_time("*", "slide", 0.25);
		// The animation is saved under its own path before the set that refers to it.
		ASSERT_EQ(persist->save("/anims/slide", anim), OK);
		ASSERT_EQ(persist->save("/anims/set", set), OK);
		anim_id = anim->get_ID();
		set_id = set->get_ID();
		anim_state = state_of(anim);
		set_state = state_of(set);
	}
	// Only the set is loaded by ID; its animation has to arrive through the reference stored in
	// the set.
	IRef<AnimationSet> set = persist->load(set_id);
	ASSERT_FALSE(set.is_null());
	IRef<Animation> anim = set->get_animation("slide");
	ASSERT_FALSE(anim.is_null());
	EXPECT_EQ(anim->get_ID(), anim_id);
	// Comparing the serialized bytes covers keys, length, loop and track switches at once, and the
	// checks below pick out a few by hand.
	EXPECT_EQ(state_of(anim), anim_state);
	EXPECT_EQ(state_of(set), set_state);
	EXPECT_EQ(str(anim->get_track_name(1)), "Lamp:energy");
	EXPECT_FALSE(anim->is_on(1));
	// The set holds no "run", so this value can come only from the wildcard entry, and shows that
	// a lookup accepts unknown names.
	EXPECT_EQ(set->get_blend_time("run", "slide"), 0.25f);
	expect_no_reports();
}

} // namespace
