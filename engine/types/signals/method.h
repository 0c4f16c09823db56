#ifndef METHOD_H
#define METHOD_H

#include "os/memory.h"
#include "types/signals/signal_target.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

// Typed callables: a Method calls one member function on one object, or a
// binder that appends a stored argument and calls a Method of one more
// argument. `Method` takes no arguments, `Method1<A1>` ... `Method6<...>` take
// one to six; all are the one template MethodT over the argument list.
// A Method owns its binder: copies clone it, clear/set/bind/destruction free it.

// Room for a pointer to member function of any class, virtual and multiple
// bases included, so that comparing two Methods is a fixed-size compare.
class MethodMemberProbe;
struct MethodMember {
	typedef void (MethodMemberProbe::*Widest)();
	alignas(Widest) unsigned char bytes[sizeof(Widest)];

	MethodMember() { memset(bytes, 0, sizeof(bytes)); }
	bool operator==(const MethodMember &p_other) const { return memcmp(bytes, p_other.bytes, sizeof(bytes)) == 0; }
};

// The binder side of a Method with arguments A...: whatever supplies the
// further arguments and makes the final call.
template <class... A>
class BindBase {
public:
	virtual SignalTarget *get_target() const = 0;
	virtual void call(A... p_args) = 0;
	// Null when the copy cannot be allocated.
	virtual BindBase *clone() const = 0;
	virtual ~BindBase() {}
};

template <class P, class... A>
class BindLast;

// Keeps a bound value's type out of deduction: the Method being bound fixes it.
template <class T>
struct MethodNoDeduce {
	typedef T type;
};

template <class... A>
class MethodT {
	typedef void (*Caller)(void *p_instance, const MethodMember &p_member, A... p_args);

	Caller caller = nullptr;
	void *instance = nullptr;
	MethodMember method;
	SignalTarget *target = nullptr;
	BindBase<A...> *bound = nullptr;

	template <class T, class M>
	static void call_member(void *p_instance, const MethodMember &p_member, A... p_args) {
		M member;
		memcpy(&member, p_member.bytes, sizeof(M));
		(static_cast<T *>(p_instance)->*member)(std::forward<A>(p_args)...);
	}

	void free_binder() {
		if (bound)
			memdelete(bound);
		bound = nullptr;
	}

public:
	// A direct Method's call resolved to the function it reaches and the
	// object that function is given, so calling it is one plain call. For a
	// caller keeping many side by side that hears when the Method it copied
	// changes; empty (false) for a bound or empty Method and for a virtual
	// member, whose function depends on the object's class when called.
	class Direct {
		typedef void (*Function)(void *p_object, A... p_args);
		Function function = nullptr;
		void *object = nullptr;

		friend class MethodT;

	public:
		explicit operator bool() const { return function != nullptr; }
		// Only for a Direct that is not empty.
		void call(A... p_args) const { function(object, std::forward<A>(p_args)...); }
	};

	MethodT() {}
	// A bound Method keeps no direct fields, so a copy is its fields plus a
	// clone of the binder (empty when the clone cannot be allocated).
	MethodT(const MethodT &p_other) :
			caller(p_other.caller),
			instance(p_other.instance),
			method(p_other.method),
			target(p_other.target),
			bound(p_other.bound ? p_other.bound->clone() : nullptr) {}
	~MethodT() { clear(); }

	// Direct form: calls p_member on p_instance.
	template <class T>
	void set(T *p_instance, void (T::*p_member)(A...)) {
		typedef void (T::*M)(A...);
		static_assert(sizeof(M) <= sizeof(MethodMember::bytes), "member pointer wider than its field");
		free_binder();
		instance = p_instance;
		method = MethodMember();
		memcpy(method.bytes, &p_member, sizeof(M));
		caller = &call_member<T, M>;
		target = p_instance ? static_cast<SignalTarget *>(p_instance) : nullptr;
	}

	// Bound form: calls p_method with this Method's arguments and then p_extra.
	// A failed allocation leaves the Method empty.
	template <class P>
	void bind(const MethodT<A..., P> &p_method, const typename std::decay<typename MethodNoDeduce<P>::type>::type &p_extra) {
		typedef BindLast<P, A...> Binder;
		// Built before clearing: p_method may live inside the binder being replaced.
		Binder *binder = memnew(Binder(p_method, p_extra));
		clear();
		bound = binder;
	}

	MethodT &operator=(const MethodT &p_other) {
		// Copied before the old binder goes: p_other may be this Method or
		// live inside its binder.
		MethodT copy(p_other);
		std::swap(caller, copy.caller);
		std::swap(instance, copy.instance);
		std::swap(method, copy.method);
		std::swap(target, copy.target);
		std::swap(bound, copy.bound);
		return *this;
	}

	void clear() {
		free_binder();
		caller = nullptr;
		instance = nullptr;
		method = MethodMember();
		target = nullptr;
	}

	void call(A... p_args) const {
		if (caller)
			caller(instance, method, std::forward<A>(p_args)...);
		else if (bound)
			bound->call(std::forward<A>(p_args)...);
	}

	// Same object and same member; a bound Method equals nothing.
	bool operator==(const MethodT &p_other) const {
		return !bound && !p_other.bound && instance == p_other.instance && method == p_other.method;
	}

	// g++ on x86-64 lays a member function pointer out as the function's
	// address (odd: an offset into the vtable instead) and the adjustment
	// to the object pointer, and passes the object as the first argument:
	// a non-virtual member is then called as a plain function. Elsewhere
	// (ARM marks a virtual member in the adjustment) nothing is resolved
	// and callers keep calling through the Method.
	Direct get_direct() const {
#if !defined(__x86_64__)
		return Direct();
#endif
		struct MemberLayout {
			uintptr_t function;
			ptrdiff_t adjustment;
		};
		static_assert(sizeof(MemberLayout) == sizeof(MethodMember::bytes), "a member function pointer is two words");
		Direct direct;
		if (bound || !caller)
			return direct;
		MemberLayout member;
		memcpy(&member, method.bytes, sizeof(member));
		if (member.function & 1)
			return direct; // virtual
		direct.function = reinterpret_cast<typename Direct::Function>(member.function);
		direct.object = static_cast<char *>(instance) + member.adjustment;
		return direct;
	}

	// The object whose destruction must drop this callable's connections.
	SignalTarget *get_target() const { return bound ? bound->get_target() : target; }
	// The binder of a bound Method, null for a direct or empty one: lets a
	// caller that knows a binder's type read what it binds.
	const BindBase<A...> *get_binder() const { return bound; }
};

// A Method whose last argument is a const reference (a script slot) gets
// the binder's own copy by reference: nothing is copied per call.
template <class P, class... A>
class BindLast : public BindBase<A...> {
	typename std::decay<P>::type extra;
	MethodT<A..., P> method;

public:
	BindLast(const MethodT<A..., P> &p_method, const typename std::decay<P>::type &p_extra) :
			extra(p_extra), method(p_method) {}

	SignalTarget *get_target() const override { return method.get_target(); }
	const MethodT<A..., P> &get_method() const { return method; }
	const typename std::decay<P>::type &get_extra() const { return extra; }
	// The stored argument always goes last, so nested binders append in order.
	void call(A... p_args) override { method.call(std::forward<A>(p_args)..., extra); }
	BindBase<A...> *clone() const override { return memnew(BindLast(method, extra)); }
};

typedef MethodT<> Method;
template <class A1>
using Method1 = MethodT<A1>;
template <class A1, class A2>
using Method2 = MethodT<A1, A2>;
template <class A1, class A2, class A3>
using Method3 = MethodT<A1, A2, A3>;
template <class A1, class A2, class A3, class A4>
using Method4 = MethodT<A1, A2, A3, A4>;
template <class A1, class A2, class A3, class A4, class A5>
using Method5 = MethodT<A1, A2, A3, A4, A5>;
template <class A1, class A2, class A3, class A4, class A5, class A6>
using Method6 = MethodT<A1, A2, A3, A4, A5, A6>;

typedef BindBase<> Bind0to1_Base;
template <class A1>
using Bind1to2_Base = BindBase<A1>;
template <class A1, class A2>
using Bind2to3_Base = BindBase<A1, A2>;
template <class A1, class A2, class A3>
using Bind3to4_Base = BindBase<A1, A2, A3>;
template <class A1, class A2, class A3, class A4>
using Bind4to5_Base = BindBase<A1, A2, A3, A4>;
template <class A1, class A2, class A3, class A4, class A5>
using Bind5to6_Base = BindBase<A1, A2, A3, A4, A5>;

template <class P>
using Bind0to1 = BindLast<P>;
template <class A1, class P>
using Bind1to2 = BindLast<P, A1>;
template <class A1, class A2, class P>
using Bind2to3 = BindLast<P, A1, A2>;
template <class A1, class A2, class A3, class P>
using Bind3to4 = BindLast<P, A1, A2, A3>;
template <class A1, class A2, class A3, class A4, class P>
using Bind4to5 = BindLast<P, A1, A2, A3, A4>;
template <class A1, class A2, class A3, class A4, class A5, class P>
using Bind5to6 = BindLast<P, A1, A2, A3, A4, A5>;

#endif
