// XM module speed, in times real time per CPU second: a generated 60 s
// 8-channel song played by the stream through the server's mix pass,
// against libxmp's xmp_play_buffer (linear interpolation) in this process
// and SDL_mixer 1.2 playing the same file with Mix_LoadMUS (disk driver to
// the null device, no delay) in its own executable.
#include "bench_support.h"

#include "audio/audio_server_software.h"
#include "audio/audio_stream_xm.h"
#include "audio/xm_test_support.h"
#include "drivers/posix/file_access_posix.h"

#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

namespace {

const int SECONDS = 60;
const int RATE = 44100;
const int ROUNDS = 3;
const int CHANNELS = 8;
const int ORDERS = 8; // 8 x 64 rows at speed 6, 125 BPM: 61 s

// A 16-bit looping tone of 1000 frames (a sine and its octave), delta-coded.
XMFileSample tone_sample() {
	XMFileSample sample;
	int previous = 0;
	for (int i = 0; i < 1000; i++) {
		double phase = 2 * M_PI * i / 100.0;
		int value = int(12000 * std::sin(phase) + 4000 * std::sin(2 * phase));
		xm_put16(sample.data, uint16_t(value - previous));
		previous = value;
	}
	sample.type = 0x10 | 1;
	sample.loop_length = 2000;
	sample.volume = 48;
	return sample;
}

// Every channel plays: a new note each 4 rows, vibrato, slides and
// arpeggios in between, panned across the field.
XMFile eight_channel_song() {
	XMFile xm;
	xm.channels = CHANNELS;
	xm.length = ORDERS;
	for (int o = 0; o < ORDERS; o++)
		xm.order[o] = uint8_t(o % 2);
	for (int p = 0; p < 2; p++) {
		std::vector<XMFileCell> cells;
		for (int row = 0; row < 64; row++)
			for (int c = 0; c < CHANNELS; c++) {
				uint8_t note = uint8_t(37 + (row / 4 + c * 3 + p * 5) % 36);
				if (row % 4 == 0)
					cells.push_back({ row, c, { note, uint8_t(1 + c % 2), uint8_t(0x20 + c * 4), 8, uint8_t(c * 32) } });
				else
					cells.push_back({ row, c, { 0x98, uint8_t(row % 4 == 1 ? 4 : row % 4 == 2 ? 0xA : 0), uint8_t(row % 4 == 1 ? 0x46 : row % 4 == 2 ? 0x01 : 0x37) } });
			}
		xm.patterns.push_back(xm_pattern(64, CHANNELS, cells));
	}
	XMFileInstrument instrument;
	instrument.samples = { tone_sample() };
	instrument.volume_points = 12;
	instrument.volume_type = 1;
	xm.instruments = { instrument, instrument };
	return xm;
}

class BenchServer : public AudioServerSoftware {
	std::mutex audio_mutex;

public:
	void lock() override { audio_mutex.lock(); }
	void unlock() override { audio_mutex.unlock(); }
	BenchServer() :
			AudioServerSoftware(1 << 22) {}
};

double engine_times_real_time(const std::string &p_file) {
	BenchServer *server = memnew(BenchServer);
	AudioStreamXM *stream = memnew(AudioStreamXM);
	stream->set("file", String::from_utf8(p_file.c_str()));
	stream->set_status(AudioStream::PLAY);
	static Sint32 buffer[2048];
	double start = bench_cpu_seconds();
	for (long long frames = 0; frames < (long long)SECONDS * RATE; frames += 1024) {
		server->lock();
		server->mix(RATE, buffer, 1024);
		server->unlock();
	}
	double cpu = bench_cpu_seconds() - start;
	memdelete(stream);
	memdelete(server);
	return cpu > 0 ? SECONDS / cpu : 0;
}

double libxmp_times_real_time(const std::string &p_file) {
	xmp_context context = xmp_create_context();
	if (xmp_load_module(context, const_cast<char *>(p_file.c_str())) != 0) {
		xmp_free_context(context);
		return 0;
	}
	xmp_start_player(context, RATE, 0);
	xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
	static Sint16 buffer[2048];
	double start = bench_cpu_seconds();
	for (long long frames = 0; frames < (long long)SECONDS * RATE; frames += 1024)
		xmp_play_buffer(context, buffer, sizeof(buffer), 0);
	double cpu = bench_cpu_seconds() - start;
	xmp_end_player(context);
	xmp_release_module(context);
	xmp_free_context(context);
	return cpu > 0 ? SECONDS / cpu : 0;
}

double sdl_mixer_times_real_time(const std::string &p_file) {
	return bench_sdl_mixer_peer("music '" + p_file + "'");
}

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	FileAccessPosix::set_as_default();
	std::string file = "/tmp/engine_audio_stream_xm_bench.xm";
	XMBytes bytes = eight_channel_song().bytes();
	FILE *out = fopen(file.c_str(), "wb");
	if (!out || fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
		return 1;
	fclose(out);
	double engine = 0, libxmp = 0, sdl_mixer = 0;
	for (int round = 0; round < ROUNDS; round++) {
		engine = std::max(engine, engine_times_real_time(file));
		libxmp = std::max(libxmp, libxmp_times_real_time(file));
		sdl_mixer = std::max(sdl_mixer, sdl_mixer_times_real_time(file));
	}
	printf("engine XM stream: %.1f x real time\n", engine);
	printf("libxmp xmp_play_buffer: %.1f x real time\n", libxmp);
	printf("SDL_mixer 1.2 Mix_LoadMUS: %.1f x real time\n", sdl_mixer);
	if (engine > 0 && libxmp > 0)
		printf("ratio xm stream engine/libxmp (target 1.0): %.2f\n", engine / libxmp);
	if (engine > 0 && sdl_mixer > 0)
		printf("ratio xm stream engine/SDL_mixer (target 1.0): %.2f\n", engine / sdl_mixer);
	remove(file.c_str());
	return 0;
}
