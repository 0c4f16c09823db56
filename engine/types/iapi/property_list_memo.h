#ifndef PROPERTY_LIST_MEMO_H
#define PROPERTY_LIST_MEMO_H

#include "types/iapi/iapi.h"

// One object's property list and persisted type name, kept for the span of
// one operation that reads them several times: a save lists the properties
// for the dependencies, the creation parameters and the data, and names the
// type for the row and at the head of the data; a type written in Lua
// answers each in a script. While a memo is open for an object, the
// object's get_property_list and persist_as run once each, on first use,
// and every reader (properties_of, persisted_type_of) gets the same answer.
// Memos nest (a save reached from inside a save); only the innermost one
// serves, and only its own object. Each thread has its own.
class PropertyListMemo {
	static inline thread_local PropertyListMemo *innermost = nullptr;

	const IAPI *object;
	PropertyListMemo *outer;
	List<IAPI::PropertyInfo> properties;
	bool filling = false; // the object's own listing runs now
	bool filled = false;
	String type; // the object's persist_as, once type_known
	bool type_known = false;

	const List<IAPI::PropertyInfo> &fill();

public:
	// p_object's properties: the open memo's list, or a fresh listing into
	// r_scratch (the object asked anew) where no memo serves p_object.
	static const List<IAPI::PropertyInfo> &properties_of(const IAPI *p_object, List<IAPI::PropertyInfo> &r_scratch);
	// p_object's persist_as: the open memo's, or the object's answer now
	// where no memo serves p_object.
	static String persisted_type_of(const IAPI *p_object);

	explicit PropertyListMemo(const IAPI *p_object);
	~PropertyListMemo();
	PropertyListMemo(const PropertyListMemo &) = delete;
	PropertyListMemo &operator=(const PropertyListMemo &) = delete;
};

#endif
