/*
 * Drives one outgoing IPv4 connection as a state machine that the caller advances by polling.
 * connect_to_host starts a name lookup, and poll_data picks up its answer, opens a non-blocking
 * socket and later checks whether the connect finished. Sending and reading give 0 until then and
 * -1 once there is no connection. The state decides what each call may do, and disconnect is the
 * shared way back, giving up both socket and lookup.
 */
#include "drivers/posix/tcp_client_posix.h"

#include "os/memory.h"
#include "os/resolver.h"
#include "types/error_macros.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

TCP_Client *TcpClientPosix::create_posix() {
	return memnew(TcpClientPosix);
}

void TcpClientPosix::set_as_default() {
	create_func = create_posix;
}

Error TcpClientPosix::connect_to_host(String p_host, int p_port) {
	printf("Connecting to host %s:%d\n", p_host.ascii().get_data(), p_port);
	if (is_connected()) {
		ERR_PRINT("Trying to connect when already connected!\n");
		return FAILED;
	}
	// Checked before the state changes, so without a resolver the client stays as it was.
	Resolver *resolver = Resolver::get_singleton();
	ERR_FAIL_COND_V(!resolver, FAILED);

	state = STATE_RESOLVING;
	sock = -1;
	query_id = resolver->lookup_hostname(p_host);
	if (query_id == RESOLVER_INVALID_ID) {
		state = STATE_FAILED;
		return FAILED;
	}
	port = p_port;
	// A cached name is done at once, so this may already start the connect.
	return poll_data() == 0 ? OK : FAILED;
}

// The failed state is set after disconnect, which would otherwise overwrite it with the
// disconnected one.
void TcpClientPosix::fail_connect() {
	ERR_PRINT("Connection to remote host failed!");
	disconnect();
	state = STATE_FAILED;
}

// p_ip goes into the address unchanged, so it must already be in network byte order; only the port
// is converted. Zero counts as a lookup without an address and ends in the disconnected state.
void TcpClientPosix::start_connect(Uint32 p_ip) {
	if (p_ip == 0) {
		disconnect();
		return;
	}
	sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
	if (sock == -1) {
		ERR_PRINT("Socket creation failed!");
		disconnect();
		return;
	}
	// Non-blocking mode has to be set before the connect, or that call would hold the caller until
	// the peer answers.
	int flags = fcntl(sock, F_GETFL);
	if (flags == -1 || fcntl(sock, F_SETFL, flags | O_NONBLOCK) == -1) {
		perror("setting non-block mode");
		disconnect();
		return;
	}

	memset(&address, 0, sizeof(address));
	address.sin_family = AF_INET;
	address.sin_port = htons(port);
	address.sin_addr.s_addr = p_ip;
	errno = 0;
	// An interrupted connect goes on in the background like one in progress.
	if (::connect(sock, (struct sockaddr *)&address, sizeof(address)) == 0 || errno == EINPROGRESS || errno == EINTR)
		state = STATE_CONNECTING;
	else
		fail_connect();
}

void TcpClientPosix::check_connect() {
	// The zero timeout makes this a mere look. A socket turns writable when its connect ends, well
	// or badly, so the pending error read below tells the two apart.
	struct pollfd pfd = { sock, POLLOUT, 0 };
	if (::poll(&pfd, 1, 0) <= 0)
		return;
	int err = 0;
	socklen_t len = sizeof(err);
	if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len) == -1)
		err = errno;
	if (err == 0)
		state = STATE_CONNECTED;
	else
		fail_connect();
}

int TcpClientPosix::poll_data() {
	switch (state) {
		case STATE_RESOLVING: {
			Resolver *resolver = Resolver::get_singleton();
			int status = resolver ? resolver->poll(query_id) : int(Resolver::STATUS_ERROR);
			if (status == Resolver::STATUS_ERROR) {
				// The query id is still set here, so disconnect also aborts the failed query at
				// the resolver.
				disconnect();
				return 1;
			}
			if (status == Resolver::STATUS_DONE) {
				Uint32 ip = resolver->retrieve(query_id);
				// Cleared before start_connect: the state is still resolving there, and a
				// disconnect on failure would otherwise abort a query already retrieved.
				query_id = RESOLVER_INVALID_ID;
				start_connect(ip);
			}
			// Also returned when start_connect has just failed; the next poll sees the changed
			// state and returns 1.
			return 0;
		}
		case STATE_CONNECTING:
			check_connect();
			return state == STATE_CONNECTING || state == STATE_CONNECTED ? 0 : 1;
		case STATE_CONNECTED:
			return 0;
		default:
			return 1;
	}
}

void TcpClientPosix::wait_until(short p_events, int p_msec) const {
	struct pollfd pfd = { sock, p_events, 0 };
	while (::poll(&pfd, 1, p_msec) == -1 && errno == EINTR) {
	}
}

void TcpClientPosix::wait_for_progress(bool p_to_send, int p_msec) {
	// The lookup runs on the resolver's thread with nothing to wait on here:
	// look again after a short sleep.
	const int LOOKUP_RECHECK_MSEC = 5;
	switch (state) {
		case STATE_RESOLVING:
			::poll(nullptr, 0, p_msec < 0 ? LOOKUP_RECHECK_MSEC : MIN(p_msec, LOOKUP_RECHECK_MSEC));
			break;
		// The end of a connect shows as writability, so p_to_send does not matter yet.
		case STATE_CONNECTING:
			wait_until(POLLOUT, p_msec);
			break;
		case STATE_CONNECTED:
			wait_until(p_to_send ? POLLOUT : POLLIN, p_msec);
			break;
		default:
			break;
	}
}

// Without p_block the first successful send ends the loop, even a partial one: if the socket takes
// 300 of 1000 bytes, the result is 300 and the caller must send the rest. With p_block it waits
// for room until all bytes are taken.
int TcpClientPosix::send_data(const Uint8 *p_data, int p_bytes, bool p_block) {
	if (state == STATE_RESOLVING || state == STATE_CONNECTING)
		return 0;
	if (state != STATE_CONNECTED)
		return -1;
	int sent = 0;
	while (sent < p_bytes) {
		ssize_t n = ::send(sock, p_data + sent, p_bytes - sent, MSG_NOSIGNAL);
		if (n >= 0) {
			sent += n;
			if (!p_block)
				break;
		} else if (errno == EAGAIN || errno == EWOULDBLOCK) {
			if (!p_block)
				break;
			wait_until(POLLOUT);
		} else if (errno != EINTR) {
			perror("shit?");
			disconnect();
			return -1;
		}
	}
	return sent;
}

// Unlike send_data, a call without p_block keeps reading until the buffer is full or nothing more
// is waiting. With p_block it returns early only on an error or when the peer closes.
int TcpClientPosix::read(Uint8 *p_data, int p_bytes, bool p_block) {
	if (state == STATE_RESOLVING || state == STATE_CONNECTING)
		return 0;
	if (state != STATE_CONNECTED)
		return -1;
	int total = 0;
	while (total < p_bytes) {
		ssize_t n = ::recv(sock, p_data + total, p_bytes - total, 0);
		if (n > 0) {
			total += n;
		} else if (n == 0) {
			// The peer closed: hand out what came, then count as gone.
			disconnect();
			return total;
		} else if (errno == EAGAIN || errno == EWOULDBLOCK) {
			if (!p_block)
				return total;
			wait_until(POLLIN);
		} else if (errno != EINTR) {
			ERR_PRINT("Error reading");
			return -1;
		}
	}
	return total;
}

void TcpClientPosix::disconnect() {
	if (sock != -1) {
		close(sock);
		sock = -1;
	}
	Resolver *resolver = Resolver::get_singleton();
	// Relies on the old state and query id, so both are reset only afterwards.
	if (state == STATE_RESOLVING && query_id != RESOLVER_INVALID_ID && resolver)
		resolver->abort(query_id);
	query_id = RESOLVER_INVALID_ID;
	state = STATE_DISCONNECTED;
}

// True from the start of the lookup on, which is why connect_to_host refuses a second attempt
// while the first is pending.
bool TcpClientPosix::is_connected() const {
	switch (state) {
		case STATE_RESOLVING:
			return true;
		case STATE_CONNECTING:
		case STATE_CONNECTED:
			return sock != -1;
		default:
			return false;
	}
}

Uint16 TcpClientPosix::get_local_port() const {
	struct sockaddr_in local;
	socklen_t len = sizeof(local);
	if (sock == -1 || getsockname(sock, (struct sockaddr *)&local, &len) == -1)
		return 0;
	return ntohs(local.sin_port);
}

TcpClientPosix::TcpClientPosix() :
		query_id(RESOLVER_INVALID_ID),
		state(STATE_DISCONNECTED),
		port(0),
		sock(-1) {
	memset(&address, 0, sizeof(address));
}

TcpClientPosix::~TcpClientPosix() {
	disconnect();
}
