#ifndef OBJECT_DB_BACKENDS_H
#define OBJECT_DB_BACKENDS_H

#include <string>
#include <sys/stat.h>

#include "fileio/iapi_db_file.h"
#include "fileio/iapi_db_sql.h"
#include "fileio/sql_client_sqlite.h"
#include "os/memory.h"

// The two object-database back ends as tests open them: a store and what it
// needs, made afresh each time (a test reopens a store to read what an
// earlier one wrote, a killed child opens its own).
class OpenStore {
public:
	virtual IAPI_DB *get() = 0;
	virtual ~OpenStore() {}
};

class OpenFileStore : public OpenStore {
	IAPI_DB_File *store;

public:
	explicit OpenFileStore(const String &p_folder) :
			store(memnew(IAPI_DB_File(p_folder))) {}
	IAPI_DB *get() override { return store; }
	~OpenFileStore() override { memdelete(store); }
};

class OpenSQLStore : public OpenStore {
	SQL_Client_SQLite *client;
	IAPI_DB_SQL *store;

public:
	explicit OpenSQLStore(const String &p_file) :
			client(memnew(SQL_Client_SQLite(p_file))), store(memnew(IAPI_DB_SQL(client))) {}
	IAPI_DB *get() override { return store; }
	~OpenSQLStore() override {
		memdelete(store);
		memdelete(client);
	}
};

// Where each back end keeps its objects below a test's directory: open
// makes a store there (the caller deletes it).
struct FileBackend {
	static OpenStore *open(const std::string &p_dir) {
		std::string folder = p_dir + "/objs";
		mkdir(folder.c_str(), 0700);
		return new OpenFileStore(String::from_utf8(folder.c_str()));
	}
};

struct SQLiteBackend {
	static OpenStore *open(const std::string &p_dir) {
		return new OpenSQLStore(String::from_utf8((p_dir + "/objects.db").c_str()));
	}
};

#endif
