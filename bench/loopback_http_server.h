#ifndef LOOPBACK_HTTP_SERVER_H
#define LOOPBACK_HTTP_SERVER_H

// The HTTP side of the download benchmarks: a server on 127.0.0.1 handing
// out prepared replies, and curl fetching from it as the peer.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

extern char **environ;

// Serves connections one after another on its own thread, answering each
// request with the reply its chooser picks. The chooser's replies must
// outlive the server.
class LoopbackHTTPServer {
public:
	typedef std::function<const std::string &(const std::string &p_request)> ReplyChooser;

	// A 200 reply of p_size patterned bytes.
	static std::string body_reply(int p_size) {
		std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(p_size) + "\r\n\r\n";
		size_t header = reply.size();
		reply.resize(header + p_size);
		for (int i = 0; i < p_size; i++)
			reply[header + i] = char(i * 31);
		return reply;
	}

	explicit LoopbackHTTPServer(ReplyChooser p_choose) :
			choose(std::move(p_choose)) {
		listener = socket(AF_INET, SOCK_STREAM, 0);
		struct sockaddr_in addr = {};
		addr.sin_family = AF_INET;
		addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		bind(listener, (struct sockaddr *)&addr, sizeof(addr));
		listen(listener, 8);
		socklen_t len = sizeof(addr);
		getsockname(listener, (struct sockaddr *)&addr, &len);
		bound_port = ntohs(addr.sin_port);
		thread = std::thread([this]() { run(); });
	}

	~LoopbackHTTPServer() {
		stop.store(true);
		thread.join();
		close(listener);
	}

	int port() const { return bound_port; }

	std::string url(const std::string &p_path) const { return "http://127.0.0.1:" + std::to_string(bound_port) + p_path; }

private:
	int listener;
	int bound_port;
	ReplyChooser choose;
	std::atomic<bool> stop{ false };
	std::thread thread;

	static bool readable(int p_fd, int p_msec) {
		struct pollfd pfd = { p_fd, POLLIN, 0 };
		return ::poll(&pfd, 1, p_msec) > 0;
	}

	void serve(int p_fd) {
		std::string request;
		char buf[4096];
		while (request.find("\r\n\r\n") == std::string::npos && readable(p_fd, 5000)) {
			ssize_t n = recv(p_fd, buf, sizeof(buf), 0);
			if (n <= 0)
				break;
			request.append(buf, n);
		}
		const std::string &reply = choose(request);
		for (size_t sent = 0; sent < reply.size();) {
			ssize_t n = send(p_fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
			if (n <= 0)
				break;
			sent += n;
		}
		// The client's close is awaited, so unread request bytes never turn
		// the close into a reset that could cut the body.
		shutdown(p_fd, SHUT_WR);
		while (readable(p_fd, 5000) && recv(p_fd, buf, sizeof(buf), 0) > 0) {
		}
		close(p_fd);
	}

	void run() {
		while (!stop.load()) {
			if (!readable(listener, 100))
				continue;
			int fd = accept(listener, nullptr, nullptr);
			if (fd >= 0)
				serve(fd);
		}
	}
};

// Times one curl process per iteration fetching p_url to /dev/null (the
// process start counts, as it does for a game shelling out to it).
inline void time_curl_downloads(benchmark::State &p_state, const std::string &p_url, int64_t p_bytes_each) {
	char *argv[] = { (char *)"curl", (char *)"-s", (char *)"-f", (char *)"-o", (char *)"/dev/null", (char *)p_url.c_str(), nullptr };
	for (auto _ : p_state) {
		pid_t pid;
		int status = -1;
		if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid ||
				!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
			p_state.SkipWithError("curl failed (is it installed?)");
			break;
		}
	}
	p_state.SetBytesProcessed(p_state.iterations() * p_bytes_each);
}

#endif
