#ifndef SCRIPT_H
#define SCRIPT_H

#include "types/iapi/script_instance.h"

// A script resource: holds a script's code, loaded from a file or kept in
// the object database, and makes running instances of itself for objects.
class Script : public IAPI {
public:
	enum StorageMode {
		STORAGE_FILE, // the code lives in the file named by get_file
		STORAGE_BUILT_IN, // the code is stored with the object itself
	};

	IOBJ_TYPE(Script, IAPI)

	// Compiles p_code as the script's code.
	virtual Error parse(String p_code = String()) = 0;
	// Reads and compiles the script from a file.
	virtual Error load(String p_path = String()) = 0;
	// A running instance for p_owner, which may be empty.
	virtual IRef<ScriptInstance> instance(IAPIRef p_owner = IAPIRef()) = 0;
	virtual String get_file() const = 0;
	virtual void set_storage_mode(StorageMode p_mode) = 0;
	virtual StorageMode get_storage_mode() const = 0;
	// The file used in STORAGE_FILE mode.
	virtual void set_storage_file(String p_file) = 0;
};

#endif
