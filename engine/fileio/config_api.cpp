#include "fileio/config_api.h"

ConfigApi::~ConfigApi() {
}
