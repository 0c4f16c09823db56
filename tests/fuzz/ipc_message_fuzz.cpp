// Fuzz target of received IPC messages: a datagram's bytes decoded as the
// receiving side does, values only.

#include "fuzz/fuzz_target.h"

#include "drivers/posix/ipc_posix.h"

#include <climits>

int fuzz_ipc_message(const uint8_t *p_data, size_t p_size) {
	if (p_size > size_t(INT_MAX))
		return 0;
	String name;
	Variant value = IPCPosix::decode_message(p_data, int(p_size), name);
	// Touch what was built, so a value left half made shows.
	value.get_string();
	// Another process never makes objects here.
	FUZZ_CHECK(value.get_type() != Variant::IOBJ && value.get_type() != Variant::IOBJ_OD);
	return 0;
}

FUZZ_MAIN(fuzz_ipc_message)
