// one object's property list and type name, asked once per operation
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

String PropertyListMemo::persisted_type_of(const IAPI *p_object) {
	PropertyListMemo *memo = innermost;
	if (!memo || memo->object != p_object)
		return p_object->persist_as();
	if (!memo->type_known) {
		memo->type = p_object->persist_as();
		memo->type_known = true; // a Lua error skips this: the next reader asks again
	}
	return memo->type;
}
