#include "os/network_test_support.h"

#include "os/http_client.h"
#include "os/tcp_client.h"
#include "types/variant.h"

#include <cmath>
#include <ctime>

namespace {

using namespace net_test;

const std::string B = "----------YvEVPKsYKTikMhHmd4ZFHA";
const std::string OK_EMPTY = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";

class ThreadsHTTPClient : public NetworkTest {
protected:
	LocalServer server;
	std::string request; // what the server received; read after join()

	// Serves one request: records it, sends p_reply, waits for the close.
	void reply_with(const std::string &p_reply) {
		server.serve([this, p_reply](int p_fd) {
			request = receive_request(p_fd);
			send_text(p_fd, p_reply);
			finish(p_fd);
		});
	}

	void connect(HTTPClient &p_http) {
		ASSERT_EQ(p_http.connect("127.0.0.1", server.port()), OK);
		ASSERT_EQ(p_http.get_status(), HTTPClient::STATUS_CONNECTED);
	}

	// Polls until the header is in or the request failed.
	int settle(HTTPClient &p_http) {
		auto end = deadline();
		while (p_http.get_status() != HTTPClient::STATUS_DATA_READY && p_http.get_status() != HTTPClient::STATUS_ERROR &&
				std::chrono::steady_clock::now() < end)
			p_http.poll();
		return p_http.get_status();
	}

	// The body as get_data hands it out, until it answers -1.
	std::string read_body(HTTPClient &p_http) {
		std::string body;
		Uint8 buf[1023];
		auto end = deadline();
		while (std::chrono::steady_clock::now() < end) {
			int n = p_http.get_data(buf, sizeof(buf));
			if (n < 0)
				break;
			body.append((const char *)buf, n);
		}
		return body;
	}
};

// The bytes of a GET are the server's protocol: checked exactly, credentials
// and range included or left out.
TEST_F(ThreadsHTTPClient, GetSendsExactlyTheProtocolBytes) {
	struct Case {
		const char *path;
		int from, to;
		const char *user, *password;
		std::string expected;
	} cases[] = {
		{ "/a", 0, 99, "u", "p",
				"GET /a HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=0-99\r\nConnection: close\r\n"
				"Authorization: Basic dTpw\r\n\r\n\r\n" },
		{ "/b", 5, 5, "", "x", "GET /b HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n\r\n" },
		{ "/c?q=1", -1, 10, "", "", "GET /c?q=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n\r\n" },
		{ "/d", 100, 2000000, "Aladdin", "open sesame",
				"GET /d HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=100-2000000\r\nConnection: close\r\n"
				"Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n\r\n" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.path);
		request.clear();
		reply_with(OK_EMPTY);
		HTTPClient http;
		http.set_username_password(c.user, c.password);
		connect(http);
		EXPECT_EQ(http.get(c.path, c.from, c.to), OK);
		EXPECT_EQ(http.get_status(), HTTPClient::STATUS_DATA_READY);
		http.close();
		server.join();
		EXPECT_EQ(request, c.expected);
	}
	expect_no_reports();
}

TEST_F(ThreadsHTTPClient, CredentialsFromTheConstructorAreSent) {
	reply_with(OK_EMPTY);
	HTTPClient http("u", "p");
	connect(http);
	EXPECT_EQ(http.get("/", 0, 0, true), OK);
	http.close();
	server.join();
	EXPECT_NE(request.find("\r\nAuthorization: Basic dTpw\r\n"), std::string::npos) << request;
	expect_no_reports();
}

class HTTPClientAlone : public EngineTest {};

TEST_F(HTTPClientAlone, Base64IsTheStandardEncoding) {
	struct Case {
		const char *text, *encoded;
	} cases[] = {
		{ "", "" }, { "f", "Zg==" }, { "fo", "Zm8=" }, { "foo", "Zm9v" }, { "foob", "Zm9vYg==" },
		{ "fooba", "Zm9vYmE=" }, { "foobar", "Zm9vYmFy" }, { "\xff\xfe\xfd", "//79" }, { "u:\xc3\xa9", "dTrDqQ==" },
	};
	for (const Case &c : cases) {
		// One character per byte, so ascii(true) hands the bytes back as they are.
		String text;
		for (const char *b = c.text; *b; b++)
			text += CharType((unsigned char)*b);
		EXPECT_EQ(std::string(HTTPClient::base64_encode(text.ascii(true)).ascii().get_data()), c.encoded) << c.text;
	}
}

// Characters above 127 in the credentials go in as UTF-8.
TEST_F(ThreadsHTTPClient, CredentialsAreEncodedAsUtf8) {
	reply_with(OK_EMPTY);
	HTTPClient http;
	http.set_username_password("u", String::from_utf8("\xc3\xa9"));
	connect(http);
	EXPECT_EQ(http.get("/", -1, -1), OK);
	http.close();
	server.join();
	EXPECT_NE(request.find("Authorization: Basic dTrDqQ==\r\n"), std::string::npos) << request;
	expect_no_reports();
}

struct ResponseCase {
	const char *name;
	std::string reply;
	int status; // after the header
	int http_status;
	int total_size;
	int data_left;
	std::string body;
	int final_status; // after the body was read
	std::vector<std::string> reports;
};

TEST_F(ThreadsHTTPClient, ReadsStatusFieldsAndBody) {
	const int R = HTTPClient::STATUS_DATA_READY, E = HTTPClient::STATUS_ERROR;
	std::string hundred(100, 'x');
	ResponseCase cases[] = {
		{ "206 with the whole size", "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-99/1000\r\nContent-Length: 100\r\n\r\n" + hundred,
				R, 206, 1000, 100, hundred, R, {} },
		{ "206 of an unknown size", "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-9/*\r\nContent-Length: 10\r\n\r\n0123456789",
				R, 206, 0, 10, "0123456789", R, {} },
		{ "names in upper case", "HTTP/1.0 200 OK\r\nCONTENT-TYPE: text/plain\r\nCONTENT-LENGTH: 5\r\n\r\nhello",
				R, 200, 5, 5, "hello", R, {} },
		{ "200 without a length, read until close", "HTTP/1.1 200 OK\r\nServer: t\r\n\r\nbody until close",
				R, 200, 0, 0, "body until close", R, {} },
		{ "closed in the middle of the body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(40, 'y'),
				R, 200, 100, 100, std::string(40, 'y'), E, { "Error reading data" } },
		{ "negative length read until close", "HTTP/1.1 200 OK\r\nContent-Length: -2147483648\r\n\r\nabc",
				R, 200, 0, 0, "abc", R, {} },
		{ "negative whole size is unknown", "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-2/-4\r\nContent-Length: 3\r\n\r\nabc",
				R, 206, 0, 3, "abc", R, {} },
		{ "body longer than announced", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nabcdefgh",
				R, 200, 2, 2, "abcdefgh", R, {} },
		{ "404", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!", E, 404, 0, 0, "", E, {} },
		{ "not HTTP", "FTP/1.1 200 OK\r\n\r\n", E, 0, 0, 0, "", E, {} },
		{ "field without a colon", "HTTP/1.1 200 OK\r\nBroken\r\n\r\n", E, 200, 0, 0, "", E, {} },
		{ "closed without a reply", "", E, 0, 0, 0, "", E, { "poll_data failed" } },
		{ "endless header", "HTTP/1.1 200 OK\r\nX-Fill: " + std::string(70000, 'a'), E, 0, 0, 0, "", E,
				{ "Response header too long" } },
	};
	for (const ResponseCase &c : cases) {
		SCOPED_TRACE(c.name);
		reply_with(c.reply);
		HTTPClient http;
		connect(http);
		EXPECT_EQ(http.get("/f", -1, -1, false), OK);
		EXPECT_EQ(settle(http), c.status);
		EXPECT_EQ(http.get_http_status(), c.http_status);
		if (c.status == R) {
			EXPECT_EQ(http.get_total_file_size(), c.total_size);
			EXPECT_EQ(http.data_left(), c.data_left);
			EXPECT_EQ(read_body(http), c.body);
		}
		EXPECT_EQ(http.get_status(), c.final_status);
		EXPECT_EQ(report_messages(), c.reports);
		take_reports();
		http.close();
		server.join();
	}
}

TEST_F(ThreadsHTTPClient, BlockingGetOfAFailedRequestAnswersFailed) {
	reply_with("HTTP/1.1 401 Unauthorized\r\n\r\n");
	HTTPClient http;
	connect(http);
	EXPECT_EQ(http.get("/secret"), FAILED);
	EXPECT_EQ(http.get_status(), HTTPClient::STATUS_ERROR);
	EXPECT_EQ(http.get_http_status(), 401);
	expect_single_report("os/http_client.cpp", "Error recieving headers");
	http.close();
	server.join();
}

// A refused connection ends the blocking request instead of spinning on it.
TEST_F(ThreadsHTTPClient, BlockingGetOnARefusedConnectionAnswersFailed) {
	HTTPClient http;
	ASSERT_EQ(http.connect("127.0.0.1", closed_port()), OK);
	EXPECT_EQ(http.get("/"), FAILED);
	EXPECT_EQ(http.get_status(), HTTPClient::STATUS_ERROR);
	std::vector<std::string> expected = { "Connection to remote host failed!", "poll_data failed", "Error recieving headers" };
	EXPECT_EQ(report_messages(), expected);
	take_reports();
}

// The blocking request sleeps on the socket while the server is silent,
// instead of polling it in a loop.
TEST_F(ThreadsHTTPClient, BlockingGetWaitsForASilentServerWithoutSpinning) {
	const auto silence = std::chrono::milliseconds(400);
	server.serve([silence](int p_fd) {
		receive_request(p_fd);
		std::this_thread::sleep_for(silence);
		close(p_fd);
	});
	HTTPClient http;
	connect(http);
	struct timespec cpu_before, cpu_after;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_before);
	auto wall_before = std::chrono::steady_clock::now();
	EXPECT_EQ(http.get("/"), FAILED); // closed without a reply
	auto wall = std::chrono::steady_clock::now() - wall_before;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_after);
	double cpu_msec = (cpu_after.tv_sec - cpu_before.tv_sec) * 1e3 + (cpu_after.tv_nsec - cpu_before.tv_nsec) / 1e6;
	EXPECT_GE(wall, silence / 2);
	// A spinning wait burns the whole silence.
	EXPECT_LT(cpu_msec, 100.0);
	take_reports();
	server.join();
}

TEST_F(ThreadsHTTPClient, PostSendsAMultipartBodyWithItsLength) {
	DVector<Uint8> bytes;
	for (Uint8 b : { 0, 13, 10, 255, 34 })
		bytes.push_back(b);
	Variant file;
	file.set_byte_array(bytes);
	const std::string file_bytes("\0\r\n\xff\"", 5);

	struct Case {
		const char *name;
		Table<String, Variant> fields;
		const char *user;
		std::string head; // request line and Host
		std::string body;
	};
	Case cases[4];
	cases[0] = { "one text field", {}, "", "POST /up HTTP/1.1\r\nHost: 127.0.0.1\r\n",
		"--" + B + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n5\r\n--" + B + "--\r\n" };
	cases[0].fields.set("a", 5);
	cases[1] = { "a file field", {}, "", "POST /up HTTP/1.1\r\nHost: 127.0.0.1\r\n",
		"--" + B + "\r\nContent-Disposition: form-data; name=\"data\"; filename=\"data\"\r\n"
		"Content-Type: application/octet-stream\r\n\r\n" + file_bytes + "\r\n--" + B + "--\r\n" };
	cases[1].fields.set("data", file);
	cases[2] = { "an action naming host and path", {}, "", "POST /p/q HTTP/1.1\r\nHost: h\r\n",
		"--" + B + "\r\nContent-Disposition: form-data; name=\"action\"\r\n\r\nhttp://h/p/q\r\n--" + B + "--\r\n" };
	cases[2].fields.set("action", "http://h/p/q");
	cases[3] = { "no fields, with credentials", {}, "u", "POST /up HTTP/1.1\r\nHost: 127.0.0.1\r\n", "--" + B + "--\r\n" };

	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		reply_with("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
		HTTPClient http;
		http.set_username_password(c.user, "p");
		connect(http);
		EXPECT_EQ(http.post("/up", c.fields), 0);
		EXPECT_EQ(http.get_status(), HTTPClient::STATUS_SENDING);
		EXPECT_EQ(settle(http), HTTPClient::STATUS_DATA_READY);
		EXPECT_EQ(read_body(http), "ok");
		http.close();
		server.join();

		std::string expected = c.head + "Connection: close\r\n" + (*c.user ? "Authorization: Basic dTpw\r\n" : "") +
				"Content-Type: multipart/form-data; boundary=" + B + "\r\nContent-Length: " +
				std::to_string(c.body.size() - 2) + "\r\n\r\n" + c.body;
		EXPECT_EQ(request, expected);
	}
	expect_no_reports();
}

// Nothing the caller passes may start a line of its own in the request.
TEST_F(ThreadsHTTPClient, RefusesControlCharactersInRequestText) {
	HTTPClient http;
	EXPECT_EQ(http.connect("127.0.0.1\r\nX-Evil: 1", server.port()), FAILED);
	expect_single_report("os/http_client.cpp", "Condition ' has_control_chars(p_host) ' failed. returned: FAILED");
	EXPECT_EQ(http.get_status(), HTTPClient::STATUS_NONE);

	connect(http);
	for (const char *path : { "/a\r\nX-Evil: 1", "/a\n", "/\x01", "/\x7f" }) {
		EXPECT_EQ(http.get(path), FAILED) << path;
		expect_single_report("os/http_client.cpp", "Condition ' has_control_chars(p_path) ' failed. returned: FAILED");
		EXPECT_EQ(http.get_status(), HTTPClient::STATUS_CONNECTED);
	}

	Table<String, Variant> name_field, action_field;
	name_field.set("a\r\nX-Evil: 1", 1);
	EXPECT_EQ(http.post("/up", name_field), -1);
	expect_single_report("os/http_client.cpp", "Condition ' has_control_chars(*key) ' failed. returned: -1");
	action_field.set("action", "http://h/p\r\nX-Evil: 1");
	EXPECT_EQ(http.post("/up", action_field), -1);
	expect_single_report("os/http_client.cpp",
			"Condition ' has_control_chars(host) || has_control_chars(path) ' failed. returned: -1");
	EXPECT_EQ(http.get_status(), HTTPClient::STATUS_CONNECTED);
}

TEST_F(ThreadsHTTPClient, CallsOutOfOrderReport) {
	HTTPClient http;
	Uint8 buf[4];
	EXPECT_EQ(http.get_data(buf, 4), -1);
	expect_single_report("os/http_client.cpp", "Condition ' connection.status != STATUS_DATA_READY ' failed. returned: -1");
	EXPECT_EQ(http.get_total_file_size(), -1);
	expect_single_report("os/http_client.cpp", "Condition ' connection.status != STATUS_DATA_READY ' failed. returned: -1");
	EXPECT_EQ(http.get("/"), FAILED);
	expect_single_report("os/http_client.cpp", "Error: not connected (or already sent a request)");

	// Never connected: the poll fails.
	EXPECT_EQ(http.poll(), FAILED);
	expect_single_report("os/http_client.cpp", "poll_data failed");
	EXPECT_EQ(http.get_status(), HTTPClient::STATUS_ERROR);

	// A second get without close.
	reply_with(OK_EMPTY);
	http.close();
	connect(http);
	EXPECT_EQ(http.get("/", -1, -1, false), OK);
	EXPECT_EQ(http.get("/", -1, -1, false), FAILED);
	expect_single_report("os/http_client.cpp", "Error: not connected (or already sent a request)");
	EXPECT_EQ(settle(http), HTTPClient::STATUS_DATA_READY);
	http.close();
	server.join();
}

TEST_F(ThreadsHTTPClient, MakesAFurtherRequestAfterCloseAndConnect) {
	std::vector<std::string> requests;
	server.serve([&requests](int p_fd) {
		requests.push_back(receive_request(p_fd));
		send_text(p_fd, "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n" + std::to_string(requests.size()) + "/2");
		finish(p_fd);
	}, 2);
	HTTPClient http;
	for (const char *path : { "/one", "/two" }) {
		connect(http);
		EXPECT_EQ(http.get(path), OK);
		std::string body = read_body(http);
		EXPECT_EQ(body.size(), 3u);
		EXPECT_EQ(http.get_status(), HTTPClient::STATUS_DATA_READY);
		http.close();
	}
	server.join();
	ASSERT_EQ(requests.size(), 2u);
	EXPECT_EQ(requests[0].compare(0, 9, "GET /one "), 0);
	EXPECT_EQ(requests[1].compare(0, 9, "GET /two "), 0);
	expect_no_reports();
}

TEST_F(ThreadsHTTPClient, ProgressRunsThroughSendingAndReceiving) {
	HTTPClient http;
	EXPECT_EQ(http.get_progress(0.5, 0.5), 0);

	// Half of a 100-byte body read.
	reply_with("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(50, 'z'));
	connect(http);
	EXPECT_EQ(http.get("/"), OK);
	EXPECT_FLOAT_EQ(http.get_progress(0.5, 0.5), 0.5);
	std::string body;
	Uint8 buf[100];
	for (auto end = deadline(); body.size() < 50 && std::chrono::steady_clock::now() < end;) {
		int n = http.get_data(buf, 50 - body.size());
		ASSERT_GE(n, 0);
		body.append((const char *)buf, n);
	}
	EXPECT_FLOAT_EQ(http.get_progress(0.5, 0.5), 0.75);
	http.close();
	server.join();

	// No size announced: no fraction, and no division by zero.
	reply_with("HTTP/1.1 200 OK\r\n\r\nabc");
	HTTPClient unsized;
	connect(unsized);
	EXPECT_EQ(unsized.get("/"), OK);
	EXPECT_EQ(unsized.get_total_file_size(), 0);
	float progress = unsized.get_progress(0.5, 0.5);
	EXPECT_TRUE(std::isfinite(progress));
	EXPECT_FLOAT_EQ(progress, 0.5);
	unsized.close();
	server.join();
	expect_no_reports();
}

// Without a platform connection nothing can succeed, and nothing crashes.
TEST_F(HTTPClientAlone, WithoutATcpConnectionEverythingFails) {
	struct TcpHooks : TCP_Client {
		static CreateFunc &func() { return create_func; }
	};
	auto saved = TcpHooks::func();
	TcpHooks::func() = nullptr;
	HTTPClient http;
	TcpHooks::func() = saved;
	expect_single_report("os/tcp_client.cpp", "Condition ' !create_func ' failed. returned: 0");

	EXPECT_EQ(http.connect("127.0.0.1", 80), FAILED);
	EXPECT_EQ(http.get_status(), HTTPClient::STATUS_NONE);
	EXPECT_EQ(http.poll(), FAILED);
	expect_single_report("os/http_client.cpp", "poll_data failed");
	http.close();
	EXPECT_EQ(http.get_status(), HTTPClient::STATUS_NONE);
}

} // namespace
