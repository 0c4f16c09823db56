/*
 * Makes IPC objects through the function pointer that the platform registers.
 */
#include "os/ipc.h"

#include "types/error_macros.h"
#include "types/script_detach.h"

IPC::CreateFunc IPC::create_func = nullptr;

IPC *IPC::create() {
	ERR_FAIL_COND_V(!create_func, 0);
	return create_func();
}

IPC::~IPC() {
	script_detach(this);
}
