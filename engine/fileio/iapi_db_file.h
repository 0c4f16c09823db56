#ifndef IAPI_DB_FILE_H
#define IAPI_DB_FILE_H

#include "fileio/iapi_db.h"
#include "os/file_access.h"
#include "types/vector.h"

// The object database as one scrambled file per object in a folder, named
// by the object's id and starting with "CXID": the path, the type name, the
// ids of the objects it depends on, then its creation parameters and its
// state in the file form of the byte format. The folder is scanned once, at
// construction; paths and ids are then answered from memory. Paths are kept
// as given and need not be unique. An object file is replaced whole: it is
// written beside the old one and renamed over it.
class IAPI_DB_File : public IAPI_DB {
public:
	// The fields of an object file, in order.
	enum Field {
		FIELD_PATH,
		FIELD_TYPE,
		FIELD_DEPENDENCIES,
		FIELD_CREATION_PARAMS,
		FIELD_STATE
	};

private:
	// When set, readers load a whole object file descrambled into memory
	// first instead of descrambling it byte by byte.
	static bool read_into_memory;

	String base_path;
	Table<String, int> path_to_id;
	Table<int, String> id_to_path;
	int last_ID = -1; // the highest id known, -1 for an empty store
	Vector<Uint8> tmpbuf; // text fields as read

	String object_file(ObjID p_id) const;
	void scan();
	// The path of p_id becomes p_path; its previous path no longer finds it.
	void register_object(const String &p_path, ObjID p_id);
	// Writes the object file at p_file.
	Error write_object(const IAPIRef &p_iapi, const String &p_path, const String &p_file);
	// Writes it beside the file of p_id and renames it over that file.
	Error store_object(const IAPIRef &p_iapi, const String &p_path, ObjID p_id);
	// Checks the magic, moves past the fields before p_field and reads the
	// length word of p_field: r_bytes is the byte count of its data, which
	// follows.
	static Error seek_field(FileAccess *p_file, Field p_field, Uint32 &r_bytes);

public:
	// The path as given, which must not be empty. A new object gets the id
	// after the highest one known.
	Error save(const IAPIRef &p_iapi, String p_path) override;
	Error load(const IAPIRef &p_iapi, ObjID p_id) override;
	Error get_type(ObjID p_id, String &r_type) override;
	ObjID get_ID(String p_path) override;
	String get_path(ObjID p_id) override;
	// Not available in this store.
	Error set_path(ObjID p_id, String p_path) override;
	Error get_creation_params(ObjID p_id, Table<String, Variant> &r_params) override;
	// Not available in this store.
	Error get_listing(List<ListingElement> *r_list, int p_type, String p_filter, bool p_exact) override;

	static void set_read_into_memory(bool p_enable) { read_into_memory = p_enable; }
	static bool is_read_into_memory() { return read_into_memory; }

	// Registers every valid object file in the folder p_path.
	explicit IAPI_DB_File(String p_path);
};

#endif
