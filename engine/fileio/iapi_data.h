#ifndef IAPI_DATA_H
#define IAPI_DATA_H

#include "types/iapi/iapi.h"
#include "types/table.h"

// A free-form property bag: its properties are whatever paths have been set
// on it, so scripts and tools can store structured data in the object
// database without a class of their own.
class IAPIData : public IAPI {
	Table<String, Variant> data;

public:
	IOBJ_TYPE(IAPIData, IAPI)

	// Creates or replaces the entry; emits nothing.
	void set(String p_path, const Variant &p_value) override;
	Variant get(String p_path) const override;
	// One record per entry, typed by its value, with the default usage.
	void get_property_list(List<PropertyInfo> *p_list) const override;
};

#endif
