// one object's property list, listed once per operation
#include "types/iapi/property_list_memo.h"

PropertyListMemo::PropertyListMemo(const IAPI *p_object) :
		object(p_object), outer(innermost) {
	innermost = this;
}

PropertyListMemo::~PropertyListMemo() {
	innermost = outer;
}

const List<IAPI::PropertyInfo> &PropertyListMemo::fill() {
	filling = true;
	object->get_property_list(&properties);
	filling = false; // a Lua error skips this, and unwinds the memo's scope too
	filled = true;
	return properties;
}

const List<IAPI::PropertyInfo> &PropertyListMemo::properties_of(const IAPI *p_object, List<IAPI::PropertyInfo> &r_scratch) {
	PropertyListMemo *memo = innermost;
	if (memo && memo->object == p_object && !memo->filling)
		return memo->filled ? memo->properties : memo->fill();
	// A listing that asks for its own list while it is being made gets a
	// fresh one: the memo's is only half built.
	p_object->get_property_list(&r_scratch);
	return r_scratch;
}
