#include "fileio/config_api.h"
#include "types/script_detach.h"

ConfigApi::~ConfigApi() {
	script_detach(this); // a loader that borrowed it lets go
}
