#include "os/http_client.h"

#include "os/memory.h"
#include "os/tcp_client.h"
#include "types/error_macros.h"
#include "types/iapi/global_vars.h"
#include "types/variant.h"

#include <chrono>
#include <cstring>

namespace {

const char *const BOUNDARY = "----------YvEVPKsYKTikMhHmd4ZFHA";
const char *const HEADER_END = "\r\n\r\n";
const int DEFAULT_TIMEOUT_MSEC = 30000;

// How long a blocking GET waits for the reply header: the setting
// "http/timeout_msec", or 30 s without one.
int header_timeout_msec() {
	GlobalVars *settings = GlobalVars::get_singleton();
	Variant value = settings ? settings->get("http/timeout_msec") : Variant();
	return value.get_type() == Variant::NIL ? DEFAULT_TIMEOUT_MSEC : MAX(value.get_int(), 0);
}

// Text that goes into a request line or header field: a CR or LF there
// would start a line of the caller's making.
bool has_control_chars(const String &p_text) {
	const CharType *chars = p_text.c_str();
	for (int i = 0; i < p_text.length(); i++) {
		if (chars[i] < 32 || chars[i] == 127)
			return true;
	}
	return false;
}

void write_bytes(DVector<Uint8> &r_data, int p_at, const void *p_bytes, int p_count) {
	if (p_count <= 0)
		return;
	r_data.write_lock();
	memcpy(r_data.write() + p_at, p_bytes, p_count);
	r_data.unlock();
}

// Appends p_text and, for a file part, p_bytes and CR LF; -1 when data
// cannot grow (nothing is appended then).
int append_part(DVector<Uint8> &data, const CharString &p_text, const DVector<Uint8> *p_bytes) {
	Sint64 old_size = data.size();
	Sint64 field_size = p_text.length() + (p_bytes ? Sint64(p_bytes->size()) + 2 : 0);
	// Checked first, so the size handed to resize is the exact sum.
	ERR_FAIL_COND_V(size_overflows(field_size, 1, old_size), -1);
	ERR_FAIL_COND_V(data.resize(old_size + field_size), -1);

	int at = old_size;
	write_bytes(data, at, p_text.get_data(), p_text.length());
	at += p_text.length();
	if (!p_bytes)
		return 0;
	p_bytes->read_lock();
	write_bytes(data, at, p_bytes->read(), p_bytes->size());
	p_bytes->unlock();
	write_bytes(data, at + p_bytes->size(), "\r\n", 2);
	return 0;
}

String part_text(const String &p_key, const Variant &p_value) {
	String head = "--" + String(BOUNDARY) + "\r\nContent-Disposition: form-data; name=\"" + p_key + "\"";
	if (p_value.get_type() == Variant::BYTE_ARRAY)
		return head + "; filename=\"" + p_key + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
	return head + "\r\n\r\n" + String(p_value) + "\r\n";
}

} // namespace

String HTTPClient::base64_encode(const CharString &p_text) {
	static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
	const Uint8 *in = reinterpret_cast<const Uint8 *>(p_text.get_data());
	int len = p_text.length();
	String out;
	for (int i = 0; i < len; i += 3) {
		Uint32 group = Uint32(in[i]) << 16;
		if (i + 1 < len)
			group |= Uint32(in[i + 1]) << 8;
		if (i + 2 < len)
			group |= in[i + 2];
		out += CharType(alphabet[(group >> 18) & 63]);
		out += CharType(alphabet[(group >> 12) & 63]);
		out += CharType(i + 1 < len ? alphabet[(group >> 6) & 63] : '=');
		out += CharType(i + 2 < len ? alphabet[group & 63] : '=');
	}
	return out;
}

// Credentials go in as UTF-8, so characters above 127 survive.
String HTTPClient::authorization_line() const {
	if (connection.username.empty())
		return String();
	String credentials = connection.username + ":" + connection.password;
	return "Authorization: Basic " + base64_encode(credentials.utf8()) + "\r\n";
}

void HTTPClient::set_request(const CharString &p_text) {
	connection.request.resize(p_text.length());
	write_bytes(connection.request, 0, p_text.get_data(), p_text.length());
	connection.sent = 0;
}

Error HTTPClient::connect(String p_host, int p_port) {
	ERR_FAIL_COND_V(has_control_chars(p_host), FAILED);
	if (!connection.tcp)
		return FAILED;
	Error err = connection.tcp->connect_to_host(p_host, p_port);
	if (err == OK) {
		connection.host = p_host;
		connection.port = p_port;
		connection.status = STATUS_CONNECTED;
	}
	return err;
}

void HTTPClient::set_username_password(String p_username, String p_password) {
	connection.username = p_username;
	connection.password = p_password;
}

Error HTTPClient::get(String p_path, int p_from, int p_to, bool p_blocking) {
	if (connection.status != STATUS_CONNECTED) {
		ERR_PRINT("Error: not connected (or already sent a request)");
		return FAILED;
	}
	ERR_FAIL_COND_V(has_control_chars(p_path), FAILED);

	String text = "GET " + p_path + " HTTP/1.1\r\nHost: " + connection.host + "\r\n";
	if (p_from != -1 && p_to > p_from)
		text += "Range: bytes=" + String::num(p_from) + "-" + String::num(p_to) + "\r\n";
	text += "Connection: close\r\n";
	text += authorization_line();
	// The last field's CR LF, the empty line, and one more empty line: the
	// server this talks to expects the request to end so.
	text += "\r\n\r\n";
	set_request(text.ascii());
	connection.status = STATUS_SENDING;
	if (!p_blocking)
		return OK;

	// A server that accepts and stays silent must not hold the caller (the
	// frame loop) for ever.
	typedef std::chrono::steady_clock Clock;
	Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(header_timeout_msec());
	while (true) {
		poll();
		if (connection.status == STATUS_ERROR) {
			ERR_PRINT("Error recieving headers");
			return FAILED;
		}
		if (connection.status == STATUS_DATA_READY)
			return OK;
		Sint64 left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
		if (left <= 0) {
			connection.status = STATUS_ERROR;
			ERR_PRINT("Timed out waiting for the reply headers");
			return FAILED;
		}
		// Sleep on the socket until the next step can go on: a silent
		// server costs no CPU.
		connection.tcp->wait_for_progress(connection.status == STATUS_SENDING, int(left));
	}
}

int HTTPClient::post(String p_path, const Table<String, Variant> &p_fields) {
	String host = connection.host;
	String path = p_path;
	const Variant *action = p_fields.getptr("action");
	if (action) {
		String target = String(*action).get_slice("//", 1);
		host = target.get_slice("/", 0);
		int slash = target.find("/");
		path = slash == -1 ? String("/") : target.substr(slash, target.length() - slash);
	}
	ERR_FAIL_COND_V(has_control_chars(host) || has_control_chars(path), -1);
	for (const String *key = p_fields.next(nullptr); key; key = p_fields.next(key))
		ERR_FAIL_COND_V(has_control_chars(*key), -1);

	String header_text = "POST " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n" + authorization_line() +
			"Content-Type: multipart/form-data; boundary=" + BOUNDARY + "\r\nContent-Length: ";
	CharString head = header_text.ascii();
	const int header_length = head.length();
	// Room for the length digits and the header's end, written last.
	const int length_reserved_bytes = 14;
	DVector<Uint8> data;
	ERR_FAIL_COND_V(data.resize(header_length + length_reserved_bytes ), -1);

	for (const String *key = p_fields.next(nullptr); key; key = p_fields.next(key)) {
		const Variant &value = *p_fields.getptr(*key);
		DVector<Uint8> bytes;
		bool is_file = value.get_type() == Variant::BYTE_ARRAY;
		if (is_file)
			bytes = value.get_byte_array();
		if (append_part(data, part_text(*key, value).ascii(), is_file ? &bytes : nullptr) < 0)
			return -1;
	}
	CharString final = ("--" + String(BOUNDARY) + "--\r\n").ascii();
	Sint64 old_size = data.size();
	ERR_FAIL_COND_V(data.resize(old_size + final.length()), -1);
	write_bytes(data, old_size, final.get_data(), final.length());

	// The closing CR LF is sent but not counted in the length.
	int body_length = data.size() - header_length - length_reserved_bytes;
	CharString tail = (String::num(body_length - 2) + HEADER_END).ascii();
	int start = length_reserved_bytes - tail.length();
	write_bytes(data, start, head.get_data(), header_length);
	write_bytes(data, start + header_length, tail.get_data(), tail.length());
	data.write_lock();
	Uint8 *w = data.write();
	memmove(w, w + start, data.size() - start);
	data.unlock();
	data.resize(data.size() - start);

	connection.request = data;
	connection.sent = 0;
	connection.status = STATUS_SENDING;
	return 0;
}

void HTTPClient::send_step() {
	const DVector<Uint8> &request = connection.request;
	int size = request.size();
	request.read_lock();
	int n = connection.tcp->send_data(request.read() + connection.sent, size - connection.sent, false);
	request.unlock();
	if (n == -1) {
		ERR_PRINT("seld_data failed");
		connection.status = STATUS_ERROR;
		return;
	}
	connection.sent += n;
	if (connection.sent == size) {
		connection.sent = 0;
		connection.request.clear();
		connection.status = STATUS_WAITING_REPLY;
	}
}

// One byte per read, so nothing past the header's end is taken from the
// connection: the body stays there for get_data.
void HTTPClient::header_step() {
	while (true) {
		Uint8 byte;
		int n = connection.tcp->read(&byte, 1, false);
		if (n == -1) {
			ERR_PRINT("Error reading header");
			connection.status = STATUS_ERROR;
			return;
		}
		if (n == 0)
			return;
		connection.header_match = byte == Uint8(HEADER_END[connection.header_match]) ? connection.header_match + 1 : 0;
		connection.header += CharType(byte);
		if (connection.header_match == 4) {
			parse_header();
			return;
		}
		if (connection.header.length() >= MAX_HEADER_SIZE) {
			ERR_PRINT("Response header too long");
			connection.status = STATUS_ERROR;
			return;
		}
	}
}

void HTTPClient::parse_header() {
	const String &header = connection.header;
	if (header.substr(0, 5) != "HTTP/") {
		connection.status = STATUS_ERROR;
		return;
	}
	connection.http_version = header.substr(5, 3);
	connection.http_status = header.substr(9, 3).to_int();
	if (connection.http_status != 200 && connection.http_status != 206) {
		connection.status = STATUS_ERROR;
		return;
	}
	// Unknown until this response announces it: a length left from an
	// earlier response would make a complete body look cut short.
	connection.data_left = 0;

	// Field lines, up to the empty line that ends the header.
	int len = header.length();
	int start = header.find("\n", 1) + 1;
	for (int end = header.find("\n", start); end != -1 && end < len - 2; end = header.find("\n", start)) {
		String line = header.substr(start, end - start - 1); // without the CR
		start = end + 1;
		if (line.empty())
			continue;
		int colon = line.find(":");
		if (colon == -1) {
			connection.status = STATUS_ERROR;
			return;
		}
		parse_field(line.substr(0, colon), line.substr(colon + 2, line.length()));
	}
	connection.status = STATUS_DATA_READY;
}

void HTTPClient::parse_field(const String &p_name, const String &p_value) {
	if (p_name.compare_nocase("content-type") == 0) {
		connection.content_type = p_value;
	} else if (p_name.compare_nocase("content-length") == 0) {
		// A negative length is no length: the body is read until the close.
		connection.data_left = MAX(p_value.to_int(), 0);
		if (connection.http_status == 200)
			connection.total_size = connection.data_left;
	} else if (p_name.compare_nocase("content-range") == 0) {
		int slash = p_value.find("/");
		String size = slash == -1 ? p_value : p_value.substr(slash + 1, p_value.length());
		if (size != "*")
			connection.total_size = MAX(size.to_int(), 0); // negative: unknown, as "*"
	}
}

Error HTTPClient::poll() {
	int err = connection.tcp ? connection.tcp->poll_data() : 1;
	if (err) {
		ERR_PRINT("poll_data failed");
		connection.status = STATUS_ERROR;
		return Error(err);
	}
	if (connection.status == STATUS_SENDING)
		send_step();
	else if (connection.status != STATUS_DATA_READY)
		header_step();
	return OK;
}

int HTTPClient::get_total_file_size() const {
	ERR_FAIL_COND_V(connection.status != STATUS_DATA_READY, -1);
	return connection.total_size;
}

int HTTPClient::get_data(Uint8 *p_buffer, int p_bytes) {
	ERR_FAIL_COND_V(connection.status != STATUS_DATA_READY, -1);
	int n = connection.tcp->read(p_buffer, p_bytes, false);
	if (n == -1) {
		// Gone with announced bytes still missing: the body is cut short.
		if (connection.data_left > 0) {
			ERR_PRINT("Error reading data");
			connection.status = STATUS_ERROR;
		}
		return -1;
	}
	// A body longer than announced leaves nothing outstanding, never a
	// count below zero.
	connection.data_left -= MIN(n, connection.data_left);
	return n;
}

float HTTPClient::get_progress(float p_send_share, float p_receive_share) const {
	switch (connection.status) {
		case STATUS_SENDING: {
			int size = connection.request.size();
			return size > 0 ? p_send_share * connection.sent / size : 0;
		}
		case STATUS_WAITING_REPLY:
			return p_send_share;
		case STATUS_DATA_READY:
			// Without an announced size there is no fraction to tell.
			if (connection.total_size <= 0)
				return p_send_share;
			return p_send_share + float(connection.total_size - connection.data_left) / connection.total_size * p_receive_share;
		default:
			return 0;
	}
}

void HTTPClient::close() {
	if (connection.tcp)
		connection.tcp->disconnect();
	connection.status = STATUS_NONE;
	connection.sent = 0;
	connection.request.clear();
	connection.http_status = 0;
	connection.header = String();
	connection.header_match = 0;
}

HTTPClient::HTTPClient(String p_username, String p_password) {
	connection.tcp = TCP_Client::create();
	connection.http_status = 0;
	connection.total_size = 0;
	connection.status = STATUS_NONE;
	connection.data_left = 0;
	connection.port = 0;
	connection.username = p_username;
	connection.password = p_password;
	connection.header_match = 0;
	connection.sent = 0;
}

HTTPClient::~HTTPClient() {
	if (connection.tcp)
		memdelete(connection.tcp);
}
