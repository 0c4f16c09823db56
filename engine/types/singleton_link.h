#ifndef SINGLETON_LINK_H
#define SINGLETON_LINK_H

// The live instances of a class whose newest instance is its singleton.
// Each instance holds one link as a member; the links form a list from the
// newest to the oldest, so destroying instances in any order leaves the
// newest remaining one as the singleton, or none once all are gone. Main
// thread only.
template <class T>
class SingletonLink {
	static SingletonLink *newest;

	T *instance;
	SingletonLink *older;
	SingletonLink *newer = nullptr;

public:
	static T *get_newest() { return newest ? newest->instance : nullptr; }

	explicit SingletonLink(T *p_instance) :
			instance(p_instance), older(newest) {
		if (older)
			older->newer = this;
		newest = this;
	}
	~SingletonLink() {
		if (older)
			older->newer = newer;
		if (newer)
			newer->older = older;
		else
			newest = older;
	}
	SingletonLink(const SingletonLink &) = delete;
	SingletonLink &operator=(const SingletonLink &) = delete;
};

template <class T>
SingletonLink<T> *SingletonLink<T>::newest = nullptr;

#endif
