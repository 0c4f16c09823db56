/*
 * Loads the named object through the persistence manager on first use and keeps the reference
 * afterwards.
 */
#include "types/iapi/iobj_on_demand.h"

#include "types/iapi/iapi_persist.h"

IObjRef IObjOnDemand::get() {
	if (loaded)
		return object;
	ERR_FAIL_COND_V(objid==-1, IObjRef());
	ERR_FAIL_COND_V(!IAPI_Persist::get_singleton(), IObjRef());
	object = IAPI_Persist::get_singleton()->load(objid);
	loaded = true;
	return object;
}
