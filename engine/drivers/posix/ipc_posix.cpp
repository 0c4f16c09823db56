#include "drivers/posix/ipc_posix.h"

#include "fileio/deserializer_buffer.h"
#include "types/dvector_lock.h"
#include "fileio/serializer_array.h"
#include "os/memory.h"
#include "types/error_macros.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const size_t PATH_ROOM = sizeof(sockaddr_un::sun_path);

// $XDG_RUNTIME_DIR/engine-ipc when the session has a runtime directory,
// /tmp/engine-ipc-<uid> otherwise. False when it would not fit a socket
// address.
bool get_directory_path(char *r_path) {
	const char *runtime = getenv("XDG_RUNTIME_DIR");
	int len;
	if (runtime && runtime[0] == '/')
		len = snprintf(r_path, PATH_ROOM, "%s/engine-ipc", runtime);
	else
		len = snprintf(r_path, PATH_ROOM, "/tmp/engine-ipc-%u", unsigned(geteuid()));
	return len > 0 && size_t(len) < PATH_ROOM;
}

enum DirectoryState {
	DIRECTORY_MISSING,
	DIRECTORY_PRIVATE,
	DIRECTORY_UNSAFE
};

// Only a real directory (not a link to one) of this user that no one else
// may enter is used: anyone who could would reach the sockets, or put one
// of their own in place of a master's.
DirectoryState check_directory(const char *p_path) {
	struct stat st;
	if (lstat(p_path, &st) != 0)
		return errno == ENOENT ? DIRECTORY_MISSING : DIRECTORY_UNSAFE;
	bool is_private = S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
	return is_private ? DIRECTORY_PRIVATE : DIRECTORY_UNSAFE;
}

// Makes the directory first when p_create. False when it is missing or
// refused (reported).
bool open_directory(const char *p_path, bool p_create) {
	// An existing directory is checked, not changed: mkdir fails on it.
	if (p_create)
		mkdir(p_path, 0700);
	DirectoryState state = check_directory(p_path);
	ERR_FAIL_COND_V(state == DIRECTORY_UNSAFE, false);
	return state == DIRECTORY_PRIVATE;
}

// An id names one socket in the directory and nothing else (a zero
// character would cut it short to another name).
bool is_plain_name(const String &p_name) {
	if (p_name.length() == 0 || p_name == "." || p_name.find("..") != -1)
		return false;
	for (int i = 0; i < p_name.length(); i++)
		if (p_name[i] == '/' || p_name[i] == 0)
			return false;
	return true;
}

int open_socket() {
	return socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
}

bool connect_socket(int p_fd, const struct sockaddr_un &p_address) {
	return connect(p_fd, (const struct sockaddr *)&p_address, sizeof(p_address)) == 0;
}

// Whether a live socket is bound at the address. The file of a master that
// ended without removing it refuses the connection.
bool is_bound(const struct sockaddr_un &p_address) {
	int probe = open_socket();
	if (probe == -1)
		return false;
	bool bound = connect_socket(probe, p_address);
	close(probe);
	return bound;
}

// Held while a master takes its socket, so that two instances starting at
// once cannot both find an old socket file, both replace it and both
// believe they are the master.
class DirectoryLock {
	int fd = -1;

public:
	bool is_locked() const { return fd != -1; }

	explicit DirectoryLock(const struct sockaddr_un &p_socket) {
		char path[PATH_ROOM];
		memcpy(path, p_socket.sun_path, PATH_ROOM);
		*strrchr(path, '/') = 0;
		fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
		int res = -1;
		while (fd != -1 && (res = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
		}
		if (res != 0 && fd != -1) {
			close(fd);
			fd = -1;
		}
	}
	~DirectoryLock() {
		if (fd != -1)
			close(fd); // releases the lock
	}
	DirectoryLock(const DirectoryLock &) = delete;
	DirectoryLock &operator=(const DirectoryLock &) = delete;
};

// Binds the master's socket. A socket file that no live master holds (one
// that crashed) is replaced; a live master's is not.
bool bind_master_socket(int p_fd, const struct sockaddr_un &p_address) {
	DirectoryLock lock(p_address);
	if (!lock.is_locked())
		return false;
	const struct sockaddr *address = (const struct sockaddr *)&p_address;
	if (bind(p_fd, address, sizeof(p_address)) == 0)
		return true;
	if (errno != EADDRINUSE || is_bound(p_address))
		return false;
	unlink(p_address.sun_path);
	return bind(p_fd, address, sizeof(p_address)) == 0;
}

// The kernel attaches the sender's credentials to every datagram a socket
// with SO_PASSCRED receives; only root can claim another user's.
bool sent_by_this_user(struct msghdr &p_header) {
	for (struct cmsghdr *c = CMSG_FIRSTHDR(&p_header); c; c = CMSG_NXTHDR(&p_header, c)) {
		if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_CREDENTIALS)
			continue;
		struct ucred cred;
		memcpy(&cred, CMSG_DATA(c), sizeof(cred));
		return cred.uid == getuid();
	}
	return false;
}

} // namespace

IPC *IPCPosix::create_posix() {
	return memnew(IPCPosix);
}

void IPCPosix::set_as_default() {
	create_func = create_posix;
}

void IPCPosix::close_handle() {
	if (handle == -1)
		return;
	// Removed while the socket is still bound, so no master starting now
	// can have replaced it yet.
	if (master)
		unlink(address.sun_path);
	close(handle);
	handle = -1;
	master = false;
	queue_first = 0;
	queue_count = 0;
}

bool IPCPosix::get_address(const Variant &p_id, bool p_create, struct sockaddr_un &r_address) {
	String id = p_id.get_string();
	ERR_FAIL_COND_V(!is_plain_name(id), false);
	char directory[PATH_ROOM];
	ERR_FAIL_COND_V(!get_directory_path(directory), false);
	memset(&r_address, 0, sizeof(r_address));
	r_address.sun_family = AF_UNIX;
	int len = snprintf(r_address.sun_path, PATH_ROOM, "%s/%s", directory, id.utf8().get_data());
	ERR_FAIL_COND_V(len < 0 || size_t(len) >= PATH_ROOM, false);
	return open_directory(directory, p_create);
}

bool IPCPosix::is_master_present(Variant p_id) {
	ERR_FAIL_COND_V(master, false);
	ERR_FAIL_COND_V(p_id.get_type() != Variant::STRING, false);
	// Probed with a socket of its own, so a client keeps its connection and
	// still learns whether the master it posts to is alive.
	struct sockaddr_un probe_address;
	return get_address(p_id, false, probe_address) && is_bound(probe_address);
}

Error IPCPosix::connect_to_master(Variant p_id) {
	close_handle();
	ERR_FAIL_COND_V(p_id.get_type() != Variant::STRING, FAILED);
	struct sockaddr_un master_address;
	if (!get_address(p_id, false, master_address))
		return FAILED;
	int fd = open_socket();
	if (fd == -1)
		return FAILED;
	// A master that does not read for a while makes a post wait for room,
	// but not for ever.
	struct timeval timeout = { SEND_TIMEOUT_MSEC / 1000, (SEND_TIMEOUT_MSEC % 1000) * 1000 };
	if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout)) != 0 || !connect_socket(fd, master_address)) {
		close(fd);
		return FAILED;
	}
	handle = fd;
	return OK;
}

Error IPCPosix::start_master(Variant p_id) {
	close_handle();
	ERR_FAIL_COND_V(p_id.get_type() != Variant::STRING, FAILED);
	struct sockaddr_un master_address;
	if (!get_address(p_id, true, master_address))
		return FAILED;
	int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	if (fd == -1)
		return FAILED;
	// Set before binding, so every datagram that can arrive carries its
	// sender's credentials.
	int on = 1;
	if (setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) != 0 || !bind_master_socket(fd, master_address)) {
		close(fd);
		return FAILED;
	}
	handle = fd;
	master = true;
	address = master_address;
	return OK;
}

Error IPCPosix::post_message(String p_name, Variant p_value) {
	ERR_FAIL_COND_V(master || handle == -1, FAILED);
	SerializerArray writer;
	writer.add_string(p_name);
	writer.add_variant(p_value);
	DVector<Uint8> data = writer.get_data();
	ERR_FAIL_COND_V(data.size() > MAX_MSG_SIZE, FAILED);

	DVectorReadLock<Uint8> bytes(data);
	ssize_t sent = send(handle, bytes.ptr(), data.size(), MSG_NOSIGNAL);
	if (sent == data.size())
		return OK;
	printf("WriteFile failed with %d.\n", errno);
	return FAILED;
}

bool IPCPosix::ipc_ready() {
	return handle != -1;
}

bool IPCPosix::receive_pending() {
	while (queue_count < QUEUE_SLOTS) {
		Message &message = queue[(queue_first + queue_count) % QUEUE_SLOTS];
		struct iovec data = { message.bytes, sizeof(message.bytes) };
		// Room for the credentials only: descriptors a sender passes along
		// do not fit, and the kernel closes them instead of handing them
		// over.
		union {
			struct cmsghdr align;
			char bytes[CMSG_SPACE(sizeof(struct ucred))];
		} control;
		struct msghdr header;
		memset(&header, 0, sizeof(header));
		header.msg_iov = &data;
		header.msg_iovlen = 1;
		header.msg_control = control.bytes;
		header.msg_controllen = sizeof(control.bytes);
		// MSG_TRUNC answers the datagram's whole size, so a cut one is known.
		ssize_t size = recvmsg(handle, &header, MSG_DONTWAIT | MSG_TRUNC);
		if (size < 0)
			return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
		ERR_CONTINUE(!sent_by_this_user(header));
		message.size = int(MIN(size, ssize_t(MAX_MSG_SIZE) + 1));
		queue_count++;
	}
	return true;
}

int IPCPosix::get_queue_count() {
	ERR_FAIL_COND_V(!master, -1);
	return receive_pending() ? queue_count : -1;
}

Variant IPCPosix::get_first_message(String &r_name) {
	ERR_FAIL_COND_V(!master, Variant());
	bool res = receive_pending();
	int count = queue_count;
	ERR_FAIL_COND_V(!res || count <= 0, Variant());
	return take_message(r_name);
}

Variant IPCPosix::take_message(String &r_name) {
	// The slot is refilled only by the next receive, so it is read in place.
	const Message &message = queue[queue_first];
	queue_first = (queue_first + 1) % QUEUE_SLOTS;
	queue_count--;

	// A message that cannot be read whole gives neither name nor value.
	r_name = String();
	if (message.size > MAX_MSG_SIZE) {
		ERR_PRINT("Warning: pending message too big. purging.");
		return Variant();
	}
	return decode_message(message.bytes, message.size, r_name);
}

Variant IPCPosix::decode_message(const Uint8 *p_bytes, int p_size, String &r_name) {
	r_name = String();
	DeserializerBuffer des(p_bytes, p_size);
	// Any process of this user may post: a message holds values only.
	des.set_allow_objects(false);
	String name = des.get_string();
	ERR_FAIL_COND_V(des.get_error(), Variant());
	Variant value;
	des.get_variant(value);
	ERR_FAIL_COND_V(des.get_error(), Variant());
	r_name = name;
	return value;
}

IPCPosix::~IPCPosix() {
	close_handle();
}
