// Streamed music speed, in times real time per CPU second: a generated 60 s
// Ogg Vorbis file decoded by the stream and resampled through the server's
// mix pass, against SDL_mixer 1.2 playing the same file with Mix_LoadMUS
// (disk driver to the null device, no delay) in its own executable.
#include "bench_support.h"

#include "audio/audio_server_software.h"
#include "audio/audio_stream_ogg_vorbis.h"
#include "drivers/posix/file_access_posix.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

namespace {

const int SECONDS = 60;
const int RATE = 44100;
const int ROUNDS = 3;

// The software server driven by this thread, as the platform's callback
// would: mix passes of 1024 frames under the lock.
class BenchServer : public AudioServerSoftware {
	std::mutex audio_mutex;

public:
	void lock() override { audio_mutex.lock(); }
	void unlock() override { audio_mutex.unlock(); }
	BenchServer() :
			AudioServerSoftware(1 << 20) {}
};

double engine_times_real_time(const std::string &p_file) {
	BenchServer *server = memnew(BenchServer);
	AudioStreamOGGVorbis *stream = memnew(AudioStreamOGGVorbis);
	stream->set_loop(false);
	stream->set("file", String::from_utf8(p_file.c_str()));
	stream->set_status(AudioStream::PLAY);
	static Sint32 buffer[2048];
	long long frames = 0;
	double start = bench_cpu_seconds();
	while (stream->get_status() == AudioStream::PLAY) {
		stream->poll(0);
		server->lock();
		server->mix(RATE, buffer, 1024);
		server->unlock();
		frames += 1024;
	}
	double cpu = bench_cpu_seconds() - start;
	memdelete(stream);
	memdelete(server);
	return cpu > 0 ? double(frames) / RATE / cpu : 0;
}

double peer_times_real_time(const std::string &p_file) {
	return bench_sdl_mixer_peer("music '" + p_file + "'");
}

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	FileAccessPosix::set_as_default();
	std::string file = "/tmp/engine_audio_stream_bench.ogg";
#ifdef OGG_FIXTURE_WRITER
	std::string command = std::string(OGG_FIXTURE_WRITER) + " " + file + " 2 44100 " + std::to_string(SECONDS * RATE) + " 440";
	if (system(command.c_str()) != 0)
		return 1;
#endif
	double engine = 0, peer = 0;
	for (int round = 0; round < ROUNDS; round++) {
		engine = std::max(engine, engine_times_real_time(file));
		peer = std::max(peer, peer_times_real_time(file));
	}
	printf("engine Ogg stream: %.1f x real time\n", engine);
	printf("SDL_mixer 1.2 Mix_LoadMUS: %.1f x real time\n", peer);
	if (engine > 0 && peer > 0)
		printf("ratio ogg stream engine/SDL_mixer (target 0.8): %.2f\n", engine / peer);
	remove(file.c_str());
	return 0;
}
