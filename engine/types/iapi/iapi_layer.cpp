/*
 * Turns each IAPI operation into a call of the matching signal, handing queries a local result or
 * the caller's list for the connected handlers to fill.
 */
#include "types/iapi/iapi_layer.h"

void IAPI_Layer::init() {
	init_signal.call();
}

void IAPI_Layer::predelete() {
	predelete_signal.call();
}

void IAPI_Layer::set(String p_path, const Variant &p_value) {
	set_signal.call(p_path, p_value);
	// Comes after the handlers, so a listener that reads the property back meets what they stored.
	call_changed_signal(p_path);
}

Variant IAPI_Layer::get(String p_path) const {
	// Returned as constructed when no handler writes to it.
	Variant result;
	get_signal.call(p_path, result);
	return result;
}

void IAPI_Layer::get_property_list(List<PropertyInfo> *p_list) const {
	get_property_list_signal.call(p_list);
}

IAPI::PropertyHint IAPI_Layer::get_property_hint(String p_path) const {
	PropertyHint result;
	get_property_hint_signal.call(p_path, result);
	return result;
}

Variant IAPI_Layer::call(String p_method, const List<Variant> &p_params) {
	Variant result;
	call_signal.call(p_method, p_params, result);
	return result;
}

void IAPI_Layer::get_method_list(List<MethodInfo> *p_list) const {
	get_method_list_signal.call(p_list);
}
