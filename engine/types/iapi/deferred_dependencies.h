#ifndef DEFERRED_DEPENDENCIES_H
#define DEFERRED_DEPENDENCIES_H

#include "types/iapi/iapi.h"

// One object's dependency walk put off until its serialize, for the span of
// one save: a store asks for the dependencies, then for the data, and both
// read every property, which for a type written in Lua is a script call
// each. While one is open, the object's own walk (IAPI::get_dependency_list)
// into the store's list waits; the object's own serialize then takes the
// dependencies from the values it reads, one read per property. The values
// and the ids the list ends up with are the walk's, in the walk's order.
// Scopes nest (a save reached from inside a save); only the innermost one
// serves, and only its own object and list. Each thread has its own.
class DeferredDependencies {
	static inline thread_local DeferredDependencies *innermost = nullptr;

	enum State {
		OPEN, // the walk has not been asked for yet
		WAITING, // the walk was asked for and waits for serialize
		DONE, // serialize took it, or it ran: every later walk is a plain one
	};

	const IAPI *object;
	List<ObjID> *list;
	DeferredDependencies *outer;
	State state = OPEN;

public:
	// Whether p_object's walk into p_list waits for its serialize; it then
	// does, and the caller walks nothing now.
	static bool defer(const IAPI *p_object, List<ObjID> *p_list);
	// The list a waiting walk of p_object fills, handed to the serialize
	// that reads p_object's values now; null where none waits.
	static List<ObjID> *take(const IAPI *p_object);

	// Runs a walk that still waits: the object's serialize did not read its
	// values (a script's serialize that writes its own data).
	void finish();

	DeferredDependencies(const IAPI *p_object, List<ObjID> *p_list);
	~DeferredDependencies();
	DeferredDependencies(const DeferredDependencies &) = delete;
	DeferredDependencies &operator=(const DeferredDependencies &) = delete;
};

#endif
