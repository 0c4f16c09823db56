// The level-server client and the local level store against plain peers:
// downloading 1 MiB and 16 MiB levels with MapServer (polled as a frame
// loop does, without the frame's wait) against the curl program fetching
// the same URL (its time includes starting the process; target 0.5), and
// listing 200 stored 1 MiB levels against fread of the same files (the
// listing reads only the descriptive values; target 1.0). Ratios are
// engine time / peer time.

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "loopback_http_server.h"
#include "drivers/posix/dir_access_posix.h"
#include "drivers/posix/file_access_posix.h"
#include "drivers/posix/tcp_client_posix.h"
#include "drivers/posix/time_posix.h"
#include "drivers/sdl/thread_sdl.h"
#include "game3/map_server.h"
#include "os/resolver.h"
#include "types/iapi/global_vars.h"

#include <SDL/SDL.h>
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

const int SMALL_LEVEL = 1 << 20;
const int LARGE_LEVEL = 16 << 20;
const int STORED_LEVELS = 200;

// Serves "/zv/get_map.php?mid=N" with a level of N MiB (N is 1 or 16).
LoopbackHTTPServer *start_level_server() {
	return new LoopbackHTTPServer([small = LoopbackHTTPServer::body_reply(SMALL_LEVEL), large = LoopbackHTTPServer::body_reply(LARGE_LEVEL)](
										  const std::string &p_request) -> const std::string & {
		return p_request.find("mid=16 ") != std::string::npos ? large : small;
	});
}

LoopbackHTTPServer *server = nullptr;
std::string resources;

// One whole download; the body size, -1 on failure.
int download(int p_mid) {
	Zennavold::MapServer client("127.0.0.1", server->port());
	if (client.request_map(p_mid) != OK)
		return -1;
	while (client.get_status() == Zennavold::MapServer::STATUS_IN_PROGRESS)
		client.poll();
	return client.get_status() == Zennavold::MapServer::STATUS_READY ? client.get_request_response_vector().size() : -1;
}

int level_size(int p_mid) {
	return p_mid == 16 ? LARGE_LEVEL : SMALL_LEVEL;
}

void map_server_download(benchmark::State &state) {
	int mid = int(state.range(0));
	for (auto _ : state) {
		if (download(mid) != level_size(mid)) {
			state.SkipWithError("incomplete level");
			break;
		}
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)level_size(mid));
}

void curl_download(benchmark::State &state) {
	int mid = int(state.range(0));
	time_curl_downloads(state, server->url("/zv/get_map.php?mid=" + std::to_string(mid)), level_size(mid));
}

void local_listing(benchmark::State &state) {
	Zennavold::MapServer store("127.0.0.1");
	for (auto _ : state) {
		String listing = store.get_local_listing();
		if (listing.length() < STORED_LEVELS * 20) {
			state.SkipWithError("short listing");
			break;
		}
	}
}

// The peer reads every stored file whole with fread.
void fread_stored_levels(benchmark::State &state) {
	static std::vector<char> buffer(1 << 16);
	std::string folder = resources + "/local/";
	for (auto _ : state) {
		size_t total = 0;
		DIR *dir = opendir(folder.c_str());
		while (struct dirent *entry = dir ? readdir(dir) : nullptr) {
			if (entry->d_name[0] == '.')
				continue;
			FILE *f = fopen((folder + entry->d_name).c_str(), "rb");
			for (size_t n; f && (n = fread(buffer.data(), 1, buffer.size(), f)) > 0;)
				total += n;
			if (f)
				fclose(f);
		}
		if (dir)
			closedir(dir);
		benchmark::DoNotOptimize(total);
	}
}

void store_levels() {
	Zennavold::MapServer store("127.0.0.1");
	DVector<Uint8> level;
	level.resize(SMALL_LEVEL);
	for (int id = 0; id < STORED_LEVELS; id++) {
		Table<String, Variant> table;
		Variant bytes;
		bytes.set_byte_array(level);
		table.set("map", bytes);
		table.set("id", id);
		table.set("name", "Level " + String::num(id));
		table.set("designer", "someone");
		table.set("rating", 4.5);
		table.set("description", "a stored level");
		store.store_local_map(table);
	}
}

int remove_entry(const char *p_path, const struct stat *, int, struct FTW *) {
	return ::remove(p_path);
}

const int REPETITIONS = 3;
BENCHMARK(map_server_download)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(REPETITIONS)->UseRealTime();
BENCHMARK(curl_download)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(REPETITIONS)->UseRealTime();
BENCHMARK(local_listing)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(REPETITIONS)->UseRealTime();
BENCHMARK(fread_stored_levels)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(REPETITIONS)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	SDL_Init(SDL_INIT_NOPARACHUTE);
	Thread_SDL::make_default();
	TcpClientPosix::set_as_default();
	FileAccessPosix::set_as_default();
	DirAccessPosix::set_as_default();
	TimePosix *time = memnew(TimePosix);
	Resolver *resolver = memnew(Resolver);
	GlobalVars *settings = memnew(GlobalVars);
	settings->set("http_base_path", "/zv");
	char folder[] = "/tmp/level_store_bench_XXXXXX";
	resources = mkdtemp(folder) ? folder : "";
	settings->set("path/resources", String::from_utf8(resources.c_str()));
	store_levels();
	server = start_level_server();

	// The first request waits for the resolver's worker; later ones find
	// the address in its cache, as a running game does.
	download(1);

	RatioReporter reporter(RatioReporter::BEST);
	bench_run(argc, argv, reporter);
	reporter.print_ratio("MapServer/curl (1 MiB level download)", "map_server_download/1", "curl_download/1");
	reporter.print_ratio("MapServer/curl (16 MiB level download)", "map_server_download/16", "curl_download/16");
	reporter.print_ratio("local listing/fread (200 stored 1 MiB levels)", "local_listing", "fread_stored_levels");

	delete server;
	if (!resources.empty())
		nftw(resources.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
	memdelete(settings);
	memdelete(resolver);
	memdelete(time);
	return 0;
}
