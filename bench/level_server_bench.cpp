// The level-server client and the local level store against plain peers:
// downloading 1 MiB and 16 MiB levels with MapServer (polled as a frame
// loop does, without the frame's wait) against the curl program fetching
// the same URL (its time includes starting the process; target 0.5), and
// listing 200 stored 1 MiB levels against fread of the same files (the
// listing reads only the descriptive values; target 1.0). Ratios are
// engine time / peer time.

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "drivers/posix/dir_access_posix.h"
#include "drivers/posix/file_access_posix.h"
#include "drivers/posix/tcp_client_posix.h"
#include "drivers/posix/time_posix.h"
#include "drivers/sdl/thread_sdl.h"
#include "game3/map_server.h"
#include "os/resolver.h"
#include "types/iapi/global_vars.h"

#include <SDL/SDL.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <ftw.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

const int SMALL_LEVEL = 1 << 20;
const int LARGE_LEVEL = 16 << 20;
const int STORED_LEVELS = 200;

// Serves "/zv/get_map.php?mid=N" with a level of N MiB, one connection
// after another, on its own thread.
class LevelServer {
	int listener;
	int bound_port;
	std::string small_reply, large_reply;
	std::atomic<bool> stop{ false };
	std::thread thread;

	static bool readable(int p_fd, int p_msec) {
		struct pollfd pfd = { p_fd, POLLIN, 0 };
		return ::poll(&pfd, 1, p_msec) > 0;
	}

	static std::string reply_of(int p_size) {
		std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(p_size) + "\r\n\r\n";
		size_t header = reply.size();
		reply.resize(header + p_size);
		for (int i = 0; i < p_size; i++)
			reply[header + i] = char(i * 31);
		return reply;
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
		const std::string &reply = request.find("mid=16 ") != std::string::npos ? large_reply : small_reply;
		for (size_t sent = 0; sent < reply.size();) {
			ssize_t n = send(p_fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
			if (n <= 0)
				break;
			sent += n;
		}
		// The client's close is awaited, so unread request bytes never turn
		// the close into a reset.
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
	LevelServer() :
			small_reply(reply_of(SMALL_LEVEL)), large_reply(reply_of(LARGE_LEVEL)) {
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

	~LevelServer() {
		stop.store(true);
		thread.join();
		close(listener);
	}
};

LevelServer *server = nullptr;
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
	std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + "/zv/get_map.php?mid=" + std::to_string(state.range(0));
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
	state.SetBytesProcessed(state.iterations() * (int64_t)level_size(int(state.range(0))));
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
	server = new LevelServer;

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
