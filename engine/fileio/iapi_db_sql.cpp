#include "fileio/iapi_db_sql.h"

#include <cstring>

#include "fileio/deserializer_buffer.h"
#include "fileio/serializer_array.h"
#include "types/error_macros.h"
#include "types/iapi/deferred_dependencies.h"
#include "types/iapi/property_list_memo.h"

namespace {

// Indexed by IAPI_DB_SQL::Statement. The prefix forms take a LIKE pattern
// whose own wildcards are escaped with "\".
const char *const STATEMENT_TEXTS[] = {
	"SELECT \"id\" FROM \"objects\" WHERE \"id\"=?;",
	"UPDATE \"objects\" SET \"path\"=?,\"type\"=?,\"creation_params\"=?,\"data\"=? WHERE \"id\"=?;",
	"INSERT INTO \"objects\" (\"path\",\"type\",\"creation_params\",\"data\") VALUES(?,?,?,?);",
	"delete from dependencies where \"id\"= ?",
	"insert into \"dependencies\" (\"id\", \"depends_id\") values(?, ?)",
	"SELECT \"data\" FROM \"objects\" WHERE \"id\"=?;",
	"SELECT \"type\" FROM \"objects\" WHERE \"id\"=?;",
	"SELECT \"path\" FROM \"objects\" WHERE \"id\"=?;",
	"SELECT \"id\" FROM \"objects\" WHERE \"path\"=?;",
	"UPDATE \"objects\" SET \"path\"=? WHERE \"id\"=?;",
	"SELECT \"creation_params\" FROM \"objects\" WHERE \"id\"=?;",
	"SELECT \"type\",\"creation_params\",\"data\" FROM \"objects\" WHERE \"id\"=?;",
	"SELECT \"id\",\"path\",\"type\" FROM \"objects\" ORDER BY \"path\";",
	"SELECT \"id\",\"path\",\"type\" FROM \"objects\" WHERE \"path\"=? ORDER BY \"path\";",
	"SELECT \"id\",\"path\",\"type\" FROM \"objects\" WHERE \"path\" LIKE ? ESCAPE '\\' ORDER BY \"path\";",
	"SELECT \"id\",\"path\",\"type\" FROM \"objects\" ORDER BY \"type\";",
	"SELECT \"id\",\"path\",\"type\" FROM \"objects\" WHERE \"type\"=? ORDER BY \"path\";",
	"SELECT \"id\",\"path\",\"type\" FROM \"objects\" WHERE \"type\" LIKE ? ESCAPE '\\' ORDER BY \"path\";",
};

// Ids are assigned once and never reused, so a stale reference to a deleted
// object cannot reach a newer one. The index keeps "dependencies" quick to
// clear for one object.
const char *const CREATE_TABLES =
		"CREATE TABLE IF NOT EXISTS \"objects\" (\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, "
		"\"path\" TEXT NOT NULL UNIQUE, \"type\" TEXT NOT NULL, \"creation_params\" BLOB, \"data\" BLOB);"
		"CREATE TABLE IF NOT EXISTS \"dependencies\" (\"id\" INTEGER NOT NULL, \"depends_id\" INTEGER NOT NULL);"
		"CREATE INDEX IF NOT EXISTS \"dependencies_by_id\" ON \"dependencies\" (\"id\");";

// What IAPI::serialize_creation_params writes for an object without
// creation parameters: the closing empty path alone, its count (length plus
// one) and its zero byte.
const Uint8 NO_PARAMS[] = { 1, 0, 0, 0, 0 };

bool is_no_params(const Uint8 *p_bytes, int p_len) {
	return p_len == int(sizeof(NO_PARAMS)) && memcmp(p_bytes, NO_PARAMS, p_len) == 0;
}

// The LIKE pattern of everything that starts with p_prefix.
String like_prefix(const String &p_prefix) {
	String pattern;
	for (int i = 0; i < p_prefix.length(); i++) {
		CharType c = p_prefix[i];
		if (c == '\\' || c == '%' || c == '_')
			pattern += CharType('\\');
		pattern += c;
	}
	return pattern + "%";
}

// The blob the store keeps, copied for a reader: the reading runs scripts,
// which may have the store read another row.
Error copy_bytes(const Vector<Uint8> &p_from, Vector<Uint8> &r_to) {
	Error err = r_to.resize(p_from.size());
	if (err == OK && p_from.size() > 0)
		memcpy(&r_to[0], &p_from[0], p_from.size());
	return err;
}

// Runs p_read on a reader over the bytes of a blob column, which finds the
// texts it read before in p_names where it is given them.
template <class F>
Error read_blob(Vector<Uint8> &p_bytes, DeserializerNames *p_names, F p_read) {
	DeserializerBuffer reader(p_bytes.size() ? &p_bytes[0] : nullptr, p_bytes.size());
	reader.set_names(p_names);
	return p_read(&reader);
}

} // namespace

// The no_params array is shared only on the store's own thread: its count
// is the main thread's.
Error IAPI_DB_SQL::serialize_blobs(const IAPIRef &p_iapi, Variant &r_params, SerializerArray &r_data) {
	SerializerArray writer;
	Error err = p_iapi->serialize_creation_params(&writer);
	ERR_FAIL_COND_V(err!=OK, err);
	// Any pair written before the closing path makes the bytes longer.
	if (writer.get_size() == int(sizeof(NO_PARAMS)) && names_for_this_thread())
		r_params = no_params;
	else
		r_params.set_byte_array(writer.get_data());
	err = p_iapi->serialize(&r_data, IAPI::PropertyInfo::USAGE_DATABASE);
	ERR_FAIL_COND_V(err!=OK, err);
	return OK;
}

Error IAPI_DB_SQL::run(Statement p_statement, const Variant *p_values, int p_count) {
	return sql_client->query_bound(statements[p_statement], p_values, p_count);
}

Error IAPI_DB_SQL::write_row(Statement p_statement, const Variant *p_values, int p_count, const SQL_Client::LentBytes &p_data, bool p_insert) {
	return sql_client->query_bound_lent(statements[p_statement], p_values, p_count, p_data, p_insert);
}

template <class F>
Error IAPI_DB_SQL::select_row(Statement p_statement, const Variant &p_key, bool &r_found, F p_read) {
	r_found = false;
	if (!readable())
		return OK;
	Error err = run(p_statement, &p_key, 1);
	if (err)
		return err;
	r_found = !sql_client->cursor_is_at_end();
	if (r_found)
		err = p_read();
	sql_client->cursor_close();
	return err;
}

Error IAPI_DB_SQL::select_value(Statement p_statement, const Variant &p_key, Variant &r_value, bool &r_found) {
	r_value = Variant();
	return select_row(p_statement, p_key, r_found, [&] { return sql_client->cursor_get_column(0, r_value); });
}

String IAPI_DB_SQL::stored_path(const String &p_path, ObjID p_id) {
	String path = String::simplify_path(p_path);
	if (path.empty())
		path = String::simplify_path("object_" + String::num(p_id));
	return path;
}

String IAPI_DB_SQL::free_variant(const String &p_path, ObjID p_id) {
	ObjID holder = holder_of(p_path);
	if (holder == OBJ_INVALID_ID || holder == p_id)
		return p_path;
	int retry = 1;
	for (; retry <= 10001; retry++) {
		String candidate = p_path + "-" + String::num(retry + 1);
		holder = holder_of(candidate);
		if (holder == OBJ_INVALID_ID || holder == p_id)
			return candidate;
	}
	ERR_FAIL_COND_V(retry>10000, "");
	return "";
}

template <class F>
Error IAPI_DB_SQL::transacted(bool p_own, F p_write) {
	if (!p_own)
		return p_write();
	Error err = sql_client->transaction_begin();
	ERR_FAIL_COND_V(err!=OK, err);
	err = p_write();
	if (err) {
		sql_client->transaction_cancel();
		return err;
	}
	err = sql_client->transaction_end();
	ERR_FAIL_COND_V(err!=OK, err);
	return OK;
}

Error IAPI_DB_SQL::write_rows(const IAPIRef &p_iapi, String p_path, ObjID &r_id, bool p_nested) {
	r_id = p_iapi->get_ID();
	bool is_new = r_id == OBJ_INVALID_ID;
	if (!is_new) {
		Variant key = r_id;
		Error err = run(ROW_CHECK, &key, 1);
		ERR_FAIL_COND_V(err!=OK, err);
		ERR_FAIL_COND_V(sql_client->cursor_is_at_end(), ERR_BUG);
		sql_client->cursor_close();
		if (p_path.empty())
			p_path = get_path(r_id);
	}
	// A new object's insert tells by itself whether another row holds the
	// path, where the client can say so: the lookup waits for that answer.
	bool path_free = !is_new || !sql_client->tells_unique_conflicts();
	p_path = stored_path(p_path, r_id);
	if (path_free)
		p_path = free_variant(p_path, r_id);
	ERR_FAIL_COND_V(p_path=="", ERR_BUG);

	// The dependencies, the creation parameters and the data each walk the
	// property list: the object lists its properties once for all three,
	// names its type once for the row and the data, and reads the values
	// once for the dependencies and the data.
	PropertyListMemo listing(p_iapi.ptr());
	List<ObjID> dependencies;
	DeferredDependencies deferred(p_iapi.ptr(), &dependencies);
	p_iapi->get_dependency_list(&dependencies);
	String type = PropertyListMemo::persisted_type_of(p_iapi.ptr());
	ERR_FAIL_COND_V(!p_iapi->is_type( type ), ERR_INVALID_PARAMETER);
	Variant values[5] = { p_path, type, Variant(), Variant(), r_id };
	SerializerArray data;
	Error err = serialize_blobs(p_iapi, values[2], data);
	if (err)
		return err;
	deferred.finish();
	SQL_Client::LentBytes lent_data = { 3, data.lend_bytes(), data.get_size() };
	bool several_writes = !is_new || !dependencies.empty();
	return transacted(p_nested && several_writes, [&] { return write_statements(values, lent_data, is_new, path_free, dependencies, r_id); });
}

Error IAPI_DB_SQL::write_statements(Variant *p_values, const SQL_Client::LentBytes &p_data, bool p_is_new, bool p_path_free, const List<ObjID> &p_dependencies, ObjID &r_id) {
	Error err = p_is_new ? insert_object(p_values, p_data, p_path_free, r_id) : update_object(p_values, p_data);
	if (err)
		return err;
	for (const List<ObjID>::Iterator *E = p_dependencies.begin(); E; E = E->next()) {
		Variant row[2] = { r_id, E->get() };
		err = run(ADD_DEPENDENCY, row, 2);
		ERR_FAIL_COND_V(err!=OK, err);
	}
	return OK;
}

Error IAPI_DB_SQL::insert_object(Variant *p_values, const SQL_Client::LentBytes &p_data, bool p_path_free, ObjID &r_id) {
	Error err = write_row(INSERT_OBJECT, p_values, 4, p_data, !p_path_free);
	if (err == ERR_ALREADY_EXISTS && !p_path_free)
		return insert_at_free_variant(p_values[0].get_string(), p_values, p_data, r_id);
	ERR_FAIL_COND_V(err!=OK, err);
	r_id = sql_client->get_last_insert_ID(objects_table, id_column);
	return OK;
}

// The same search, the same reports and the same outcome as a lookup before
// the insert, unless something wrote the path while the object serialized.
Error IAPI_DB_SQL::insert_at_free_variant(String p_path, Variant *p_values, const SQL_Client::LentBytes &p_data, ObjID &r_id) {
	p_path = free_variant(p_path, OBJ_INVALID_ID);
	ERR_FAIL_COND_V(p_path=="", ERR_BUG);
	p_values[0] = p_path;
	return insert_object(p_values, p_data, true, r_id);
}

Error IAPI_DB_SQL::update_object(const Variant *p_values, const SQL_Client::LentBytes &p_data) {
	Error err = write_row(UPDATE_OBJECT, p_values, 5, p_data, false);
	ERR_FAIL_COND_V(err!=OK, err);
	err = run(CLEAR_DEPENDENCIES, &p_values[4], 1);
	ERR_FAIL_COND_V(err!=OK, err);
	return OK;
}

Error IAPI_DB_SQL::make_tables() {
	if (tables_made)
		return OK;
	Error err = sql_client->query(CREATE_TABLES);
	tables_made = err == OK;
	return err;
}

bool IAPI_DB_SQL::readable() {
	return tables_made || (sql_client->database_exists() && make_tables() == OK);
}

Error IAPI_DB_SQL::save(const IAPIRef &p_iapi, String p_path) {
	ERR_FAIL_COND_V(p_iapi.is_null(), ERR_INVALID_PARAMETER);
	Error err = make_tables();
	ERR_FAIL_COND_V(err!=OK, err);
	// The caller's transaction keeps the reads of the save isolated already.
	bool nested = sql_client->in_transaction();
	ObjID id;
	err = transacted(!nested, [&] { return write_rows(p_iapi, p_path, id, nested); });
	if (err)
		return err;
	// Only now is the row there for good.
	set_object_ID(p_iapi, id);
	return OK;
}

// Lends the kept row's data to a load that reads it where it lies, for the
// span of the reading, and lets it go after, however the reading ends.
class IAPI_DB_SQL::DataLoan {
	KeptRow *kept; // null: nothing lent

public:
	DataLoan(KeptRow &p_kept, bool p_lend) :
			kept(p_lend ? &p_kept : nullptr) {
		if (kept)
			kept->data_lent = true;
	}
	~DataLoan() {
		if (!kept)
			return;
		kept->data_lent = false;
		kept->trim_data();
	}
};

// The reading runs scripts, which may have the store read other rows: while
// the kept data is lent, those are read afresh and not kept.
Error IAPI_DB_SQL::load(const IAPIRef &p_iapi, ObjID p_id) {
	ERR_FAIL_COND_V(p_iapi.is_null(), ERR_INVALID_PARAMETER);
	bool in_place = keeps_row(p_id);
	DataLoan loan(kept, in_place);
	Vector<Uint8> selected;
	bool found = in_place;
	if (!in_place) {
		Error err = select_row(GET_DATA, p_id, found, [&] { return sql_client->cursor_get_column_bytes(0, selected); });
		ERR_FAIL_COND_V(err!=OK, err);
	}
	kept.forget(); // what the row was kept for ends with the load
	if (!found)
		return ERR_DOES_NOT_EXIST;
	Vector<Uint8> &data = in_place ? kept.data : selected;
	Error err = read_blob(data, names_for_this_thread(), [&](Deserializer *p_reader) { return p_iapi->deserialize(p_reader); });
	ERR_FAIL_COND_V(err!=OK, err);
	set_object_ID(p_iapi, p_id);
	return OK;
}

DeserializerNames *IAPI_DB_SQL::names_for_this_thread() {
	return std::this_thread::get_id() == owner_thread ? &read_names : nullptr;
}

bool IAPI_DB_SQL::keeps_row(ObjID p_id) {
	return kept.id == p_id && p_id != OBJ_INVALID_ID && sql_client->read_version() == kept.version;
}

Error IAPI_DB_SQL::blob_column(Statement p_statement, ObjID p_id, const Vector<Uint8> &p_kept, Vector<Uint8> &r_bytes, bool &r_found) {
	r_found = keeps_row(p_id);
	if (r_found)
		return copy_bytes(p_kept, r_bytes);
	return select_row(p_statement, p_id, r_found, [&] { return sql_client->cursor_get_column_bytes(0, r_bytes); });
}

void IAPI_DB_SQL::KeptRow::forget() {
	id = OBJ_INVALID_ID;
	no_params = false;
	params.clear();
	trim_data();
}

void IAPI_DB_SQL::KeptRow::trim_data() {
	if (!data_lent && data.size() > MAX_IDLE_DATA_BYTES)
		data.clear();
}

Error IAPI_DB_SQL::read_type_column(String &r_type) {
	DeserializerNames *names = names_for_this_thread();
	const Uint8 *text = nullptr;
	int len = 0;
	bool lent = names && sql_client->cursor_lend_column(0, Variant::STRING, text, len);
	// The names hold counted bytes: the text's and its zero byte.
	const String *known = lent ? names->find(text, len + 1) : nullptr;
	if (known) {
		r_type = *known;
		return OK;
	}
	Variant type;
	Error err = sql_client->cursor_get_column(0, type);
	r_type = type.get_string();
	if (lent && err == OK)
		names->keep(text, len + 1, r_type);
	return err;
}

Error IAPI_DB_SQL::read_kept_columns(String &r_type) {
	Error err = read_type_column(r_type);
	const Uint8 *params;
	int len;
	kept.no_params = err == OK && sql_client->cursor_lend_column(1, Variant::BYTE_ARRAY, params, len) && is_no_params(params, len);
	if (err == OK && !kept.no_params)
		err = sql_client->cursor_get_column_bytes(1, kept.params);
	if (err == OK)
		err = sql_client->cursor_get_column_bytes(2, kept.data);
	return err;
}

Error IAPI_DB_SQL::read_row(ObjID p_id, String &r_type, bool &r_found) {
	kept.forget();
	int64_t version = sql_client->read_version();
	r_type = String();
	if (version < 0 || kept.data_lent) { // nothing read now could serve later, or nothing can be kept
		Variant type;
		Error err = select_value(GET_TYPE, p_id, type, r_found);
		r_type = type.get_string();
		return err;
	}
	Error err = select_row(GET_ROW, p_id, r_found, [&] { return read_kept_columns(r_type); });
	if (err == OK && r_found) {
		kept.id = p_id;
		kept.version = version;
	}
	return err;
}

Error IAPI_DB_SQL::get_type(ObjID p_id, String &r_type) {
	String type;
	bool found;
	Error err = read_row(p_id, type, found);
	ERR_FAIL_COND_V(err!=OK, err);
	if (!found)
		return ERR_DOES_NOT_EXIST;
	r_type = type;
	return OK;
}

String IAPI_DB_SQL::get_path(ObjID p_id) {
	Variant path;
	bool found;
	Error err = select_value(GET_PATH, p_id, path, found);
	ERR_FAIL_COND_V(err!=OK, "");
	return found ? path.get_string() : String();
}

ObjID IAPI_DB_SQL::holder_of(const String &p_path) {
	Variant id;
	bool found;
	Error err = select_value(GET_ID, p_path, id, found);
	ERR_FAIL_COND_V(err!=OK, -1);
	return found ? id.get_int() : OBJ_INVALID_ID;
}

ObjID IAPI_DB_SQL::get_ID(String p_path) {
	return holder_of(String::simplify_path(p_path));
}

Error IAPI_DB_SQL::set_path(ObjID p_id, String p_path) {
	String path = String::simplify_path(p_path);
	ERR_FAIL_COND_V(path.empty(), ERR_INVALID_PARAMETER);
	Variant holder;
	bool found;
	Error err = select_value(GET_ID, path, holder, found);
	ERR_FAIL_COND_V(err!=OK, err);
	if (found) {
		// Paths stay unique: a path another object holds is not given away.
		ERR_FAIL_COND_V(holder.get_int()!=p_id, ERR_ALREADY_EXISTS);
		return OK;
	}
	ERR_FAIL_COND_V(get_path(p_id).empty(), ERR_DOES_NOT_EXIST);
	Variant values[2] = { path, p_id };
	err = run(SET_PATH, values, 2);
	ERR_FAIL_COND_V(err != OK, err);
	return OK;
}

Error IAPI_DB_SQL::get_creation_params(ObjID p_id, Table<String, Variant> &r_params) {
	r_params.clear();
	if (kept.no_params && keeps_row(p_id))
		return OK;
	Vector<Uint8> params;
	bool found;
	Error err = blob_column(GET_CREATION_PARAMS, p_id, kept.params, params, found);
	ERR_FAIL_COND_V(err!=OK, err);
	if (!found)
		return OK;
	err = read_blob(params, names_for_this_thread(), [&](Deserializer *p_reader) { return IAPI::deserialize_creation_params(p_reader, &r_params); });
	ERR_FAIL_COND_V(err!=OK, err);
	return OK;
}

Error IAPI_DB_SQL::get_listing(List<ListingElement> *r_list, int p_type, String p_filter, bool p_exact) {
	r_list->clear();
	if ((p_type != LISTING_PATH && p_type != LISTING_TYPE) || !readable())
		return OK;
	bool by_path = p_type == LISTING_PATH;
	Statement statement;
	if (p_filter.empty())
		statement = by_path ? LIST_BY_PATH : LIST_BY_TYPE;
	else if (p_exact)
		statement = by_path ? LIST_PATH_EXACT : LIST_TYPE_EXACT;
	else
		statement = by_path ? LIST_PATH_PREFIX : LIST_TYPE_PREFIX;
	Variant filter = p_exact ? p_filter : like_prefix(p_filter);
	Error err = run(statement, &filter, p_filter.empty() ? 0 : 1);
	ERR_FAIL_COND_V(err!=OK, err);

	for (bool row = !sql_client->cursor_is_at_end(); row; row = sql_client->cursor_next()) {
		Variant id, path, type;
		sql_client->cursor_get_column(0, id);
		sql_client->cursor_get_column(1, path);
		sql_client->cursor_get_column(2, type);
		ListingElement element;
		element.id = id.get_int();
		element.path = path.get_string();
		element.type = type.get_string();
		r_list->push_back(element);
	}
	sql_client->cursor_close();
	return OK;
}

IAPI_DB_SQL::IAPI_DB_SQL(SQL_Client *p_client) {
	sql_client.set(p_client);
	static_assert(sizeof(STATEMENT_TEXTS) / sizeof(STATEMENT_TEXTS[0]) == STATEMENT_COUNT, "one text per statement");
	for (int i = 0; i < STATEMENT_COUNT; i++)
		statements[i] = STATEMENT_TEXTS[i];
	no_params.set_byte_array(DVector<Uint8>(NO_PARAMS, sizeof(NO_PARAMS)));
}
