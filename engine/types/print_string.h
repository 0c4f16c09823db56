#ifndef PRINT_STRING_H
#define PRINT_STRING_H

#include "types/string/ustring.h"

// The process-wide print hook for ordinary text lines; the application shell
// installs it at start-up. Null until then, and lines printed meanwhile are
// dropped.
typedef void (*PrintFunc)(String p_text);

extern PrintFunc print_func;

// Hands p_text to the print hook, when one is installed.
void print_line(String p_text);

#endif
