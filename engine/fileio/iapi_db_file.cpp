/*
 * Turns objects into files and back. A save runs through store_object and write_object, which
 * sends the fields through a ScramblingWriter into a temporary file; register_object updates the
 * two in-memory tables only once that file has replaced the old one. Reads of one object open the
 * file named by its id, let seek_field walk to the wanted field and parse from there, without
 * consulting the tables. The constructor's scan fills the tables and last_ID, from which new ids
 * follow. tmpbuf is scratch space shared by scan and get_type, so their uses must not overlap.
 */
#include "fileio/iapi_db_file.h"

#include <utility>

#include <climits>

#include "fileio/deserializer_file.h"
#include "fileio/load_scrambled_file.h"
#include "fileio/serializer_file.h"
#include "os/dir_access.h"
#include "types/error_macros.h"
#include "types/mem_owner.h"

namespace {

const Uint32 MAX_TEXT_FIELD = 0xFFFF; // path and type, terminator included
const Uint32 MAX_DEPENDENCIES = 0xFFFF;
const Uint32 MAX_CREATION_PARAMS = 0xFFFFFF;

// An object file open for reading and descrambled, either by the file
// itself or loaded whole into memory; closed and freed with the holder.
class ObjectFileReader {
	MemOwner<FileAccess> file;

public:
	FileAccess *get() const { return file.get(); }

	Error open(const String &p_path, bool p_into_memory) {
		MemOwner<FileAccess> f(FileAccess::create());
		if (!f)
			return ERR_UNCONFIGURED;
		// For a load into memory the raw bytes are wanted, because load_scrambled_file does the
		// descrambling; exactly one of the two may do it. The flag is set before the file is
		// opened.
		f->set_encrypt(!p_into_memory);
		Error err = f->open(p_path, FileAccess::READ);
		if (err || !p_into_memory) {
			file = std::move(f);
			return err;
		}
		FileAccessMemory *memory = memnew(FileAccessMemory);
		// The holder owns the memory file before it is filled, so a failed load still frees it.
		// The disk file is closed below and freed on return.
		file.reset(memory);
		err = load_scrambled_file(f.get(), memory);
		f->close();
		return err;
	}

	ObjectFileReader() {}
	~ObjectFileReader() {
		if (file)
			file->close();
	}
	ObjectFileReader(const ObjectFileReader &) = delete;
	ObjectFileReader &operator=(const ObjectFileReader &) = delete;
};

// Scrambles every byte written by its position in the file, the inverse of
// reading with the scramble flag set, and hands it to the file it wraps.
// Only what writing an object file needs is forwarded.
class ScramblingWriter : public FileAccess {
	// Borrowed: the caller opens, closes and frees it, which is why open is refused here and close
	// does nothing.
	FileAccess *file;
	int pos = 0;

public:
	Error open(String p_path, int p_mode) override { return ERR_UNAVAILABLE; }
	void close() override {}
	bool is_open() const override { return file->is_open(); }
	void seek(int p_position) override {
		file->seek(p_position);
		pos = p_position;
	}
	void seek_end(int p_position = 0) override {
		file->seek_end(p_position);
		pos = file->get_pos();
	}
	int get_pos() override { return pos; }
	int get_len() override { return file->get_len(); }
	bool eof_reached() const override { return file->eof_reached(); }
	Uint8 get_8() override { return 0; }
	Error get_error() const override { return file->get_error(); }
	// The position is part of the scrambling, so pos has to follow every seek. When store_block
	// goes back to byte 40 to fill in a length, that word must be scrambled as bytes 40 to 43, not
	// as the end of the file.
	void store_8(Uint8 p_byte) override { file->store_8(unencrypt(p_byte, pos++)); }
	bool file_exists(String p_name) override { return file->file_exists(p_name); }

	explicit ScramblingWriter(FileAccess *p_file) :
			file(p_file) {}
};

// Text with its terminating zero, after its byte count.
void store_text(FileAccess *p_file, const CharString &p_text) {
	// The count includes the zero byte: "abc" is stored as 4 and four bytes. An empty text counts
	// 1, so a length of 0 can be refused on reading.
	p_file->store_32(Uint32(p_text.length() + 1));
	p_file->store_buffer((const Uint8 *)p_text.get_data(), p_text.length() + 1);
}

// Writes a block after a length word that is filled in once the block is
// written; r_len is the block's byte count.
template <class F>
Error store_block(FileAccess *p_file, Uint32 &r_len, F p_write) {
	int start = p_file->get_pos();
	p_file->store_32(0);
	Error err = p_write();
	int end = p_file->get_pos();
	// The length word itself is not counted: a block starting at 40 and ending at 64 has its data
	// in bytes 44 to 63 and a length of 20. The seek to end below is needed so that the next field
	// is appended after the block.
	r_len = Uint32(end - start - 4);
	p_file->seek(start);
	p_file->store_32(r_len);
	p_file->seek(end);
	return err;
}

// The length word of a field, checked against what the field may hold;
// dependencies are counted in ids, the others in bytes.
Error read_field_length(FileAccess *p_file, IAPI_DB_File::Field p_field, Uint32 &r_bytes) {
	Uint32 len = p_file->get_32();
	switch (p_field) {
		case IAPI_DB_File::FIELD_PATH:
		case IAPI_DB_File::FIELD_TYPE:
			ERR_FAIL_COND_V(len==0 || len>0xFFFF, ERR_FILE_CORRUPT);
			break;
		case IAPI_DB_File::FIELD_DEPENDENCIES:
			ERR_FAIL_COND_V(len>0xFFFF, ERR_FILE_CORRUPT);
			// Three ids become 12 bytes. The limit is checked first, so the product is at most
			// 262140 and cannot overflow.
			len *= 4;
			break;
		case IAPI_DB_File::FIELD_CREATION_PARAMS:
			ERR_FAIL_COND_V(len==0 || len>0xFFFFFF, ERR_FILE_CORRUPT);
			break;
		case IAPI_DB_File::FIELD_STATE:
			break;
	}
	// By now len is in bytes for every field, so a truncated file is refused before a caller
	// allocates or skips by a length it does not have.
	ERR_FAIL_COND_V(len>Uint32(p_file->get_len()-p_file->get_pos()), ERR_FILE_CORRUPT);
	r_bytes = len;
	return OK;
}

} // namespace

bool IAPI_DB_File::read_into_memory = false;

Error IAPI_DB_File::seek_field(FileAccess *p_file, Field p_field, Uint32 &r_bytes) {
	char hdr[5] = {};
	p_file->get_buffer((Uint8 *)hdr, 4);
	ERR_FAIL_COND_V(String(hdr)!="CXID", ERR_FILE_UNRECOGNIZED);
	// Fields have no index, so reaching one means reading the length of each field before it. For
	// FIELD_TYPE the path's length is read and its bytes skipped, then the type's length is read
	// and the position stays at its first byte.
	for (int field = FIELD_PATH; field <= p_field; field++) {
		Error err = read_field_length(p_file, Field(field), r_bytes);
		if (err)
			return err;
		if (field < p_field)
			p_file->seek(p_file->get_pos() + int(r_bytes));
	}
	return OK;
}

String IAPI_DB_File::object_file(ObjID p_id) const {
	return base_path + "/" + String::num(p_id);
}

void IAPI_DB_File::register_object(const String &p_path, ObjID p_id) {
	const String *old_path = id_to_path.getptr(p_id);
	if (old_path && *old_path != p_path) {
		// Paths can be shared, and path_to_id holds the id registered last. If 3 and 5 both have
		// "a" and 5 holds it, moving 3 to "b" must leave "a" finding 5.
		const int *holder = path_to_id.getptr(*old_path);
		if (holder && *holder == p_id)
			path_to_id.erase(*old_path);
	}
	path_to_id.set(p_path, p_id);
	// old_path points into this table, so its entry may be replaced only after the old path has
	// been dealt with.
	id_to_path.set(p_id, p_path);
	// Gaps are not filled: with files 2 and 7 the next new object gets 8.
	last_ID = MAX(last_ID, p_id);
}

void IAPI_DB_File::scan() {
	MemOwner<DirAccess> da(DirAccess::create());
	// Failing here or at the folder change leaves the store empty with last_ID at -1, so the first
	// new object would get id 0.
	ERR_FAIL_COND(!da);
	bool err = da->change_dir(base_path);
	ERR_FAIL_COND(err);

	da->list_dir_begin();
	bool is_dir = false;
	for (String name = da->get_next(&is_dir); !name.empty(); name = da->get_next(&is_dir)) {
		// Ids are never negative; anything but an id's own digits is not an
		// object file (a file being written, notes, "007").
		ObjID id = name.to_int();
		if (is_dir || id < 0 || String::num(id) != name)
			continue;
		// Local to the loop body, so skipping a file with ERR_CONTINUE also closes it.
		ObjectFileReader file;
		Error err_open = file.open(object_file(id), read_into_memory);
		ERR_CONTINUE(err_open);
		FileAccess *f = file.get();
		char hdr[5] = {};
		f->get_buffer((Uint8 *)hdr, 4);
		ERR_CONTINUE(String(hdr)!="CXID");
		Uint32 len = f->get_32();
		ERR_CONTINUE(len==0 || len>0xFFFF);
		ERR_CONTINUE(len>Uint32(f->get_len()-f->get_pos()));
		ERR_CONTINUE(tmpbuf.resize(len));
		f->get_buffer(&tmpbuf[0], len);
		// The path is parsed as a zero-terminated string, so the terminator must be inside the
		// buffer. A length of 0 was refused above, which keeps len-1 valid.
		ERR_CONTINUE(tmpbuf[len-1]!=0);
		String path;
		ERR_CONTINUE(path.parse_utf8((const char *)&tmpbuf[0]));
		register_object(path, id);
	}
	da->list_dir_end();
}

Error IAPI_DB_File::write_object(const IAPIRef &p_iapi, const String &p_path, const String &p_file) {
	List<ObjID> dependencies;
	p_iapi->get_dependency_list(&dependencies);
	CharString path = p_path.utf8();
	CharString type = p_iapi->persist_as().utf8();
	// Readers refuse larger fields: such a file could never be read back.
	ERR_FAIL_COND_V(Uint32(path.length())>=MAX_TEXT_FIELD || Uint32(type.length())>=MAX_TEXT_FIELD, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(Uint32(dependencies.size())>MAX_DEPENDENCIES, ERR_INVALID_PARAMETER);

	MemOwner<FileAccess> f(FileAccess::create());
	ERR_FAIL_COND_V(!f, ERR_BUG);
	Error err = f->open(p_file, FileAccess::WRITE);
	ERR_FAIL_COND_V(err, err);

	ScramblingWriter out(f.get());
	out.store_buffer((const Uint8 *)"CXID", 4);
	store_text(&out, path);
	store_text(&out, type);
	out.store_32(Uint32(dependencies.size()));
	for (const List<ObjID>::Iterator *E = dependencies.begin(); E; E = E->next())
		out.store_32(Uint32(E->get()));

	Serializer_File writer(&out);
	Uint32 params_len = 0, state_len = 0;
	err = store_block(&out, params_len, [&] { return p_iapi->serialize_creation_params(&writer); });
	if (err == OK)
		err = store_block(&out, state_len, [&] { return p_iapi->serialize(&writer, IAPI::PropertyInfo::USAGE_SERIALIZE); });
	// On the device before the rename makes it the object: else a power
	// loss can leave the new name on an empty file.
	if (err == OK)
		f->sync();
	f->close();
	// Taken after closing, so that a failure to write the last buffered bytes is noticed too. The
	// file is released before the checks below, as they may return.
	Error write_err = f->get_error();
	f.reset();
	ERR_FAIL_COND_V(err != OK, err);
	// The size of this block is known only once it has been written. The caller removes the
	// temporary file on this error, so the oversized object never replaces the old one.
	ERR_FAIL_COND_V(params_len>MAX_CREATION_PARAMS, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(write_err!=OK, write_err);
	return OK;
}

Error IAPI_DB_File::store_object(const IAPIRef &p_iapi, const String &p_path, ObjID p_id) {
	MemOwner<DirAccess> da(DirAccess::create());
	ERR_FAIL_COND_V(!da, ERR_BUG);
	String target = object_file(p_id);
	String temp = target + ".tmp";
	Error err = write_object(p_iapi, p_path, temp);
	// The rename is tried only after a complete write; until it succeeds, the previous file of
	// this id stays untouched.
	bool replaced = err == OK && da->rename(temp, target) == OK;
	if (!replaced)
		da->remove(temp);
	// The rename itself reaches the device before the save is acknowledged.
	bool synced = replaced && da->sync_dir(base_path) == OK;
	if (err)
		return err;
	ERR_FAIL_COND_V(!replaced, ERR_FILE_CANT_WRITE);
	ERR_FAIL_COND_V(!synced, ERR_FILE_CANT_WRITE);
	return OK;
}

Error IAPI_DB_File::save(const IAPIRef &p_iapi, String p_path) {
	ERR_FAIL_COND_V(p_iapi.is_null(), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_path=="", ERR_BUG);
	ObjID id = p_iapi->get_ID();
	bool is_new = id == OBJ_INVALID_ID;
	if (is_new) {
		// INT_MAX is tested before adding, since the sum would overflow; -1 then stands for
		// running out of ids.
		id = last_ID == INT_MAX ? -1 : last_ID + 1;
		ERR_FAIL_COND_V(id == -1, FAILED);
	}
	Error err = store_object(p_iapi, p_path, id);
	if (err)
		return err;
	// Tables and object change only after the file is stored. A failed first save leaves the
	// object without an id and last_ID as it was, so a retry uses the same number.
	register_object(p_path, id);
	if (is_new)
		set_object_ID(p_iapi, id);
	return OK;
}

Error IAPI_DB_File::load(const IAPIRef &p_iapi, ObjID p_id) {
	ERR_FAIL_COND_V(p_iapi.is_null(), ERR_INVALID_PARAMETER);
	ObjectFileReader file;
	Error err = file.open(object_file(p_id), read_into_memory);
	ERR_FAIL_COND_V(err, err);
	Uint32 len;
	err = seek_field(file.get(), FIELD_STATE, len);
	if (err)
		return err;
	Deserializer_File reader(file.get());
	err = p_iapi->deserialize(&reader);
	ERR_FAIL_COND_V(err, ERR_FILE_CORRUPT);
	// Given only after the state was read in full, so a failed load does not change the instance's
	// id.
	set_object_ID(p_iapi, p_id);
	return OK;
}

Error IAPI_DB_File::get_type(ObjID p_id, String &r_type) {
	ObjectFileReader file;
	Error err = file.open(object_file(p_id), read_into_memory);
	ERR_FAIL_COND_V(err, err);
	Uint32 len;
	err = seek_field(file.get(), FIELD_TYPE, len);
	if (err)
		return err;
	err = tmpbuf.resize(len);
	if (err)
		return err;
	// seek_field has refused a length of 0, so both the first and the last element exist.
	file.get()->get_buffer(&tmpbuf[0], len);
	ERR_FAIL_COND_V(tmpbuf[len-1]!=0, ERR_FILE_CORRUPT);
	ERR_FAIL_COND_V(r_type.parse_utf8((const char *)&tmpbuf[0]), ERR_FILE_CORRUPT);
	return OK;
}

ObjID IAPI_DB_File::get_ID(String p_path) {
	const int *id = path_to_id.getptr(p_path);
	return id ? *id : OBJ_INVALID_ID;
}

String IAPI_DB_File::get_path(ObjID p_id) {
	const String *path = id_to_path.getptr(p_id);
	return path ? *path : String();
}

Error IAPI_DB_File::set_path(ObjID p_id, String p_path) {
	ERR_FAIL_V(ERR_UNAVAILABLE);
}

Error IAPI_DB_File::get_creation_params(ObjID p_id, Table<String, Variant> &r_params) {
	// Cleared first, so entries from an earlier call do not survive even when the file cannot be
	// opened.
	r_params.clear();
	ObjectFileReader file;
	Error err = file.open(object_file(p_id), read_into_memory);
	ERR_FAIL_COND_V(err, err);
	Uint32 len;
	err = seek_field(file.get(), FIELD_CREATION_PARAMS, len);
	if (err)
		return err;
	Deserializer_File reader(file.get());
	err = IAPI::deserialize_creation_params(&reader, &r_params);
	ERR_FAIL_COND_V(err, ERR_FILE_CORRUPT);
	return OK;
}

Error IAPI_DB_File::get_listing(List<ListingElement> *r_list, int p_type, String p_filter, bool p_exact) {
	ERR_FAIL_V(ERR_UNAVAILABLE);
}

IAPI_DB_File::IAPI_DB_File(String p_path) :
		base_path(p_path) {
	scan();
}
