#ifndef SQL_CLIENT_H
#define SQL_CLIENT_H

#include "types/error_list.h"
#include "types/string/ustring.h"
#include "types/variant.h"
#include "types/vector.h"

// The engine's SQL connection: runs statements, walks the rows of a result
// with one cursor, reads columns as Variants. The object database is its
// main user; scripts also create clients and run their own statements.
//
// Values that come from data (paths, names, blobs) never become part of a
// statement's text: they are bound to its "?" placeholders with query_bound.
class SQL_Client {
public:
	enum {
		CUSTOM_CURRENT_TIMESTAMP = 0
	};
	// The client's own failure code; no engine Error has the value 19.
	static constexpr Error ERROR_QUERY_FAILED = Error(19);

	// Runs a statement written by the caller, as it is. A select leaves the
	// cursor on its first row, or at its end when there is none.
	virtual Error query(String p_sql) = 0;
	// Runs one statement with p_count values bound to its placeholders, in
	// order. A statement that yields rows leaves the cursor on the first.
	// A client that cannot bind values (one written in a script) runs a
	// statement without values through query and refuses the others, so
	// data never ends up pasted into statement text.
	virtual Error query_bound(const String &p_sql, const Variant *p_values, int p_count);
	// Whether insert_bound tells a row that a UNIQUE constraint refuses from
	// other failures. A caller that cannot learn it from the insert looks
	// for a holder of the value first.
	virtual bool tells_unique_conflicts();
	// Runs an insert as query_bound does, except that where
	// tells_unique_conflicts(), a row a UNIQUE constraint refuses is answered
	// ERR_ALREADY_EXISTS with no report, nothing written and the connection
	// kept, so the caller can try another value.
	virtual Error insert_bound(const String &p_sql, const Variant *p_values, int p_count);
	// A blob bound in place of one of the values: the bytes stay the
	// caller's and are read only during the call that binds them.
	struct LentBytes {
		int at; // index of the value it replaces, below the count
		const Uint8 *bytes;
		int size; // no bytes bind NULL, as an empty array does
	};
	// query_bound, or insert_bound where p_insert, with the value at
	// p_lent.at bound from p_lent's bytes, so a caller that holds a blob
	// already makes no array of it. By default the bytes are copied into an
	// array and bound as it.
	virtual Error query_bound_lent(const String &p_sql, const Variant *p_values, int p_count, const LentBytes &p_lent, bool p_insert);
	// The row id of the last successful insert; the arguments name the
	// table and key column for clients that need them.
	virtual int get_last_insert_ID(String p_table, String p_field) const = 0;
	// Moves to the next row; false at the end.
	virtual bool cursor_next() = 0;
	virtual String cursor_get_column_name(int p_column) = 0;
	// A Variant::Type; an int, since a client written in a script may answer
	// any number.
	virtual int cursor_get_column_type(int p_column) = 0;
	virtual Error cursor_get_column(int p_column, Variant &r_value) = 0;
	// The bytes of a blob column copied into r_bytes, for clients that can
	// read stored data without building a Variant first; by default it is
	// read through cursor_get_column.
	virtual Error cursor_get_column_bytes(int p_column, Vector<Uint8> &r_bytes);
	// Lends the bytes of column p_column of the current row where it holds
	// a value of p_type (STRING: its UTF-8, a zero byte after the r_len
	// counted ones; BYTE_ARRAY: the blob), for a reader that needs no copy.
	// They stay valid until the cursor moves or closes. False, with nothing
	// lent, for a value of another type and for a client that cannot lend:
	// cursor_get_column reads every column.
	virtual bool cursor_lend_column(int p_column, Variant::Type p_type, const Uint8 *&r_bytes, int &r_len);
	virtual bool cursor_is_at_end() = 0;
	virtual void cursor_close() = 0;
	// SQL text of a server-side value, such as CUSTOM_CURRENT_TIMESTAMP.
	virtual String get_custom_string(int p_custom) = 0;
	// A blob literal for statements written as text.
	virtual String make_blob(const Uint8 *p_data, int p_len) = 0;
	// Statements between begin and end take effect together or, after
	// cancel, not at all. Transactions nest: an inner cancel undoes only
	// what ran since its own begin.
	virtual Error transaction_begin() = 0;
	virtual Error transaction_end() = 0;
	virtual Error transaction_cancel() = 0;
	// Whether a transaction begun with transaction_begin is open and still
	// in effect; a client that cannot tell answers false.
	virtual bool in_transaction();

	// Whether the database is there already; a client that creates it on its
	// first statement answers false before that. A server's always is.
	virtual bool database_exists();

	// A number that stays the same for as long as what the client reads
	// cannot have changed: inside one transaction, with nothing but selects
	// run since. -1 where the client cannot tell, and outside a transaction,
	// where another connection may write between two statements.
	virtual int64_t read_version();

	virtual ~SQL_Client();
};

#endif
