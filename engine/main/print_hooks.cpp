/*
 * Formats error reports and printed text as stdout lines.
 */
#include "main/print_hooks.h"

#include <cstdio>

void print_text(const char *p_file, int p_line, const char *p_message) {
	printf("***ERROR*** %s:%i - %s\n", p_file, p_line, p_message);
}

void print_line_hook(String p_text) {
	// Passed through %s, so percent signs in the text print literally.
	printf("%s\n", p_text.utf8().get_data());
}
