#include "os/time.h"

Time *Time::singleton = nullptr;

Time::Time() :
		replaced(singleton) {
	singleton = this;
}

// Hand the singleton back to whatever this one replaced, so nothing reaches
// a destroyed clock through get_singleton().
Time::~Time() {
	if (singleton == this)
		singleton = replaced;
}
