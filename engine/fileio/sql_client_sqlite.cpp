#include "fileio/sql_client_sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "types/dvector_lock.h"
#include "os/file_access.h"
#include "types/error_macros.h"

namespace {

// The client's cursor, statement cache and bound bytes have no lock of
// their own, so a connection serves one thread at a time already: SQLite's
// per-connection lock would only add a lock and an unlock to every call.
const int OPEN_FLAGS = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;

// Whether p_text starts with p_word (lower case), ignoring blanks and
// control characters in front and the case of letters.
bool begins_with_nocase(const String &p_text, const char *p_word) {
	const CharType *c = p_text.c_str();
	while (*c && *c <= 32)
		c++;
	for (; *p_word; c++, p_word++) {
		CharType lower = (*c >= 'A' && *c <= 'Z') ? CharType(*c + ('a' - 'A')) : *c;
		if (lower != CharType(*p_word))
			return false;
	}
	return true;
}

// Text from the database is UTF-8; bytes that are not are kept one
// character each rather than lost.
String decode_text(const unsigned char *p_text) {
	String res;
	if (!p_text || !res.parse_utf8((const char *)p_text))
		return res;
	for (const unsigned char *c = p_text; *c; c++)
		res += CharType(*c);
	return res;
}

Variant::Type variant_type_of(int p_sqlite_type) {
	switch (p_sqlite_type) {
		case SQLITE_INTEGER: return Variant::INT;
		case SQLITE_FLOAT: return Variant::REAL;
		case SQLITE_TEXT: return Variant::STRING;
		case SQLITE_BLOB: return Variant::BYTE_ARRAY;
		default: return Variant::NIL;
	}
}

Variant blob_value(sqlite3_stmt *p_statement, int p_column) {
	const void *bytes = sqlite3_column_blob(p_statement, p_column);
	int len = sqlite3_column_bytes(p_statement, p_column);
	DVector<Uint8> array((const Uint8 *)bytes, len);
	Variant value;
	value.set_byte_array(array); // an empty blob is refused, with its report
	return value;
}

} // namespace

Error SQL_Client_SQLite::open_db() {
	if (db)
		return OK;
	int rc = sqlite3_open_v2(path.utf8().get_data(), &db, OPEN_FLAGS, nullptr);
	if (rc != 0) {
		sqlite3_close(db); // a handle is made even when the open fails
		db = nullptr;
	}
	ERR_FAIL_COND_V(rc!=0, ERR_CANT_OPEN);
	return OK;
}

void SQL_Client_SQLite::close_db() {
	end_cursor();
	for (int i = 0; i < cached_statements; i++) {
		sqlite3_finalize(statement_cache[i].statement);
		statement_cache[i] = CachedStatement();
	}
	cached_statements = 0;
	if (db)
		sqlite3_close(db);
	db = nullptr;
	transaction_depth = 0; // closing rolls back whatever was still open
}

void SQL_Client_SQLite::release(sqlite3_stmt *p_statement, bool p_cached) {
	if (p_cached) {
		sqlite3_reset(p_statement);
		sqlite3_clear_bindings(p_statement); // nothing left pointing into bound_bytes
	} else
		sqlite3_finalize(p_statement);
}

void SQL_Client_SQLite::end_cursor() {
	if (statement)
		release(statement, statement_cached);
	statement = nullptr;
}

int SQL_Client_SQLite::step(sqlite3_stmt *p_statement, int &r_max_attempts) {
	r_max_attempts = MAX_BUSY_STEPS;
	int rc = sqlite3_step(p_statement);
	while (rc == SQLITE_BUSY && --r_max_attempts > 0) {
		sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
		vfs->xSleep(vfs, 1000);
		rc = sqlite3_step(p_statement);
	}
	return rc;
}

void SQL_Client_SQLite::drop_failed_statement() {
	ERR_PRINT(sqlite3_errmsg(db));
	end_cursor();
	if (transaction_depth == 0)
		close_db();
}

bool SQL_Client_SQLite::refused_as_duplicate() const {
	bool transaction_kept = transaction_depth == 0 || !transaction_lost(); // no ON CONFLICT ROLLBACK in the schema
	return sqlite3_extended_errcode(db) == SQLITE_CONSTRAINT_UNIQUE && transaction_kept;
}

Error SQL_Client_SQLite::start_cursor(sqlite3_stmt *p_statement, bool p_cached, bool p_tell_unique) {
	statement = p_statement;
	statement_cached = p_cached;
	int max_attempts;
	int rc = step(statement, max_attempts);
	if (rc == SQLITE_DONE)
		end_cursor();
	if (rc == SQLITE_ROW || rc == SQLITE_DONE)
		rc = 0;
	if (rc != 0 && p_tell_unique && refused_as_duplicate()) {
		end_cursor();
		return ERR_ALREADY_EXISTS;
	}
	if (rc != 0)
		drop_failed_statement();
	ERR_FAIL_COND_V(rc!=0, ERROR_QUERY_FAILED);
	return OK;
}

sqlite3_stmt *SQL_Client_SQLite::prepared(const String &p_sql, bool &r_cached, StatementKind &r_kind) {
	r_cached = true;
	const CachedStatement *found = nullptr;
	for (int i = 0; i < cached_statements && !found; i++)
		if (statement_cache[i].sql.c_str() == p_sql.c_str())
			found = &statement_cache[i];
	for (int i = 0; i < cached_statements && !found; i++)
		if (statement_cache[i].sql == p_sql)
			found = &statement_cache[i];
	if (found) {
		r_kind = found->kind;
		return found->statement;
	}

	r_kind = kind_of(p_sql);
	sqlite3_stmt *stmt = nullptr;
	int rc = sqlite3_prepare_v2(db, p_sql.utf8().get_data(), -1, &stmt, nullptr);
	if (rc != 0) {
		sqlite3_finalize(stmt);
		drop_failed_statement();
	}
	ERR_FAIL_COND_V(rc!=0, nullptr);
	ERR_FAIL_COND_V(!stmt, nullptr); // no statement in the text
	r_cached = cached_statements < MAX_CACHED_STATEMENTS;
	if (r_cached)
		statement_cache[cached_statements++] = { p_sql, stmt, r_kind };
	return stmt;
}

char *SQL_Client_SQLite::bound_room(int p_len, bool &r_grew) {
	Sint64 end = Sint64(bound_used) + p_len;
	if (end > bound_bytes.size()) {
		// Doubling keeps the growth rare; a refused size has reported.
		Sint64 size = MAX(end, Sint64(bound_bytes.size()) * 2);
		if (size > INT_MAX || bound_bytes.resize(int(size)) != OK)
			return nullptr;
		r_grew = true;
	}
	char *room = &bound_bytes[bound_used];
	bound_used = int(end);
	return room;
}

// Values bound from elsewhere are copied by SQLite, so the caller's may go
// at once; those in bound_bytes stay until the statement is released.
int SQL_Client_SQLite::bind_value(sqlite3_stmt *p_statement, int p_index, const Variant &p_value, bool &r_grew) {
	switch (p_value.get_type()) {
		case Variant::NIL:
			return sqlite3_bind_null(p_statement, p_index);
		case Variant::BOOL:
		case Variant::INT:
			return sqlite3_bind_int(p_statement, p_index, p_value.get_int());
		case Variant::REAL:
			return sqlite3_bind_double(p_statement, p_index, p_value.get_real());
		case Variant::STRING: {
			String text = p_value.get_string();
			int ascii = text.ascii_text_length();
			char *room = ascii > 0 ? bound_room(ascii, r_grew) : nullptr;
			if (room) {
				std::copy(text.c_str(), text.c_str() + ascii, room);
				return sqlite3_bind_text(p_statement, p_index, room, ascii, SQLITE_STATIC);
			}
			CharString utf8 = text.utf8();
			return sqlite3_bind_text(p_statement, p_index, utf8.get_data(), utf8.length(), SQLITE_TRANSIENT);
		}
		case Variant::BYTE_ARRAY: {
			DVectorReadView<Uint8> bytes(p_value.byte_array_in_place());
			return bind_bytes(p_statement, p_index, bytes.ptr(), bytes.size(), r_grew);
		}
		default:
			return SQLITE_MISMATCH;
	}
}

int SQL_Client_SQLite::bind_bytes(sqlite3_stmt *p_statement, int p_index, const Uint8 *p_bytes, int p_size, bool &r_grew) {
	if (!p_bytes || p_size <= 0) // as an empty array
		return sqlite3_bind_null(p_statement, p_index);
	char *room = bound_room(p_size, r_grew);
	if (!room)
		return sqlite3_bind_blob(p_statement, p_index, p_bytes, p_size, SQLITE_TRANSIENT);
	memcpy(room, p_bytes, p_size);
	return sqlite3_bind_blob(p_statement, p_index, room, p_size, SQLITE_STATIC);
}

// Room made for a later value may move those bound before it: the values
// are then bound once more, into the grown buffer, where all of them fit.
Error SQL_Client_SQLite::bind_values(sqlite3_stmt *p_statement, const Variant *p_values, int p_count, const LentBytes *p_lent) {
	ERR_FAIL_COND_V(p_count!=sqlite3_bind_parameter_count(p_statement), ERR_INVALID_PARAMETER);
	// Nothing points into the buffer now: one grown for a large value is
	// not kept for every statement after it.
	if (bound_bytes.size() > MAX_KEPT_BOUND_BYTES)
		bound_bytes.clear();
	bool grew = true;
	for (int pass = 0; pass < 2 && grew; pass++) {
		grew = false;
		bound_used = 0;
		for (int i = 0; i < p_count; i++) {
			bool lent = p_lent && i == p_lent->at;
			int rc = lent ? bind_bytes(p_statement, i + 1, p_lent->bytes, p_lent->size, grew) : bind_value(p_statement, i + 1, p_values[i], grew);
			ERR_FAIL_COND_V(rc!=SQLITE_OK, ERR_INVALID_PARAMETER);
		}
	}
	return OK;
}

SQL_Client_SQLite::StatementKind SQL_Client_SQLite::kind_of(const String &p_sql) {
	StatementKind kind;
	kind.selects = begins_with_nocase(p_sql, "select");
	kind.inserts = begins_with_nocase(p_sql, "insert");
	return kind;
}

void SQL_Client_SQLite::note_statement(const StatementKind &p_kind) {
	if (!p_kind.selects)
		write_epoch++;
}

void SQL_Client_SQLite::remember_insert(const StatementKind &p_kind) {
	if (p_kind.inserts)
		last_insert_ID = int(sqlite3_last_insert_rowid(db));
}

Error SQL_Client_SQLite::query(String p_sql) {
	end_cursor();
	Error err = open_db();
	if (err)
		return err;
	String sql = p_sql.strip_edges();
	StatementKind kind = kind_of(sql);
	note_statement(kind);

	if (kind.selects) {
		sqlite3_stmt *stmt = nullptr;
		int rc = sqlite3_prepare_v2(db, sql.utf8().get_data(), -1, &stmt, nullptr);
		if (rc != 0) {
			sqlite3_finalize(stmt);
			drop_failed_statement();
		}
		ERR_FAIL_COND_V(rc!=0, ERROR_QUERY_FAILED);
		return start_cursor(stmt, false);
	}

	int rc = sqlite3_exec(db, sql.utf8().get_data(), nullptr, nullptr, nullptr);
	if (rc != 0)
		drop_failed_statement();
	ERR_FAIL_COND_V(rc!=0, ERROR_QUERY_FAILED);
	remember_insert(kind);
	return OK;
}

Error SQL_Client_SQLite::query_bound(const String &p_sql, const Variant *p_values, int p_count) {
	return run_bound(p_sql, p_values, p_count, false);
}

bool SQL_Client_SQLite::tells_unique_conflicts() {
	return true;
}

Error SQL_Client_SQLite::insert_bound(const String &p_sql, const Variant *p_values, int p_count) {
	return run_bound(p_sql, p_values, p_count, true);
}

Error SQL_Client_SQLite::query_bound_lent(const String &p_sql, const Variant *p_values, int p_count, const LentBytes &p_lent, bool p_insert) {
	return run_bound(p_sql, p_values, p_count, p_insert, &p_lent);
}

Error SQL_Client_SQLite::run_bound(const String &p_sql, const Variant *p_values, int p_count, bool p_tell_unique, const LentBytes *p_lent) {
	end_cursor();
	Error err = open_db();
	if (err)
		return err;
	bool cached;
	StatementKind kind;
	sqlite3_stmt *stmt = prepared(p_sql, cached, kind);
	note_statement(kind); // told by its text, whether it compiles or not
	if (!stmt)
		return ERROR_QUERY_FAILED;
	err = bind_values(stmt, p_values, p_count, p_lent);
	if (err) {
		release(stmt, cached);
		return err;
	}
	err = start_cursor(stmt, cached, p_tell_unique);
	if (err == OK)
		remember_insert(kind);
	return err;
}

int SQL_Client_SQLite::get_last_insert_ID(String p_table, String p_field) const {
	return last_insert_ID;
}

bool SQL_Client_SQLite::cursor_next() {
	ERR_FAIL_COND_V(!db, false);
	if (!statement)
		return false;
	int max_attempts;
	int rc = step(statement, max_attempts);
	ERR_FAIL_COND_V(max_attempts==0, false);
	if (rc == SQLITE_ROW)
		return true;
	// The end of the rows, or a failure part way through them: either way
	// there is no row to read.
	if (rc != SQLITE_DONE)
		drop_failed_statement();
	end_cursor();
	return false;
}

String SQL_Client_SQLite::cursor_get_column_name(int p_column) {
	ERR_FAIL_COND_V(!statement, "");
	ERR_FAIL_INDEX_V(p_column, sqlite3_column_count(statement), "");
	return decode_text((const unsigned char *)sqlite3_column_name(statement, p_column));
}

int SQL_Client_SQLite::cursor_get_column_type(int p_column) {
	ERR_FAIL_COND_V(!statement, Variant::NIL);
	ERR_FAIL_INDEX_V(p_column, sqlite3_column_count(statement), Variant::NIL);
	return variant_type_of(sqlite3_column_type(statement, p_column));
}

Error SQL_Client_SQLite::check_column(int p_column) {
	ERR_FAIL_COND_V(!db, ERR_UNCONFIGURED);
	ERR_FAIL_COND_V(!statement, ERR_UNCONFIGURED);
	ERR_FAIL_INDEX_V(p_column, sqlite3_column_count(statement), ERR_INVALID_PARAMETER);
	return OK;
}

Error SQL_Client_SQLite::cursor_get_column(int p_column, Variant &r_value) {
	r_value = Variant();
	Error err = check_column(p_column);
	if (err)
		return err;
	switch (sqlite3_column_type(statement, p_column)) {
		case SQLITE_INTEGER:
			r_value = int(sqlite3_column_int(statement, p_column));
			break;
		case SQLITE_FLOAT:
			r_value = sqlite3_column_double(statement, p_column);
			break;
		case SQLITE_TEXT:
			r_value = decode_text(sqlite3_column_text(statement, p_column));
			break;
		case SQLITE_BLOB:
			r_value = blob_value(statement, p_column);
			break;
		default:
			break;
	}
	return OK;
}

Error SQL_Client_SQLite::cursor_get_column_bytes(int p_column, Vector<Uint8> &r_bytes) {
	r_bytes.clear();
	Error err = check_column(p_column);
	if (err)
		return err;
	const void *bytes = sqlite3_column_blob(statement, p_column);
	int len = sqlite3_column_bytes(statement, p_column);
	err = r_bytes.resize(len);
	if (err == OK && len > 0)
		memcpy(&r_bytes[0], bytes, len);
	return err;
}

// Only a value stored as p_type is lent: asking SQLite for another form
// would convert it in place.
bool SQL_Client_SQLite::cursor_lend_column(int p_column, Variant::Type p_type, const Uint8 *&r_bytes, int &r_len) {
	if (!statement || p_column < 0 || p_column >= sqlite3_column_count(statement))
		return false;
	int stored = sqlite3_column_type(statement, p_column);
	if (p_type == Variant::STRING && stored == SQLITE_TEXT)
		r_bytes = sqlite3_column_text(statement, p_column);
	else if (p_type == Variant::BYTE_ARRAY && stored == SQLITE_BLOB)
		r_bytes = (const Uint8 *)sqlite3_column_blob(statement, p_column);
	else
		return false;
	r_len = sqlite3_column_bytes(statement, p_column);
	return r_bytes != nullptr;
}

bool SQL_Client_SQLite::cursor_is_at_end() {
	return !statement;
}

void SQL_Client_SQLite::cursor_close() {
	ERR_FAIL_COND(!db);
	end_cursor();
}

String SQL_Client_SQLite::get_custom_string(int p_custom) {
	return p_custom == CUSTOM_CURRENT_TIMESTAMP ? String("current_timestamp") : String();
}

String SQL_Client_SQLite::make_blob(const Uint8 *p_data, int p_len) {
	static const char digits[] = "0123456789ABCDEF";
	String res = "x'";
	for (int i = 0; i < p_len; i++) {
		res += CharType(digits[p_data[i] >> 4]);
		res += CharType(digits[p_data[i] & 0xF]);
	}
	res += CharType('\'');
	return res;
}

Error SQL_Client_SQLite::run_control(const char *p_sql) {
	end_cursor();
	write_epoch++;
	bool cached;
	StatementKind kind;
	sqlite3_stmt *stmt = prepared(p_sql, cached, kind);
	if (!stmt)
		return ERROR_QUERY_FAILED;
	return start_cursor(stmt, cached);
}

bool SQL_Client_SQLite::transaction_lost() const {
	return !db || sqlite3_get_autocommit(db);
}

// The outermost level is a plain transaction; inner levels are savepoints,
// so cancelling one undoes only its own statements.
Error SQL_Client_SQLite::transaction_begin() {
	Error err = open_db();
	if (err)
		return err;
	err = run_control(transaction_depth == 0 ? "BEGIN" : "SAVEPOINT nested");
	if (err == OK)
		transaction_depth++;
	return err;
}

Error SQL_Client_SQLite::transaction_end() {
	ERR_FAIL_COND_V(transaction_depth==0, ERR_BUG);
	transaction_depth--;
	// Statements since the begin were undone already: nothing can be kept.
	ERR_FAIL_COND_V(transaction_lost(), ERROR_QUERY_FAILED);
	// A commit that fails drops the connection, which rolls back the rest.
	return run_control(transaction_depth > 0 ? "RELEASE nested" : "COMMIT");
}

Error SQL_Client_SQLite::transaction_cancel() {
	ERR_FAIL_COND_V(transaction_depth==0, ERR_BUG);
	transaction_depth--;
	if (transaction_lost())
		return OK;
	if (transaction_depth == 0)
		return run_control("ROLLBACK");
	Error err = run_control("ROLLBACK TO nested");
	Error released = run_control("RELEASE nested");
	return err ? err : released;
}

bool SQL_Client_SQLite::in_transaction() {
	return transaction_depth > 0 && !transaction_lost();
}

int64_t SQL_Client_SQLite::read_version() {
	return in_transaction() ? write_epoch : -1;
}

bool SQL_Client_SQLite::database_exists() {
	if (db)
		return true;
	// Opened read-only, a missing file is not created.
	sqlite3 *handle = nullptr;
	int rc = sqlite3_open_v2(path.utf8().get_data(), &handle, SQLITE_OPEN_READONLY, nullptr);
	sqlite3_close(handle);
	return rc == SQLITE_OK;
}

bool SQL_Client_SQLite::test(String p_path) {
	sqlite3 *handle = nullptr;
	int rc = sqlite3_open_v2(FileAccess::fix_path(p_path).utf8().get_data(), &handle, OPEN_FLAGS, nullptr);
	sqlite3_close(handle);
	return rc == 0;
}

SQL_Client_SQLite::SQL_Client_SQLite(String p_path) :
		path(FileAccess::fix_path(p_path)) {
}

SQL_Client_SQLite::~SQL_Client_SQLite() {
	close_db();
}
