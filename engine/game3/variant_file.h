#ifndef VARIANT_FILE_H
#define VARIANT_FILE_H

// A file of named values, read lazily.

#include "os/file_access.h"
#include "types/mem_owner.h"
#include "types/table.h"
#include "types/variant.h"

// Named Variants kept in one file: the names (a STRING_ARRAY), then where
// each value starts (an INT_ARRAY of byte offsets from the start of the
// file), then the values in the order of the names. load reads only the
// names and offsets and keeps the file open; a value is read the first
// time get asks for it, so a listing of many files reads only the values
// it shows.
//
// Invariants: a record with loaded true holds its value; one with loaded
// false was named by `file` and has not been read yet (its offset may be
// anything the file said, and is checked when read). `file` is open or
// null; it is the file of the last successful load or save.
class VariantFile {
	struct VarData {
		int offset = -1; // byte position in `file`; -1 for a value set since
		Variant value;
		bool loaded = false;
	};

	mutable Table<String, VarData> vars; // get reads values in on demand
	mutable MemOwner<FileAccess> file;
	bool allow_objects = true;

	Error load_var(const String &p_name) const;
	Error load_all() const;
	DVector<String> get_var_names() const;
	Error write_to(const String &p_path, DVector<int> &r_offsets) const;

public:
	void set(const String &p_name, const Variant &p_value);
	bool has_var(const String &p_name) const { return vars.has(p_name); }
	bool is_loaded(const String &p_name) const;
	// nil, with a report, for an unknown name or a value that cannot be read.
	Variant get(const String &p_name) const;

	// Replaces the contents with the names of a stored file.
	Error load(const String &p_path);
	// Writes a temporary file beside p_path and renames it over p_path, so
	// a failed save leaves both the old file and this object as they were.
	Error save(const String &p_path);
	void clear();

	// Files from elsewhere are read with object tags refused.
	void set_allow_objects(bool p_allow) { allow_objects = p_allow; }

	VariantFile() {}
	VariantFile(const VariantFile &) = delete;
	VariantFile &operator=(const VariantFile &) = delete;
	~VariantFile();
};

#endif
