#ifndef TCP_CLIENT_POSIX_H
#define TCP_CLIENT_POSIX_H

#include "os/tcp_client.h"

#include <netinet/in.h>

// TCP on a non-blocking POSIX socket. The host is looked up through the
// Resolver; each poll_data then moves the connection on. A connect that the
// peer refuses, or that fails later, is read from the socket's pending error
// and ends in the failed state, so nobody waits on it forever. Sends never
// raise SIGPIPE: a closed peer is an ordinary send failure.
class TcpClientPosix : public TCP_Client {
	enum State {
		STATE_DISCONNECTED = 0,
		STATE_RESOLVING = 1,
		STATE_CONNECTING = 2,
		STATE_CONNECTED = 3,
		STATE_FAILED = 4
	};

	int query_id; // the Resolver query in progress, RESOLVER_INVALID_ID when none
	int state;
	int port;
	int sock; // -1 when none
	struct sockaddr_in address;

	static TCP_Client *create_posix();

	void start_connect(Uint32 p_ip);
	// Connecting: done, still going, or failed (reported, state failed).
	void check_connect();
	void fail_connect();
	// Waits until the socket is ready for p_events (or has failed), at most
	// p_msec (-1: no limit).
	void wait_until(short p_events, int p_msec = -1) const;

public:
	Error connect_to_host(String p_host, int p_port) override;
	int send_data(const Uint8 *p_data, int p_bytes, bool p_block) override;
	int poll_data() override;
	int read(Uint8 *p_data, int p_bytes, bool p_block) override;
	void wait_for_progress(bool p_to_send, int p_msec) override;
	void disconnect() override;
	bool is_connected() const override;
	Uint16 get_local_port() const override;

	// Registers this class as the platform's TCP connection.
	static void set_as_default();

	TcpClientPosix();
	// Closes the socket and abandons a pending lookup.
	~TcpClientPosix() override;
};

#endif
