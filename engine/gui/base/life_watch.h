#ifndef LIFE_WATCH_H
#define LIFE_WATCH_H

namespace GUI {

// Tells a caller whether an object survived a call that may delete it (a
// handler that deletes its frame, its dialog or the menu it sits in). Each
// watch lives on the caller's stack and is linked into one list for the
// main thread; destructors of frames and windows call object_destroyed, which
// marks every watch on that object. Unlinked by scope, also when a handler
// throws.
class LifeWatch {
	static LifeWatch *first;

	const void *object;
	bool destroyed = false;
	LifeWatch *next;
	LifeWatch *prev = nullptr;

	LifeWatch(const LifeWatch &) = delete;
	LifeWatch &operator=(const LifeWatch &) = delete;

public:
	bool alive() const { return object && !destroyed; }

	static void object_destroyed(const void *p_object);

	explicit LifeWatch(const void *p_object);
	~LifeWatch();
};

} // namespace GUI

#endif
