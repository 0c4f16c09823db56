#ifndef NETWORK_TEST_SUPPORT_H
#define NETWORK_TEST_SUPPORT_H

#include "engine_test.h"

#include "drivers/posix/tcp_client_posix.h"
#include "drivers/sdl/thread_sdl.h"
#include "os/memory.h"
#include "os/resolver.h"
#include "os/thread.h"
#include "os/time.h"
#include "scoped_create_func.h"

#include <SDL/SDL.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Network tests talk only to servers they start themselves on 127.0.0.1.
// Nothing here waits without a limit, so a failing test ends instead of
// hanging the run.
namespace net_test {

const int WAIT_MSEC = 10000;
// How long a server waits for each connection: an engine run on a loaded
// machine can take far longer than WAIT_MSEC to reach its network part.
const int ACCEPT_WAIT_MSEC = 60000;

// While it lives no thread can be created, so a resolver made meanwhile
// answers every query on the caller's thread.
struct NoThreads : ScopedCreateFunc<Thread> {
	NoThreads() :
			ScopedCreateFunc<Thread>(nullptr) {}
};

inline std::chrono::steady_clock::time_point deadline() {
	return std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MSEC);
}

inline bool wait_for(int p_fd, short p_events, int p_msec = WAIT_MSEC) {
	struct pollfd pfd = { p_fd, p_events, 0 };
	return ::poll(&pfd, 1, p_msec) > 0;
}

// Receives until the text holds p_end (or the peer closed or went quiet).
inline std::string receive_until(int p_fd, const std::string &p_end, std::string p_text = std::string()) {
	char buf[4096];
	while (p_text.find(p_end) == std::string::npos && wait_for(p_fd, POLLIN)) {
		ssize_t n = recv(p_fd, buf, sizeof(buf), 0);
		if (n <= 0)
			break;
		p_text.append(buf, n);
	}
	return p_text;
}

inline std::string receive_bytes(int p_fd, size_t p_count, std::string p_text) {
	char buf[4096];
	while (p_text.size() < p_count && wait_for(p_fd, POLLIN)) {
		ssize_t n = recv(p_fd, buf, MIN(sizeof(buf), p_count - p_text.size()), 0);
		if (n <= 0)
			break;
		p_text.append(buf, n);
	}
	return p_text;
}

// One whole request of the HTTP client: a GET ends in three CR LF pairs, a
// POST's body holds Content-Length bytes and the uncounted closing CR LF.
inline std::string receive_request(int p_fd) {
	std::string text = receive_until(p_fd, "\r\n\r\n");
	if (text.compare(0, 4, "GET ") == 0)
		return receive_until(p_fd, "\r\n\r\n\r\n", text);
	size_t field = text.find("Content-Length: ");
	size_t body = text.find("\r\n\r\n");
	if (field == std::string::npos || body == std::string::npos)
		return text;
	size_t length = std::stoul(text.substr(field + 16));
	return receive_bytes(p_fd, body + 4 + length + 2, text);
}

inline bool send_text(int p_fd, const std::string &p_text) {
	size_t sent = 0;
	while (sent < p_text.size()) {
		ssize_t n = send(p_fd, p_text.data() + sent, p_text.size() - sent, MSG_NOSIGNAL);
		if (n <= 0)
			return false;
		sent += n;
	}
	return true;
}

// Ends the reply and waits for the client to close, so nothing it sent is
// left unread (which would turn the close into a reset).
inline void finish(int p_fd) {
	shutdown(p_fd, SHUT_WR);
	char buf[4096];
	while (wait_for(p_fd, POLLIN) && recv(p_fd, buf, sizeof(buf), 0) > 0) {
	}
	close(p_fd);
}

// A port on 127.0.0.1 where nothing listens.
inline int closed_port() {
	int fd = socket(AF_INET, SOCK_STREAM, 0);
	struct sockaddr_in addr = {};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	bind(fd, (struct sockaddr *)&addr, sizeof(addr));
	socklen_t len = sizeof(addr);
	getsockname(fd, (struct sockaddr *)&addr, &len);
	close(fd);
	return ntohs(addr.sin_port);
}

// Listens on 127.0.0.1 at an ephemeral port; serve() hands accepted
// connections to a handler on the server's own thread. What the handler
// records may be read once join() has returned.
class LocalServer {
	int listener;
	int bound_port;
	std::thread thread;

public:
	LocalServer() {
		listener = socket(AF_INET, SOCK_STREAM, 0);
		struct sockaddr_in addr = {};
		addr.sin_family = AF_INET;
		addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		bind(listener, (struct sockaddr *)&addr, sizeof(addr));
		listen(listener, 8);
		socklen_t len = sizeof(addr);
		getsockname(listener, (struct sockaddr *)&addr, &len);
		bound_port = ntohs(addr.sin_port);
	}

	int port() const { return bound_port; }

	// Accepts p_count connections one after another; the handler owns each
	// socket and closes it.
	void serve(std::function<void(int)> p_handler, int p_count = 1) {
		thread = std::thread([this, p_handler, p_count]() {
			for (int i = 0; i < p_count && wait_for(listener, POLLIN, ACCEPT_WAIT_MSEC); i++) {
				int fd = accept(listener, nullptr, nullptr);
				if (fd < 0)
					return;
				p_handler(fd);
			}
		});
	}

	void join() {
		if (thread.joinable())
			thread.join();
	}

	~LocalServer() {
		join();
		close(listener);
	}
};

// A clock whose sleeps end only when the test lets them. The resolver's
// worker idles in such sleeps, so a query stays waiting until the test
// ticks, and no test waits out the worker's half-second naps.
class GatedTime : public Time {
	std::mutex mutex;
	std::condition_variable changed;
	int ticks = 0;
	bool open = false;

public:
	void delay_usec(Uint32 p_usec) override {
		std::unique_lock<std::mutex> lock(mutex);
		changed.wait(lock, [this]() { return open || ticks > 0; });
		if (ticks > 0)
			ticks--;
	}
	Uint64 get_ticks_usec() override { return 0; }

	// Ends one sleep, now or the next one to begin.
	void tick() {
		std::lock_guard<std::mutex> lock(mutex);
		ticks++;
		changed.notify_all();
	}
	// Every sleep ends at once from now on.
	void open_all() {
		std::lock_guard<std::mutex> lock(mutex);
		open = true;
		changed.notify_all();
	}
};

} // namespace net_test

// Threads, a gated clock, a resolver with its worker and the platform TCP
// connection, as the set-up provides them. The test host's address is in
// the resolver's cache already, so connects start at once.
class NetworkTest : public EngineTest {
protected:
	net_test::GatedTime *time = nullptr;
	Resolver *resolver = nullptr;

	void SetUp() override {
		EngineTest::SetUp();
		static bool sdl_ready = SDL_Init(SDL_INIT_NOPARACHUTE) == 0;
		ASSERT_TRUE(sdl_ready);
		Thread_SDL::make_default();
		TcpClientPosix::set_as_default();
		time = memnew(net_test::GatedTime);
		resolver = memnew(Resolver);
		ASSERT_EQ(resolve("127.0.0.1"), htonl(INADDR_LOOPBACK));
	}

	void TearDown() override {
		time->open_all();
		if (resolver)
			memdelete(resolver);
		memdelete(time);
		EngineTest::TearDown();
	}

	// Lets the worker scan and waits for the query to leave STATUS_WAITING;
	// its status then.
	int wait_for_query(int p_id) {
		time->tick();
		auto end = net_test::deadline();
		while (resolver->poll(p_id) == Resolver::STATUS_WAITING && std::chrono::steady_clock::now() < end)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		return resolver->poll(p_id);
	}

	// A full query through the worker: the address, 0 on failure.
	Uint32 resolve(const String &p_name) {
		int id = resolver->lookup_hostname(p_name);
		if (id == RESOLVER_INVALID_ID)
			return 0;
		if (wait_for_query(id) != Resolver::STATUS_DONE) {
			resolver->abort(id);
			return 0;
		}
		return resolver->retrieve(id);
	}
};

#endif
