#ifndef MAIN_DRIVER_H
#define MAIN_DRIVER_H

#include "main/video_mode.h"
#include "types/list.h"
#include "types/signals/signals.h"
#include "types/string/ustring.h"
#include "types/variant.h"

class IPC;
class MainLoop;

// The platform driver: the one object through which scripts and engine code
// reach the window, the mouse, video modes, the frame loop, the clock and
// inter-process messages. Set-up registers the platform's create function; a
// script then creates the driver, installs a main loop and runs it.
class Main {
public:
	typedef Main *(*CreateFunc)(const VideoMode &p_mode);

private:
	static Main *singleton;

protected:
	static CreateFunc create_func;

public:
	// Emitted once per IPC message received, with its name and value.
	Signal<Method2<String, Variant> > ipc_event;

	virtual void set_mouse_show(bool p_show) = 0;
	virtual void set_mouse_grab(bool p_grab) = 0;
	virtual bool is_mouse_grab() const = 0;
	virtual void get_mouse_pos(int &r_x, int &r_y) const = 0;
	virtual void set_window_title(String p_title) = 0;
	virtual void set_video_mode(const VideoMode &p_mode) = 0;
	virtual VideoMode get_video_mode() const = 0;
	// Appends the full-screen modes the platform offers.
	virtual void get_fullscreen_mode_list(List<VideoMode> *p_list) const = 0;
	virtual String get_platform_name() const = 0;
	virtual String get_OS_name() const = 0;
	virtual void set_main_loop(MainLoop *p_main_loop) = 0;
	virtual MainLoop *get_main_loop() const = 0;
	// Runs frames until the main loop's iteration asks to stop.
	virtual void run() = 0;
	// Milliseconds since the platform's clock started.
	virtual Uint32 get_running_time() const = 0;
	virtual void delay(Uint32 p_msec) = 0;
	virtual IPC *get_ipc() = 0;
	// The driver owns the channel it holds.
	virtual void set_ipc(IPC *p_ipc) = 0;

	// The new driver, which becomes the singleton; null, with a report, when
	// the platform registered none or its driver could not start (the
	// singleton then stays as it was).
	static Main *create(const VideoMode &p_mode = VideoMode());
	// The driver constructed last, null before.
	static Main *get_singleton();

	// Registers the engine's creatable object types with the persistence
	// manager, then becomes the singleton.
	Main();
	Main(const Main &) = delete;
	Main &operator=(const Main &) = delete;
	// Clears the singleton when it is this driver.
	virtual ~Main();
};

#endif
