#ifndef SCRIPT_LENDING_H
#define SCRIPT_LENDING_H

#include <type_traits>

// Objects the engine owns and only lends to scripts (the running script
// manager, the object type factory, the renderer, a main loop while the
// driver runs it, the driver itself inside run): while lent, a script's
// `delete` of one is refused with a report instead of freeing what the
// engine still uses. Lending is counted, so nested lends of one object
// end with the last. Main thread only, as everything scripts reach.

void script_lend(const void *p_object);
void script_end_lending(const void *p_object);
bool script_is_lent(const void *p_object);

// The address lending knows an object by: its most derived object, so a
// pointer to any of its bases finds it.
template <class T>
const void *script_lending_address(const T *p_object) {
	if constexpr (std::is_polymorphic<T>::value)
		return dynamic_cast<const void *>(p_object);
	else
		return p_object;
}

// Lends an object for the guard's scope (null lends nothing).
class ScriptLent {
	const void *object;

public:
	template <class T>
	explicit ScriptLent(const T *p_object) :
			object(p_object ? script_lending_address(p_object) : nullptr) {
		if (object)
			script_lend(object);
	}
	~ScriptLent() {
		if (object)
			script_end_lending(object);
	}
	ScriptLent(const ScriptLent &) = delete;
	ScriptLent &operator=(const ScriptLent &) = delete;
};

#endif
