#ifndef OBJECT_DB_TEST_SUPPORT_H
#define OBJECT_DB_TEST_SUPPORT_H

#include <string>
#include <utility>
#include <vector>

#include "fileio/iapi_db.h"
#include "fileio/serializer_array.h"
#include "os/file_test_support.h"
#include "types/iapi/iapi_test_support.h"

// A stored object: properties created by set, kept in order, and an id that
// only the object database gives it.
class StoredObject : public PropertyBag {
public:
	static IAPIRef create(const String &p_type, const Table<String, Variant> &p_params) {
		StoredObject *obj = memnew(StoredObject);
		for (const String *key = p_params.next(nullptr); key; key = p_params.next(key))
			obj->add(*key, *p_params.getptr(*key), PropertyInfo::USAGE_CREATION_PARAM | PropertyInfo::USAGE_DEFAULT);
		return IAPIRef(obj);
	}

	IOBJ_TYPE(StoredObject, IAPI)
};

// A StoredObject that is stored under another type name than its own.
class MislabelledObject : public StoredObject {
public:
	String persist_as() const override { return "Elsewhere"; }
};

// A StoredObject of a type registered as singleton by the tests.
class SharedObject : public StoredObject {
public:
	static IAPIRef create(const String &p_type, const Table<String, Variant> &p_params) { return IAPIRef(memnew(SharedObject)); }
	IOBJ_TYPE(SharedObject, StoredObject)
};

inline IAPIRef make_object(std::vector<std::pair<const char *, Variant> > p_properties) {
	StoredObject *obj = memnew(StoredObject);
	for (auto &p : p_properties)
		obj->add(p.first, p.second);
	return IAPIRef(obj);
}

inline StoredObject *stored(const IAPIRef &p_ref) {
	return static_cast<StoredObject *>(p_ref.get_shared()->iobj);
}

// The bytes of an object's stored state; equal objects give equal bytes.
inline std::vector<Uint8> state_of(const IAPIRef &p_obj) {
	SerializerArray writer;
	p_obj->serialize(&writer, IAPI::PropertyInfo::USAGE_DATABASE);
	DVector<Uint8> data = writer.get_data();
	std::vector<Uint8> out;
	for (int i = 0; i < data.size(); i++)
		out.push_back(data[i]);
	return out;
}

// The path of each listing element, in order.
inline std::vector<std::string> listing_paths(const List<IAPI_DB::ListingElement> &p_list) {
	std::vector<std::string> out;
	for (const List<IAPI_DB::ListingElement>::Iterator *E = p_list.begin(); E; E = E->next())
		out.push_back(str(E->get().path));
	return out;
}

// A persistence manager with the platform files and the StoredObject type
// registered, working in a fresh temporary directory.
class ObjectDBTest : public PersistTest {
protected:
	TempDir tmp;

	void SetUp() override {
		PersistTest::SetUp();
		ASSERT_FALSE(tmp.get().empty());
		FileAccessPosix::set_as_default();
		DirAccessPosix::set_as_default();
		persist->register_type("StoredObject", StoredObject::create, false);
	}

	String path(const std::string &p_name) const { return String::from_utf8((tmp / p_name).c_str()); }
};

#endif
