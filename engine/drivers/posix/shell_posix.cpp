/*
 * Starts xdg-open on a path and keeps clipboard text. A started child's id passes to a detached
 * thread that collects it. Both clipboard calls ask x11() first and share an in-process buffer
 * when it gives null.
 */
#include "drivers/posix/shell_posix.h"

#include "os/memory.h"

#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>

extern char **environ;

namespace {

void *reap_child(void *p_pid) {
	// Without this wait the ended child would stay a zombie while the engine runs.
	waitpid(pid_t(intptr_t(p_pid)), nullptr, 0);
	return nullptr;
}

// The opener may run as long as the program it starts, so it is collected
// by a detached thread instead of making the caller wait.
void reap_in_background(pid_t p_pid) {
	pthread_attr_t attr;
	pthread_attr_init(&attr);
	pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
	pthread_t thread;
	pthread_create(&thread, &attr, reap_child, reinterpret_cast<void *>(intptr_t(p_pid)));
	pthread_attr_destroy(&attr);
}

} // namespace

void ShellPosix::execute(const String &p_path) {
	CharString path = p_path.utf8();
	char program[] = "xdg-open";
	char *argv[] = { program, const_cast<char *>(path.get_data()), nullptr };
	pid_t pid;
	// No shell parses the path, so spaces or quotes in it need no escaping.
	if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) == 0)
		reap_in_background(pid);
}

ClipboardX11 *ShellPosix::x11() {
	if (!x11_tried) {
		// Set before the attempt, so a failed open is not retried on every clipboard call.
		x11_tried = true;
		x11_clipboard.reset(ClipboardX11::open());
	}
	return x11_clipboard.get();
}

void ShellPosix::clipput(const String &p_text) {
	CharString text = p_text.ascii();
	if (ClipboardX11 *clipboard = x11())
		clipboard->put(text);
	else
		clip_buffer = text;
}

String ShellPosix::clipget() {
	if (ClipboardX11 *clipboard = x11())
		return clipboard->get();
	return String(clip_buffer.get_data());
}

ShellPosix::ShellPosix() {
}

ShellPosix::~ShellPosix() {
}
