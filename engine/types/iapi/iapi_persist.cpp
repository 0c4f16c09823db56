/*
 * Hands out reference records from a fixed table and turns stored ids into live objects. A load
 * asks the database for the type name, finds that type's create function in the registry, builds
 * the object and lets the database fill it. Singleton types also pass through a cache of raw
 * record pointers, whose entry unregister_iobj erases when the object goes. Types must be
 * registered and a database set before a load can succeed.
 */
#include "types/iapi/iapi_persist.h"

#include <algorithm>

#include "fileio/iapi_db.h"
#include "os/mutex.h"
#include "types/error_macros.h"
#include "types/iapi/global_vars.h"

IAPI_Persist *IAPI_Persist::singleton = nullptr;
int IAPI_Persist::last_iapi_ref = 0;

// Marks an id as loading for the life of one load.
class IAPI_Persist::LoadMark {
	IAPI_Persist *persist;

public:
	const ObjID id;
	const LoadMark *const prev;

	LoadMark(IAPI_Persist *p_persist, ObjID p_id) :
			persist(p_persist), id(p_id), prev(p_persist->loading) { persist->loading = this; }
	~LoadMark() { persist->loading = prev; }
};

void IAPI_Persist::lock() {
	if (mutex)
		mutex->lock();
}

void IAPI_Persist::unlock() {
	if (mutex)
		mutex->unlock();
}

IObjShared *IAPI_Persist::register_iobj(IObj *p_iobj) {
	// An IAPI passes by its class, without a text to compare: every type
	// test of one ends in IAPI's own, and no Lua override answers yet when
	// the first reference registers an object. Only others are asked.
	if (!p_iobj->as_iapi())
		ERR_FAIL_COND_V(!p_iobj->is_type("IAPI"), 0);
	// Starts at the record handed out last and wraps, so a freed record is
	// reused only when the search next passes it.
	for (int i = 0; i < MAX_IAPIREFS; i++) {
		// With last_iapi_ref at 32767, i = 0 tests slot 32767 and i = 1 wraps to slot 0.
		int index = (last_iapi_ref + i) % MAX_IAPIREFS;
		IObjShared *record = &iapi_refs[index];
		if (record->iobj)
			continue;
		// Continues from the slot's earlier value: a first hand-out gives 1, the take-back 2, the
		// next hand-out 3, so a WeakRef that noted 1 reads empty.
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
	// The object is still whole here, since the release frees it only afterwards, so its virtual
	// methods can be asked.
	const IObj *obj = p_iobj->iobj;
	if (obj && obj->get_ID() != OBJ_INVALID_ID && !singleton_cache.empty()) {
		// Only the entry of this very record: another object loaded from
		// the same id (into an instance) does not own the cached one's.
		String key = obj->persist_as() + ":" + String::num(obj->get_ID());
		IObjShared *const *cached = singleton_cache.getptr(key);
		if (cached && *cached == p_iobj)
			singleton_cache.erase(key);
	}
	p_iobj->iobj = nullptr;
	p_iobj->counter++;
}

void IAPI_Persist::register_type(String p_type, IAPI_InstanceFunc p_func, bool p_singleton, const IAPI::MethodInfo &p_creation_params, String p_supplied_type) {
	Guard guard(this);
	// The first registration of a name stays; a second one is refused.
	ERR_FAIL_COND(type_info_table.has(p_type));
	TypeInfo info;
	info.supplied_type = p_supplied_type;
	info.singleton = p_singleton;
	info.creation_params = p_creation_params;
	info.instance_func = p_func;
	type_info_table.set(p_type, info);
}

bool IAPI_Persist::has_type(const String &p_type) {
	Guard guard(this);
	return type_info_table.has(p_type);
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
		// If B was registered with supplied type A, asking for A lists B, and A too when it is
		// registered.
		if (*key == p_type || type_info_table.getptr(*key)->supplied_type == p_type)
			p_list->push_back(*key);
	}
}

bool IAPI_Persist::is_loading(ObjID p_id) const {
	for (const LoadMark *m = loading; m; m = m->prev)
		if (m->id == p_id)
			return true;
	return false;
}

void IAPI_Persist::drop_stale_cache_entry(const String &p_key, const String &p_type, ObjID p_id) {
	IObjShared **cached = singleton_cache.getptr(p_key);
	if (!cached)
		return;
	// The record can be read even after its object went, because it lies in the fixed table; an
	// emptied slot, or one reused for a different id or type, fails the test below.
	const IObj *obj = (*cached)->iobj;
	if (!obj || obj->get_ID() != p_id || obj->persist_as() != p_type)
		singleton_cache.erase(p_key);
}

IAPIRef IAPI_Persist::load(ObjID p_id, IAPIRef p_instance) {
	ERR_FAIL_COND_V(!db, IAPIRef());
	Guard guard(this);
	// If object 5 refers to 7 and 7 back to 5, the inner load of 5 ends here with an empty
	// reference.
	ERR_FAIL_COND_V(is_loading(p_id), IAPIRef());
	// Declared after the guard, so the mark leaves the chain while the lock is still held.
	LoadMark mark(this, p_id);

	IAPIRef res;
	String type;
	Error err = db->get_type(p_id, type);
	ERR_FAIL_COND_V(err!=OK, res);
	const TypeInfo *info = type_info_table.getptr(type);
	if (!info) // asked again only to report the check as it reads
		ERR_FAIL_COND_V(!type_info_table.has(type), res);
	// Loading into a given instance neither reads nor fills the cache, even for a singleton type.
	if (!p_instance.is_null()) {
		ERR_FAIL_COND_V(!p_instance->is_type(type), IAPIRef());
		err = db->load(p_instance, p_id);
		ERR_FAIL_COND_V(err!=OK, IAPIRef());
		return p_instance;
	}

	bool singleton_type = info->singleton;
	IAPI_InstanceFunc instance_func = info->instance_func; // the table may change while it runs
	// Type Foo with id 42 gives the key Foo:42, the form unregister_iobj builds again to erase the
	// entry.
	String cache_str = singleton_type ? type + ":" + String::num(p_id) : String();
	if (singleton_type) {
		drop_stale_cache_entry(cache_str, type, p_id);
		IObjShared **cached = singleton_cache.getptr(cache_str);
		if (cached) {
			res.ref(*cached);
			return res;
		}
	}

	Table<String, Variant> params;
	err = db->get_creation_params(p_id, params);
	ERR_FAIL_COND_V(err!=OK, res);
	res = instance_func(type, params);
	ERR_FAIL_COND_V(res.is_null(), IAPIRef());
	err = db->load(res, p_id);
	ERR_FAIL_COND_V(err!=OK, IAPIRef());
	if (!singleton_type)
		return res;

	// Creating and loading ran other code, so the cache is tested again; a live entry makes this
	// load fail rather than be overwritten.
	drop_stale_cache_entry(cache_str, type, p_id);
	ERR_FAIL_COND_V(singleton_cache.has(cache_str), IAPIRef());
	// No count is taken for the stored record, so the cache does not keep the object alive.
	singleton_cache.set(cache_str, res.get_shared());
	return res;
}

IAPIRef IAPI_Persist::load(String p_path, IAPIRef p_instance) {
	ERR_FAIL_COND_V(!db, IAPIRef());
	Guard guard(this);
	// The called load locks again, which relies on the mutex being re-entrant.
	return load(db->get_ID(p_path), p_instance);
}

Error IAPI_Persist::save(String p_path, IAPIRef p_obj) {
	ERR_FAIL_COND_V(!db, ERR_UNCONFIGURED);
	return db->save(p_obj, p_path);
}

void IAPI_Persist::free_owned_db() {
	// A store handed in through set_db stays in use; only a pointer to the store about to be freed
	// is cleared.
	if (db.get() == owned_db.get())
		db.set(nullptr);
	owned_db.reset();
}

void IAPI_Persist::set_db(IAPI_DB *p_db) {
	db.set(p_db);
}

void IAPI_Persist::register_db_type(const String &p_type, IAPI_DBCreateFunc p_func) {
	db_types.set(p_type, p_func);
}

void IAPI_Persist::load_db() {
	GlobalVars *settings = GlobalVars::get_singleton();
	ERR_FAIL_COND(!settings);
	const IAPI_DBCreateFunc *create = db_types.getptr(settings->get("iapi_db_type").get_string());
	IAPI_DB *new_db = create ? (*create)(settings) : nullptr;
	if (!new_db)
		return;
	// The old store goes only once the new one exists, so a failed create leaves it in place.
	free_owned_db();
	owned_db.reset(new_db);
	db.set(new_db);
}

IAPI_Persist::IAPI_Persist(IAPI_DB *p_db) {
	mutex = Mutex::create();
	if (!mutex)
		ERR_PRINT("THREAD_SAFE defined, but no default mutex type");
	// A second manager stops here, without a database and not installed.
	ERR_FAIL_COND(IAPI_Persist::singleton && IAPI_Persist::singleton!=this);
	db.set(p_db);
	singleton = this;
	installed.set(this);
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
	free_owned_db();
	if (mutex)
		memdelete(mutex);
	// A refused second manager must leave the installed one's pointers alone.
	if (singleton == this) {
		installed.set(nullptr);
		singleton = nullptr;
	}
}
