#ifndef HTTP_CLIENT_H
#define HTTP_CLIENT_H

#include "types/dvector.h"
#include "types/error_list.h"
#include "types/string/ustring.h"
#include "types/table.h"
#include "types/typedefs.h"

class TCP_Client;
class Variant;

// A small HTTP/1.1 client over one TCP connection: one request per
// connection, a GET with an optional byte range or a multipart/form-data
// POST, both with "Connection: close" and optional Basic authorization. The
// caller polls until the response header has arrived (a blocking GET does
// so itself), then reads the body in pieces straight from the socket.
//
// The response is outside input: the header is capped at MAX_HEADER_SIZE,
// and request paths, hosts and form field names holding control characters
// are refused, so nothing the caller passes can add a header line.
class HTTPClient {
public:
	enum Status {
		STATUS_NONE = 0,
		STATUS_CONNECTED = 1,
		STATUS_SENDING = 2,
		STATUS_WAITING_REPLY = 3,
		STATUS_WAITING_DATA = 4, // no operation enters it
		STATUS_DATA_READY = 5,
		STATUS_ERROR = 6
	};

	enum {
		MAX_HEADER_SIZE = 64 * 1024
	};

private:
	struct Connection {
		TCP_Client *tcp; // owned; null when no platform TCP is registered
		String header; // the response header so far, one character per byte
		String http_version;
		int http_status;
		int total_size;
		String content_type;
		int status;
		int data_left;
		String host;
		int port;
		String username;
		String password;
		int header_match; // characters of "\r\n\r\n" matched so far
		DVector<Uint8> request; // the bytes still being sent
		int sent;
	} connection;

	String authorization_line() const;
	void set_request(const CharString &p_text);
	void send_step();
	void header_step();
	void parse_header();
	void parse_field(const String &p_name, const String &p_value);

public:
	static String base64_encode(const CharString &p_text);

	Error connect(String p_host, int p_port = 80);
	void set_username_password(String p_username, String p_password);
	// Sends a GET of p_path, with a Range of p_from to p_to when p_from is
	// not -1 and p_to is above it. Blocking, it polls until the header has
	// arrived or the request failed.
	Error get(String p_path, int p_from = -1, int p_to = -1, bool p_blocking = true);
	// Sends the fields as a multipart/form-data POST: byte arrays as file
	// parts, everything else as text. An "action" field names the host and
	// path instead of the connection's host and p_path. 0, or -1 on failure.
	int post(String p_path, const Table<String, Variant> &p_fields);
	Error poll();

	int get_status() const { return connection.status; }
	int get_http_status() const { return connection.http_status; }
	int data_left() const { return connection.data_left; }
	int get_total_file_size() const;
	// The response header as received so far, one character per byte.
	const String &get_response_header() const { return connection.header; }
	// Up to p_bytes body bytes that are available now (possibly 0); -1 once
	// the connection is gone.
	int get_data(Uint8 *p_buffer, int p_bytes);
	// p_send_share of the way while sending, then on to p_send_share +
	// p_receive_share as the body is read.
	float get_progress(float p_send_share, float p_receive_share) const;
	// Back to STATUS_NONE, ready for connect and a further request.
	void close();

	HTTPClient(String p_username = String(), String p_password = String());
	~HTTPClient();
};

#endif
