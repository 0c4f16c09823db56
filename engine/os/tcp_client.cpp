/*
 * Forwards creation to the function the platform stored in create_func.
 */
#include "os/tcp_client.h"

#include "types/error_macros.h"

TCP_Client::CreateFunc TCP_Client::create_func = nullptr;

TCP_Client *TCP_Client::create() {
	ERR_FAIL_COND_V(!create_func, 0);
	return create_func();
}

// Returns at once, so a loop relying on it keeps polling.
void TCP_Client::wait_for_progress(bool p_to_send, int p_msec) {
}

TCP_Client::~TCP_Client() {
}
