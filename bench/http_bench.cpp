// HTTP GET of a 64 MiB body from a server in this process: the engine's
// HTTPClient against the curl program fetching the same URL. Prints the
// time ratio HTTPClient/curl (curl's time includes starting the process).

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "drivers/posix/tcp_client_posix.h"
#include "drivers/posix/time_posix.h"
#include "drivers/sdl/thread_sdl.h"
#include "os/http_client.h"
#include "os/resolver.h"

#include <SDL/SDL.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

const int BODY_SIZE = 64 << 20;

// Serves the same 64 MiB body to every connection, one after another, on
// its own thread.
class BodyServer {
	int listener;
	int bound_port;
	std::string reply;
	std::atomic<bool> stop{ false };
	std::thread thread;

	static bool readable(int p_fd, int p_msec) {
		struct pollfd pfd = { p_fd, POLLIN, 0 };
		return ::poll(&pfd, 1, p_msec) > 0;
	}

	void serve(int p_fd) {
		std::string request;
		char buf[4096];
		while (request.find("\r\n\r\n") == std::string::npos && readable(p_fd, 5000)) {
			ssize_t n = recv(p_fd, buf, sizeof(buf), 0);
			if (n <= 0)
				break;
			request.append(buf, n);
		}
		for (size_t sent = 0; sent < reply.size();) {
			ssize_t n = send(p_fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
			if (n <= 0)
				break;
			sent += n;
		}
		// Wait for the client's close, so unread request bytes never turn
		// the close into a reset that could cut the body.
		shutdown(p_fd, SHUT_WR);
		while (readable(p_fd, 5000) && recv(p_fd, buf, sizeof(buf), 0) > 0) {
		}
		close(p_fd);
	}

	void run() {
		while (!stop.load()) {
			if (!readable(listener, 100))
				continue;
			int fd = accept(listener, nullptr, nullptr);
			if (fd >= 0)
				serve(fd);
		}
	}

public:
	BodyServer() {
		reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
				std::to_string(BODY_SIZE) + "\r\n\r\n";
		size_t header = reply.size();
		reply.resize(header + BODY_SIZE);
		for (int i = 0; i < BODY_SIZE; i++)
			reply[header + i] = char(i * 31);

		listener = socket(AF_INET, SOCK_STREAM, 0);
		struct sockaddr_in addr = {};
		addr.sin_family = AF_INET;
		addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		bind(listener, (struct sockaddr *)&addr, sizeof(addr));
		listen(listener, 8);
		socklen_t len = sizeof(addr);
		getsockname(listener, (struct sockaddr *)&addr, &len);
		bound_port = ntohs(addr.sin_port);
		thread = std::thread([this]() { run(); });
	}

	int port() const { return bound_port; }

	~BodyServer() {
		stop.store(true);
		thread.join();
		close(listener);
	}
};

BodyServer *server = nullptr;

// One whole GET through the engine; the body bytes received.
long engine_get() {
	static std::vector<Uint8> buffer(64 * 1024);
	HTTPClient http;
	if (http.connect("127.0.0.1", server->port()) != OK || http.get("/body") != OK)
		return -1;
	long total = 0;
	for (int n; (n = http.get_data(buffer.data(), buffer.size())) >= 0;)
		total += n;
	http.close();
	return total;
}

void http_client_get(benchmark::State &state) {
	for (auto _ : state) {
		if (engine_get() != BODY_SIZE) {
			state.SkipWithError("incomplete body");
			break;
		}
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)BODY_SIZE);
}

void curl_get(benchmark::State &state) {
	std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + "/body";
	char *argv[] = { (char *)"curl", (char *)"-s", (char *)"-f", (char *)"-o", (char *)"/dev/null", (char *)url.c_str(), nullptr };
	for (auto _ : state) {
		pid_t pid;
		int status = -1;
		if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid ||
				!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
			state.SkipWithError("curl failed (is it installed?)");
			break;
		}
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)BODY_SIZE);
}

// Each pair is registered side by side and repeated, and the ratio uses the
// best repetition, so load from other processes skews it less.
const int REPETITIONS = 3;
BENCHMARK(http_client_get)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(REPETITIONS)->UseRealTime();
BENCHMARK(curl_get)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(REPETITIONS)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	SDL_Init(SDL_INIT_NOPARACHUTE);
	Thread_SDL::make_default();
	TcpClientPosix::set_as_default();
	TimePosix *time = memnew(TimePosix);
	Resolver *resolver = memnew(Resolver);
	server = new BodyServer;

	// The first GET waits for the resolver's worker; later ones find the
	// address in its cache, as a running game does.
	engine_get();

	RatioReporter reporter(RatioReporter::BEST);
	bench_run(argc, argv, reporter);
	reporter.print_ratio("HTTPClient/curl (64 MiB GET)", "http_client_get", "curl_get");

	delete server;
	memdelete(resolver);
	memdelete(time);
	return 0;
}
