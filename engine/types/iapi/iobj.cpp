#include "types/iapi/iobj.h"

#include "types/error_macros.h"

String IObj::get_type() const {
	return "IObj";
}

bool IObj::is_type(String p_type) const {
	return p_type == "IObj";
}

String IObj::persist_as() const {
	return get_type();
}

IObjOwner *IObjOwner::singleton = nullptr;

void IObjOwner::lock_singleton() {
	if (singleton)
		singleton->lock();
}

void IObjOwner::unlock_singleton() {
	if (singleton)
		singleton->unlock();
}

IObjOwner::IObjOwner() {
	ERR_FAIL_COND(singleton && singleton!=this);
	singleton = this;
}

// Only the installed owner clears the pointer: a refused second owner going
// away must not leave the first one unreachable.
IObjOwner::~IObjOwner() {
	if (singleton == this)
		singleton = nullptr;
}
