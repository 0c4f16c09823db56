#include "drivers/sdl/main_sdl.h"

#include <SDL/SDL.h>

#include "drivers/sdl/sdl_event_translation.h"
#include "main/input_event.h"
#include "os/ipc.h"
#include "os/keyboard.h"
#include "os/memory.h"
#include "os/time.h"
#include "render/renderer.h"
#include "scene/main/main_loop.h"
#include "types/engine_drives.h"
#include "types/print_string.h"
#include "types/script_lending.h"

namespace {

enum {
	KEY_REPEAT_DELAY_MSEC = 332,
	KEY_REPEAT_INTERVAL_MSEC = 50,
	WINDOWED_FLAGS = SDL_OPENGL,
	FULLSCREEN_FLAGS = SDL_FULLSCREEN | SDL_OPENGL,
};

// SDL tells the desktop's size only until a mode is set; after that it tells
// the window's. The size read before the first mode is kept for full screen.
int desktop_width = 0;
int desktop_height = 0;

void remember_desktop_size(const SDL_VideoInfo *p_info) {
	if (SDL_GetVideoSurface())
		return;
	desktop_width = p_info->current_w;
	desktop_height = p_info->current_h;
}

SDL_Surface *open_screen(int p_width, int p_height, Uint32 p_flags) {
	return SDL_SetVideoMode(p_width, p_height, SDL_GetVideoInfo()->vfmt->BitsPerPixel, p_flags);
}

} // namespace

// A driver without a window or a renderer is of no use to a script: it goes
// again (its constructor has reported why), and the driver created before
// it stays the singleton.
Main *Main_SDL::create_main_sdl(const VideoMode &p_mode) {
	Main_SDL *driver = memnew(Main_SDL(p_mode));
	if (driver && (!driver->screen || !driver->renderer)) {
		memdelete(driver);
		return nullptr;
	}
	return driver;
}

void Main_SDL::make_default() {
	create_func = create_main_sdl;
}

void Main_SDL::configure_input() {
	SDL_EnableUNICODE(1);
	SDL_EnableKeyRepeat(KEY_REPEAT_DELAY_MSEC, KEY_REPEAT_INTERVAL_MSEC);
	SDL_JoystickEventState(SDL_ENABLE);
}

void Main_SDL::open_joysticks() {
	for (int i = 0; i < MAX_JOYSTICKS && i < SDL_NumJoysticks(); i++)
		joysticks[i] = SDL_JoystickOpen(i);
}

Main_SDL::Main_SDL(const VideoMode &p_mode) {
	ERR_FAIL_COND(Renderer::get_singleton());
	int err = SDL_InitSubSystem(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK);
	if (err != 0)
		print_line(String("SDL could not start: ") + SDL_GetError()); // the report alone does not say why
	ERR_FAIL_COND(err != 0);
	configure_input();
	open_joysticks();
	set_video_mode(p_mode);
	if (!screen)
		return; // reported; a renderer needs the window's context
	renderer = Renderer::create();
	if (renderer)
		script_lend(renderer); // the driver owns it; scripts only draw with it
}

Main_SDL::~Main_SDL() {
	if (renderer) {
		script_end_lending(renderer);
		memdelete(renderer);
	}
	if (ipc)
		memdelete(ipc);
}

void Main_SDL::set_mouse_show(bool p_show) {
	SDL_ShowCursor(p_show ? SDL_ENABLE : SDL_DISABLE);
}

void Main_SDL::set_mouse_grab(bool p_grab) {
	SDL_WM_GrabInput(p_grab ? SDL_GRAB_ON : SDL_GRAB_OFF);
}

bool Main_SDL::is_mouse_grab() const {
	return SDL_WM_GrabInput(SDL_GRAB_QUERY) != SDL_GRAB_OFF;
}

void Main_SDL::get_mouse_pos(int &r_x, int &r_y) const {
	SDL_GetMouseState(&r_x, &r_y);
}

void Main_SDL::set_window_title(String p_title) {
	// Xlib ends the process on a title too long for one request; no window
	// manager shows more than this anyway.
	const int MAX_TITLE_CHARS = 4096;
	CharString title = p_title.left(MAX_TITLE_CHARS).utf8();
	SDL_WM_SetCaption(title.get_data(), title.get_data());
}

// A failed mode change keeps the mode set before (see change_screen).
void Main_SDL::set_video_mode(const VideoMode &p_mode) {
	const SDL_VideoInfo *info = SDL_GetVideoInfo();
	ERR_FAIL_COND(!info);
	remember_desktop_size(info);
	int width = p_mode.fullscreen ? desktop_width : p_mode.width;
	int height = p_mode.fullscreen ? desktop_height : p_mode.height;
	Uint32 flags = FULLSCREEN_FLAGS;
	if (!p_mode.fullscreen)
		flags = WINDOWED_FLAGS | (p_mode.resizable ? SDL_RESIZABLE : 0);
	if (!change_screen(width, height, flags))
		return;
	// Takes effect at the next mode change; double buffering is SDL's
	// default in any case.
	SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
	video_mode = p_mode;
	video_mode.width = width;
	video_mode.height = height;
}

VideoMode Main_SDL::get_video_mode() const {
	return video_mode;
}

void Main_SDL::get_fullscreen_mode_list(List<VideoMode> *p_list) const {
	ERR_FAIL_COND(!p_list);
	SDL_Rect **modes = SDL_ListModes(nullptr, FULLSCREEN_FLAGS);
	if (!modes || modes == (SDL_Rect **)-1)
		return;
	for (int i = 0; modes[i]; i++)
		p_list->push_back(VideoMode(modes[i]->w, modes[i]->h, true, true));
}

String Main_SDL::get_platform_name() const {
	Renderer *r = Renderer::get_singleton();
	return String("SDL+") + (r ? r->get_name() : String());
}

String Main_SDL::get_OS_name() const {
	return "LINUX";
}

void Main_SDL::set_main_loop(MainLoop *p_main_loop) {
	if (main_loop)
		main_loop->set_main_loop(p_main_loop);
	else
		main_loop.set(p_main_loop);
}

MainLoop *Main_SDL::get_main_loop() const {
	return main_loop.get();
}

Uint32 Main_SDL::get_running_time() const {
	return SDL_GetTicks();
}

void Main_SDL::delay(Uint32 p_msec) {
	SDL_Delay(p_msec);
}

IPC *Main_SDL::get_ipc() {
	return ipc;
}

void Main_SDL::set_ipc(IPC *p_ipc) {
	ipc = p_ipc;
}

void Main_SDL::run() {
	ERR_FAIL_COND(!main_loop);
	// The driver may not be deleted by a script while the frames run (its
	// loop is borrowed, so never while installed): it is in use until run
	// returns. Engine code may still destroy the loop, which then reads null.
	ScriptLent running_driver(static_cast<Main *>(this));
	EngineDrives frames; // slot errors of the frames are the loop's, not the script's
	main_loop->init();
	Uint64 last_ticks = Time::get_singleton()->get_ticks_usec();
	bool quit = false;
	while (!quit && main_loop) {
		poll_events();
		Uint64 ticks = Time::get_singleton()->get_ticks_usec();
		float step = float((ticks - last_ticks) / 1000000.0);
		last_ticks = ticks;
		quit = !main_loop || main_loop->iteration(step);
		draw_frame();
	}
	if (main_loop)
		main_loop->finish();
}

// Frames go on without a window or a renderer; that is reported once, not
// every frame, until one can be drawn again.
void Main_SDL::draw_frame() {
	if (!renderer || !screen) {
		if (!cannot_render_reported)
			ERR_PRINT("Cannot render: the driver has no window or no renderer");
		cannot_render_reported = true;
		return;
	}
	cannot_render_reported = false;
	if (!renderer->can_render())
		return;
	renderer->set_viewport(0, 0, screen->w, screen->h);
	if (main_loop)
		main_loop->draw();
	SDL_GL_SwapBuffers();
}

void Main_SDL::poll_events() {
	SDL_Event sdl_event;
	while (SDL_PollEvent(&sdl_event)) {
		if (sdl_event.type == SDL_QUIT) {
			if (main_loop)
				main_loop->request_quit();
		} else if (sdl_event.type == SDL_VIDEORESIZE) {
			resize_screen(sdl_event.resize.w, sdl_event.resize.h);
		} else {
			InputEvent event;
			if (translate_sdl_event(sdl_event, last_key_pressed, event))
				deliver_event(event);
		}
	}
	emit_ipc_messages();
}

// The main loop is not told: the next frame's viewport has the new size.
void Main_SDL::resize_screen(int p_width, int p_height) {
	if (!screen || !change_screen(p_width, p_height, screen->flags))
		return;
	video_mode.width = screen->w;
	video_mode.height = screen->h;
}

// SDL loses its window when a mode change fails; the window of the previous
// mode is opened again, so the driver goes on as before the change. Only
// when that fails too is it left without a window.
bool Main_SDL::change_screen(int p_width, int p_height, Uint32 p_flags) {
	bool had_screen = screen;
	int width = had_screen ? screen->w : 0;
	int height = had_screen ? screen->h : 0;
	Uint32 flags = had_screen ? screen->flags : 0;
	screen = open_screen(p_width, p_height, p_flags);
	if (screen)
		return true;
	ERR_PRINT((String("Can't set the video mode: ") + SDL_GetError()).utf8().get_data());
	if (had_screen)
		screen = open_screen(width, height, flags);
	return false;
}

// Shift+Ctrl+M is the developer's key for a list of every live allocation;
// the key still reaches the main loop.
void Main_SDL::deliver_event(const InputEvent &p_event) {
	const InputEventKey &key = p_event.key;
	if (p_event.type == InputEvent::KEY && key.pressed && !key.echo && key.scancode == KEY_m && key.mod.control && key.mod.shift)
		MemoryPoolStatic::get_singleton()->debug_print_all_memory();
	if (main_loop)
		main_loop->event(p_event);
}

// A message whose value is nil (one that could not be read) is consumed
// without an emission.
void Main_SDL::emit_ipc_messages() {
	if (!ipc || !ipc->ipc_ready())
		return;
	while (ipc->get_queue_count() > 0) {
		String name;
		Variant value = ipc->get_first_message(name);
		if (!value.is_nil())
			ipc_event.call(name, value);
	}
}
