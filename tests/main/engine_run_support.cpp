#include "main/engine_run_support.h"

#include <cstdio>
#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>
#include "test_paths.h"

namespace {

EngineRun run_engine_once(const std::vector<std::string> &p_args, const std::string &p_dir, const EngineEnvironment &p_environment) {
	std::vector<std::string> args = { engine_binary_path() };
	args.insert(args.end(), p_args.begin(), p_args.end());
	std::vector<char *> argv;
	for (std::string &a : args)
		argv.push_back(&a[0]);
	argv.push_back(nullptr);

	EngineRun run;
	int fds[2];
	if (pipe(fds) != 0)
		return run;
	// Standard error goes to a file, read after the run, so that neither
	// stream can fill up while the other is read.
	FILE *errors = tmpfile();
	if (!errors)
		return run;
	pid_t pid = fork();
	if (pid == 0) {
		dup2(fds[1], STDOUT_FILENO);
		dup2(fileno(errors), STDERR_FILENO);
		close(fds[0]);
		close(fds[1]);
		if (chdir(p_dir.c_str()) != 0)
			_exit(127);
		setenv("SDL_AUDIODRIVER", "dummy", 1);
		setenv("SDL_VIDEODRIVER", "x11", 1);
		for (const auto &variable : p_environment)
			setenv(variable.first.c_str(), variable.second.c_str(), 1);
		execv(argv[0], argv.data());
		_exit(127);
	}
	close(fds[1]);
	char buf[4096];
	ssize_t n;
	while ((n = read(fds[0], buf, sizeof(buf))) > 0)
		run.output.append(buf, size_t(n));
	close(fds[0]);
	int status = 0;
	waitpid(pid, &status, 0);
	run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	rewind(errors);
	while ((n = ssize_t(fread(buf, 1, sizeof(buf), errors))) > 0)
		run.errors.append(buf, size_t(n));
	fclose(errors);
	return run;
}

// What SDL prints when the X server did not take the connection.
const char *const X_CONNECTION_REFUSED = "Couldn't open X11 display";

} // namespace

// The shared Xvfb now and then refuses a connection while a loaded machine
// runs many test processes at once (the same fault the in-process GL tests
// ride out in init_sdl_video); a run that failed only for that is repeated.
EngineRun run_engine(const std::vector<std::string> &p_args, const std::string &p_dir, const EngineEnvironment &p_environment) {
	// Waits double each time (0.2 s up to 3.2 s): a burst of connections
	// can keep the server busy for seconds.
	const int attempts = 5;
	useconds_t pause = 200 * 1000;
	EngineRun run;
	for (int attempt = 0; attempt < attempts; attempt++) {
		run = run_engine_once(p_args, p_dir, p_environment);
		if (run.output.find(X_CONNECTION_REFUSED) == std::string::npos)
			break;
		usleep(pause);
		pause *= 2;
	}
	return run;
}
