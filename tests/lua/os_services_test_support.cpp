/*
 * Registers SDL's threads and locks for script tests and gives scripts a function that moves the
 * fake clock forward.
 */
#include "lua/os_services_test_support.h"

#include "drivers/sdl/mutex_sdl.h"
#include "drivers/sdl/semaphore_sdl.h"
#include "drivers/sdl/thread_sdl.h"

#include <SDL/SDL.h>

int OsServicesForScripts::advance(lua_State *L) {
	FakeClock *clock = static_cast<FakeClock *>(lua_touserdata(L, lua_upvalueindex(1)));
	clock->ticks += Uint64(luaL_checknumber(L, 1));
	return 0;
}

void OsServicesForScripts::expose_clock(lua_State *L) {
	// L keeps only the clock's address, so advance must not be called once this object is gone.
	lua_pushlightuserdata(L, &clock);
	lua_pushcclosure(L, advance, 1);
	lua_setglobal(L, "advance");
}

OsServicesForScripts::OsServicesForScripts() {
	// Threads and locks need no SDL subsystem, only the library set up.
	static bool sdl_ready = SDL_Init(SDL_INIT_NOPARACHUTE) == 0;
	(void)sdl_ready;
	Thread_SDL::make_default();
	Mutex_SDL::make_default();
	Semaphore_SDL::make_default();
}
