#ifndef MAP_SERVER_H
#define MAP_SERVER_H

// The game's client of the level server, and its local level store.

#include "game3/map.h"
#include "os/http_client.h"
#include "types/dvector.h"
#include "types/image/image.h"
#include "types/table.h"

namespace Zennavold {

// Talks HTTP/1.1 to the level server: one asynchronous request at a time
// (a new one abandons the last), driven by poll once per frame, and a
// blocking account creation on a connection of its own. Replies are
// outside input: a body is taken only with a plain Content-Length no larger
// than the setting "level_server/max_reply_bytes", and query values are
// percent-encoded. The same object stores levels on disk as VariantFiles
// under "res://local/" and lists them for the scripts.
//
// Invariants: status is STATUS_IN_PROGRESS only while request_client holds
// the request of kind request_type; response_size is -1 until the reply
// header of that request has been accepted, then the size of response_data,
// of which the first `received` bytes have arrived. response_text is empty
// or the text of response_data.
class MapServer {
public:
	enum {
		STATUS_NONE = 0,
		STATUS_IN_PROGRESS = 1,
		STATUS_READY = 2,
		STATUS_ERROR = 3
	};
	enum {
		REQUEST_NONE = 0,
		REQUEST_GET = 1,
		REQUEST_UPLOAD_MAP = 2,
		REQUEST_DOWNLOAD_MAP = 3
	};
	enum {
		COLUMN_NONE = 0,
		COLUMN_NAME = 1,
		COLUMN_DATE = 2,
		COLUMN_DATE_RECORDS = 3,
		COLUMN_RATING = 4,
		COLUMN_AUTHOR = 5,
		COLUMN_DOWNLOADS = 6
	};
	enum {
		PLAYLIST_RESULTS = 0,
		PLAYLIST_OWN = 1,
		PLAYLIST_NEW = 2,
		PLAYLIST_ALL = 3,
		PLAYLIST_LOTD = 4,
		PLAYLIST_RECORDS = 5,
		PLAYLIST_FRECORDS = 6,
		PLAYLIST_FLEVELS = 7,
		PLAYLIST_CLUB = 8,
		PLAYLIST_GAMES = 9
	};
	enum {
		DIFFICULTY_VERYEASY = 1,
		DIFFICULTY_BEGINNER = 2,
		DIFFICULTY_INTERMEDIATE = 3,
		DIFFICULTY_ADVANCED = 4,
		DIFFICULTY_EXPERT = 5,
		DIFFICULTY_ALL = 6
	};
	enum {
		DEFAULT_MAX_REPLY_BYTES = 16777216,
		CREATE_USER_TIMEOUT_MSEC = 10000,
		READ_PIECE_BYTES = 1023 // at most this much per read of the body
	};

private:
	String host;
	int port;
	String username;
	String password;
	HTTPClient request_client;
	String response_text;
	DVector<Uint8> response_data;
	int received = 0;
	int request_type = REQUEST_NONE;
	int status = STATUS_NONE;
	int response_size = -1;

	// Requests.
	Error begin_request();
	void request_started(int p_kind);
	Error send_get(int p_kind, const String &p_path);
	Error fail_request();
	Error collect_body();
	bool read_body_pieces();

	// Levels as bytes.
	static Variant level_bytes(const IRef<Map> &p_map);
	static Error read_level(const IRef<Map> &p_map, const DVector<Uint8> &p_bytes);

	// Local store.
	static String local_path(int p_id, const String &p_file);
	static String listing_value(const String &p_text);

public:
	// The size a reply header of the current request announces, checked
	// against the cap; -1, reported, for a reply that cannot be taken.
	static int accepted_body_size(const String &p_header);
	// The obfuscation key: the setting "level_server/scramble_key", or the
	// built-in one.
	static String obfuscation_key();

	Error request_map(int p_mid);
	Error request_get(const String &p_path);
	Error request_listing(int p_playlist, int p_sort, int p_filter_col, const String &p_filter, bool p_desc, int p_page_size, int p_page, int p_difficulty);
	Error request_login(const String &p_path);
	Error request_upload_map(IRef<Map> p_map, Table<String, Variant> p_extra);
	Error request_upload_avatar(Table<String, Variant> p_extra);
	Error poll();

	int get_status() const { return status; }
	float get_progress() const { return request_client.get_progress(0.5, 0.5); }
	int get_request_size() const;
	String get_request_response();
	DVector<Uint8> get_request_response_vector() const;
	Error load_map_response(IRef<Map> p_map);
	int get_last_upload_id();
	void clear();

	String create_user(const String &p_user, const String &p_pass, const String &p_email, int p_avatar);
	String get_user_info(const String &p_text) const;
	String set_user_info(const String &p_text) const;

	// Local store.
	Error store_local_map(Table<String, Variant> p_table, const String &p_file = String());
	Error store_local_map_response(Table<String, Variant> p_table);
	Error load_local_map(int p_id, IRef<Map> p_map, const String &p_file = String());
	String get_local_listing() const;
	Image get_local_screenshot(int p_id) const;

	MapServer(const String &p_host, int p_port = 80, const String &p_username = String(), const String &p_password = String());
	MapServer(const MapServer &) = delete;
	MapServer &operator=(const MapServer &) = delete;
};

} // namespace Zennavold

#endif
