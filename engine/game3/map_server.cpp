// The level-server client: requests, polling, replies and accounts.

#include "game3/map_server.h"

#include "fileio/serializer_array.h"
#include "game3/level_server_codec.h"
#include "types/dvector_lock.h"
#include "types/error_macros.h"
#include "types/iapi/global_vars.h"

#include <chrono>
#include <thread>

namespace Zennavold {

namespace {

// The built-in key of stored account texts: obfuscation only, as anyone
// with the program has it. The setting "level_server/scramble_key" replaces it.
const char *const BUILTIN_OBFUSCATION_KEY = "kq7Rz0mWx3";

typedef std::chrono::steady_clock Clock;

Variant setting(const char *p_name) {
	GlobalVars *settings = GlobalVars::get_singleton();
	return settings ? settings->get(p_name) : Variant();
}

// Without the setting the paths stand at the server's root: the text of a
// missing setting ("<nil>") is no path.
String base_path() {
	Variant value = setting("http_base_path");
	return value.is_nil() ? String() : value.get_string();
}

int max_reply_bytes() {
	Variant value = setting("level_server/max_reply_bytes");
	return value.is_nil() ? int(MapServer::DEFAULT_MAX_REPLY_BYTES) : MAX(value.get_int(), 0);
}

bool timed_out(Clock::time_point p_deadline) {
	return Clock::now() >= p_deadline;
}

void pause_briefly() {
	std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Polls a blocking request until its reply header is in; false on an
// error or at the deadline (reported).
bool wait_for_header(HTTPClient &p_client, Clock::time_point p_deadline) {
	while (true) {
		p_client.poll();
		if (p_client.get_status() == HTTPClient::STATUS_DATA_READY)
			return true;
		if (p_client.get_status() == HTTPClient::STATUS_ERROR)
			return false;
		ERR_FAIL_COND_V(timed_out(p_deadline), false);
		pause_briefly();
	}
}

// The body of p_size bytes, a byte per read, a zero byte adding nothing;
// empty, reported, when the connection ends or the deadline passes first.
String read_answer(HTTPClient &client, int p_size, Clock::time_point p_deadline) {
	String answer;
	Uint8 chr[1];
	for (int got = 0; got < p_size;) {
		ERR_FAIL_COND_V(timed_out(p_deadline), "");
		int left = client.data_left();
		ERR_FAIL_COND_V(client.get_data(chr, 1) == -1, "");
		if (client.data_left() == left) { // nothing has arrived yet
			pause_briefly();
			continue;
		}
		got++;
		if (chr[0])
			answer += CharType(chr[0]);
	}
	return answer;
}

String bytes_as_text(const DVector<Uint8> &p_bytes) {
	String text;
	if (p_bytes.size() == 0)
		return text;
	DVectorReadLock<Uint8> bytes(p_bytes);
	for (int i = 0; i < p_bytes.size(); i++)
		text += CharType(bytes.ptr()[i]);
	return text;
}

} // namespace

int MapServer::accepted_body_size(const String &p_header) {
	ERR_FAIL_COND_V(LevelServerCodec::has_transfer_coding(p_header), -1);
	Sint64 content_length = LevelServerCodec::content_length(p_header);
	ERR_FAIL_COND_V(content_length < 0, -1);
	ERR_FAIL_COND_V(content_length > max_reply_bytes(), -1);
	return int(content_length);
}

String MapServer::obfuscation_key() {
	Variant key = setting("level_server/scramble_key");
	return key.is_nil() || key.get_string().empty() ? String(BUILTIN_OBFUSCATION_KEY) : key.get_string();
}

Variant MapServer::level_bytes(const IRef<Map> &p_map) {
	SerializerArray writer;
	p_map->serialize(&writer, IAPI::PropertyInfo::USAGE_SERIALIZE);
	Variant bytes;
	bytes.set_byte_array(writer.get_data());
	return bytes;
}

// Level bytes come from the server or from disk: they replace the level's
// contents and may not load or create objects.
Error MapServer::read_level(const IRef<Map> &p_map, const DVector<Uint8> &p_bytes) {
	p_map->clear();
	ERR_FAIL_COND_V(p_bytes.size() == 0, ERR_INVALID_DATA);
	return p_map->deserialize_bytes(p_bytes);
}

// Steps shared by every asynchronous request: the previous one is
// abandoned, then the connection is opened with the credentials.
Error MapServer::begin_request() {
	clear();
	ERR_FAIL_COND_V(!GlobalVars::get_singleton(), FAILED);
	request_client.set_username_password(username, password);
	ERR_FAIL_COND_V(request_client.connect(host, port) != 0, FAILED);
	return OK;
}

void MapServer::request_started(int p_kind) {
	response_data.resize(0);
	received = 0;
	response_size = -1;
	response_text = String();
	request_type = p_kind;
	status = STATUS_IN_PROGRESS;
}

Error MapServer::send_get(int p_kind, const String &p_path) {
	Error err = begin_request();
	if (err != OK)
		return err;
	String url = base_path() + p_path;
	ERR_FAIL_COND_V(request_client.get(url, -1, -1, false) != OK, FAILED);
	request_started(p_kind);
	return OK;
}

Error MapServer::request_map(int p_mid) {
	return send_get(REQUEST_DOWNLOAD_MAP, "/get_map.php?mid=" + String::num(p_mid));
}

Error MapServer::request_get(const String &p_path) {
	return send_get(REQUEST_GET, p_path);
}

Error MapServer::request_listing(int p_playlist, int p_sort, int p_filter_col, const String &p_filter, bool p_desc, int p_page_size, int p_page, int p_difficulty) {
	String path = "/get_level_listing.php?sort=" + String::num(p_sort) + "&filter_col=" + String::num(p_filter_col) +
			"&filter=" + LevelServerCodec::percent_encode(p_filter) + "&desc=" + (p_desc ? "1" : "0") +
			"&page_size=" + String::num(p_page_size) + "&page=" + String::num(p_page) +
			"&playlist=" + String::num(p_playlist) + "&difficulty=" + String::num(p_difficulty);
	return request_get(path);
}

Error MapServer::request_login(const String &p_path) {
	return request_get(p_path + "?ver=" + LevelServerCodec::percent_encode(setting("zenv_version").get_string()));
}

// Both uploads take the caller's table by value: "data" goes into this
// copy only.
Error MapServer::request_upload_map(IRef<Map> p_map, Table<String, Variant> p_extra) {
	ERR_FAIL_COND_V(p_map.is_null(), ERR_INVALID_PARAMETER);
	Error err = begin_request();
	if (err != OK)
		return err;
	p_extra.set("data", level_bytes(p_map));
	ERR_FAIL_COND_V(request_client.post(base_path() + "/upload_map.php", p_extra) == -1, FAILED);
	request_started(REQUEST_UPLOAD_MAP);
	return OK;
}

Error MapServer::request_upload_avatar(Table<String, Variant> p_extra) {
	Error err = begin_request();
	if (err != OK)
		return err;
	ERR_FAIL_COND_V(request_client.post(base_path() + "/upload_avatar.php", p_extra) == -1, FAILED);
	request_started(REQUEST_UPLOAD_MAP);
	return OK;
}

Error MapServer::fail_request() {
	status = STATUS_ERROR;
	request_client.close();
	return FAILED;
}

// A 401 stays unanswered until the script starts another request: the
// closed connection is not polled again.
Error MapServer::poll() {
	if (status != STATUS_IN_PROGRESS)
		return OK;
	if (request_client.get_status() != HTTPClient::STATUS_ERROR)
		request_client.poll();
	if (request_client.get_status() == HTTPClient::STATUS_ERROR)
		return request_client.get_http_status() == 401 ? ERR_UNAUTHORIZED : fail_request();
	bool collects = request_type >= REQUEST_GET && request_type <= REQUEST_DOWNLOAD_MAP;
	if (request_client.get_status() == HTTPClient::STATUS_DATA_READY && collects)
		return collect_body();
	return OK;
}

// The body's room is made only once its announced size has passed the
// checks; a reply that ends before that size is an error.
Error MapServer::collect_body() {
	if (response_size < 0) {
		int size = accepted_body_size(request_client.get_response_header());
		if (size < 0 || response_data.resize(size) != OK)
			return fail_request();
		response_size = size;
	}
	if (!read_body_pieces())
		return fail_request();
	if (received == response_size)
		status = STATUS_READY;
	return OK;
}

// Reads what has arrived, never past the announced size; false once the
// connection is gone.
bool MapServer::read_body_pieces() {
	if (received == response_size)
		return true;
	DVectorWriteLock<Uint8> body(response_data);
	while (received < response_size) {
		int n = request_client.get_data(body.ptr() + received, MIN(int(READ_PIECE_BYTES), response_size - received));
		if (n == -1)
			return false;
		if (n == 0)
			break;
		received += n;
	}
	return true;
}

int MapServer::get_request_size() const {
	return request_client.get_status() == HTTPClient::STATUS_DATA_READY ? response_size : -1;
}

String MapServer::get_request_response() {
	ERR_FAIL_COND_V(status != STATUS_READY, "");
	if (response_text.empty())
		response_text = bytes_as_text(response_data);
	return response_text;
}

DVector<Uint8> MapServer::get_request_response_vector() const {
	ERR_FAIL_COND_V(status != STATUS_READY, DVector<Uint8>());
	return response_data;
}

Error MapServer::load_map_response(IRef<Map> p_map) {
	ERR_FAIL_COND_V(p_map.is_null(), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(status != STATUS_READY, FAILED);
	return read_level(p_map, response_data);
}

// "OK", one separator of any kind, then the id up to the first line break.
int MapServer::get_last_upload_id() {
	ERR_FAIL_COND_V(status != STATUS_READY, -1);
	String answer = get_request_response();
	if (answer.substr(0, 2) != "OK")
		return -1;
	int end = answer.find("\r");
	if (end == -1)
		end = answer.find("\n");
	if (end == -1)
		end = answer.length();
	return end > 3 ? answer.substr(3, end - 3).to_int() : 0;
}

void MapServer::clear() {
	request_client.close();
	response_data.resize(0);
	received = 0;
	response_size = -1;
	response_text = String();
	request_type = REQUEST_NONE;
	status = STATUS_NONE;
}

// Values are encoded before anything is sent, so an empty or unencodable
// one opens no connection. No report names the URL: it holds the password.
String MapServer::create_user(const String &p_user, const String &p_pass, const String &p_email, int p_avatar) {
	String user = LevelServerCodec::encode_query_value(p_user);
	String pass = LevelServerCodec::encode_query_value(p_pass);
	String email = LevelServerCodec::encode_query_value(p_email);
	if (user.empty() || pass.empty() || email.empty())
		return "ERROR";

	HTTPClient client;
	ERR_FAIL_COND_V(client.connect(host, port) != 0, "");
	String url = base_path() + "/create_user.php?user=" + user + "&pass=" + pass + "&email=" + email + "&avatar=" + String::num(p_avatar);
	Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(CREATE_USER_TIMEOUT_MSEC);
	bool replied = client.get(url, -1, -1, false) == OK && wait_for_header(client, deadline);
	if (!replied) {
		ERR_FAIL_COND_V(client.get_http_status() != 401, "");
		return "ERR_UNAUTHORIZED";
	}
	int size = accepted_body_size(client.get_response_header());
	ERR_FAIL_COND_V(size <= 0, "");
	return read_answer(client, size, deadline);
}

String MapServer::get_user_info(const String &p_text) const {
	return LevelServerCodec::obfuscate_text(p_text, false, obfuscation_key());
}

String MapServer::set_user_info(const String &p_text) const {
	return LevelServerCodec::obfuscate_text(p_text, true, obfuscation_key());
}

MapServer::MapServer(const String &p_host, int p_port, const String &p_username, const String &p_password) :
		host(p_host),
		port(p_port),
		username(p_username),
		password(p_password) {}

} // namespace Zennavold
