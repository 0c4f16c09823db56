/*
 * Answers type queries by name, falling back to IAPI for others.
 */
#include "types/iapi/script_instance.h"

String ScriptInstance::get_type() const {
	return "ScriptInstance";
}

bool ScriptInstance::is_type(String p_type) const {
	return p_type == "ScriptInstance" || IAPI::is_type(p_type);
}
