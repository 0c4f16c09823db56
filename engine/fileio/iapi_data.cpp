/*
 * Keeps its values in one table keyed by path; get checks for the key before dereferencing its
 * entry, so an absent path yields an empty Variant.
 */
#include "fileio/iapi_data.h"

#include "types/error_macros.h"

void IAPIData::set(String p_path, const Variant &p_value) {
	data.set(p_path, p_value);
}

Variant IAPIData::get(String p_path) const {
	ERR_FAIL_COND_V(!data.has(p_path), Variant());
	return *data.getptr(p_path);
}

void IAPIData::get_property_list(List<PropertyInfo> *p_list) const {
	for (const String *key = data.next(nullptr); key; key = data.next(key))
		p_list->push_back(PropertyInfo(data.getptr(*key)->get_type(), *key));
}
