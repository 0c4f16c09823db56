/*
 * Checks IAPIData, a bag of properties whose entries come into being when they are first set. The
 * tests fill a bag through set, then look at it through get and through its property list, which
 * properties_of turns into sorted pairs of path and type that can be compared whole.
 */
#include <algorithm>

#include "fileio/iapi_data.h"
#include "types/iapi/iapi_test_support.h"

namespace {

class IAPIDataTest : public PersistTest {
protected:
	static std::vector<std::pair<std::string, int> > properties_of(const IAPI *p_obj) {
		List<IAPI::PropertyInfo> list;
		p_obj->get_property_list(&list);
		std::vector<std::pair<std::string, int> > out;
		// The iterator becomes null after the last element, so an empty bag gives an empty vector.
		for (const List<IAPI::PropertyInfo>::Iterator *E = list.begin(); E; E = E->next()) {
			EXPECT_EQ(E->get().usage_flags, IAPI::PropertyInfo::USAGE_DEFAULT);
			out.push_back({ E->get().path.utf8().get_data(), E->get().type });
		}
		std::sort(out.begin(), out.end()); // table order is not specified
		return out;
	}
};

TEST_F(IAPIDataTest, NewBagIsEmptyAndReportsMissingPaths) {
	IAPIRef data(memnew(IAPIData));
	EXPECT_TRUE(properties_of(data.operator->()).empty());
	// A missing path is not fatal: get reports it and still returns a NIL value.
	EXPECT_EQ(data->get("a").get_type(), Variant::NIL);
	expect_single_report("fileio/iapi_data.cpp", "Condition ' !data.has(p_path) ' failed. returned: Variant()");
}

TEST_F(IAPIDataTest, SetCreatesOrReplacesEntriesWithoutSignalling) {
	// The reference owns the bag; the plain pointer beside it serves to reach the signal and is
	// good only while data lives.
	IAPIData *bag = memnew(IAPIData);
	IAPIRef data(bag);
	int changes = 0;
	class Counter : public SignalTarget {
	public:
		int *count;
		void on_changed(const String &p_path) { (*count)++; }
	} counter;
	counter.count = &changes;
	Method1<const String &> method;
	method.set(&counter, &Counter::on_changed);
	bag->property_changed_signal.connect(method);

	data->set("a", Variant(1));
	// Changes the type of "a" from integer to string, so the list must show one entry for it, with
	// the new type.
	data->set("a", Variant("x"));
	data->set("nested/b", Variant(2.5));
	EXPECT_EQ(changes, 0);
	EXPECT_EQ(properties_of(bag), (std::vector<std::pair<std::string, int> >({ { "a", Variant::STRING }, { "nested/b", Variant::REAL } })));
	EXPECT_TRUE(data->get("a").get_string() == "x");
	EXPECT_EQ(data->get("nested/b").get_real(), 2.5);
	expect_no_reports();
}

// What a database round trip does: replay every listed pair through set.
TEST_F(IAPIDataTest, ReplayingThePropertiesRebuildsTheBag) {
	IAPIRef source(memnew(IAPIData));
	source->set("a", Variant(7));
	source->set("b", Variant("text"));
	IAPIRef copy(memnew(IAPIData));
	List<IAPI::PropertyInfo> list;
	source->get_property_list(&list);
	for (const List<IAPI::PropertyInfo>::Iterator *E = list.begin(); E; E = E->next())
		copy->set(E->get().path, source->get(E->get().path));

	EXPECT_EQ(properties_of(copy.operator->()), properties_of(source.operator->()));
	EXPECT_EQ(copy->get("a").get_int(), 7);
	EXPECT_TRUE(copy->get("b").get_string() == "text");
	expect_no_reports();
}

} // namespace
