// Fuzz target of the HTTP client's reply reading: a GET answered with the
// bytes through a fake connection that hands them out a few at a time, the
// header read, then the body read until the connection ends.

#include "fuzz/fuzz_target.h"

#include "os/http_client.h"
#include "os/memory.h"
#include "os/tcp_client.h"

#include <algorithm>
#include <cstring>

namespace {

// A connection to a server whose reply is the fuzz input; it takes any
// request. Reads return at most 7 bytes, so every step of the reader sees
// partial data; once the reply is out the connection is gone.
class ReplyConnection : public TCP_Client {
	const uint8_t *reply = nullptr;
	size_t left = 0;
	bool connected = false;

	static const uint8_t *next_reply;
	static size_t next_size;
	static TCP_Client *create_reply() { return memnew(ReplyConnection); }

public:
	// Connections made from now on answer p_data.
	static void install(const uint8_t *p_data, size_t p_size) {
		next_reply = p_data;
		next_size = p_size;
		create_func = create_reply;
	}

	Error connect_to_host(String p_host, int p_port) override {
		reply = next_reply;
		left = next_size;
		connected = true;
		return OK;
	}
	int send_data(const Uint8 *p_data, int p_bytes, bool p_block) override { return connected ? p_bytes : -1; }
	int poll_data() override { return connected ? 0 : 1; }
	int read(Uint8 *p_data, int p_bytes, bool p_block) override {
		if (!connected)
			return -1;
		size_t n = std::min(std::min(left, size_t(7)), size_t(std::max(p_bytes, 0)));
		memcpy(p_data, reply, n);
		reply += n;
		left -= n;
		if (left == 0)
			connected = false; // the server closed after its reply
		return int(n);
	}
	void disconnect() override { connected = false; }
	bool is_connected() const override { return connected; }
	Uint16 get_local_port() const override { return 0; }
};

const uint8_t *ReplyConnection::next_reply = nullptr;
size_t ReplyConnection::next_size = 0;

} // namespace

int fuzz_http_reply(const uint8_t *p_data, size_t p_size) {
	ReplyConnection::install(p_data, p_size);
	HTTPClient http;
	if (http.connect("example.test", 80) != OK || http.get("/file", 0, 99, false) != OK)
		return 0;
	// Each poll moves at least one step or ends the request; the bound only
	// stops a reader that stopped moving.
	const size_t max_steps = p_size + 16;
	for (size_t step = 0; step < max_steps && http.get_status() != HTTPClient::STATUS_DATA_READY &&
			http.get_status() != HTTPClient::STATUS_ERROR;
			step++)
		http.poll();
	FUZZ_CHECK(http.get_status() == HTTPClient::STATUS_DATA_READY || http.get_status() == HTTPClient::STATUS_ERROR);
	if (http.get_status() == HTTPClient::STATUS_DATA_READY) {
		float progress = http.get_progress(0.5f, 0.5f);
		FUZZ_CHECK(progress == progress); // never NaN
		http.get_total_file_size();
		Uint8 buffer[64];
		size_t body = 0;
		for (int n = http.get_data(buffer, sizeof(buffer)); n >= 0 && body <= p_size; n = http.get_data(buffer, sizeof(buffer)))
			body += size_t(n);
		// The body is what the reply held after its header.
		FUZZ_CHECK(body <= p_size);
	}
	http.close();
	return 0;
}

FUZZ_MAIN(fuzz_http_reply)
