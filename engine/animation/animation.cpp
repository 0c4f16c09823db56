#include "animation/animation.h"

void Animation::set(String p_path, const Variant &p_value) {
}

Variant Animation::get(String p_path) const {
	return Variant();
}

void Animation::get_property_list(List<PropertyInfo> *p_list) const {
}
