/*
 * Fallbacks for the operations a client may leave out. They lead down to what it must supply:
 * insert_bound goes to query_bound, which goes to query when there are no values. The yes-or-no
 * answers claim no ability the client has not declared by overriding them.
 */
#include "fileio/sql_client.h"

#include "types/dvector_lock.h"
#include "types/error_macros.h"

#include <cstring>

Error SQL_Client::cursor_get_column_bytes(int p_column, Vector<Uint8> &r_bytes) {
	r_bytes.clear();
	Variant value;
	Error err = cursor_get_column(p_column, value);
	// A column of another type returns OK with r_bytes empty, so the caller cannot tell it from an
	// empty blob by the result.
	if (err || value.get_type() != Variant::BYTE_ARRAY)
		return err;
	DVector<Uint8> array = value.get_byte_array();
	err = r_bytes.resize(array.size());
	if (err)
		return err;
	DVectorReadLock<Uint8> bytes(array);
	memcpy(&r_bytes[0], bytes.ptr(), array.size());
	return OK;
}

bool SQL_Client::cursor_lend_column(int p_column, Variant::Type p_type, const Uint8 *&r_bytes, int &r_len) {
	return false;
}

Error SQL_Client::query_bound(const String &p_sql, const Variant *p_values, int p_count) {
	ERR_FAIL_COND_V(p_count > 0, ERR_UNAVAILABLE);
	return query(p_sql);
}

bool SQL_Client::tells_unique_conflicts() {
	return false;
}

Error SQL_Client::insert_bound(const String &p_sql, const Variant *p_values, int p_count) {
	return query_bound(p_sql, p_values, p_count);
}

Error SQL_Client::query_bound_lent(const String &p_sql, const Variant *p_values, int p_count, const LentBytes &p_lent, bool p_insert) {
	// This refuses a p_count of 0 too, as no index is below it, so &values[0] exists further down.
	ERR_FAIL_COND_V(p_lent.at<0 || p_lent.at>=p_count, ERR_INVALID_PARAMETER);
	Vector<Variant> values;
	Error err = values.resize(p_count);
	ERR_FAIL_COND_V(err!=OK, err);
	for (int i = 0; i < p_count; i++)
		values[i] = p_values[i];
	if (p_lent.bytes && p_lent.size > 0)
		values[p_lent.at].set_byte_array(DVector<Uint8>(p_lent.bytes, p_lent.size));
	else
		values[p_lent.at] = Variant();
	return p_insert ? insert_bound(p_sql, &values[0], p_count) : query_bound(p_sql, &values[0], p_count);
}

bool SQL_Client::in_transaction() {
	return false;
}

bool SQL_Client::database_exists() {
	return true;
}

int64_t SQL_Client::read_version() {
	return -1;
}

SQL_Client::~SQL_Client() {
}
