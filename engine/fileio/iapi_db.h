#ifndef IAPI_DB_H
#define IAPI_DB_H

#include "types/error_list.h"
#include "types/iapi/iapi.h"
#include "types/list.h"
#include "types/table.h"

// The object database: stores IAPI objects under unique paths with their
// type name, creation parameters and state, gives each an id, and records
// which stored objects each one depends on. The most recently constructed
// database that still exists is the process-wide one.
class IAPI_DB {
	static IAPI_DB *singleton;
	// Live databases in order of construction, so that the one before takes
	// over when the newest goes.
	IAPI_DB *older = nullptr;
	IAPI_DB *newer = nullptr;

protected:
	// The one way an object learns its id: on insert and on load.
	static void set_object_ID(const IAPIRef &p_iapi, ObjID p_id) { p_iapi->ID = p_id; }

public:
	enum {
		LISTING_PATH = 0,
		LISTING_TYPE = 1
	};

	struct ListingElement {
		int id = OBJ_INVALID_ID;
		String path;
		String type;
	};

	static IAPI_DB *get_singleton() { return singleton; }

	// Stores the object under p_path; a new object gets its id.
	virtual Error save(const IAPIRef &p_iapi, String p_path) = 0;
	// Reads the stored state of p_id into an existing instance.
	virtual Error load(const IAPIRef &p_iapi, ObjID p_id) = 0;
	virtual Error get_type(ObjID p_id, String &r_type) = 0;
	// -1 when no object has that path.
	virtual ObjID get_ID(String p_path) = 0;
	// "" when the id is unknown.
	virtual String get_path(ObjID p_id) = 0;
	virtual Error set_path(ObjID p_id, String p_path) = 0;
	virtual Error get_creation_params(ObjID p_id, Table<String, Variant> &r_params) = 0;
	// Stored objects by path or by type (LISTING_*); an empty filter lists
	// all, p_exact picks equality over a prefix match.
	virtual Error get_listing(List<ListingElement> *r_list, int p_type, String p_filter, bool p_exact) = 0;

	IAPI_DB();
	virtual ~IAPI_DB();
};

#endif
