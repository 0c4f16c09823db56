#ifndef CMDLINE_ARGS_H
#define CMDLINE_ARGS_H

// Whether the process's arguments are to be taken from the file "cmdline":
// when there is no argument, or the first one is exactly "#".
bool needs_cmdline_args(int p_argc, char **p_argv);

// Rebuilds the argument list from the file "cmdline" in the working
// directory: the program path, then one argument per line (LF or CR LF line
// ends; reading stops at the end of the file or at the first empty line; a
// line longer than 255 bytes gives one argument per 255-byte piece), then the
// arguments that followed "#" (the second given argument onward). A missing
// file adds no lines. Stores the new array and count through the arguments
// and returns the count.
//
// The array and the lines live until the process ends: a list stays
// reachable until the next call replaces (and frees) it.
int read_cmdline_args(char ***r_argv, int *r_argc);

#endif
