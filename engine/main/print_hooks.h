#ifndef PRINT_HOOKS_H
#define PRINT_HOOKS_H

#include "types/string/ustring.h"

// The program's two output hooks, installed by set-up. Both write to
// standard output without a lock of their own, from whichever thread
// reports.

// The error hook: "***ERROR*** <file>:<line> - <message>" and a newline.
void print_text(const char *p_file, int p_line, const char *p_message);

// The print hook: the text as UTF-8 and a newline.
void print_line_hook(String p_text);

#endif
