#ifndef SQLITE_TEST_SUPPORT_H
#define SQLITE_TEST_SUPPORT_H

#include <sqlite3.h>

#include <string>
#include <vector>

// The rows of a query run by SQLite itself, independent of the engine's
// client: each row its columns as text ("NULL" for none) joined with "|".
inline std::vector<std::string> rows_of(const std::string &p_db, const char *p_sql) {
	std::vector<std::string> out;
	sqlite3 *db = nullptr;
	if (sqlite3_open_v2(p_db.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
		sqlite3_stmt *stmt = nullptr;
		sqlite3_prepare_v2(db, p_sql, -1, &stmt, nullptr);
		while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
			std::string row;
			for (int i = 0; i < sqlite3_column_count(stmt); i++) {
				const unsigned char *text = sqlite3_column_text(stmt, i);
				row += (i ? "|" : "") + std::string(text ? (const char *)text : "NULL");
			}
			out.push_back(row);
		}
		sqlite3_finalize(stmt);
	}
	sqlite3_close(db);
	return out;
}

// Runs statements with SQLite itself; true on success.
inline bool exec_sql(const std::string &p_db, const char *p_sql) {
	sqlite3 *db = nullptr;
	bool ok = sqlite3_open(p_db.c_str(), &db) == SQLITE_OK && sqlite3_exec(db, p_sql, nullptr, nullptr, nullptr) == SQLITE_OK;
	sqlite3_close(db);
	return ok;
}

#endif
