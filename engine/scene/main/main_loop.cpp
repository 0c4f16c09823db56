#include "scene/main/main_loop.h"

void MainLoop::set_main_loop(MainLoop *p_main_loop) {
}

MainLoop::~MainLoop() {
}
