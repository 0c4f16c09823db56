#ifndef IREF_H
#define IREF_H

#include "os/memory.h"
#include "types/error_macros.h"
#include "types/iapi/iobj.h"

// The reference record of one registered object, a slot of the owner's fixed
// table. Records are never freed, only emptied and handed out again; counter
// advances each time, which is how a WeakRef tells a dead object.
struct IObjShared {
	IObj *iobj = nullptr; // null while the slot is free
	Sint32 refcount = 0; // IRef values holding this record
	Uint32 counter = 0; // advanced on every hand-out and take-back
	bool lock = false; // while set, reference work is bracketed by the owner's lock
};

// The object as a T, or null: a dynamic_cast, except for IAPI, the class
// nearly every reference converts to, which the object names itself.
template <class T>
T *iobj_cast(IObj *p_obj) {
	return dynamic_cast<T *>(p_obj);
}
template <>
inline IAPI *iobj_cast<IAPI>(IObj *p_obj) {
	return p_obj->as_iapi();
}

// Base of every reference type: code reads the record of any reference
// through it without knowing the referenced class.
class IRefBase {
protected:
	// Holds the owner's lock while a record whose lock flag is set is worked
	// on; exactly one unlock for every lock.
	class RecordLock {
		bool locked;

	public:
		explicit RecordLock(const IObjShared *p_shared) :
				locked(p_shared && p_shared->lock) {
			if (locked)
				IObjOwner::lock_singleton();
		}
		~RecordLock() {
			if (locked)
				IObjOwner::unlock_singleton();
		}
	};

	static IObjShared *register_object(IObj *p_obj) {
		ERR_FAIL_COND_V(IObjOwner::get_singleton()==0, 0);
		return IObjOwner::get_singleton()->register_iobj(p_obj);
	}

	static void unregister_object(IObjShared *p_shared) {
		ERR_FAIL_COND(IObjOwner::get_singleton()==0);
		IObj *obj = p_shared->iobj;
		IObjOwner::get_singleton()->unregister_iobj(p_shared);
		if (obj)
			obj->shared = nullptr;
	}

	static IObjShared *get_object_shared(const IObj *p_obj) { return p_obj ? p_obj->shared : nullptr; }

	// Adds one count to p_shared on behalf of a new holder.
	static void add_ref(IObjShared *p_shared) {
		RecordLock guard(p_shared);
		p_shared->refcount++;
	}

	// Marks a record whose predelete is running, for as long as it runs; the
	// marks form a chain on the stack of the releases in progress.
	class DyingMark {
		static inline const DyingMark *top = nullptr;
		const IObjShared *shared;
		const DyingMark *prev;

	public:
		static bool has(const IObjShared *p_shared) {
			for (const DyingMark *m = top; m; m = m->prev)
				if (m->shared == p_shared)
					return true;
			return false;
		}
		explicit DyingMark(const IObjShared *p_shared) :
				shared(p_shared), prev(top) { top = this; }
		~DyingMark() { top = prev; }
	};

	// Drops one count from p_shared; the last one runs predelete and, unless
	// predelete took a new reference, empties the record and frees the object.
	// A temporary reference made and dropped inside predelete leaves the
	// destruction to the release already in progress.
	static void release(IObjShared *p_shared) {
		RecordLock guard(p_shared);
		if (--p_shared->refcount != 0 || DyingMark::has(p_shared))
			return;
		IObj *obj = p_shared->iobj;
		{
			DyingMark mark(p_shared);
			obj->predelete();
		}
		if (p_shared->refcount != 0)
			return;
		unregister_object(p_shared);
		memdelete(obj);
	}

	// The record of a raw object, registering it (and running its init) when
	// it has none yet; the result carries one count for the caller.
	static IObjShared *take_object(IObj *p_obj) {
		if (!p_obj)
			return nullptr;
		if (p_obj->shared) {
			add_ref(p_obj->shared);
			return p_obj->shared;
		}
		IObjShared *shared = register_object(p_obj);
		if (!shared) {
			ERR_PRINT("Can't register object!");
			return nullptr;
		}
		RecordLock guard(shared);
		shared->refcount = 1;
		p_obj->shared = shared;
		p_obj->init();
		return shared;
	}

public:
	// Whether the record's last reference went and its predelete runs.
	static bool is_being_released(const IObjShared *p_shared) { return DyingMark::has(p_shared); }
	virtual IObjShared *get_shared() const = 0;
	virtual ~IRefBase() {}
};

// The owning reference: one count on the record of an object of class T (or
// derived from it). The last reference to go destroys the object.
template <class T>
class IRef : public IRefBase {
	IObjShared *shared = nullptr;

	template <class>
	friend class IRef;

	// Takes p_from's record when its object is a T; reports otherwise.
	void assign_checked(const IRefBase &p_from) {
		IObjShared *from = p_from.get_shared();
		if (!from)
			return;
		if (!from->iobj || !iobj_cast<T>(from->iobj)) {
			ERR_PRINT("Invalid Type Assignment (safe cast failed)");
			return;
		}
		ref(from);
	}

public:
	IObjShared *get_shared() const override { return shared; }
	bool is_null() const { return !shared; }
	bool operator!() const { return !shared; }
	// The object, or null; never reports.
	T *ptr() const { return shared ? static_cast<T *>(shared->iobj) : nullptr; }

	T *operator->() const {
		ERR_FAIL_COND_V(!shared, 0);
		return static_cast<T *>(shared->iobj);
	}

	// Re-points to p_shared. The new record is pinned before the old one is
	// dropped: releasing the old object may destroy the reference p_shared
	// was read from, and with it the new object's last other holder.
	void ref(IObjShared *p_shared) {
		if (p_shared == shared)
			return;
		if (p_shared)
			add_ref(p_shared);
		unref();
		shared = p_shared;
	}

	// Drops this reference. The field is cleared first, so a release that
	// destroys an object owning this very reference cannot release it twice.
	void unref() {
		IObjShared *old = shared;
		shared = nullptr;
		if (old)
			release(old);
	}

	// Type-tested conversion to a reference of another class of the tree.
	template <class U>
	operator IRef<U>() const {
		IRef<U> res;
		res.assign_checked(*this);
		return res;
	}

	IRef &operator=(const IRef &p_from) {
		RecordLock guard(p_from.shared);
		ref(p_from.shared);
		return *this;
	}

	IRef() {}
	IRef(T *p_obj) :
			shared(take_object(p_obj)) {}
	IRef(const IRef &p_from) { ref(p_from.shared); }
	~IRef() { unref(); }
};

// The non-owning reference: never keeps its object alive, and reads empty
// once the object is gone, also after its record was handed to another one.
template <class T>
class WeakRef : public IRefBase {
	IObjShared *shared = nullptr;
	Uint32 check = 0; // the record's counter when this reference was made

	void watch(IObjShared *p_shared) {
		if (!p_shared)
			return;
		shared = p_shared;
		check = p_shared->counter;
	}

public:
	IObjShared *get_shared() const override {
		return (shared && shared->counter == check) ? shared : nullptr;
	}
	T *ptr() const {
		IObjShared *s = get_shared();
		return s ? static_cast<T *>(s->iobj) : nullptr;
	}
	bool is_null() const { return !get_shared(); }
	IRef<T> get_ref() const { return IRef<T>(ptr()); }

	WeakRef() {}
	WeakRef(T *p_obj) { watch(get_object_shared(p_obj)); }
	WeakRef(const IRef<T> &p_ref) {
		IObjShared *s = p_ref.get_shared();
		watch(s ? get_object_shared(s->iobj) : nullptr);
	}
};

class IAPI;
typedef IRef<IAPI> IAPIRef;
typedef IRef<IObj> IObjRef;

#endif
