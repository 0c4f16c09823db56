#ifndef SCRIPT_INSTANCE_H
#define SCRIPT_INSTANCE_H

#include "types/error_list.h"
#include "types/iapi/iapi.h"

// The running form of a script on one owner object, made by
// Script::instance; the owner forwards to it the requests the script is to
// answer.
class ScriptInstance : public IAPI {
public:
	IOBJ_TYPE(ScriptInstance, IAPI)

	// Runs the script's constructor; called once, after instancing.
	virtual Error construct() = 0;
};

#endif
