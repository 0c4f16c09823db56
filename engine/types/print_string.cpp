/*
 * Sends text lines through a replaceable function pointer, copied once for both test and call.
 */
#include "types/print_string.h"

PrintFunc print_func = nullptr;

void print_line(String p_text) {
	PrintFunc func = print_func;
	if (func)
		func(p_text);
}
