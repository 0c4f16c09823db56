#include "animation/animation.h"

String Animation::get_type() const {
	return "Animation";
}

bool Animation::is_type(String p_type) const {
	return p_type == "Animation" || IAPI::is_type(p_type);
}

void Animation::set(String p_path, const Variant &p_value) {
}

Variant Animation::get(String p_path) const {
	return Variant();
}

void Animation::get_property_list(List<PropertyInfo> *p_list) const {
}
