#include "types/iapi/iapi_persist.h"

#include <algorithm>

#include "os/mutex.h"
#include "types/error_macros.h"

IAPI_Persist *IAPI_Persist::singleton = nullptr;
int IAPI_Persist::last_iapi_ref = 0;

void IAPI_Persist::lock() {
	if (mutex)
		mutex->lock();
}

void IAPI_Persist::unlock() {
	if (mutex)
		mutex->unlock();
}

IObjShared *IAPI_Persist::register_iobj(IObj *p_iobj) {
	ERR_FAIL_COND_V(!p_iobj->is_type("IAPI"), 0);
	// Starts at the record handed out last and wraps, so a freed record is
	// reused only when the search next passes it.
	for (int i = 0; i < MAX_IAPIREFS; i++) {
		int index = (last_iapi_ref + i) % MAX_IAPIREFS;
		IObjShared *record = &iapi_refs[index];
		if (record->iobj)
			continue;
		record->counter++;
		record->iobj = p_iobj;
		record->refcount = 0;
		record->lock = false;
		last_iapi_ref = index;
		return record;
	}
	ERR_PRINT("No more iapi slots left.");
	return nullptr;
}

void IAPI_Persist::unregister_iobj(IObjShared *p_iobj) {
	ERR_FAIL_COND(p_iobj<&iapi_refs[0] || p_iobj>&iapi_refs[MAX_IAPIREFS-1]);
	ERR_FAIL_COND(p_iobj->refcount != 0);
	const IObj *obj = p_iobj->iobj;
	if (obj && obj->get_ID() != OBJ_INVALID_ID)
		singleton_cache.erase(obj->persist_as() + ":" + String::num(obj->get_ID()));
	p_iobj->iobj = nullptr;
	p_iobj->counter++;
}

void IAPI_Persist::register_type(String p_type, IAPI_InstanceFunc p_func, bool p_singleton, const IAPI::MethodInfo &p_creation_params, String p_supplied_type) {
	Guard guard(this);
	ERR_FAIL_COND(type_info_table.has(p_type));
	TypeInfo info;
	info.supplied_type = p_supplied_type;
	info.singleton = p_singleton;
	info.creation_params = p_creation_params;
	info.instance_func = p_func;
	type_info_table.set(p_type, info);
}

IAPIRef IAPI_Persist::instance_type(String p_type, const Table<String, Variant> &p_params) {
	Guard guard(this);
	ERR_FAIL_COND_V(!type_info_table.has(p_type), IAPIRef());
	return type_info_table.getptr(p_type)->instance_func(p_type, p_params);
}

IAPI::MethodInfo IAPI_Persist::get_creation_param_hints(String p_type) {
	Guard guard(this);
	ERR_FAIL_COND_V(!type_info_table.has(p_type), IAPI::MethodInfo());
	return type_info_table.getptr(p_type)->creation_params;
}

void IAPI_Persist::get_registered_types(List<String> *p_list) {
	p_list->clear();
	int count = type_info_table.size();
	if (count == 0)
		return;
	String *names = memnew_arr(String, count);
	ERR_FAIL_COND(!names);
	int n = 0;
	for (const String *key = type_info_table.next(nullptr); key && n < count; key = type_info_table.next(key))
		names[n++] = *key;
	std::sort(names, names + n);
	for (int i = 0; i < n; i++)
		p_list->push_back(names[i]);
	memdelete_arr(names);
}

void IAPI_Persist::get_suppliers(String p_type, List<String> *p_list) {
	p_list->clear();
	for (const String *key = type_info_table.next(nullptr); key; key = type_info_table.next(key)) {
		if (*key == p_type || type_info_table.getptr(*key)->supplied_type == p_type)
			p_list->push_back(*key);
	}
}

IAPIRef IAPI_Persist::load(ObjID p_id, IAPIRef p_instance) {
	ERR_FAIL_COND_V(!db, IAPIRef());
	return IAPIRef();
}

IAPI_Persist::IAPI_Persist() {
	mutex = Mutex::create();
	if (!mutex)
		ERR_PRINT("THREAD_SAFE defined, but no default mutex type");
	ERR_FAIL_COND(IAPI_Persist::singleton && IAPI_Persist::singleton!=this);
	singleton = this;
}

IAPI_Persist::~IAPI_Persist() {
	bool alive = false;
	for (int i = 0; i < MAX_IAPIREFS; i++) {
		const IObj *obj = iapi_refs[i].iobj;
		if (!obj)
			continue;
		String msg = "IAPIRef still alive: " + obj->get_type() + ":" + String::num(obj->get_ID()) + "\n";
		ERR_PRINT(msg.utf8().get_data());
		alive = true;
	}
	if (alive)
		ERR_PRINT("*CRITICAL* IAPI_Persist uninitialized before all IAPIRefs were destroyed! *CRITICAL*");

	singleton_cache.clear();
	type_info_table.clear();
	if (mutex)
		memdelete(mutex);
	if (singleton == this)
		singleton = nullptr;
}
