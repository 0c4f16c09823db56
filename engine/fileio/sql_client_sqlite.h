#ifndef SQL_CLIENT_SQLITE_H
#define SQL_CLIENT_SQLITE_H

#include "fileio/sql_client.h"

struct sqlite3;
struct sqlite3_stmt;

// SQL_Client on one SQLite database file. The connection is opened by the
// first statement and kept until the client goes, so a transaction runs on
// one connection from its begin to its end, and statements run with bound
// values are prepared once and reused. A statement that fails outside a
// transaction also drops the connection; the next statement opens it again.
// Text is sent and read back as UTF-8. One thread at a time uses a client
// (and so its connection), as with every engine container.
class SQL_Client_SQLite : public SQL_Client {
	enum {
		MAX_CACHED_STATEMENTS = 64,
		MAX_BUSY_STEPS = 20, // about 20 ms of waiting for another writer
		MAX_KEPT_BOUND_BYTES = 1 << 16,
	};

	sqlite3_stmt *statement = nullptr; // the open cursor's statement
	bool statement_cached = false; // it belongs to the cache: reset, not finalized
	int last_insert_ID = -1;
	sqlite3 *db = nullptr;
	String path; // the database file, resource schemes resolved
	int transaction_depth = 0;
	// Moves with every statement that may change what a select reads: all
	// but selects, transaction control included (read_version).
	int64_t write_epoch = 0;
	// What running a statement may do to the client's state, read from its
	// text once, when it is prepared.
	struct StatementKind {
		bool selects = false; // leaves the read version as it is
		bool inserts = false; // a success gives the last insert id
	};
	// Prepared statements of query_bound and their texts. A caller that
	// passes the same String each time is found by the text's address,
	// without comparing characters: the cached copy shares that text, so
	// the address cannot be reused for another one while it is cached.
	struct CachedStatement {
		String sql;
		sqlite3_stmt *statement = nullptr;
		StatementKind kind;
	};
	CachedStatement statement_cache[MAX_CACHED_STATEMENTS];
	int cached_statements = 0;
	// The ASCII texts and the blobs bound to the statement being run, where
	// SQLite reads them in place instead of copying each. The first
	// bound_used bytes stay as they are until the statement is released,
	// which unbinds them. The buffer grows and is kept, up to
	// MAX_KEPT_BOUND_BYTES.
	Vector<char> bound_bytes;
	int bound_used = 0;

	Error open_db();
	void close_db();
	// Leaves a statement ready for reuse (cached), with nothing bound, or
	// finalizes it.
	static void release(sqlite3_stmt *p_statement, bool p_cached);
	void end_cursor();
	// Steps, retrying while the database is busy; r_max_attempts is 0 when
	// the last attempt was still busy.
	int step(sqlite3_stmt *p_statement, int &r_max_attempts);
	// The first step of a statement: a row opens the cursor on it, the end
	// closes it. Anything else is a failure, reported, except a row a UNIQUE
	// constraint refuses where p_tell_unique: ERR_ALREADY_EXISTS, quietly.
	Error start_cursor(sqlite3_stmt *p_statement, bool p_cached, bool p_tell_unique = false);
	// Whether the failed statement only broke a UNIQUE constraint: SQLite
	// undid that statement alone and the transaction goes on.
	bool refused_as_duplicate() const;
	// query_bound and insert_bound.
	Error run_bound(const String &p_sql, const Variant *p_values, int p_count, bool p_tell_unique, const LentBytes *p_lent = nullptr);
	// The prepared form of p_sql and its kind, from the cache when it was
	// seen before; null (reported) when it does not compile, with the kind
	// still read. r_cached tells whether the cache keeps it.
	sqlite3_stmt *prepared(const String &p_sql, bool &r_cached, StatementKind &r_kind);
	// The value at p_lent->at, where p_lent is given, is bound from its bytes.
	Error bind_values(sqlite3_stmt *p_statement, const Variant *p_values, int p_count, const LentBytes *p_lent);
	// Binds one value, text and blobs in place where there is room; r_grew
	// is set when making room moved the values bound before.
	int bind_value(sqlite3_stmt *p_statement, int p_index, const Variant &p_value, bool &r_grew);
	int bind_bytes(sqlite3_stmt *p_statement, int p_index, const Uint8 *p_bytes, int p_size, bool &r_grew);
	// p_len more bytes (at least one) of bound_bytes, or null when the
	// buffer cannot grow.
	char *bound_room(int p_len, bool &r_grew);
	// Reports SQLite's message for the failed statement and drops the
	// cursor, and the connection when no transaction holds it.
	void drop_failed_statement();
	// One of the transaction control statements, run on the open connection.
	Error run_control(const char *p_sql);
	// SQLite undoes a whole transaction by itself after some failures (a
	// full disk, a lost lock).
	bool transaction_lost() const;
	static StatementKind kind_of(const String &p_sql);
	// Notes what a statement about to run may have done: a write moves the
	// read version.
	void note_statement(const StatementKind &p_kind);
	void remember_insert(const StatementKind &p_kind);
	// Whether column p_column of the current row can be read (reported).
	Error check_column(int p_column);

public:
	Error query(String p_sql) override;
	Error query_bound(const String &p_sql, const Variant *p_values, int p_count) override;
	bool tells_unique_conflicts() override;
	Error insert_bound(const String &p_sql, const Variant *p_values, int p_count) override;
	Error query_bound_lent(const String &p_sql, const Variant *p_values, int p_count, const LentBytes &p_lent, bool p_insert) override;
	int get_last_insert_ID(String p_table, String p_field) const override;
	bool cursor_next() override;
	String cursor_get_column_name(int p_column) override;
	int cursor_get_column_type(int p_column) override;
	Error cursor_get_column(int p_column, Variant &r_value) override;
	Error cursor_get_column_bytes(int p_column, Vector<Uint8> &r_bytes) override;
	bool cursor_lend_column(int p_column, Variant::Type p_type, const Uint8 *&r_bytes, int &r_len) override;
	bool cursor_is_at_end() override;
	void cursor_close() override;
	String get_custom_string(int p_custom) override;
	String make_blob(const Uint8 *p_data, int p_len) override;
	Error transaction_begin() override;
	Error transaction_end() override;
	Error transaction_cancel() override;
	bool in_transaction() override;
	// Opening creates the file, so it is there once a statement ran.
	bool database_exists() override;
	int64_t read_version() override;

	// Whether a database can be opened (or created) at p_path.
	static bool test(String p_path);

	// Opens nothing yet; p_path may use the resource schemes.
	explicit SQL_Client_SQLite(String p_path);
	~SQL_Client_SQLite() override;
};

#endif
