#ifndef IAPI_DB_SQL_H
#define IAPI_DB_SQL_H

#include <thread>

#include "fileio/deserializer_names.h"
#include "fileio/iapi_db.h"
#include "fileio/sql_client.h"
#include "types/script_borrowing.h"

class SerializerArray;

// The object database in two SQL tables: "objects" (id, path, type,
// creation_params, data) and "dependencies" (id, depends_id), created when
// missing. A database that does not exist yet is created by the first save,
// not by the store or a read: until then every read finds nothing. Paths are kept simplified and unique: a save onto a path another
// object holds takes the first free "-2", "-3", ... variant. A save runs in
// one transaction, so it is stored whole or not at all; inside a transaction
// the caller opened, only a save that writes several rows opens one of its
// own (a savepoint), as one statement is whole or absent by itself. Every
// value reaches SQL as a bound parameter.
class IAPI_DB_SQL : public IAPI_DB {
	enum Statement {
		ROW_CHECK,
		UPDATE_OBJECT,
		INSERT_OBJECT,
		CLEAR_DEPENDENCIES,
		ADD_DEPENDENCY,
		GET_DATA,
		GET_TYPE,
		GET_PATH,
		GET_ID,
		SET_PATH,
		GET_CREATION_PARAMS,
		GET_ROW,
		LIST_BY_PATH,
		LIST_PATH_EXACT,
		LIST_PATH_PREFIX,
		LIST_BY_TYPE,
		LIST_TYPE_EXACT,
		LIST_TYPE_PREFIX,
		STATEMENT_COUNT
	};

	ScriptBorrowed<SQL_Client> sql_client; // borrowed: lent while the store holds it
	String statements[STATEMENT_COUNT];
	// The table and key column get_last_insert_ID names, made once: every
	// insert asks, and a text made from a literal is a block each time.
	String objects_table = "objects";
	String id_column = "ID";
	bool tables_made = false; // the tables are known to be there

	// The row that get_type read last, whole, so that the creation
	// parameters and the data of the load that follows it need no select of
	// their own. It serves only while the client's read version is the one
	// it was read at: inside one transaction, with nothing written since.
	// While a load reads data in place (data_lent), data stays as it is:
	// no row is kept then, and id is OBJ_INVALID_ID. The block of data
	// outlives its row, for the next one, where it is small.
	struct KeptRow {
		enum {
			MAX_IDLE_DATA_BYTES = 1 << 16,
		};
		ObjID id = OBJ_INVALID_ID; // none kept
		int64_t version = -1;
		bool no_params = false; // the row stores no creation parameters; params is empty then
		bool data_lent = false; // a load reads data where it lies
		Vector<Uint8> params;
		Vector<Uint8> data;

		// Keeps no row any more.
		void forget();
		// Lets a large block of data go, unless it is lent.
		void trim_data();
	};
	KeptRow kept;
	class DataLoan;

	// The creation parameters of an object that has none, as stored (the
	// blob NO_PARAMS): most objects have none, so a save binds this one
	// array and a load that finds these bytes has nothing to read.
	Variant no_params;

	// The short texts the rows read lately held (type and property names),
	// for the reads of the thread that made the store: the Strings handed
	// out share their blocks.
	DeserializerNames read_names;
	std::thread::id owner_thread = std::this_thread::get_id();
	DeserializerNames *names_for_this_thread();

	// Whether kept holds the row p_id as the database has it now.
	bool keeps_row(ObjID p_id);
	// The type of row p_id, keeping the whole row where it can serve later.
	Error read_row(ObjID p_id, String &r_type, bool &r_found);
	// The columns of the row the cursor is on, into kept and r_type.
	Error read_kept_columns(String &r_type);
	// The text of the row's type column, shared with the names read lately
	// where it is one of them.
	Error read_type_column(String &r_type);
	// The blob that p_statement selects from row p_id, or the kept row's
	// copy of it (p_kept) where that serves.
	Error blob_column(Statement p_statement, ObjID p_id, const Vector<Uint8> &p_kept, Vector<Uint8> &r_bytes, bool &r_found);

	// Makes the tables once, creating the database if needed.
	Error make_tables();
	// Whether there is a database to read; makes its tables when missing.
	bool readable();

	Error run(Statement p_statement, const Variant *p_values, int p_count);
	// Runs a statement that writes the object's row, its data blob bound
	// from the writer's bytes; p_insert tells a refused path quietly.
	Error write_row(Statement p_statement, const Variant *p_values, int p_count, const SQL_Client::LentBytes &p_data, bool p_insert);
	// Runs a statement that selects at most one row by p_key; p_read reads
	// the row when there is one (r_found). The cursor is closed after.
	template <class F>
	Error select_row(Statement p_statement, const Variant &p_key, bool &r_found, F p_read);
	// The first column of that row, NIL without one.
	Error select_value(Statement p_statement, const Variant &p_key, Variant &r_value, bool &r_found);
	// The id of the object stored under exactly p_path, or -1.
	ObjID holder_of(const String &p_path);
	// The simplified path, or "/object_<id>" for none.
	static String stored_path(const String &p_path, ObjID p_id);
	// p_path (simplified) when it is free or already p_id's, else its first
	// free numbered variant; "" when none is.
	String free_variant(const String &p_path, ObjID p_id);
	// Runs p_write, inside a transaction of its own when p_own, so that it
	// takes effect whole or not at all.
	template <class F>
	Error transacted(bool p_own, F p_write);
	// The creation parameters of an object as a blob, and its stored state
	// written to r_data.
	Error serialize_blobs(const IAPIRef &p_iapi, Variant &r_params, SerializerArray &r_data);
	// Writes the object's row and dependency rows; r_id is the row's id.
	// p_nested: the caller's transaction is open, and only several writes
	// need one of their own.
	Error write_rows(const IAPIRef &p_iapi, String p_path, ObjID &r_id, bool p_nested);
	// The statements of write_rows: the object's row from p_values (path,
	// type, creation parameters, a placeholder for the data, id) with the
	// data bound from p_data, then its dependencies. A new object's path is
	// looked for only when p_path_free does not say it is free already.
	Error write_statements(Variant *p_values, const SQL_Client::LentBytes &p_data, bool p_is_new, bool p_path_free, const List<ObjID> &p_dependencies, ObjID &r_id);
	// The new object's row; where the insert finds its path held by
	// another row, the row goes to the path's first free variant instead,
	// written into p_values.
	Error insert_object(Variant *p_values, const SQL_Client::LentBytes &p_data, bool p_path_free, ObjID &r_id);
	Error insert_at_free_variant(String p_path, Variant *p_values, const SQL_Client::LentBytes &p_data, ObjID &r_id);
	Error update_object(const Variant *p_values, const SQL_Client::LentBytes &p_data);

public:
	Error save(const IAPIRef &p_iapi, String p_path) override;
	Error load(const IAPIRef &p_iapi, ObjID p_id) override;
	Error get_type(ObjID p_id, String &r_type) override;
	ObjID get_ID(String p_path) override;
	String get_path(ObjID p_id) override;
	// Refused with ERR_ALREADY_EXISTS when another object holds the path.
	Error set_path(ObjID p_id, String p_path) override;
	Error get_creation_params(ObjID p_id, Table<String, Variant> &r_params) override;
	Error get_listing(List<ListingElement> *r_list, int p_type, String p_filter, bool p_exact) override;

	explicit IAPI_DB_SQL(SQL_Client *p_client);
};

#endif
