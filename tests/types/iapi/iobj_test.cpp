/*
 * Checks the run-time type names of the object tree and the rule that one object owner is
 * installed at a time. The type tests build small objects on the stack, view them through IObj
 * pointers and run a table of expected answers, so each call goes through virtual dispatch.
 * Walking up the tree is tested apart from the exact name and the name used for persistence, since
 * a class may override the latter. The owner test depends on its order of creation and deletion,
 * because the installed owner is global state.
 */
#include "fileio/iapi_data.h"
#include "types/iapi/iapi_layer.h"
#include "types/iapi/iapi_test_support.h"
#include "types/iapi/script.h"

namespace {

// A small class tree in the engine's pattern: each class answers its own
// name and then asks its direct base.
class Shape : public PropertyObject {
public:
	IOBJ_TYPE(Shape, PropertyObject)
};

class Polygon : public Shape {
public:
	IOBJ_TYPE(Polygon, Shape)
};

class Triangle : public Polygon {
public:
	IOBJ_TYPE(Triangle, Polygon)
};

class Circle : public Shape {
public:
	IOBJ_TYPE(Circle, Shape)
	// Stored under its interface's name, as renderer classes are.
	String persist_as() const override { return "Shape"; }
};

// Declares no type name of its own, so it answers with the one inherited from Script. The
// overrides return empty values just to make the class concrete.
class TestScript : public Script {
public:
	void set(String p_path, const Variant &p_value) override {}
	Variant get(String p_path) const override { return Variant(); }
	void get_property_list(List<PropertyInfo> *p_list) const override {}
	Error parse(String p_code) override { return OK; }
	Error load(String p_path) override { return OK; }
	IRef<ScriptInstance> instance(IAPIRef p_owner) override { return IRef<ScriptInstance>(); }
	String get_file() const override { return String(); }
	void set_storage_mode(StorageMode p_mode) override {}
	StorageMode get_storage_mode() const override { return STORAGE_FILE; }
	void set_storage_file(String p_file) override {}
};

class TestScriptInstance : public ScriptInstance {
public:
	void set(String p_path, const Variant &p_value) override {}
	Variant get(String p_path) const override { return Variant(); }
	void get_property_list(List<PropertyInfo> *p_list) const override {}
	Error construct() override { return OK; }
};

class IObjTest : public EngineTest {};

TEST_F(IObjTest, TypeTestsWalkUpTheClassTree) {
	Triangle triangle;
	Circle circle;
	IAPIData data;
	IAPI_Layer layer;
	TestScript script;
	TestScriptInstance instance;
	// Each row asks one object about one name. Negative rows matter as much: a Triangle is no
	// Circle although both descend from Shape, and "triangle" fails because the comparison is
	// case-sensitive.
	struct Case {
		const IObj *object;
		const char *type;
		bool expected;
	} cases[] = {
		{ &triangle, "Triangle", true },
		{ &triangle, "Polygon", true },
		{ &triangle, "Shape", true },
		{ &triangle, "IAPI", true },
		{ &triangle, "IObj", true },
		{ &triangle, "Circle", false },
		{ &triangle, "triangle", false },
		{ &triangle, "", false },
		{ &circle, "Shape", true },
		{ &circle, "Polygon", false },
		{ &data, "IAPIData", true },
		{ &data, "IAPI", true },
		{ &data, "IObj", true },
		{ &data, "Script", false },
		{ &layer, "IAPI_Layer", true },
		{ &layer, "IAPI", true },
		{ &layer, "IAPIData", false },
		{ &script, "Script", true },
		{ &script, "IAPI", true },
		{ &script, "IObj", true },
		{ &script, "ScriptInstance", false },
		{ &instance, "ScriptInstance", true },
		{ &instance, "IAPI", true },
		{ &instance, "Script", false },
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.object->is_type(c.type), c.expected) << c.object->get_type().utf8().get_data() << " is_type " << c.type;
}

TEST_F(IObjTest, TypeNamesAndPersistenceNames) {
	Triangle triangle;
	Circle circle;
	IAPIData data;
	IAPI_Layer layer;
	TestScript script;
	TestScriptInstance instance;
	PropertyObject plain;
	// The type and the persisted name differ in one row: Circle reports "Circle" but persists as
	// "Shape". A bare PropertyObject answers "IAPI", the nearest name declared above it.
	struct Case {
		const IObj *object;
		const char *type;
		const char *persisted;
	} cases[] = {
		{ &triangle, "Triangle", "Triangle" },
		{ &circle, "Circle", "Shape" },
		{ &data, "IAPIData", "IAPIData" },
		{ &layer, "IAPI_Layer", "IAPI_Layer" },
		{ &script, "Script", "Script" },
		{ &instance, "ScriptInstance", "ScriptInstance" },
		{ &plain, "IAPI", "IAPI" },
	};
	for (const Case &c : cases) {
		EXPECT_TRUE(c.object->get_type() == c.type) << c.type;
		EXPECT_TRUE(c.object->persist_as() == c.persisted) << c.type;
	}
	EXPECT_TRUE(IObj::get_type_static() == "IObj");
	// An object that was never given an ID reports the invalid one.
	EXPECT_EQ(data.get_ID(), OBJ_INVALID_ID);
}

// A stand-in owner that answers nothing; only its installation matters.
class NullOwner : public IObjOwner {
public:
	void lock() override {}
	void unlock() override {}
	IObjShared *register_iobj(IObj *p_iobj) override { return nullptr; }
	void unregister_iobj(IObjShared *p_iobj) override {}
};

TEST_F(IObjTest, OneOwnerAtATime) {
	// A leftover owner would make the first NullOwner the refused one, so the test stops here if
	// one is installed.
	ASSERT_EQ(IObjOwner::get_singleton(), nullptr);
	NullOwner *first = memnew(NullOwner);
	EXPECT_EQ(IObjOwner::get_singleton(), first);

	// Constructing a second owner still yields a usable object that must be deleted; the refusal
	// shows as a report and an unchanged singleton.
	NullOwner *second = memnew(NullOwner);
	expect_single_report("types/iapi/iobj.cpp", "Condition ' singleton && singleton!=this ' failed.");
	EXPECT_EQ(IObjOwner::get_singleton(), first);
	// The refused owner going away leaves the installed one in place.
	memdelete(second);
	EXPECT_EQ(IObjOwner::get_singleton(), first);

	memdelete(first);
	EXPECT_EQ(IObjOwner::get_singleton(), nullptr);
}

} // namespace
