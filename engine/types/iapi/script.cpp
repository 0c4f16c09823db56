/*
 * Answers Script's type name and test, passing other names to IAPI.
 */
#include "types/iapi/script.h"

String Script::get_type() const {
	return "Script";
}

bool Script::is_type(String p_type) const {
	return p_type == "Script" || IAPI::is_type(p_type);
}
