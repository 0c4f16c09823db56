#ifndef IAPI_TEST_SUPPORT_H
#define IAPI_TEST_SUPPORT_H

#include <functional>
#include <string>
#include <vector>

#include "engine_test.h"
#include "os/memory.h"
#include "types/iapi/iapi.h"
#include "types/iapi/iapi_persist.h"

// Every test of references needs the owner of the records: one persistence
// manager per test, destroyed after the test has released its references.
class PersistTest : public EngineTest {
protected:
	IAPI_Persist *persist = nullptr;

	void SetUp() override {
		EngineTest::SetUp();
		persist = memnew(IAPI_Persist);
		take_reports(); // without a platform mutex the manager reports and runs unlocked
	}

	void TearDown() override {
		take_reports();
		if (persist)
			memdelete(persist);
		expect_no_reports(); // no reference outlived its test
		EngineTest::TearDown();
	}
};

// What happened to a CountingObject, in order.
struct LifeLog {
	std::vector<std::string> events;
	int count(const std::string &p_event) const {
		int n = 0;
		for (const std::string &e : events)
			n += e == p_event;
		return n;
	}
};

// An IAPI without properties that records its init, predelete and
// destruction; a test may hook its predelete.
class CountingObject : public IAPI {
public:
	LifeLog *log;
	std::function<void(CountingObject *)> on_predelete;
	IAPIRef held; // a reference the object itself owns

	explicit CountingObject(LifeLog *p_log) :
			log(p_log) {}
	~CountingObject() override { log->events.push_back("destroy"); }

	void init() override { log->events.push_back("init"); }
	void predelete() override {
		log->events.push_back("predelete");
		if (on_predelete)
			on_predelete(this);
	}

	void set(String p_path, const Variant &p_value) override {}
	Variant get(String p_path) const override { return Variant(); }
	void get_property_list(List<PropertyInfo> *p_list) const override {}
};

// An IAPI whose properties are what was set: set creates a missing
// property, and the list keeps them in the order they were created.
class PropertyBag : public IAPI {
public:
	struct Property {
		String path;
		Variant value;
		int usage;
	};
	std::vector<Property> properties;

	void add(const String &p_path, const Variant &p_value, int p_usage = PropertyInfo::USAGE_DEFAULT) {
		properties.push_back({ p_path, p_value, p_usage });
	}

	void set(String p_path, const Variant &p_value) override {
		for (Property &p : properties) {
			if (p.path == p_path) {
				p.value = p_value;
				return;
			}
		}
		add(p_path, p_value);
	}
	Variant get(String p_path) const override {
		for (const Property &p : properties)
			if (p.path == p_path)
				return p.value;
		return Variant();
	}
	void get_property_list(List<PropertyInfo> *p_list) const override {
		for (const Property &p : properties)
			p_list->push_back(PropertyInfo(p.value.get_type(), p.path, p.usage));
	}
};

// A PropertyBag with a database id chosen by the test (the id of a stored
// object) that counts the calls of set.
class PropertyObject : public PropertyBag {
public:
	ObjID id = OBJ_INVALID_ID;
	int set_calls = 0;

	ObjID get_ID() const override { return id; }

	void set(String p_path, const Variant &p_value) override {
		set_calls++;
		PropertyBag::set(p_path, p_value);
	}
};

#endif
