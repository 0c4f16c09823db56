#include "main/main_driver.h"

Main *Main::singleton = nullptr;
Main::CreateFunc Main::create_func = nullptr;

Main *Main::create(const VideoMode &p_mode) {
	ERR_FAIL_COND_V(!create_func, 0);
	return create_func(p_mode);
}

Main *Main::get_singleton() {
	return singleton;
}

Main::Main() {
	singleton = this;
}

// Nothing may reach a destroyed driver through get_singleton().
Main::~Main() {
	if (singleton == this)
		singleton = nullptr;
}
