#include "os/ipc.h"

#include "types/error_macros.h"

IPC::CreateFunc IPC::create_func = nullptr;

IPC *IPC::create() {
	ERR_FAIL_COND_V(!create_func, 0);
	return create_func();
}

IPC::~IPC() {
}
