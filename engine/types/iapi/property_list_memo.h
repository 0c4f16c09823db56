#ifndef PROPERTY_LIST_MEMO_H
#define PROPERTY_LIST_MEMO_H

#include "types/iapi/iapi.h"

// One object's property list, kept for the span of one operation that reads
// it several times: a save lists the properties for the dependencies, the
// creation parameters and the data, and a type written in Lua builds that
// list in a script each time. While a memo is open for an object, the
// object's get_property_list runs once, on first use, and every reader
// (properties_of) walks the same list. Memos nest (a save reached from
// inside a save); only the innermost one serves, and only its own object.
// Each thread has its own.
class PropertyListMemo {
	static inline thread_local PropertyListMemo *innermost = nullptr;

	const IAPI *object;
	PropertyListMemo *outer;
	List<IAPI::PropertyInfo> properties;
	bool filling = false; // the object's own listing runs now
	bool filled = false;

	const List<IAPI::PropertyInfo> &fill();

public:
	// p_object's properties: the open memo's list, or a fresh listing into
	// r_scratch (the object asked anew) where no memo serves p_object.
	static const List<IAPI::PropertyInfo> &properties_of(const IAPI *p_object, List<IAPI::PropertyInfo> &r_scratch);

	explicit PropertyListMemo(const IAPI *p_object);
	~PropertyListMemo();
	PropertyListMemo(const PropertyListMemo &) = delete;
	PropertyListMemo &operator=(const PropertyListMemo &) = delete;
};

#endif
