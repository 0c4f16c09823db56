// The object database back ends the settings choose from.
#include "fileio/object_db_types.h"

#include "fileio/iapi_db_file.h"
#include "fileio/iapi_db_sql.h"
#include "fileio/sql_client_sqlite.h"
#include "types/error_macros.h"
#include "types/iapi/global_vars.h"
#include "types/iapi/iapi_persist.h"

namespace {

// Holds the client, as a base before the store, so that it is made before
// the store uses it and freed after the store is gone.
struct SQLiteClientHolder {
	MemOwner<SQL_Client> client;
};

// The SQL store over an SQLite file it opened and owns.
class IAPI_DB_SQLiteFile : private SQLiteClientHolder, public IAPI_DB_SQL {
public:
	explicit IAPI_DB_SQLiteFile(SQL_Client *p_client) :
			SQLiteClientHolder{ MemOwner<SQL_Client>(p_client) }, IAPI_DB_SQL(p_client) {}
};

IAPI_DB *create_sqlite_db(GlobalVars *p_settings) {
	String path = p_settings->translate_path("res://" + p_settings->get("sqlite_db_file").get_string());
	SQL_Client *client = memnew(SQL_Client_SQLite(path));
	ERR_FAIL_COND_V(!client, nullptr);
	return memnew(IAPI_DB_SQLiteFile(client));
}

IAPI_DB *create_local_db(GlobalVars *p_settings) {
	return memnew(IAPI_DB_File("res://" + p_settings->get("local_db_path").get_string()));
}

} // namespace

void register_object_db_types() {
	IAPI_Persist *persist = IAPI_Persist::get_singleton();
	ERR_FAIL_COND(!persist);
	persist->register_db_type("sqlite", create_sqlite_db);
	persist->register_db_type("local", create_local_db);
}
