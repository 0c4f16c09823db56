#ifndef DESTRUCTOR_SCOPE_H
#define DESTRUCTOR_SCOPE_H

// Whether the calling thread is running a destructor: memdelete holds a
// DestructorScope around every destructor it runs. Script code reached from
// there (an override a dying object calls) must not let an error leave the
// destructor, so callers into a script ask active() and call protected
// while it holds.
//
// A protected call holds a DestructorScopeSuspension: the script it runs is
// ordinary code again, so calls it makes into the engine and back let their
// errors reach that one protected call instead of each being caught alone.
// A destructor reached from inside counts again from zero.
class DestructorScope {
	static inline thread_local int depth = 0; // destructors running, not counting suspended ones

	friend class DestructorScopeSuspension;

public:
	DestructorScope() { depth++; }
	~DestructorScope() { depth--; }
	DestructorScope(const DestructorScope &) = delete;
	DestructorScope &operator=(const DestructorScope &) = delete;

	static bool active() { return depth != 0; }
};

class DestructorScopeSuspension {
	int suspended_depth;

public:
	DestructorScopeSuspension() :
			suspended_depth(DestructorScope::depth) { DestructorScope::depth = 0; }
	~DestructorScopeSuspension() { DestructorScope::depth = suspended_depth; }
	DestructorScopeSuspension(const DestructorScopeSuspension &) = delete;
	DestructorScopeSuspension &operator=(const DestructorScopeSuspension &) = delete;
};

#endif
