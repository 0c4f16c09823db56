#ifndef TCP_CLIENT_H
#define TCP_CLIENT_H

#include "types/error_list.h"
#include "types/string/ustring.h"
#include "types/typedefs.h"

// An outgoing TCP connection made in the background: connect_to_host only
// starts the host lookup, and each poll_data moves the connection one step
// on (looked up, connect started, connected). Sending and reading never
// wait unless the caller asks for it. The platform registers the
// implementation that create makes.
class TCP_Client {
protected:
	typedef TCP_Client *(*CreateFunc)();
	static CreateFunc create_func;

public:
	virtual Error connect_to_host(String p_host, int p_port) = 0;
	// The count sent (all of it when blocking), 0 while the connection is
	// still being made or nothing could be sent now, -1 when it is gone.
	virtual int send_data(const Uint8 *p_data, int p_bytes, bool p_block) = 0;
	// 0 while all is well, 1 once the connection is gone or failed.
	virtual int poll_data() = 0;
	// The count received (all of it when blocking, unless the peer closed
	// first), 0 while the connection is still being made or nothing came,
	// -1 when it is gone.
	virtual int read(Uint8 *p_data, int p_bytes, bool p_block) = 0;
	// Blocks until the connection may have moved on (the lookup or the
	// connect finished, data came, or there is room to send when p_to_send)
	// or p_msec passed (-1: no limit), so a caller waiting for a step does
	// not spin. The base waits for nothing.
	virtual void wait_for_progress(bool p_to_send, int p_msec);
	virtual void disconnect() = 0;
	// True from connect_to_host on, while the host is still being looked up
	// and the connection made.
	virtual bool is_connected() const = 0;
	virtual Uint16 get_local_port() const = 0;

	// A new connection owned by the caller (memdelete it); null, with a
	// report, when the platform registered none.
	static TCP_Client *create();

	virtual ~TCP_Client();
};

#endif
