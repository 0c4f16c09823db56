#ifndef IPC_POSIX_H
#define IPC_POSIX_H

#include "os/ipc.h"

#include <sys/un.h>

// IPC over AF_UNIX datagram sockets: the master of an id binds a socket
// named after the id, clients connect to it, and every message is one
// datagram, so messages arrive whole and in order.
//
// The sockets live in one directory per user, $XDG_RUNTIME_DIR/engine-ipc
// or else /tmp/engine-ipc-<uid>, made with mode 0700. A directory that is a
// link, belongs to someone else or lets anyone else in is refused, as is an
// id that is not a plain name inside it. The directory keeps other users
// from reaching a socket; the master also checks the sender's credentials,
// which the kernel attaches to each datagram, and drops what another user
// sent. Messages are read as values only: a message cannot load or create
// engine objects.
class IPCPosix : public IPC {
	enum {
		// Messages taken off the socket and waiting in the object. The
		// socket's own queue holds more behind them.
		QUEUE_SLOTS = 16,
		// How long a post may wait for room in a busy master's queue.
		SEND_TIMEOUT_MSEC = 1000
	};

	struct Message {
		int size; // the datagram's size: past MAX_MSG_SIZE when it was cut
		Uint8 bytes[MAX_MSG_SIZE];
	};

	Message queue[QUEUE_SLOTS]; // a ring, oldest at queue_first
	int queue_first = 0;
	int queue_count = 0;
	bool master = false;
	int handle = -1; // the master's or the client's socket
	struct sockaddr_un address; // a master's socket, removed when it closes

	static IPC *create_posix();

	// Closes the socket (removing a master's) and forgets the queue.
	void close_handle();
	// The socket of p_id; when p_create the directory is made if missing.
	// False when the id or the directory is refused (reported) or the
	// directory does not exist.
	static bool get_address(const Variant &p_id, bool p_create, struct sockaddr_un &r_address);
	// Moves waiting datagrams into the queue while it has room, dropping
	// those of other users. False when the socket failed.
	bool receive_pending();
	// Reads the oldest message off the queue.
	Variant take_message(String &r_name);

public:
	bool is_master_present(Variant p_id) override;
	Error connect_to_master(Variant p_id) override;
	Error start_master(Variant p_id) override;
	Error post_message(String p_name, Variant p_value) override;
	bool ipc_ready() override;
	int get_queue_count() override;
	Variant get_first_message(String &r_name) override;

	// Registers this class as the platform's IPC.
	static void set_as_default();
	// A received message's name and value (values only: any process of this
	// user may post). A message that cannot be read whole gives neither
	// (reported).
	static Variant decode_message(const Uint8 *p_bytes, int p_size, String &r_name);

	IPCPosix() {}
	~IPCPosix() override;
};

#endif
