#ifndef UDP_CONNECTION_H
#define UDP_CONNECTION_H

#include "types/error_list.h"
#include "types/typedefs.h"

// A datagram endpoint. The engine itself only sends through it (the UDP
// debug print), and this platform registers no implementation; a platform
// that does registers its create function.
class UDPConnection {
public:
	struct Address {
		Uint32 host; // IPv4, network byte order
		int port;
	};

protected:
	typedef UDPConnection *(*CreateFunc)();
	static CreateFunc create_func;

public:
	// Binds the local end to p_port.
	virtual Error listen(int p_port) = 0;
	// Queues one datagram for p_to.
	virtual Error send_packet(const Address &p_to, const Uint8 *p_data, int p_bytes) = 0;
	// Non-zero while queued work is still pending.
	virtual int has_pending_work() const = 0;
	virtual int get_available_packet_count() const = 0;
	// Takes the oldest received datagram into p_buffer (at most p_max_bytes).
	virtual Error get_packet(Address *r_from, Uint8 *p_buffer, int p_max_bytes, int *r_bytes) = 0;
	// Does one step of the pending work.
	virtual void poll() = 0;
	virtual void close() = 0;
	virtual bool is_listening() const = 0;

	// A new connection owned by the caller (memdelete it); null, with a
	// report, when the platform registered none.
	static UDPConnection *create();
	static bool can_create();

	virtual ~UDPConnection();
};

#endif
