#ifndef IAPI_PERSIST_H
#define IAPI_PERSIST_H

#include "types/iapi/iapi.h"
#include "types/table.h"

#include "types/mem_owner.h"
#include "types/script_borrowing.h"

class GlobalVars;
class IAPI_DB;
class Mutex;

// Makes the object database that a value of the setting "iapi_db_type"
// names, from the settings; null when it cannot. The store frees whatever
// it made for itself (a store over an SQL client it opened frees the client
// after itself).
typedef IAPI_DB *(*IAPI_DBCreateFunc)(GlobalVars *p_settings);

// Creates an object of a registered type from its creation parameters;
// empty on failure.
typedef IAPIRef (*IAPI_InstanceFunc)(const String &p_type, const Table<String, Variant> &p_params);

// The persistence manager: registry of object types and their create
// functions, and the system's only object owner, holding the fixed table of
// reference records. It must outlive every reference, so it is made once at
// set-up (from the heap: the table is large) and goes at process end.
class IAPI_Persist : public IObjOwner {
public:
	enum {
		MAX_IAPIREFS = 32768
	};

	struct TypeInfo {
		String supplied_type; // a type this one can stand in for
		bool singleton = false; // at most one live object per stored id
		IAPI::MethodInfo creation_params;
		IAPI_InstanceFunc instance_func = nullptr;
	};

private:
	static IAPI_Persist *singleton;
	// Index of the record handed out last, where the next search starts;
	// shared by all owners.
	static int last_iapi_ref;

	Mutex *mutex = nullptr; // re-entrant; null when the platform has none
	IObjShared iapi_refs[MAX_IAPIREFS];
	Table<String, TypeInfo> type_info_table;
	// "type:id" of a live object loaded from the database -> its record.
	Table<String, IObjShared *> singleton_cache;
	// The store in use: owned_db or one handed to set_db, which a script
	// may have made; scripts cannot delete it while it is held here.
	ScriptBorrowed<IAPI_DB> db;
	// What load_db made, freed when load_db replaces it and with the manager.
	MemOwner<IAPI_DB> owned_db;
	// This object while it is the singleton: every live reference points
	// into its table, so it holds itself as a borrowed object. A script's
	// delete is refused, and a singleton a script made with new_local keeps
	// its userdata, so collection cannot free it before its Lua state
	// closes (or it stops being the singleton).
	ScriptBorrowed<IAPI_Persist> installed;
	// The back ends of the object database by their "iapi_db_type" value,
	// registered at set-up: this layer knows no concrete store.
	Table<String, IAPI_DBCreateFunc> db_types;
	// The ids whose load is in progress, innermost first. A stored object
	// that refers back to one of them would otherwise be loaded again and
	// again, without end.
	class LoadMark;
	const LoadMark *loading = nullptr;

	// Holds the manager's lock for the life of the guard.
	class Guard {
		IAPI_Persist *persist;

	public:
		explicit Guard(IAPI_Persist *p_persist) :
				persist(p_persist) { persist->lock(); }
		~Guard() { persist->unlock(); }
	};

	bool is_loading(ObjID p_id) const;
	// Drops a cache entry whose record no longer holds the object stored
	// as p_type:p_id (its id or type changed after it was cached).
	void drop_stale_cache_entry(const String &p_key, const String &p_type, ObjID p_id);
	void free_owned_db();

public:
	static IAPI_Persist *get_singleton() { return singleton; }

	void lock() override;
	void unlock() override;
	IObjShared *register_iobj(IObj *p_iobj) override;
	void unregister_iobj(IObjShared *p_iobj) override;

	void register_type(String p_type, IAPI_InstanceFunc p_func, bool p_singleton, const IAPI::MethodInfo &p_creation_params = IAPI::MethodInfo(), String p_supplied_type = String());
	bool has_type(const String &p_type);
	IAPIRef instance_type(String p_type, const Table<String, Variant> &p_params = Table<String, Variant>());
	IAPI::MethodInfo get_creation_param_hints(String p_type);
	// Every registered type name, in ascending order.
	void get_registered_types(List<String> *p_list);
	// The types registered as p_type or as able to stand in for it.
	void get_suppliers(String p_type, List<String> *p_list);

	// Loads a stored object into p_instance, or into a new object of its
	// stored type. An object of a singleton type stays cached while it
	// lives, so loading its id again gives the same object.
	IAPIRef load(ObjID p_id, IAPIRef p_instance = IAPIRef());
	IAPIRef load(String p_path, IAPIRef p_instance = IAPIRef());
	// Stores the object under p_path; ERR_UNCONFIGURED without a database.
	Error save(String p_path, IAPIRef p_obj);

	// The database in use; a replaced one is neither closed nor freed.
	void set_db(IAPI_DB *p_db);
	IAPI_DB *get_db() const { return db.get(); }
	// Makes p_func the back end of the object database for the value p_type
	// of the setting "iapi_db_type" (set-up registers "sqlite" and "local").
	void register_db_type(const String &p_type, IAPI_DBCreateFunc p_func);
	// Opens the database that the setting "iapi_db_type" names through its
	// registered back end. Any other value, or a back end that makes none,
	// leaves the database as it was.
	void load_db();

	explicit IAPI_Persist(IAPI_DB *p_db = nullptr);
	~IAPI_Persist() override;
};

#endif
