/*
 * Runs setup_engine() on a temporary game folder and checks which services, hooks and settings it
 * leaves behind. Each test writes the configuration files, then calls run_in_child(), which forks,
 * runs the set-up with a body of checks and returns what the child printed. The body prints its
 * findings as "name: value" lines, and the parent compares that text with what it expects. The
 * order of the lines matters where the whole text is compared, since the hooks print to the same
 * stream.
 */
#include "engine_test.h"
#include "os/file_test_support.h"

#include "audio/audio_server.h"
#include "drivers/libc/memory_pool_dynamic_malloc.h"
#include "drivers/opengl/renderer_gl14.h"
#include "gui/base/file_system.h"
#include "gui/base/file_system_dir_access.h"
#include "main/print_hooks.h"
#include "main/script_runner.h"
#include "main/setup_engine.h"
#include "os/dir_access.h"
#include "os/file_access.h"
#include "os/ipc.h"
#include "os/memory.h"
#include "os/mutex.h"
#include "os/resolver.h"
#include "os/semaphore.h"
#include "os/shell.h"
#include "os/tcp_client.h"
#include "os/thread.h"
#include "os/time.h"
#include "physics/broad_phase_basic.h"
#include "types/iapi/global_vars.h"
#include "types/iapi/iapi_persist.h"
#include "types/print_string.h"

#include <cstdio>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads the renderer's registered create function. The OpenGL renderer
// itself needs a window's context, so set-up is checked by the function it
// registered: registering Renderer_GL14's again changes nothing.
class RendererCreateFunc : public Renderer {
public:
	static CreateFunc get() { return create_func; }
};

// The registered function must be read before make_default() overwrites it. If set-up had
// registered another renderer, the pointer would differ afterwards and the answer would be
// "other"; a null pointer gives "other" too.
const char *renderer_registered() {
	Renderer::CreateFunc registered = RendererCreateFunc::get();
	Renderer_GL14::make_default();
	return registered && registered == RendererCreateFunc::get() ? "Renderer_GL14" : "other";
}

// Set-up replaces process-wide services (pools, hooks, singletons), so it
// runs in a child process. Everything the child prints to standard output,
// the hooks' lines and its own findings alike, comes back as text.
std::string run_in_child(const std::function<void()> &p_body) {
	int fds[2];
	if (pipe(fds) != 0)
		return "pipe failed";
	// Text still buffered here would be copied into the child by fork() and then appear in its
	// output as well.
	fflush(stdout);
	pid_t pid = fork();
	if (pid == 0) {
		close(fds[0]);
		dup2(fds[1], STDOUT_FILENO);
		setenv("SDL_AUDIODRIVER", "dummy", 1);
		p_body();
		// _exit() does not flush stdio buffers, so without this the findings could be lost.
		// _exit() is used so that the child does not run the test program's exit handlers.
		fflush(stdout);
		_exit(0);
	}
	// The parent's copy of the write end must be closed, or read() below would never see the end
	// of the stream.
	close(fds[1]);
	std::string out;
	char buf[4096];
	ssize_t n;
	// Reads to the end before waiting: a child that filled the pipe would block, and waiting for
	// it first would hang both processes.
	while ((n = read(fds[0], buf, sizeof(buf))) > 0)
		out.append(buf, size_t(n));
	close(fds[0]);
	int status = 0;
	waitpid(pid, &status, 0);
	// A child ended by a signal or by another exit status fails the test, even if its output looks
	// right.
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
	return out;
}

// "***ERROR*** file:line - message" without the line.
std::string without_line_number(std::string p_line) {
	size_t colon = p_line.find(':');
	size_t dash = p_line.find(" - ");
	if (colon != std::string::npos && dash != std::string::npos && colon < dash)
		p_line.erase(colon, dash - colon);
	return p_line;
}

// Names are written section/key: value under [test] is read as test/value. The result is copied
// into a std::string before the temporary holding the UTF-8 bytes goes away.
std::string setting(const char *p_name) {
	return GlobalVars::get_singleton()->get(p_name).get_string().utf8().get_data();
}

// Takes over the object and deletes it, so callers can pass a new one straight in. With a
// dynamic_cast around the argument, "null" also stands for an object of another type.
template <class T>
const char *made(T *p_object) {
	if (!p_object)
		return "null";
	memdelete(p_object);
	return "made";
}

// The child reports by printing because a failed EXPECT there would be recorded in its own copy of
// the test state, not in the parent's.
void print_finding(const char *p_what, const std::string &p_value) {
	printf("%s: %s\n", p_what, p_value.c_str());
}

// Takes the strings by value because argv needs writable characters; the pointers are good until
// this function returns.
void setup_with(std::vector<std::string> p_args) {
	std::vector<char *> argv;
	for (std::string &s : p_args)
		argv.push_back(&s[0]);
	setup_engine(int(argv.size()), argv.data());
}

class SetupEngineTest : public EngineTest {
protected:
	TempDir dir;

	// An empty p_override writes no override file at all, which is how a test covers its absence.
	void write_game(const std::string &p_cfg, const std::string &p_override) {
		write_text(dir / "game.cfg", p_cfg);
		if (!p_override.empty())
			write_text(dir / "game_override.cfg", p_override);
	}
};

TEST_F(SetupEngineTest, CreatesEveryServiceAndRegistersEveryCreateFunction) {
	write_game("[test]\nvalue=\"from cfg\"\n", "; nothing to override\n");
	// Taken before the fork. The child inherits the same address, so a different pointer after
	// set-up shows that the pool was replaced.
	MemoryPoolStatic *test_pool = MemoryPoolStatic::get_singleton();
	std::string out = run_in_child([&] {
		setup_with({ "engine", dir.get() });
		print_finding("static pool", MemoryPoolStatic::get_singleton() != test_pool ? "new" : "old");
		print_finding("dynamic pool", Memory::alloc_dynamic(8).is_null() ? "none" : "pool 0");
		print_finding("error hook", error_func == print_text ? "print_text" : "other");
		print_finding("print hook", print_func == print_line_hook ? "print_line_hook" : "other");
		print_finding("time", Time::get_singleton() ? "yes" : "no");
		print_finding("shell", Shell::get_singleton() ? "yes" : "no");
		print_finding("resolver", Resolver::get_singleton() ? "yes" : "no");
		print_finding("persistence", IAPI_Persist::get_singleton() ? "yes" : "no");
		print_finding("settings", setting("test/value"));
		print_finding("audio", AudioServer::get_singleton() ? "yes" : "no");
		print_finding("broad phase", dynamic_cast<BroadPhaseBasic *>(BroadPhase::create()) ? "BroadPhaseBasic" : "other");
		print_finding("renderer", renderer_registered());
		print_finding("gui file system", made(dynamic_cast<FileSystem_DirAccess *>(GUI::FileSystem::instance_func())));
		print_finding("file access", made(FileAccess::create()));
		print_finding("dir access", made(DirAccess::create()));
		print_finding("tcp client", made(TCP_Client::create()));
		print_finding("ipc", made(IPC::create()));
		print_finding("mutex", made(Mutex::create()));
		print_finding("semaphore", made(Semaphore::create()));
		print_finding("thread id", Thread::get_thread_ID() ? "yes" : "no");
		// The type is registered here by the test itself; making an instance by name then shows
		// that the persistence object works and is not merely present.
		IAPI_Persist::get_singleton()->register_type("IAPIData", create_iapi_data, false);
		print_finding("IAPIData", IAPI_Persist::get_singleton()->instance_type("IAPIData")->get_type().utf8().get_data());
		// These two calls go through the hooks to standard output, so their lines must come last
		// in the expected text.
		print_line(String::from_utf8("through the print hook \xc3\xa9"));
		_err_report("drivers/x.cpp", 42, "through the error hook");
	});
	EXPECT_EQ(out,
			"static pool: new\n"
			"dynamic pool: pool 0\n"
			"error hook: print_text\n"
			"print hook: print_line_hook\n"
			"time: yes\n"
			"shell: yes\n"
			"resolver: yes\n"
			"persistence: yes\n"
			"settings: from cfg\n"
			"audio: yes\n"
			"broad phase: BroadPhaseBasic\n"
			"renderer: Renderer_GL14\n"
			"gui file system: made\n"
			"file access: made\n"
			"dir access: made\n"
			"tcp client: made\n"
			"ipc: made\n"
			"mutex: made\n"
			"semaphore: made\n"
			"thread id: yes\n"
			"IAPIData: IAPIData\n"
			"through the print hook \xc3\xa9\n"
			"***ERROR*** drivers/x.cpp:42 - through the error hook\n");
}

// The configuration is read before the object database is opened and before
// the audio output is set up, and the override file wins.
TEST_F(SetupEngineTest, ConfigurationComesBeforeTheServicesThatReadIt) {
	// The folder must exist, since a configured resources folder that is missing falls back to the
	// working directory.
	mkdir((dir / "res").c_str(), 0700);
	mkdir((dir / "res/objects").c_str(), 0700);
	// The database settings stand in the override file alone, so an open database shows that this
	// file was read before the database was opened. The key kept is in one file and replaced in
	// both, which tells merging from replacing.
	write_game(
			"[path]\nresources=\"res\"\n"
			"[test]\nkept=\"cfg\"\nreplaced=\"cfg\"\n",
			"iapi_db_type=\"local\"\nlocal_db_path=\"objects\"\n"
			"[test]\nreplaced=\"override\"\n");
	std::string out = run_in_child([&] {
		setup_with({ "engine", dir.get() });
		print_finding("kept", setting("test/kept"));
		print_finding("replaced", setting("test/replaced"));
		print_finding("resources", setting("path/resources"));
		print_finding("database", IAPI_Persist::get_singleton()->get_db() ? "open" : "none");
	});
	EXPECT_EQ(out,
			"kept: cfg\n"
			"replaced: override\n"
			"resources: " + dir.get() + "/res\n"
			"database: open\n");
}

// The pools come before the hooks: with the table of dynamic pools already
// full, registering set-up's pool fails before any hook exists, and that
// report is dropped. Later reports are printed.
TEST_F(SetupEngineTest, ReportsBeforeTheHooksAreDropped) {
	write_game("iapi_db_type=\"none\"\n", "; nothing to override\n");
	std::string out = run_in_child([&] {
		// Clears any inherited hook, so reports made while the table is being filled are not
		// printed.
		error_func = nullptr;
		// Allocating from the last slot fails until that slot has a pool, so the loop ends when
		// the table is full. With four slots and one in use, three pools would be added.
		while (Memory::alloc_dynamic(1, "", MAX_MEMORY_POOLS - 1).is_null())
			Memory::add_dynamic_pool(new MemoryPoolDynamicMalloc);
		setup_with({ "engine", dir.get() });
		// The table is still full, but the hooks now exist, so this failure is printed. The
		// expected text holds this one report, which shows that the same failure inside set-up
		// left no line.
		Memory::add_dynamic_pool(new MemoryPoolDynamicMalloc);
	});
	EXPECT_EQ(without_line_number(out), "***ERROR*** os/memory.cpp - Condition ' memory_pools_in_use == MAX_MEMORY_POOLS ' failed.\n");
}

TEST_F(SetupEngineTest, ResourcesFallBackToTheWorkingDirectory) {
	struct {
		const char *name;
		std::vector<std::string> args;
	} cases[] = {
		{ "a script path names no configuration directory", { "engine", "scripts/test.lua", "extra" } },
		{ "a configured folder that does not exist", { "engine", "" } },
	};
	write_game("iapi_db_type=\"none\"\n[path]\nresources=\"missing\"\n", "");
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		// The empty argument stands for the temporary folder and is filled in here.
		if (c.args[1].empty())
			c.args[1] = dir.get();
		std::string out = run_in_child([&] {
			// Changes the child's directory and leaves the test process where it was. If it fails,
			// the child prints nothing and the check on its output fails.
			if (chdir(dir.get().c_str()) != 0)
				return;
			setup_with(c.args);
			error_func = nullptr;
			print_finding("resources", setting("path/resources"));
		});
		// Set-up may print reports of its own before the finding, so the output is searched for
		// the line and not compared whole.
		EXPECT_NE(out.find("resources: " + dir.get() + "\n"), std::string::npos) << out;
	}
}

TEST_F(SetupEngineTest, WithoutArgumentsTheWorkingDirectoryIsConfigured) {
	write_game("iapi_db_type=\"none\"\n[test]\nvalue=\"here\"\n", "");
	std::string out = run_in_child([&] {
		if (chdir(dir.get().c_str()) != 0)
			return;
		// With the program name as the sole argument, game.cfg is taken from the working
		// directory; as it sets no resources path, that directory becomes the resources folder
		// too.
		setup_with({ "engine" });
		print_finding("value", setting("test/value"));
		print_finding("resources", setting("path/resources"));
	});
	// The override file is optional: that it is missing goes unreported.
	EXPECT_EQ(out,
			"value: here\n"
			"resources: " + dir.get() + "\n");
}

} // namespace
