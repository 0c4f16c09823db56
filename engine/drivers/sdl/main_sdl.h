#ifndef MAIN_SDL_H
#define MAIN_SDL_H

#include "main/main_driver.h"
#include "types/script_borrowing.h"

struct SDL_Surface;
struct _SDL_Joystick;
struct InputEvent;
class Renderer;

// The platform driver on SDL: an OpenGL window, the renderer drawing into
// it, and the frame loop that drives the installed main loop.
class Main_SDL : public Main {
	enum {
		MAX_JOYSTICKS = 8
	};

	VideoMode video_mode;
	ScriptBorrowed<MainLoop> main_loop; // not owned; null once it is destroyed
	int last_key_pressed = -1; // echo state of the key translation
	SDL_Surface *screen = nullptr; // null while no window is open
	_SDL_Joystick *joysticks[MAX_JOYSTICKS] = {};
	Renderer *renderer = nullptr; // owned
	IPC *ipc = nullptr; // owned
	bool cannot_render_reported = false;

	static Main *create_main_sdl(const VideoMode &p_mode);

	void configure_input();
	void open_joysticks();
	bool change_screen(int p_width, int p_height, Uint32 p_flags);
	void resize_screen(int p_width, int p_height);
	void poll_events();
	void deliver_event(const InputEvent &p_event);
	void emit_ipc_messages();
	void draw_frame();

public:
	void set_mouse_show(bool p_show) override;
	void set_mouse_grab(bool p_grab) override;
	bool is_mouse_grab() const override;
	void get_mouse_pos(int &r_x, int &r_y) const override;
	void set_window_title(String p_title) override;
	// Full screen takes the desktop's size, whatever size is asked for. A
	// change that fails is reported and keeps the previous mode and window.
	void set_video_mode(const VideoMode &p_mode) override;
	VideoMode get_video_mode() const override;
	// Nothing is appended when SDL answers that any size, or none, will do.
	void get_fullscreen_mode_list(List<VideoMode> *p_list) const override;
	String get_platform_name() const override;
	String get_OS_name() const override;
	// Only the first loop is kept; a later one is offered to it. The kept
	// loop is borrowed: a script cannot delete it or let it be collected
	// while the driver holds it, and one destroyed otherwise is let go.
	void set_main_loop(MainLoop *p_main_loop) override;
	MainLoop *get_main_loop() const override;
	// Never sleeps: frames run as fast as the main loop, the renderer and the
	// buffer swap allow. Frames without a window or renderer are not drawn.
	// A loop destroyed during a frame ends the run there.
	void run() override;
	Uint32 get_running_time() const override;
	void delay(Uint32 p_msec) override;
	IPC *get_ipc() override;
	// A channel set before is not deleted.
	void set_ipc(IPC *p_ipc) override;

	// Registers Main_SDL as what Main::create() makes.
	static void make_default();

	// Opens the window and makes the renderer; with a renderer already
	// present, SDL failing to start or no window, the driver is left without
	// a renderer (and without a window). Main::create() hands out no such
	// driver.
	explicit Main_SDL(const VideoMode &p_mode);
	// SDL and the joysticks stay open; the main loop is not deleted.
	~Main_SDL() override;
};

#endif
