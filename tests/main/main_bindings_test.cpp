/*
 * Runs small Lua scripts against the bound VideoMode, InputEvent and Main classes and compares the
 * results, as text or as C++ state, with what is expected. The fixture swaps Main's static create
 * function for one that makes a FakeMain, so a script calling Main:create() gets a driver that
 * opens no window. FakeMain stores what the script sets, and the tests read it back through
 * Main::get_singleton(). The create function, the singleton and the deletion counter are
 * process-wide, so SetUp and TearDown put them in order around each test.
 */
#include "lua/lua_test_support.h"

#include <string>
#include <vector>

#include "main/input_event.h"
#include "main/main_driver.h"
#include "os/memory.h"
#include "scene/main/main_loop.h"

// The application shell as scripts see it: VideoMode, the input events and
// Main with its registered create function.

namespace {

// A driver without a platform behind it: it keeps what it is told and runs
// no frames.
class FakeMain : public Main {
public:
	// Counts destructor runs. It is static so that it can still be read once the driver is gone,
	// and SetUp sets it back to zero.
	static int deleted;
	VideoMode mode;
	MainLoop *loop = nullptr;
	IPC *ipc = nullptr;
	String title;

	explicit FakeMain(const VideoMode &p_mode) :
			mode(p_mode) {}
	~FakeMain() override { deleted++; }

	void set_mouse_show(bool p_show) override {}
	void set_mouse_grab(bool p_grab) override {}
	bool is_mouse_grab() const override { return false; }
	// The two values differ so that a binding which swapped or repeated the coordinates would
	// show: the second result must be 34.
	void get_mouse_pos(int &r_x, int &r_y) const override {
		r_x = 12;
		r_y = 34;
	}
	void set_window_title(String p_title) override { title = p_title; }
	void set_video_mode(const VideoMode &p_mode) override { mode = p_mode; }
	VideoMode get_video_mode() const override { return mode; }
	void get_fullscreen_mode_list(List<VideoMode> *p_list) const override {}
	String get_platform_name() const override { return "fake"; }
	String get_OS_name() const override { return "LINUX"; }
	// Keeps the bare pointer; the destructor does not delete the loop, so it stays with whoever
	// made it.
	void set_main_loop(MainLoop *p_main_loop) override { loop = p_main_loop; }
	MainLoop *get_main_loop() const override { return loop; }
	void run() override {}
	Uint32 get_running_time() const override { return 1234; }
	void delay(Uint32 p_msec) override {}
	IPC *get_ipc() override { return ipc; }
	void set_ipc(IPC *p_ipc) override { ipc = p_ipc; }

	// Has the signature of Main::CreateFunc. The object comes from memnew, so it must be released
	// with memdelete, as TearDown does, or by the script's delete.
	static Main *create_fake(const VideoMode &p_mode) { return memnew(FakeMain(p_mode)); }
};

int FakeMain::deleted = 0;

// Sets the create function as set-up does.
class MainCreateFunc : public Main {
public:
	// create_func is a static member that a class derived from Main can reach, so no object of
	// this class is needed.
	static CreateFunc get() { return create_func; }
	static void set(CreateFunc p_func) { create_func = p_func; }
};

class MainBindings : public LuaTest {
	Main::CreateFunc saved = nullptr;

protected:
	void SetUp() override {
		LuaTest::SetUp();
		// The old function must be read before the next line replaces it, or TearDown would put
		// the fake one back.
		saved = MainCreateFunc::get();
		MainCreateFunc::set(FakeMain::create_fake);
		FakeMain::deleted = 0;
	}
	void TearDown() override {
		// Removes a driver that the test left alive. After a script's main:delete() the singleton
		// is already null, so nothing is deleted twice.
		if (Main::get_singleton())
			memdelete(Main::get_singleton());
		MainCreateFunc::set(saved);
		LuaTest::TearDown();
	}

	// Takes pairs of a Lua expression and the text its value should give; the expression is added
	// to a failure message to tell the rows apart.
	void expect_values(const std::vector<std::pair<std::string, std::string> > &p_cases) {
		for (const auto &c : p_cases)
			EXPECT_EQ(eval(c.first), c.second) << c.first;
	}
};

TEST_F(MainBindings, VideoModeDefaultsAndFields) {
	// The aspect is compared with a tolerance because get_aspect() gives a float while Lua divides
	// in double precision: for 1024 / 768 the two differ by about 4e-8, well below 1e-6. The
	// object made with VideoMode:new is deleted by the script itself, after its width has been
	// copied to a local.
	expect_values({
			{ "VideoMode().width", "640" }, { "VideoMode().height", "480" },
			{ "VideoMode().fullscreen", "false" }, { "VideoMode().resizable", "true" },
			{ "VideoMode(800).height", "480" },
			{ "VideoMode(1024, 768, true, false).fullscreen", "true" },
			{ "VideoMode(1024, 768, true, false).resizable", "false" },
			{ "math.abs(VideoMode(1024, 768):get_aspect() - 1024 / 768) < 1e-6", "true" },
			{ "(function() local m = VideoMode:new(320, 200) local w = m.width m:delete() return w end)()", "320" },
			{ "tolua.type(VideoMode())", "VideoMode" },
	});
	// run() gives back the error text, so an empty string means that the script, its asserts
	// included, ran to the end.
	EXPECT_EQ(run("local m = VideoMode() m.width = 1280 m.resizable = false "
				  "assert(m.width == 1280 and m.resizable == false)"),
			"");
	EXPECT_EQ(run("local m = VideoMode:new() m:delete()"), "");
	expect_no_reports();
}

TEST_F(MainBindings, InputEventsAreValuesWithTheirFields) {
	expect_values({
			{ "InputEvent.NONE", "0" }, { "InputEvent.KEY", "1" }, { "InputEvent.MOUSE_MOTION", "2" },
			{ "InputEvent.MOUSE_BUTTON", "3" }, { "InputEvent.JOYSTICK_MOTION", "4" },
			{ "InputEvent.JOYSTICK_BUTTON", "5" }, { "InputEvent.MESSAGE", "6" },
			{ "InputEvent().type", "0" }, { "InputEvent().key.scancode", "0" },
			{ "InputEvent().mouse_button.doubleclick", "false" },
			{ "tolua.type(InputEvent().mouse_motion)", "InputEventMouseMotion" },
			{ "InputEventMouseMotion().x", "0" }, // from its base InputEventMouse
			{ "InputEventJoystickMotion().axis_value", "0" },
	});
	// Parts are members, not copies: writing through them changes the event.
	EXPECT_EQ(run("e = InputEvent() e.type = InputEvent.KEY e.key.scancode = KEY_a e.key.mod.shift = true "
				  "e.mouse_motion.relative_x = -5 e.joy_button.pressed = true"),
			"");
	// The event stays in the Lua global e, which keeps it from being collected while the C++
	// pointer below is in use. The pop at the end takes the pushed value off the stack again.
	lua_getglobal(L, "e");
	const InputEvent *event = static_cast<const InputEvent *>(tolua_tousertype(L, -1, nullptr));
	ASSERT_TRUE(event);
	EXPECT_EQ(event->type, InputEvent::KEY);
	// The script assigned KEY_a, whose number is 46.
	EXPECT_EQ(event->key.scancode, 46);
	EXPECT_TRUE(event->key.mod.shift);
	EXPECT_EQ(event->mouse_motion.relative_x, -5);
	EXPECT_TRUE(event->joy_button.pressed);
	lua_pop(L, 1);
	expect_no_reports();
}

TEST_F(MainBindings, ModifierEqualityIgnoresMeta) {
	// Builds a modifier state in one call, with the flags in the order shift, alt, control, meta.
	// The text is put in front of each comparison inside a function that is called at once,
	// because eval() takes an expression and a local function is a statement.
	const char *prelude = "local function mod(s, a, c, m) local x = InputModifierStatus() "
						  "x.shift, x.alt, x.control, x.meta = s, a, c, m return x end ";
	struct Case {
		const char *expression;
		const char *result;
	} cases[] = {
		{ "mod(true, false, true, false) == mod(true, false, true, true)", "true" },
		{ "mod(false, false, false, true) == mod(false, false, false, false)", "true" },
		{ "mod(true, false, false, false) == mod(false, false, false, false)", "false" },
		{ "mod(false, true, false, false) == mod(false, false, false, false)", "false" },
		{ "mod(false, false, true, false) == mod(false, false, false, false)", "false" },
	};
	for (const Case &c : cases)
		EXPECT_EQ(eval(std::string("(function() ") + prelude + "return " + c.expression + " end)()"), c.result)
				<< c.expression;
}

TEST_F(MainBindings, CreateHandsTheModeToTheRegisteredDriver) {
	EXPECT_EQ(run("main = Main:create()"), "");
	// The cast holds because SetUp registered FakeMain::create_fake, so the singleton is a
	// FakeMain.
	FakeMain *fake = static_cast<FakeMain *>(Main::get_singleton());
	ASSERT_TRUE(fake);
	EXPECT_EQ(fake->mode.width, 640);
	EXPECT_EQ(fake->mode.height, 480);
	EXPECT_FALSE(fake->mode.fullscreen);
	EXPECT_TRUE(fake->mode.resizable);
	// get_mouse_pos has two output parameters in C++. The script passes a number for each, here 0
	// and 0, and receives the written values as two results, so the second is 34.
	expect_values({
			{ "Main:get_singleton() == main", "true" },
			{ "tolua.type(main)", "Main" },
			{ "main:get_video_mode().width", "640" },
			{ "main:get_OS_name()", "LINUX" },
			{ "main:get_running_time()", "1234" },
			{ "select('#', main:get_mouse_pos(0, 0))", "2" },
			{ "select(2, main:get_mouse_pos(0, 0))", "34" },
			{ "tolua.type(main.ipc_event)", "Signal<Method2<String,Variant> >" },
			{ "main:get_main_loop()", "nil" },
	});
	// The title travels as UTF-8: the two bytes c3 a9 are one character, so it is compared with a
	// String decoded from UTF-8 and not byte by byte.
	EXPECT_EQ(run("main:set_window_title('caf\xc3\xa9') main:set_video_mode(VideoMode(320, 200, false, false))"), "");
	EXPECT_EQ(fake->title, String::from_utf8("caf\xc3\xa9"));
	EXPECT_EQ(fake->mode.width, 320);
	EXPECT_FALSE(fake->mode.resizable);

	// This destroys the object that fake points to; fake must not be used again until it is
	// assigned from the new singleton below.
	EXPECT_EQ(run("main:delete()"), "");
	EXPECT_EQ(FakeMain::deleted, 1);
	EXPECT_EQ(Main::get_singleton(), nullptr);

	// The second driver finds the creatable types registered and leaves
	// them be, so it reports nothing.
	EXPECT_EQ(run("main = Main:create(VideoMode(1024, 768, true, false))"), "");
	expect_no_reports();
	fake = static_cast<FakeMain *>(Main::get_singleton());
	ASSERT_TRUE(fake);
	EXPECT_EQ(fake->mode.width, 1024);
	EXPECT_TRUE(fake->mode.fullscreen);
	EXPECT_FALSE(fake->mode.resizable);
	expect_no_reports();
}

// A list the engine writes into is required: nil raises the argument
// error for its slot instead of reaching the driver as a null pointer.
TEST_F(MainBindings, ARequiredListRefusesNil) {
	ASSERT_EQ(run("main = Main:create()"), "");
	// An explicit nil and a left-out argument must both be refused. The list is argument #2
	// because the object before the colon counts as the first.
	for (const char *call : { "main:get_fullscreen_mode_list(nil)", "main:get_fullscreen_mode_list()" }) {
		std::string error = run(call);
		EXPECT_NE(error.find("error in function 'get_fullscreen_mode_list'."), std::string::npos) << call << ": " << error;
		EXPECT_NE(error.find("argument #2 is"), std::string::npos) << call << ": " << error;
	}
	// The full wording is checked for the explicit nil alone; the loop above checks just the part
	// that both calls share.
	EXPECT_NE(run("main:get_fullscreen_mode_list(nil)").find("argument #2 is 'nil'; 'List<VideoMode>' expected."), std::string::npos);
	expect_no_reports();
}

TEST_F(MainBindings, CreateWithoutCreateFunctionGivesNil) {
	// Undoes what SetUp registered. Main::create() then reports once and returns a null pointer,
	// which the script sees as nil, and no singleton appears.
	MainCreateFunc::set(nullptr);
	EXPECT_EQ(eval("Main:create()"), "nil");
	expect_single_report("main/main_driver.cpp", "Condition ' !create_func ' failed. returned: 0");
	EXPECT_EQ(eval("Main:get_singleton()"), "nil");
}

} // namespace
