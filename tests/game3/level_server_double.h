#ifndef LEVEL_SERVER_DOUBLE_H
#define LEVEL_SERVER_DOUBLE_H

#include "os/network_test_support.h"

#include <mutex>
#include <string>
#include <vector>

// A level server on 127.0.0.1: answers every endpoint of the client with
// the texts below, or with one of the faults, and records each raw request.
// Each connection is drained before it is closed, so the client's close
// never turns into a reset. Every wait is bounded: a silent reply ends when
// the test releases it or after 15 s.
class LevelServerDouble {
public:
	enum Fault {
		NONE,
		DELAY, // 150 ms before the reply
		PIECES, // the body in three pieces, 60 ms apart
		UNAUTHORIZED,
		NOT_FOUND,
		SERVER_ERROR,
		SHORT_BODY, // half the announced body, then the close
		NO_LENGTH,
		NEGATIVE_LENGTH,
		CHUNKED,
		SURPLUS, // more bytes than announced
		HUGE_LENGTH,
		SILENCE,
		GARBAGE_STATUS,
		COLONLESS_HEADER
	};

	// What the server answers. The test changes it through configure, as
	// the server's thread reads it for each request.
	struct Replies {
		std::string level = "level bytes"; // get_map.php
		std::string listing = "return {}"; // get_level_listing.php
		std::string upload_answer = "OK 1234\r\n"; // upload_map.php, upload_avatar.php
		std::string user_answer = "OK"; // create_user.php
		std::vector<Fault> next_faults; // of the next connections, in order
		Fault fault = NONE; // of every connection after those
	};

private:
	net_test::LocalServer server;
	std::mutex mutex; // guards replies, released and requests
	std::condition_variable released_signal;
	Replies replies;
	bool released = false;
	std::vector<std::string> requests;

	// The replies for one connection, its fault taken from the queue first.
	Replies take_replies() {
		std::lock_guard<std::mutex> lock(mutex);
		Replies now = replies;
		if (!replies.next_faults.empty()) {
			now.fault = replies.next_faults.front();
			replies.next_faults.erase(replies.next_faults.begin());
		}
		return now;
	}

	static std::string body_for(const std::string &p_request, const Replies &p_replies) {
		std::string line = p_request.substr(0, p_request.find("\r\n"));
		if (line.find("/get_map.php") != std::string::npos)
			return p_replies.level;
		if (line.find("/get_level_listing.php") != std::string::npos)
			return p_replies.listing;
		if (line.find("/upload_") != std::string::npos)
			return p_replies.upload_answer;
		if (line.find("/create_user.php") != std::string::npos)
			return p_replies.user_answer;
		return "OK";
	}

	static std::string status_reply(const char *p_status) {
		return std::string("HTTP/1.1 ") + p_status + "\r\nContent-Length: 0\r\n\r\n";
	}
	static std::string header(const std::string &p_length_field) {
		return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n" + p_length_field + "\r\n";
	}
	static std::string length_field(size_t p_length) {
		return "Content-Length: " + std::to_string(p_length) + "\r\n";
	}
	static void pause(int p_msec) { std::this_thread::sleep_for(std::chrono::milliseconds(p_msec)); }

	void wait_for_release() {
		std::unique_lock<std::mutex> lock(mutex);
		released_signal.wait_for(lock, std::chrono::seconds(15), [this] { return released; });
	}

	void send_in_pieces(int p_fd, const std::string &p_body) {
		net_test::send_text(p_fd, header(length_field(p_body.size())));
		size_t third = p_body.size() / 3;
		for (int i = 0; i < 3; i++) {
			pause(60);
			size_t end = i == 2 ? p_body.size() : third * (i + 1);
			net_test::send_text(p_fd, p_body.substr(third * i, end - third * i));
		}
	}

	void reply(int p_fd, Fault p_fault, const std::string &p_body) {
		char hex[32];
		snprintf(hex, sizeof(hex), "%zx", p_body.size());
		switch (p_fault) {
			case NONE: net_test::send_text(p_fd, header(length_field(p_body.size())) + p_body); break;
			case DELAY: pause(150); net_test::send_text(p_fd, header(length_field(p_body.size())) + p_body); break;
			case PIECES: send_in_pieces(p_fd, p_body); break;
			case UNAUTHORIZED: net_test::send_text(p_fd, status_reply("401 Unauthorized")); break;
			case NOT_FOUND: net_test::send_text(p_fd, status_reply("404 Not Found")); break;
			case SERVER_ERROR: net_test::send_text(p_fd, status_reply("500 Internal Server Error")); break;
			case SHORT_BODY: net_test::send_text(p_fd, header(length_field(p_body.size())) + p_body.substr(0, p_body.size() / 2)); break;
			case NO_LENGTH: net_test::send_text(p_fd, header("") + p_body); break;
			case NEGATIVE_LENGTH: net_test::send_text(p_fd, header("Content-Length: -5\r\n") + p_body); break;
			case CHUNKED: net_test::send_text(p_fd, header("Transfer-Encoding: chunked\r\n") + hex + "\r\n" + p_body + "\r\n0\r\n\r\n"); break;
			case SURPLUS: net_test::send_text(p_fd, header(length_field(p_body.size())) + p_body + "SURPLUS BYTES"); break;
			case HUGE_LENGTH: net_test::send_text(p_fd, header("Content-Length: 99999999999999\r\n") + p_body); break;
			case SILENCE: wait_for_release(); break;
			case GARBAGE_STATUS: net_test::send_text(p_fd, "FTP/9 hello there\r\n\r\n" + p_body); break;
			case COLONLESS_HEADER: net_test::send_text(p_fd, "HTTP/1.1 200 OK\r\nContent-Length 5\r\n\r\nhello"); break;
		}
	}

	void handle(int p_fd) {
		std::string request = net_test::receive_request(p_fd);
		{
			std::lock_guard<std::mutex> lock(mutex);
			requests.push_back(request);
		}
		Replies now = take_replies();
		reply(p_fd, now.fault, body_for(request, now));
		net_test::finish(p_fd);
	}

public:
	int port() const { return server.port(); }

	void configure(const std::function<void(Replies &)> &p_change) {
		std::lock_guard<std::mutex> lock(mutex);
		p_change(replies);
	}
	void set_fault(Fault p_fault) {
		configure([p_fault](Replies &r) { r.fault = p_fault; });
	}

	// Serves p_connections connections one after another.
	void start(int p_connections = 1) {
		server.serve([this](int p_fd) { handle(p_fd); }, p_connections);
	}
	// Ends a silent reply.
	void release() {
		std::lock_guard<std::mutex> lock(mutex);
		released = true;
		released_signal.notify_all();
	}
	// Waits for the server to finish (the client must have closed); the raw
	// requests, in order.
	std::vector<std::string> stop() {
		release();
		server.join();
		std::lock_guard<std::mutex> lock(mutex);
		return requests;
	}
};

#endif
