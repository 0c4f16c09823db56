// HTTP GET of a 64 MiB body from a server in this process: the engine's
// HTTPClient against the curl program fetching the same URL. Prints the
// time ratio HTTPClient/curl (curl's time includes starting the process).

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "loopback_http_server.h"
#include "drivers/posix/tcp_client_posix.h"
#include "drivers/posix/time_posix.h"
#include "drivers/sdl/thread_sdl.h"
#include "os/http_client.h"
#include "os/resolver.h"

#include <SDL/SDL.h>

#include <string>
#include <vector>

namespace {

const int BODY_SIZE = 64 << 20;

LoopbackHTTPServer *server = nullptr;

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
	time_curl_downloads(state, server->url("/body"), BODY_SIZE);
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
	// Serves the same 64 MiB body to every connection.
	server = new LoopbackHTTPServer([body = LoopbackHTTPServer::body_reply(BODY_SIZE)](const std::string &) -> const std::string & { return body; });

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
