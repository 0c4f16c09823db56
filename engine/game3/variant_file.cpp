// VariantFile: named values in one file, read on demand.

#include "game3/variant_file.h"

#include "fileio/deserializer_file.h"
#include "fileio/serializer_file.h"
#include "os/dir_access.h"
#include "os/file_access.h"
#include "types/error_macros.h"

#include <type_traits>

namespace {

// A Variant cannot hold an empty array (it would be nil), so an empty list
// is written as its array tag and a zero count.
template <class T>
void write_list(Serializer_File &p_writer, Variant::Type p_type, const DVector<T> &p_list) {
	if (p_list.size() == 0) {
		p_writer.add_uint8(p_type);
		p_writer.add_uint32(0);
		return;
	}
	Variant value;
	if constexpr (std::is_same<T, String>::value)
		value.set_string_array(p_list);
	else
		value.set_int_array(p_list);
	value.serialize(&p_writer);
}

// Moves the written temporary file over the target; the temporary file
// goes when that fails.
Error rename_over(const String &p_temp, const String &p_target) {
	MemOwner<DirAccess> dir(DirAccess::create());
	ERR_FAIL_COND_V(!dir, ERR_UNCONFIGURED);
	Error err = dir->rename(p_temp, p_target);
	if (err != OK)
		dir->remove(p_temp);
	return err;
}

} // namespace

void VariantFile::set(const String &p_name, const Variant &p_value) {
	VarData var;
	var.value = p_value;
	var.loaded = true;
	vars.set(p_name, var);
}

bool VariantFile::is_loaded(const String &p_name) const {
	const VarData *var = vars.getptr(p_name);
	return var && var->loaded;
}

Variant VariantFile::get(const String &p_name) const {
	ERR_FAIL_COND_V(!has_var(p_name), Variant());
	if (!is_loaded(p_name) && load_var(p_name) != OK)
		return Variant();
	return vars.getptr(p_name)->value;
}

// The offset came from the file, so it is checked against the file before
// the file is read there.
Error VariantFile::load_var(const String &p_name) const {
	VarData &var = *vars.getptr(p_name);
	ERR_FAIL_COND_V(!file, ERR_FILE_CORRUPT);
	ERR_FAIL_COND_V(var.offset < 0 || var.offset >= file->get_len(), ERR_FILE_CORRUPT);
	file->seek(var.offset);
	Deserializer_File reader(file.get());
	reader.set_allow_objects(allow_objects);
	Variant value;
	Error err = value.deserialize(&reader);
	ERR_FAIL_COND_V(err != OK, err);
	var.value = value;
	var.loaded = true;
	return OK;
}

Error VariantFile::load_all() const {
	for (const String *name = vars.next(nullptr); name; name = vars.next(name)) {
		if (is_loaded(*name))
			continue;
		Error err = load_var(*name);
		if (err != OK)
			return err;
	}
	return OK;
}

DVector<String> VariantFile::get_var_names() const {
	DVector<String> names;
	for (const String *name = vars.next(nullptr); name; name = vars.next(name))
		names.push_back(*name);
	return names;
}

Error VariantFile::load(const String &p_path) {
	clear();
	MemOwner<FileAccess> in(FileAccess::create());
	ERR_FAIL_COND_V(!in, ERR_CANT_OPEN);
	Error err = in->open(p_path, FileAccess::READ);
	ERR_FAIL_COND_V(err != OK, err);

	Deserializer_File reader(in.get());
	reader.set_allow_objects(allow_objects);
	Variant names, offsets;
	names.deserialize(&reader);
	offsets.deserialize(&reader);
	ERR_FAIL_COND_V(reader.get_error(), ERR_FILE_CORRUPT);

	// A names value that is no array names nothing (its size is 0); an
	// offsets value that is no INT_ARRAY reports and gives offset 0; one too
	// short leaves the rest unknown (-1), so their get reports.
	bool is_int_array = offsets.get_type() == Variant::INT_ARRAY;
	for (int i = 0; i < names.size(); i++) {
		VarData var;
		var.offset = is_int_array && i >= offsets.size() ? -1 : offsets.array_get_int(i);
		vars.set(names.array_get(i).get_string(), var);
	}
	file = std::move(in);
	return OK;
}

// Writes every value to p_path and notes where each begins; the offsets
// are written twice, first as a placeholder of the same size.
Error VariantFile::write_to(const String &p_path, DVector<int> &r_offsets) const {
	MemOwner<FileAccess> out(FileAccess::create());
	ERR_FAIL_COND_V(!out, ERR_UNCONFIGURED);
	Error err = out->open(p_path, FileAccess::WRITE);
	if (err != OK)
		return err;

	Serializer_File writer(out.get());
	DVector<String> names = get_var_names();
	write_list(writer, Variant::STRING_ARRAY, names);
	r_offsets.resize(names.size());
	int offsets_pos = out->get_pos();
	write_list(writer, Variant::INT_ARRAY, r_offsets);
	for (int i = 0; i < names.size(); i++) {
		r_offsets.set(i, out->get_pos());
		vars.getptr(names[i])->value.serialize(&writer);
	}
	out->seek(offsets_pos);
	write_list(writer, Variant::INT_ARRAY, r_offsets);
	out->close();
	return out->get_error();
}

Error VariantFile::save(const String &p_path) {
	// Every value in memory first: the file read from may be the target.
	Error err = load_all();
	ERR_FAIL_COND_V(err != OK, err);
	String temp = p_path + ".tmp";
	DVector<int> offsets;
	err = write_to(temp, offsets);
	if (err == OK)
		err = rename_over(temp, p_path);
	ERR_FAIL_COND_V(err != OK, err);

	DVector<String> names = get_var_names();
	for (int i = 0; i < names.size(); i++)
		vars.getptr(names[i])->offset = offsets[i];
	// Every value is loaded, so the file is kept only as the one written;
	// a failed reopen loses nothing.
	file.reset(FileAccess::create());
	if (file && file->open(p_path, FileAccess::READ) != OK)
		file.reset();
	return OK;
}

void VariantFile::clear() {
	vars.clear();
	file.reset();
}

// Out of line, where FileAccess is complete; members go in reverse order,
// so the file closes before the values.
VariantFile::~VariantFile() {}
