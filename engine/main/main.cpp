#include <cstdio>

// Process entry. Until the application shell is in place it only names the
// program and how it is meant to be started.
int main(int argc, char **argv) {
	std::printf("engine: a Lua-scripted 3D game engine runtime\n");
	std::printf("usage: %s <game directory> | <script.lua> [arguments...]\n", argc > 0 ? argv[0] : "engine");
	return 0;
}
