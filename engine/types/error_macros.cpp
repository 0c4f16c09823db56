/*
 * Holds the single definition of the report hook that the header declares.
 */
#include "types/error_macros.h"

ErrorFunc error_func = nullptr;
