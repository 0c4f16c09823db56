#include "fileio/iapi_db.h"

#include "types/script_detach.h"

IAPI_DB *IAPI_DB::singleton = nullptr;

IAPI_DB::IAPI_DB() :
		older(singleton) {
	if (older)
		older->newer = this;
	singleton = this;
}

IAPI_DB::~IAPI_DB() {
	// Persistence and scripts may still hold this store: they let go.
	script_detach(this);
	if (older)
		older->newer = newer;
	if (newer)
		newer->older = older;
	if (singleton == this)
		singleton = older;
}
