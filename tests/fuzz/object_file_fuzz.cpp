// Fuzz target of the object files of the file object store: the bytes are
// an object file before scrambling (so mutations reach the fields behind the
// scrambling), stored as object 0 of a folder that a fresh store scans and
// then reads with each of its readers. The first byte chooses the read mode.

#include "fuzz/fuzz_target.h"

#include "fileio/iapi_data.h"
#include "fileio/iapi_db_file.h"
#include "os/memory.h"

#include <vector>

int fuzz_object_file(const uint8_t *p_data, size_t p_size) {
	if (p_size < 1)
		return 0;
	std::vector<uint8_t> scrambled(p_data + 1, p_data + p_size);
	for (size_t i = 0; i < scrambled.size(); i++)
		scrambled[i] = FileAccess::unencrypt(scrambled[i], int(i));
	std::string path = fuzz_file("objects/0", scrambled.data(), scrambled.size());
	std::string folder = path.substr(0, path.rfind('/'));

	bool was_into_memory = IAPI_DB_File::is_read_into_memory();
	IAPI_DB_File::set_read_into_memory(p_data[0] & 1);
	{
		IAPI_DB_File store(String::from_utf8(folder.c_str()));
		String type;
		store.get_type(0, type);
		Table<String, Variant> params;
		store.get_creation_params(0, params);
		IAPIRef obj = IAPIRef(memnew(IAPIData));
		if (store.load(obj, 0) == OK) {
			FUZZ_CHECK(obj->get_ID() == 0);
		}
		// A path the scan accepted finds its object.
		String stored_path = store.get_path(0);
		if (!stored_path.empty()) {
			FUZZ_CHECK(store.get_ID(stored_path) == 0);
		}
	}
	IAPI_DB_File::set_read_into_memory(was_into_memory);
	return 0;
}

FUZZ_MAIN(fuzz_object_file)
