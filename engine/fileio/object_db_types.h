#ifndef OBJECT_DB_TYPES_H
#define OBJECT_DB_TYPES_H

// The back ends of the object database that the setting "iapi_db_type"
// chooses, registered with the persistence manager at set-up:
//   "sqlite" - the SQL store over an SQLite file, "res://" and the setting
//              "sqlite_db_file"; the store owns its client;
//   "local"  - the file store in the folder "res://" and the setting
//              "local_db_path".
// Needs the manager (IAPI_Persist) to exist.
void register_object_db_types();

#endif
