#include "engine_test.h"

#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include <GL/glew.h>
#include <SDL/SDL.h>

#include "drivers/opengl/renderer_gl14.h"
#include "drivers/posix/time_posix.h"
#include "drivers/posix/file_access_posix.h"
#include "drivers/sdl/main_sdl.h"
#include "drivers/sdl_display_test_support.h"
#include "main/input_event.h"
#include "main/script_runner.h"
#include "render/list_indexer.h"
#include "render/recording_renderer.h"
#include "os/ipc.h"
#include "os/keyboard.h"
#include "scene/main/main_loop.h"
#include "types/counting_static_pool.h"
#include "types/script_lending.h"
#include "types/iapi/iapi_persist.h"

namespace {

// The std::string copies the bytes before the temporary that utf8() returns is destroyed at the
// end of the statement.
std::string utf8(const String &p_text) {
	return p_text.utf8().get_data();
}

// Records every call the frame loop makes, in order, and stops after a set
// number of frames. Motion events are kept apart: the window system may add
// one when the window appears under the pointer.
class RecordingLoop : public MainLoop {
public:
	// One list for everything, so a test can compare the whole order at once; IPCRecorder writes
	// into the same list.
	std::vector<std::string> calls;
	std::vector<InputEvent> events;
	// The time step of each iteration, one entry per frame.
	std::vector<float> steps;
	// Loops given to this one through set_main_loop; they are noted, not run.
	std::vector<MainLoop *> offered_loops;
	// Counted down by iteration, so it is used up after a run and has to be set again before the
	// next.
	int frames_left = 1;
	// What each draw does after recording itself.
	void (*draw_hook)(RecordingLoop *) = nullptr;
	// The GL viewport as each draw found it: x, y, width, height.
	std::vector<std::vector<GLint> > viewports;
	// Filled by the draw hooks, four bytes per pixel in the order red, green, blue, alpha.
	std::vector<std::vector<GLubyte> > pixels;

	void event(const InputEvent &p_event) override {
		if (p_event.type == InputEvent::MOUSE_MOTION)
			return;
		calls.push_back("event");
		events.push_back(p_event);
	}
	void request_quit() override { calls.push_back("request_quit"); }
	void init() override { calls.push_back("init"); }
	bool iteration(float p_time) override {
		calls.push_back("iteration");
		steps.push_back(p_time);
		// Returning true ends the run. With 3 frames the counter goes 2, 1, 0 and the third call
		// returns true; a counter already at 0 ends on the first call.
		return --frames_left <= 0;
	}
	void draw() override {
		calls.push_back("draw");
		// GL writes four integers for the viewport, so the vector needs its full size before the
		// call.
		std::vector<GLint> viewport(4);
		glGetIntegerv(GL_VIEWPORT, viewport.data());
		viewports.push_back(viewport);
		// Runs after the viewport is stored, so nothing a hook changes in GL shows up in this
		// frame's record.
		if (draw_hook)
			draw_hook(this);
	}
	void finish() override { calls.push_back("finish"); }
	void set_main_loop(MainLoop *p_main_loop) override { offered_loops.push_back(p_main_loop); }
};

// An IPC master whose queue the test fills.
class QueueIPC : public IPC {
public:
	std::deque<std::pair<std::string, Variant> > queue;
	// Together with count_unknown this sets up the two cases in which the driver has to leave the
	// queue alone.
	bool ready = true;
	bool count_unknown = false;
	// Set to true by the destructor if not null. The flag it points to has to outlive the channel.
	bool *deleted = nullptr;

	bool is_master_present(Variant p_id) override { return true; }
	Error connect_to_master(Variant p_id) override { return OK; }
	Error start_master(Variant p_id) override { return OK; }
	Error post_message(String p_name, Variant p_value) override { return OK; }
	bool ipc_ready() override { return ready; }
	// A count of -1 stands for a queue whose length cannot be told, even when messages are
	// waiting.
	int get_queue_count() override { return count_unknown ? -1 : int(queue.size()); }
	// The queue must not be empty: front() and pop_front() on an empty deque are undefined, so the
	// caller has to ask for the count first.
	Variant get_first_message(String &r_name) override {
		r_name = String::from_utf8(queue.front().first.c_str());
		// Copied before pop_front destroys the entry it comes from.
		Variant value = queue.front().second;
		queue.pop_front();
		return value;
	}
	~QueueIPC() override {
		if (deleted)
			*deleted = true;
	}
};

// Writes each message into a list of calls it does not own, which places the messages among the
// frame loop's own calls.
class IPCRecorder : public SignalTarget {
public:
	// Must be set before the first message arrives; on_message uses it without a check.
	std::vector<std::string> *calls = nullptr;

	void on_message(String p_name, Variant p_value) {
		// The value is written as text: the message "first" with the integer 1 becomes "ipc
		// first=1".
		calls->push_back("ipc " + utf8(p_name) + "=" + utf8(p_value.get_string()));
	}
};

// Counts the requests to print all allocations instead of printing them.
class PrintCountingPool : public CountingStaticPool {
public:
	int prints = 0;
	void debug_print_all_memory() override { prints++; }
};

void push(SDL_Event p_event) {
	// SDL copies the event into its queue, so the parameter may go away afterwards. A failed
	// ASSERT leaves this helper only; the calling test is marked failed but runs on.
	ASSERT_EQ(SDL_PushEvent(&p_event), 0);
}

SDL_Event sdl_event(Uint8 p_type) {
	SDL_Event event;
	// The event is a union: zeroing all of it gives the fields a test does not set a known value.
	std::memset(&event, 0, sizeof(event));
	event.type = p_type;
	return event;
}

// The symbol and modifiers are plain ints so that callers can combine KMOD flags with |, which
// yields an int and not an SDLMod.
SDL_Event key_event(Uint8 p_type, int p_sym, Uint16 p_unicode, int p_mod) {
	SDL_Event event = sdl_event(p_type);
	event.key.state = p_type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
	event.key.keysym.sym = SDLKey(p_sym);
	event.key.keysym.unicode = p_unicode;
	event.key.keysym.mod = SDLMod(p_mod);
	return event;
}

// The engine's clock, persistence manager and create functions as set-up
// makes and registers them.
class MainSDLTestBase : public EngineTest {
	// Stays null when a clock was there already, so TearDown deletes just what this fixture made.
	// The same holds for own_persist.
	TimePosix *own_time = nullptr;
	IAPI_Persist *own_persist = nullptr;

protected:
	void SetUp() override {
		EngineTest::SetUp();
		init_sdl_once();
		if (!Time::get_singleton())
			own_time = memnew(TimePosix);
		if (!IAPI_Persist::get_singleton()) {
			own_persist = memnew(IAPI_Persist);
			take_reports(); // without a platform mutex the manager runs unlocked
		}
		// Before any driver is made: the tests go through Main::create(), which needs a registered
		// create function.
		Renderer_GL14::make_default();
		Main_SDL::make_default();
	}

	void TearDown() override {
		// The reverse of the order in SetUp, and before the base class takes down what both were
		// built on.
		if (own_persist)
			memdelete(own_persist);
		if (own_time)
			memdelete(own_time);
		EngineTest::TearDown();
	}
};

const char *const RENDERER_PRESENT = "Condition ' Renderer::get_singleton() ' failed.";
const char *const CANNOT_RENDER = "Cannot render: the driver has no window or no renderer";

// Without a window (here: a renderer was there before it) a driver is not
// handed out; the driver before it stays the singleton.
using MainSDL = MainSDLTestBase;

TEST_F(MainSDL, CreateThatCannotStartReturnsNullAndKeepsTheSingleton) {
	Renderer *existing = memnew(RecordingRenderer);
	ASSERT_TRUE(existing);
	// Built directly, the object exists even though it got no window; create() returns null in the
	// same situation. This gives the test a singleton that a failed create could wrongly replace.
	Main_SDL *first = memnew(Main_SDL(VideoMode()));
	expect_single_report("drivers/sdl/main_sdl.cpp", RENDERER_PRESENT);
	ASSERT_EQ(Main::get_singleton(), first);

	EXPECT_EQ(Main::create(), nullptr);
	expect_single_report("drivers/sdl/main_sdl.cpp", RENDERER_PRESENT);
	EXPECT_EQ(Main::get_singleton(), first);

	memdelete(first);
	// With no driver left, the failed create below must not leave its own half-made one as the
	// singleton.
	EXPECT_EQ(Main::get_singleton(), nullptr);
	EXPECT_EQ(Main::create(), nullptr);
	expect_single_report("drivers/sdl/main_sdl.cpp", RENDERER_PRESENT);
	EXPECT_EQ(Main::get_singleton(), nullptr);
	EXPECT_EQ(Renderer::get_singleton(), existing); // not a driver's to delete
	memdelete(existing);
}

// Frames of a driver without a window or renderer run without drawing;
// that is reported once, not once per frame.
TEST_F(MainSDL, DriverThatCannotRenderRunsFramesWithoutDrawing) {
	Renderer *existing = memnew(RecordingRenderer);
	ASSERT_TRUE(existing);
	Main_SDL *driver = memnew(Main_SDL(VideoMode()));
	expect_single_report("drivers/sdl/main_sdl.cpp", RENDERER_PRESENT);

	RecordingLoop loop;
	// Three frames, so that a report made once per frame would show up as three and fail the
	// single-report check.
	loop.frames_left = 3;
	driver->set_main_loop(&loop);
	driver->run();
	EXPECT_EQ(loop.calls, (std::vector<std::string>{ "init", "iteration", "iteration", "iteration", "finish" }));
	expect_single_report("drivers/sdl/main_sdl.cpp", CANNOT_RENDER);

	// The driver goes while the loop it borrows, a local of this test, still exists.
	memdelete(driver);
	memdelete(existing);
	expect_no_reports();
}

// The video subsystem cannot start without an X display: no driver.
TEST_F(MainSDL, CreateWithoutDisplayReturnsNull) {
	// With video already running, the start-up would have nothing left to fail on.
	if (SDL_WasInit(SDL_INIT_VIDEO))
		GTEST_SKIP() << "SDL video already started in this process";
	const char *display = std::getenv("DISPLAY");
	// Copied because the pointer from getenv may become invalid once the environment is changed
	// below.
	std::string saved_display = display ? display : "";
	const char *driver_name = std::getenv("SDL_VIDEODRIVER");
	std::string saved_driver = driver_name ? driver_name : "";
	unsetenv("DISPLAY");
	// Names the one driver SDL may try; left to choose, it could fall back to one that needs no
	// display and succeed.
	setenv("SDL_VIDEODRIVER", "x11", 1);

	Main *driver = Main::create();

	// Put back before the checks, since later tests in this process need the display. If DISPLAY
	// was not set before, it is already as it was.
	if (display)
		setenv("DISPLAY", saved_display.c_str(), 1);
	if (driver_name)
		setenv("SDL_VIDEODRIVER", saved_driver.c_str(), 1);
	else
		unsetenv("SDL_VIDEODRIVER");
	EXPECT_EQ(driver, nullptr);
	EXPECT_EQ(Main::get_singleton(), nullptr);
	expect_single_report("drivers/sdl/main_sdl.cpp", "Condition ' err != 0 ' failed.");
	EXPECT_EQ(Renderer::get_singleton(), nullptr);
}

// Each driver registers the engine's creatable types; one already there
// (set-up registers "IAPIData" itself) keeps its registration.
TEST_F(MainSDL, ConstructionRegistersTheCreatableTypes) {
	IAPI_Persist *persist = IAPI_Persist::get_singleton();
	// As the start-up does: the driver keeps that registration and does not
	// report it as registered twice.
	persist->register_type("IAPIData", create_iapi_data, false);
	FileAccessPosix::set_as_default(); // streams open their files through it
	Renderer *existing = memnew(IndexedRecordingRenderer); // drawn nodes need an index
	Main_SDL *driver = memnew(Main_SDL(VideoMode()));
	expect_single_report("drivers/sdl/main_sdl.cpp", RENDERER_PRESENT);

	List<String> types;
	persist->get_registered_types(&types);
	// Compared as a whole, in order and in number, so a newly registered type has to be added here
	// at its alphabetical place.
	const std::vector<std::string> expected = { "Animation", "AnimationNode", "AnimationSet", "AudioSample", "AudioStreamOGGVorbis", "AudioStreamXM", "CameraFPSNode", "CameraFollowNode", "CameraNode", "CollisionNode", "ConvexPolygonVolume", "DummyNode", "IAPIData", "MeshNode", "Node", "ParticleSystemNode", "PlaneVolume", "PrimitiveListNode", "RigidBodyNode", "SceneNode", "SkeletonNode", "SphereVolume", "SplineNode", "TriangleMeshVolume" };
	std::vector<std::string> registered;
	for (int i = 0; i < types.size(); i++)
		registered.push_back(utf8(types[i]));
	EXPECT_EQ(registered, expected);
	// One table is passed to every type in the list.
	Table<String, Variant> params;
	params.set("radius", 2.0);
	params.set("plane", Plane(Vector3(0, 1, 0), 0));
	Variant face_indices(Variant::INT_ARRAY, 4);
	for (int i = 0; i < 4; i++)
		face_indices.array_set_int(i, 3);
	// The numbers describe a tetrahedron: 4 faces of 3 corners share each edge between two, so
	// there are 4 * 3 / 2 = 6 edges, and 4 - 6 + 4 = 2 as for any closed convex solid.
	params.set("face_indices", face_indices);
	params.set("face_count", 4);
	params.set("vertex_count", 4);
	params.set("edge_count", 6);
	for (const std::string &type : expected) {
		// The reference ends with each pass, so none is held when the driver is deleted below.
		IAPIRef object = persist->instance_type(String::from_utf8(type.c_str()), params);
		ASSERT_FALSE(object.is_null()) << type;
		EXPECT_EQ(utf8(object->get_type()), type);
		if (type == "AudioStreamXM") // made before any audio server: it reports and stays silent
			expect_single_report("audio/audio_stream_xm.cpp", "Condition ' !server ' failed.");
	}
	memdelete(driver);
	memdelete(existing);
	expect_no_reports();
}

// Opens a real window for each test and skips where there is no display. TearDown runs after a
// skip as well, hence its check for a null driver. The loop is a member, so it outlives the driver
// deleted in TearDown.
class GLMainSDL : public MainSDLTestBase {
protected:
	// A test that deletes the driver itself has to set this to null, or TearDown would delete it a
	// second time.
	Main *driver = nullptr;
	RecordingLoop loop;

	void SetUp() override {
		MainSDLTestBase::SetUp();
		if (!have_display())
			GTEST_SKIP() << "no X display";
		ASSERT_TRUE(init_sdl_video()) << SDL_GetError();
		driver = Main::create();
		ASSERT_TRUE(driver);
		ASSERT_TRUE(SDL_GetVideoSurface()) << SDL_GetError();
		// Opening the window can queue events of its own, which would otherwise appear in the
		// recorded calls.
		drain_sdl_events();
	}

	void TearDown() override {
		if (driver)
			memdelete(driver);
		// Empties the queue after the window is gone, so nothing left over reaches the next test.
		drain_sdl_events();
		MainSDLTestBase::TearDown();
	}

	void run_frames(int p_frames) {
		loop.frames_left = p_frames;
		// Installed on the first call only: with a loop in place, set_main_loop would offer this
		// one to it instead of installing it.
		if (!driver->get_main_loop())
			driver->set_main_loop(&loop);
		driver->run();
	}
};

TEST_F(GLMainSDL, CreateOpensA640x480OpenGLWindow) {
	EXPECT_EQ(Main::get_singleton(), driver);
	VideoMode mode = driver->get_video_mode();
	EXPECT_EQ(mode.width, 640);
	EXPECT_EQ(mode.height, 480);
	EXPECT_FALSE(mode.fullscreen);
	EXPECT_TRUE(mode.resizable);
	SDL_Surface *screen = SDL_GetVideoSurface();
	EXPECT_EQ(screen->w, 640);
	EXPECT_EQ(screen->h, 480);
	// The mask includes SDL_FULLSCREEN so that its absence is checked along with the two flags
	// that have to be there.
	EXPECT_EQ(screen->flags & (SDL_OPENGL | SDL_RESIZABLE | SDL_FULLSCREEN), Uint32(SDL_OPENGL | SDL_RESIZABLE));
	EXPECT_TRUE(glGetString(GL_VERSION));
	EXPECT_TRUE(Renderer::get_singleton());
	EXPECT_EQ(utf8(driver->get_platform_name()), "SDL+OpenGL");
	EXPECT_EQ(utf8(driver->get_OS_name()), "LINUX");
	expect_no_reports();

	// This driver made its renderer and takes it along, unlike one that was there before the
	// driver.
	memdelete(driver);
	driver = nullptr;
	EXPECT_EQ(Main::get_singleton(), nullptr);
	EXPECT_EQ(Renderer::get_singleton(), nullptr);
}

TEST_F(GLMainSDL, FrameLoopCallSequence) {
	struct Case {
		int frames;
		std::vector<std::string> calls;
	} cases[] = {
		// Quitting on the first frame still draws it.
		{ 1, { "init", "iteration", "draw", "finish" } },
		{ 3, { "init", "iteration", "draw", "iteration", "draw", "iteration", "draw", "finish" } },
	};
	for (const Case &c : cases) {
		// The records pile up over runs, while each case describes a single run on the same
		// driver, with its own init and finish.
		loop.calls.clear();
		loop.steps.clear();
		run_frames(c.frames);
		EXPECT_EQ(loop.calls, c.calls);
		ASSERT_EQ(loop.steps.size(), size_t(c.frames));
		for (float step : loop.steps) {
			EXPECT_GE(step, 0.0f);
			EXPECT_LT(step, 5.0f);
		}
		// Every frame after the first includes a buffer swap.
		for (size_t i = 1; i < loop.steps.size(); i++)
			EXPECT_GT(loop.steps[i], 0.0f);
	}
	expect_no_reports();
}

// A second driver would need a second renderer: none is made, and the first
// driver goes on drawing.
TEST_F(GLMainSDL, SecondCreateReturnsNullAndKeepsTheFirstDriver) {
	EXPECT_EQ(Main::create(), nullptr);
	expect_single_report("drivers/sdl/main_sdl.cpp", RENDERER_PRESENT);
	EXPECT_EQ(Main::get_singleton(), driver);
	run_frames(1);
	EXPECT_EQ(loop.calls, (std::vector<std::string>{ "init", "iteration", "draw", "finish" }));
	expect_no_reports();
}

// SDL loses its window when a mode change fails: the driver opens the
// previous mode again and goes on drawing at its size. (The window system
// may answer the failed change with a resize of its own, which fails and is
// reported as well.)
TEST_F(GLMainSDL, FailedModeChangeKeepsTheWindow) {
	// The same failure by both ways in: a direct call first, then a resize event handled during
	// the frames.
	for (bool by_resize : { false, true }) {
		if (by_resize) {
			SDL_Event resize = sdl_event(SDL_VIDEORESIZE);
			resize.resize.w = 100000; // wider than SDL allows
			resize.resize.h = 480;
			push(resize);
		} else {
			driver->set_video_mode(VideoMode(100000, 480, false, false));
		}
		loop.viewports.clear();
		run_frames(3);
		ASSERT_GE(reports().size(), 1u) << by_resize;
		for (const CapturedReport &report : take_reports()) {
			EXPECT_EQ(report.file, "drivers/sdl/main_sdl.cpp");
			// Searching backwards from position 0 can match at the start only, so this asks
			// whether the message begins with the text; SDL's reason follows it.
			EXPECT_EQ(report.message.rfind("Can't set the video mode: ", 0), 0u) << report.message;
		}
		VideoMode mode = driver->get_video_mode();
		EXPECT_EQ(mode.width, 640) << by_resize;
		EXPECT_EQ(mode.height, 480) << by_resize;
		EXPECT_TRUE(mode.resizable) << by_resize;
		SDL_Surface *screen = SDL_GetVideoSurface();
		ASSERT_TRUE(screen) << by_resize;
		EXPECT_EQ(screen->w, 640) << by_resize;
		EXPECT_EQ(screen->flags & (SDL_OPENGL | SDL_RESIZABLE), Uint32(SDL_OPENGL | SDL_RESIZABLE)) << by_resize;
		// One viewport per frame: no draw was left out while the window was reopened.
		ASSERT_EQ(loop.viewports.size(), 3u) << by_resize;
		for (const std::vector<GLint> &viewport : loop.viewports)
			EXPECT_EQ(viewport, (std::vector<GLint>{ 0, 0, 640, 480 })) << by_resize;
	}
}

TEST_F(GLMainSDL, RunWithoutMainLoopReports) {
	// Called directly, because run_frames would install a loop first.
	driver->run();
	expect_single_report("drivers/sdl/main_sdl.cpp", "Condition ' !main_loop ' failed.");
}

// While the frames run, the driver, its loop and (always) its renderer are
// lent to scripts: a script's delete of any of them is refused. The loop
// stays lent for as long as it is installed.
TEST_F(GLMainSDL, DriverLoopAndRendererAreLentWhileRunning) {
	// Static because draw_hook is a plain function pointer: a lambda converts to one only if it
	// captures nothing.
	static Main *running_driver;
	static bool lent_while_drawing;
	// Statics keep their values between runs of the test, so both are set afresh here.
	running_driver = driver;
	lent_while_drawing = false;
	loop.draw_hook = [](RecordingLoop *p_loop) {
		lent_while_drawing = script_is_lent(script_lending_address(running_driver)) &&
				script_is_lent(script_lending_address(static_cast<MainLoop *>(p_loop)));
	};
	EXPECT_TRUE(script_is_lent(script_lending_address(Renderer::get_singleton())));
	run_frames(1);
	EXPECT_TRUE(lent_while_drawing);
	// The driver is lent for the length of the run; the loop stays lent because it is still
	// installed.
	EXPECT_FALSE(script_is_lent(script_lending_address(driver)));
	EXPECT_TRUE(script_is_lent(script_lending_address(static_cast<MainLoop *>(&loop))));
}

// Engine code handing no list gets a report, not a crash.
TEST_F(GLMainSDL, FullscreenModeListWithoutAListReports) {
	driver->get_fullscreen_mode_list(nullptr);
	expect_single_report("drivers/sdl/main_sdl.cpp", "Condition ' !p_list ' failed.");
}

TEST_F(GLMainSDL, SecondMainLoopIsOfferedToTheFirst) {
	RecordingLoop second;
	driver->set_main_loop(&loop);
	driver->set_main_loop(&second);
	EXPECT_EQ(driver->get_main_loop(), &loop);
	// The driver hands the second loop to the first one's set_main_loop and goes on with the
	// first.
	EXPECT_EQ(loop.offered_loops, std::vector<MainLoop *>{ &second });
}

TEST_F(GLMainSDL, SDLEventsReachTheMainLoopTranslated) {
	push(key_event(SDL_KEYDOWN, SDLK_a, 'A', KMOD_LSHIFT));
	push(sdl_event(SDL_ACTIVEEVENT)); // dropped
	SDL_Event button = sdl_event(SDL_MOUSEBUTTONDOWN);
	button.button.button = SDL_BUTTON_RIGHT;
	button.button.x = 100;
	button.button.y = 50;
	push(button);
	SDL_Event axis = sdl_event(SDL_JOYAXISMOTION);
	axis.jaxis.axis = 1;
	// The lowest value SDL gives for an axis.
	axis.jaxis.value = -32768;
	push(axis);
	// Each quit event is passed on as a request by itself. Neither ends the run, which is left to
	// the loop's iteration.
	push(sdl_event(SDL_QUIT));
	push(sdl_event(SDL_QUIT));
	run_frames(1);

	// Everything queued is delivered, in order, between init and the first iteration.
	EXPECT_EQ(loop.calls, (std::vector<std::string>{ "init", "event", "event", "event", "request_quit",
								  "request_quit", "iteration", "draw", "finish" }));
	ASSERT_EQ(loop.events.size(), 3u);
	const InputEventKey &key = loop.events[0].key;
	EXPECT_EQ(loop.events[0].type, InputEvent::KEY);
	EXPECT_EQ(key.scancode, KEY_a);
	EXPECT_EQ(key.unicode, 'A');
	EXPECT_TRUE(key.pressed);
	EXPECT_FALSE(key.echo);
	EXPECT_TRUE(key.mod.shift);
	EXPECT_FALSE(key.mod.control);
	EXPECT_EQ(loop.events[1].type, InputEvent::MOUSE_BUTTON);
	EXPECT_EQ(loop.events[1].mouse_button.button_index, SDL_BUTTON_RIGHT);
	EXPECT_EQ(loop.events[1].mouse_button.x, 100);
	EXPECT_EQ(loop.events[1].mouse_button.y, 50);
	EXPECT_EQ(loop.events[2].type, InputEvent::JOYSTICK_MOTION);
	EXPECT_EQ(loop.events[2].joy_motion.axis, 1);
	// The axis is scaled down by 32: -32768 / 32 = -1024.
	EXPECT_EQ(loop.events[2].joy_motion.axis_value, -1024);
	expect_no_reports();
}

// Key echo state lives in the driver and carries over between frames.
TEST_F(GLMainSDL, ShiftCtrlMPrintsTheAllocationsOncePerPress) {
	PrintCountingPool pool;
	const int shift_ctrl = KMOD_LSHIFT | KMOD_LCTRL;
	push(key_event(SDL_KEYDOWN, SDLK_m, 13, shift_ctrl)); // prints
	push(key_event(SDL_KEYDOWN, SDLK_m, 13, shift_ctrl)); // echo
	// Ends the press. Without it the next key down would count as an echo, and the test would not
	// show that the missing shift is what stops the print.
	push(key_event(SDL_KEYUP, SDLK_m, 0, shift_ctrl));
	push(key_event(SDL_KEYDOWN, SDLK_m, 13, KMOD_LCTRL)); // shift missing
	push(key_event(SDL_KEYUP, SDLK_m, 0, KMOD_LCTRL));
	// The right-hand keys count as well, and further modifiers held down do not prevent the print.
	push(key_event(SDL_KEYDOWN, SDLK_m, 13, KMOD_RSHIFT | KMOD_RCTRL | KMOD_LALT | KMOD_LMETA)); // prints
	push(key_event(SDL_KEYUP, SDLK_m, 0, shift_ctrl)); // releases never print
	push(key_event(SDL_KEYDOWN, SDLK_n, 14, shift_ctrl));
	run_frames(1);
	EXPECT_EQ(pool.prints, 2);
	EXPECT_EQ(loop.events.size(), 8u); // every one passed on
	expect_no_reports();
}

TEST_F(GLMainSDL, ResizeSetsANewVideoModeWithoutTellingTheMainLoop) {
	SDL_Event resize = sdl_event(SDL_VIDEORESIZE);
	resize.resize.w = 800;
	resize.resize.h = 600;
	push(resize);
	run_frames(2);

	// The resize is missing from the calls, and both frames draw at the new size because it is
	// handled before the first draw.
	EXPECT_EQ(loop.calls, (std::vector<std::string>{ "init", "iteration", "draw", "iteration", "draw", "finish" }));
	VideoMode mode = driver->get_video_mode();
	EXPECT_EQ(mode.width, 800);
	EXPECT_EQ(mode.height, 600);
	EXPECT_TRUE(mode.resizable);
	SDL_Surface *screen = SDL_GetVideoSurface();
	EXPECT_EQ(screen->w, 800);
	EXPECT_EQ(screen->flags & (SDL_OPENGL | SDL_RESIZABLE), Uint32(SDL_OPENGL | SDL_RESIZABLE));
	for (const std::vector<GLint> &viewport : loop.viewports)
		EXPECT_EQ(viewport, (std::vector<GLint>{ 0, 0, 800, 600 }));
	expect_no_reports();
}

// Reads back what draw rendered: the back buffer, before the swap.
void clear_and_read_back(RecordingLoop *p_loop) {
	glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
	glClear(GL_COLOR_BUFFER_BIT);
	glReadBuffer(GL_BACK);
	// The bottom left corner, a point inside, and the top row: 479 is the last row of a window 480
	// high.
	for (GLint position : { 0, 200, 479 }) {
		std::vector<GLubyte> pixel(4);
		glReadPixels(position, position, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
		p_loop->pixels.push_back(pixel);
	}
}

TEST_F(GLMainSDL, DrawRendersIntoTheWindow) {
	loop.draw_hook = clear_and_read_back;
	run_frames(2);
	// Two frames with three positions each.
	ASSERT_EQ(loop.pixels.size(), 6u);
	for (const std::vector<GLubyte> &pixel : loop.pixels) {
		// The colours are rounded to bytes: 0.25 * 255 = 63.75 and 0.75 * 255 = 191.25, but 0.5 *
		// 255 = 127.5 may become 127 or 128, hence the tolerance of 1.
		EXPECT_NEAR(pixel[0], 64, 1);
		EXPECT_NEAR(pixel[1], 128, 1);
		EXPECT_NEAR(pixel[2], 191, 1);
		EXPECT_EQ(pixel[3], 255);
	}
	EXPECT_EQ(loop.viewports[0], (std::vector<GLint>{ 0, 0, 640, 480 }));
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The renderer clears the buffers its flags name, and reads back what the
// frame drew before the swap.
void clear_through_the_renderer(RecordingLoop *p_loop) {
	struct Step {
		Uint32 flags;
		Color colour;
	} steps[] = {
		{ Renderer::CLEAR_COLOR, Color(64, 128, 191) },
		{ Renderer::CLEAR_DEPTH, Color(255, 0, 0) }, // colour untouched
		{ Renderer::CLEAR_COLOR_DEPTH, Color(10, 20, 30) },
	};
	Renderer *renderer = Renderer::get_singleton();
	for (const Step &step : steps) {
		// A clear is recorded and drawn when the frame ends.
		renderer->frame_begin();
		renderer->render_clear(step.flags, step.colour, 1.0f);
		renderer->frame_end();
		// Two opposite positions per step, so three steps record six pixels.
		for (GLint position : { 0, 479 }) {
			Color c = renderer->read_pixel(position, position);
			p_loop->pixels.push_back({ c.r, c.g, c.b, c.a });
		}
	}
}

TEST_F(GLMainSDL, RendererClearsAndReadsBackTheFrame) {
	loop.draw_hook = clear_through_the_renderer;
	run_frames(1);
	// Two pixels per step. The second pair repeats the first: the depth clear was given red, which
	// must not reach the colour buffer.
	std::vector<std::vector<GLubyte> > expected = {
		{ 64, 128, 191, 255 }, { 64, 128, 191, 255 }, { 64, 128, 191, 255 }, { 64, 128, 191, 255 },
		{ 10, 20, 30, 255 }, { 10, 20, 30, 255 },
	};
	EXPECT_EQ(loop.pixels, expected);
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
	expect_no_reports();
}

TEST_F(GLMainSDL, IPCMessagesAreEmittedInQueueOrderBeforeTheTimeStep) {
	IPCRecorder recorder;
	recorder.calls = &loop.calls;
	Method2<String, Variant> slot;
	slot.set(&recorder, &IPCRecorder::on_message);
	// Without a connection the messages would be consumed unseen, so the rest would have nothing
	// to compare.
	ASSERT_GE(driver->ipc_event.connect(slot), 0);

	bool deleted = false;
	QueueIPC *ipc = memnew(QueueIPC);
	ipc->deleted = &deleted;
	ipc->queue.push_back({ "first", Variant(1) });
	ipc->queue.push_back({ "unreadable", Variant() }); // consumed, not emitted
	ipc->queue.push_back({ "second", Variant(String("two")) });
	driver->set_ipc(ipc);
	EXPECT_EQ(driver->get_ipc(), ipc);
	run_frames(1);

	EXPECT_EQ(loop.calls, (std::vector<std::string>{ "init", "ipc first=1", "ipc second=two", "iteration", "draw", "finish" }));
	EXPECT_TRUE(ipc->queue.empty());
	// Deleted here and not in TearDown, while the recorder it is connected to and the flag the
	// channel writes to still exist.
	memdelete(driver);
	driver = nullptr;
	EXPECT_TRUE(deleted); // the driver owns its channel
}

TEST_F(GLMainSDL, IPCThatIsNotReadyOrCannotCountIsNotRead) {
	struct Case {
		// The first channel is not ready; the second is ready but answers -1 when asked for its
		// count.
		bool ready;
		bool count_unknown;
	} cases[] = { { false, false }, { true, true } };
	for (const Case &c : cases) {
		QueueIPC *ipc = memnew(QueueIPC);
		ipc->ready = c.ready;
		ipc->count_unknown = c.count_unknown;
		ipc->queue.push_back({ "waiting", Variant(1) });
		driver->set_ipc(ipc);
		run_frames(1);
		EXPECT_EQ(ipc->queue.size(), 1u);
		// Taken from the driver before it is deleted: a driver deletes the channel it still holds
		// when it goes itself.
		driver->set_ipc(nullptr); // the previous channel is not deleted
		memdelete(ipc);
	}
}

TEST_F(GLMainSDL, VideoModes) {
	int desktop_w = 0;
	int desktop_h = 0;
	// The expected full-screen size depends on the machine the test runs on.
	ASSERT_TRUE(get_desktop_size(desktop_w, desktop_h));
	struct Case {
		VideoMode mode;
		int width, height;
		Uint32 flags;
	} cases[] = {
		{ VideoMode(320, 200, false, false), 320, 200, SDL_OPENGL },
		{ VideoMode(800, 600, false, true), 800, 600, SDL_OPENGL | SDL_RESIZABLE },
		// Full screen takes the desktop's size, also once a window had
		// another size.
		{ VideoMode(800, 600, true, false), desktop_w, desktop_h, SDL_OPENGL | SDL_FULLSCREEN },
		{ VideoMode(640, 480, false, true), 640, 480, SDL_OPENGL | SDL_RESIZABLE },
	};
	// The order matters: each case starts from the mode before it, and the last returns to the
	// 640x480 window that the viewport check below relies on.
	for (const Case &c : cases) {
		driver->set_video_mode(c.mode);
		VideoMode mode = driver->get_video_mode();
		EXPECT_EQ(mode.width, c.width) << c.mode.width;
		EXPECT_EQ(mode.height, c.height) << c.mode.width;
		EXPECT_EQ(mode.fullscreen, c.mode.fullscreen) << c.mode.width;
		EXPECT_EQ(mode.resizable, c.mode.resizable) << c.mode.width;
		SDL_Surface *screen = SDL_GetVideoSurface();
		EXPECT_EQ(screen->w, c.width) << c.mode.width;
		EXPECT_EQ(screen->flags & (SDL_OPENGL | SDL_RESIZABLE | SDL_FULLSCREEN), c.flags) << c.mode.width;
	}
	run_frames(1);
	EXPECT_EQ(loop.viewports[0], (std::vector<GLint>{ 0, 0, 640, 480 }));
	expect_no_reports();
}

TEST_F(GLMainSDL, FullscreenModeListKeepsWhatTheListHeld) {
	List<VideoMode> list;
	list.push_back(VideoMode(1, 2, false, false));
	driver->get_fullscreen_mode_list(&list);
	ASSERT_GE(list.size(), 1);
	EXPECT_EQ(list[0].width, 1);
	// Starts after the entry the test put in. A display may offer no full-screen modes, and then
	// there is nothing to check.
	for (int i = 1; i < list.size(); i++) {
		EXPECT_TRUE(list[i].fullscreen);
		EXPECT_TRUE(list[i].resizable);
		EXPECT_GT(list[i].width, 0);
	}
}

TEST_F(GLMainSDL, WindowTitleIsUTF8) {
	driver->set_window_title(String::from_utf8("Engine \xe2\x80\x93 \xc3\xbc"));
	char *title = nullptr;
	char *icon = nullptr;
	// Hands out pointers to SDL's own strings, which the test must not free.
	SDL_WM_GetCaption(&title, &icon);
	EXPECT_STREQ(title, "Engine \xe2\x80\x93 \xc3\xbc");
	EXPECT_STREQ(icon, "Engine \xe2\x80\x93 \xc3\xbc");
}

TEST_F(GLMainSDL, LongWindowTitlesAreCutTo4096Characters) {
	struct Case {
		int chars;
		size_t kept_bytes;
	} cases[] = { { 4095, 4095 * 2 }, { 4096, 4096 * 2 }, { 32 << 20, 4096 * 2 } }; // the last is 64 MiB of UTF-8
	for (const Case &c : cases) {
		std::u16string chars(c.chars, u'\u00FC'); // two bytes in UTF-8
		String title;
		// The length is passed along with the characters.
		title.copy_from(chars.c_str(), c.chars);
		driver->set_window_title(title);
		char *shown = nullptr;
		char *icon = nullptr;
		SDL_WM_GetCaption(&shown, &icon);
		// strlen must not be given null, so the test stops here if no title was set.
		ASSERT_NE(shown, nullptr);
		EXPECT_EQ(strlen(shown), c.kept_bytes);
	}
}

} // namespace
