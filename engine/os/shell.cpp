#include "os/shell.h"

Shell *Shell::singleton = nullptr;

void Shell::clipput(const String &p_text) {
}

String Shell::clipget() {
	return String();
}

Shell *Shell::get_singleton() {
	return singleton;
}

void Shell::print_clip() {
	clipget();
}

Shell::Shell() :
		replaced(singleton) {
	singleton = this;
}

// Hand the singleton back to whatever this one replaced, so nothing reaches
// a destroyed shell through get_singleton().
Shell::~Shell() {
	if (singleton == this)
		singleton = replaced;
}
