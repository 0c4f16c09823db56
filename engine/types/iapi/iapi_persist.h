#ifndef IAPI_PERSIST_H
#define IAPI_PERSIST_H

#include "types/iapi/iapi.h"
#include "types/table.h"

class IAPI_DB;
class Mutex;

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
	IAPI_DB *db = nullptr;

	// Holds the manager's lock for the life of the guard.
	class Guard {
		IAPI_Persist *persist;

	public:
		explicit Guard(IAPI_Persist *p_persist) :
				persist(p_persist) { persist->lock(); }
		~Guard() { persist->unlock(); }
	};

public:
	static IAPI_Persist *get_singleton() { return singleton; }

	void lock() override;
	void unlock() override;
	IObjShared *register_iobj(IObj *p_iobj) override;
	void unregister_iobj(IObjShared *p_iobj) override;

	void register_type(String p_type, IAPI_InstanceFunc p_func, bool p_singleton, const IAPI::MethodInfo &p_creation_params = IAPI::MethodInfo(), String p_supplied_type = String());
	IAPIRef instance_type(String p_type, const Table<String, Variant> &p_params = Table<String, Variant>());
	IAPI::MethodInfo get_creation_param_hints(String p_type);
	// Every registered type name, in ascending order.
	void get_registered_types(List<String> *p_list);
	// The types registered as p_type or as able to stand in for it.
	void get_suppliers(String p_type, List<String> *p_list);

	// Loads a stored object; without an object database every load fails.
	IAPIRef load(ObjID p_id, IAPIRef p_instance = IAPIRef());

	IAPI_Persist();
	~IAPI_Persist() override;
};

#endif
