/*
 * Makes datagram endpoints through a platform hook.
 */
#include "os/udp_connection.h"

#include "types/error_macros.h"

UDPConnection::CreateFunc UDPConnection::create_func = nullptr;

UDPConnection *UDPConnection::create() {
	ERR_FAIL_COND_V(!create_func, 0);
	return create_func();
}

// Lets callers test for the hook first, as create() reports an error without it.
bool UDPConnection::can_create() {
	return create_func != nullptr;
}

UDPConnection::~UDPConnection() {
}
