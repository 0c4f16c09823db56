#ifndef RANGE_SERVER_H
#define RANGE_SERVER_H

#include "os/network_test_support.h"

#include <cstdio>
#include <string>
#include <vector>

namespace net_test {

// An HTTP server on 127.0.0.1 with one known body: each connection's request
// is recorded and answered with the bytes its Range header asks for (206),
// or the whole body without one.
struct RangeServer {
	std::string body;
	std::vector<std::string> requests; // read once join() has returned
	LocalServer server;

	explicit RangeServer(size_t p_size) {
		for (size_t i = 0; i < p_size; i++)
			body += char(i * 7 + i / 251);
	}

	int port() const { return server.port(); }
	void join() { server.join(); }

	void serve(int p_count) {
		server.serve([this](int p_fd) {
			std::string request = receive_request(p_fd);
			requests.push_back(request);
			size_t from = 0, to = body.size() - 1;
			size_t range = request.find("Range: bytes=");
			if (range != std::string::npos)
				sscanf(request.c_str() + range, "Range: bytes=%zu-%zu", &from, &to);
			to = std::min(to, body.size() - 1);
			std::string slice = from <= to ? body.substr(from, to - from + 1) : std::string();
			send_text(p_fd, "HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(slice.size()) +
									"\r\nContent-Range: bytes " + std::to_string(from) + "-" + std::to_string(to) + "/" +
									std::to_string(body.size()) + "\r\n\r\n" + slice);
			finish(p_fd);
		},
				p_count);
	}
};

// Echoes what one connection sends until it closes.
inline void serve_echo(LocalServer &r_server) {
	r_server.serve([](int p_fd) {
		char buf[4096];
		while (wait_for(p_fd, POLLIN)) {
			ssize_t n = recv(p_fd, buf, sizeof(buf), 0);
			if (n <= 0 || !send_text(p_fd, std::string(buf, n)))
				break;
		}
		close(p_fd);
	},
			1);
}

} // namespace net_test

#endif
