#ifndef IOBJ_ON_DEMAND_H
#define IOBJ_ON_DEMAND_H

#include "types/iapi/iref.h"

// Names a stored object by id and loads it the first time it is asked for,
// so a property can refer to stored objects without loading them.
class IObjOnDemand {
	bool loaded = false; // set by the first load, also a failed one
	ObjID objid = OBJ_INVALID_ID;
	IObjRef object;

public:
	ObjID get_ID() const { return objid; }
	void set_ID(ObjID p_id) {
		objid = p_id;
		loaded = false;
		object.unref();
	}
	// Whether an id is named; says nothing about whether it loads.
	bool is_valid() const { return objid != OBJ_INVALID_ID; }
	// The object, loaded on the first call. A failed load is not retried
	// until set_ID names an id again.
	IObjRef get();

	IObjOnDemand() {}
	IObjOnDemand(ObjID p_id) :
			objid(p_id) {}
};

#endif
