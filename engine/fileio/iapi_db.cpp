#include "fileio/iapi_db.h"

IAPI_DB *IAPI_DB::singleton = nullptr;

IAPI_DB::IAPI_DB() :
		older(singleton) {
	if (older)
		older->newer = this;
	singleton = this;
}

IAPI_DB::~IAPI_DB() {
	if (older)
		older->newer = newer;
	if (newer)
		newer->older = older;
	if (singleton == this)
		singleton = older;
}
