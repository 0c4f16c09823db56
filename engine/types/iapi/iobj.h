#ifndef IOBJ_H
#define IOBJ_H

#include "types/signals/signal_target.h"
#include "types/string/ustring.h"

// Database id of a persistent object; OBJ_INVALID_ID means never stored.
typedef Sint32 ObjID;
enum {
	OBJ_INVALID_ID = -1
};

class IAPI;
struct IObjShared;

// Declares, in a public section of an engine object class, its type name and
// its type test: the test accepts the class's own name, then asks the direct
// base, so a chain of these answers for every ancestor.
#define IOBJ_TYPE(m_class, m_base)                               \
	static String get_type_static() { return #m_class; }         \
	String get_type() const override { return #m_class; }        \
	bool is_type(String p_type) const override {                 \
		return p_type == #m_class || m_base::is_type(p_type);     \
	}

// Root of the object model. Objects are owned by their references (IRef),
// which keep the count in a record handed out by the object owner; the
// object only points back at that record.
class IObj : public SignalTarget {
	IObjShared *shared = nullptr; // set by the first IRef, cleared on release

	friend class IRefBase;

public:
	static String get_type_static() { return "IObj"; }

	virtual String get_type() const;
	// True when p_type names this class or one of its bases; each class
	// tests its own name and then asks its direct base.
	virtual bool is_type(String p_type) const;
	// The type name under which the object is stored and registered.
	virtual String persist_as() const;
	// The object as an IAPI, or null when it is none: the answer of a
	// dynamic_cast, without a walk through the bases of a class with several
	// (every Lua__ wrapper is one).
	virtual IAPI *as_iapi() { return nullptr; }
	// Runs once, when the first reference to the object is made.
	virtual void init() {}
	// Runs when the last reference goes, before the object is destroyed; a
	// reference taken here keeps the object alive.
	virtual void predelete() {}
	virtual ObjID get_ID() const = 0;

	IObj() {}
	// A copy is a new object: the record belongs to the original alone.
	IObj(const IObj &p_from) :
			SignalTarget(p_from) {}
	IObj &operator=(const IObj &p_from) {
		SignalTarget::operator=(p_from);
		return *this;
	}
	virtual ~IObj() {}
};

// The process-wide owner of the reference records. References reach it only
// through get_singleton(); records it hands out keep their address for the
// owner's whole life.
class IObjOwner {
	static IObjOwner *singleton;

public:
	static IObjOwner *get_singleton() { return singleton; }
	// Lock and unlock the installed owner; nothing without one.
	static void lock_singleton();
	static void unlock_singleton();

	virtual void lock() = 0;
	virtual void unlock() = 0;
	// A record for p_iobj (refcount 0, counter advanced), or null to refuse.
	virtual IObjShared *register_iobj(IObj *p_iobj) = 0;
	// Takes back a record whose refcount is 0; the record stays in place.
	virtual void unregister_iobj(IObjShared *p_iobj) = 0;

	IObjOwner();
	virtual ~IObjOwner();
};

#endif
