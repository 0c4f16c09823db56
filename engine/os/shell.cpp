/*
 * Supplies the clipboard defaults for platforms without one and reaches the newest shell through
 * its link.
 */
#include "os/shell.h"

#include <cstdio>

void Shell::clipput(const String &p_text) {
}

String Shell::clipget() {
	return String();
}

Shell *Shell::get_singleton() {
	return SingletonLink<Shell>::get_newest();
}

void Shell::print_clip() {
	printf("%s\n", clipget().utf8().get_data());
}

Shell::Shell() :
		link(this) {
}

Shell::~Shell() {
}
