#ifndef SCRIPT_RUNNER_H
#define SCRIPT_RUNNER_H

#include "types/iapi/iapi.h"
#include "types/table.h"

// The process entry. Takes the arguments (from the file "cmdline" when there
// is none or the first is "#"), sets the engine up, registers "IAPIData" and
// runs the game's script through the Lua require: the first argument when it
// ends in ".lua", otherwise res://main.lua of the game directory. The script
// runs the whole game; when its chunk returns, so does the entry. The result
// is the process's exit status: 1 when fewer than two arguments are
// available (nothing is set up then), or when the script could not be found
// or loaded or raised an error at its top level (after what went wrong has
// been printed), otherwise 0. A script that calls os.exit keeps its status.
int script_runner_main(int p_argc, char **p_argv);

// The create function of the persistent type "IAPIData": a new, empty
// IAPIData.
IAPIRef create_iapi_data(const String &p_type, const Table<String, Variant> &p_params);

#endif
