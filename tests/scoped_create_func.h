#ifndef SCOPED_CREATE_FUNC_H
#define SCOPED_CREATE_FUNC_H

#include <type_traits>

// Installs p_func as the create function of the engine class Base for the
// scope (a test counts, records or refuses the objects engine code makes)
// and restores the one before when the scope ends, also when an assertion
// returns early. Base's create_func may be public or protected.
template <class Base>
class ScopedCreateFunc {
	struct Access : Base {
		using Func = typename std::remove_reference<decltype(Base::create_func)>::type;
		static Func &slot() { return Base::create_func; }
	};
	typename Access::Func saved;

public:
	explicit ScopedCreateFunc(typename Access::Func p_func) :
			saved(Access::slot()) {
		Access::slot() = p_func;
	}
	~ScopedCreateFunc() { Access::slot() = saved; }
	ScopedCreateFunc(const ScopedCreateFunc &) = delete;
	ScopedCreateFunc &operator=(const ScopedCreateFunc &) = delete;
};

#endif
