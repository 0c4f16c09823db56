#include "scene/main/main_loop.h"

#include "types/script_detach.h"

void MainLoop::set_main_loop(MainLoop *p_main_loop) {
}

// Scripts hold main loops (their own among them) that the engine destroys.
MainLoop::~MainLoop() {
	script_detach(this);
}
