// Audio mixer throughput: 64 looping 16-bit stereo effects mixed by the
// software server on SDL's audio thread (disk driver to the null device, no
// delay), in voice-frames per CPU second of the process, against SDL_mixer
// 1.2 playing the same load on 64 channels in its own executable, run in
// between. The main thread sleeps, so the CPU time is the audio thread's.
#include "bench_support.h"

#include "audio/audio_mixer.h"
#include "audio/audio_server.h"
#include "drivers/sdl/audio_server_sdl.h"
#include "types/iapi/global_vars.h"
#include "types/signals/signal_target.h"

#include <SDL/SDL.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace {

const int VOICES = 64;
const int SOUND_FRAMES = 44100;
const double SECONDS = 2.0;
const int ROUNDS = 3;

// Counts the frames of every mix pass; called on the audio thread.
class FrameCounter : public SignalTarget {
public:
	std::atomic<long long> frames{ 0 };
	void count(Sint32 *p_buffer, int p_frames) { frames += p_frames; }
};

double engine_voice_frames_per_cpu_second() {
	setenv("SDL_AUDIODRIVER", "disk", 1);
	setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
	setenv("SDL_DISKAUDIODELAY", "0", 1);
	AudioServer_SDL *server = memnew(AudioServer_SDL(8 << 20));
	AudioSampleManager *store = AudioSampleManager::get_singleton();
	std::vector<Sint16> data(size_t(SOUND_FRAMES) * 2);
	for (int i = 0; i < SOUND_FRAMES; i++) {
		data[2 * i] = Sint16((i % 200) * 300 - 30000);
		data[2 * i + 1] = Sint16(30000 - (i % 150) * 400);
	}
	AudioSampleID sample = store->create_sample(AUDIO_SAMPLE_FORMAT_PCM16, true, SOUND_FRAMES);
	store->set_mix_rate(sample, 44100);
	store->store_sample_data(sample, data.data());
	store->set_loop_type(sample, AUDIO_SAMPLE_LOOP_FORWARD);
	store->set_loop_end(sample, SOUND_FRAMES);

	FrameCounter counter;
	Method2<Sint32 *, int> count;
	count.set(&counter, &FrameCounter::count);
	server->request_output_stream(count);
	// Effects have 32 slots; the mixer's 64 voices are started directly, as
	// a module player does.
	server->lock();
	AudioMixer *mixer = server->get_mixer();
	int started = 0;
	for (int i = 0; i < VOICES; i++) {
		int voice = mixer->allocate_voice(sample, i * 100);
		mixer->set_voice_mix_rate(voice, 44100);
		started += voice >= 0;
	}
	server->unlock();
	if (started != VOICES)
		return 0;
	std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the effects start

	server->lock();
	long long start_frames = counter.frames;
	double start = bench_cpu_seconds();
	server->unlock();
	std::this_thread::sleep_for(std::chrono::duration<double>(SECONDS));
	server->lock();
	double cpu = bench_cpu_seconds() - start;
	long long frames = counter.frames - start_frames;
	server->unlock();

	server->cancel_output_stream(count);
	memdelete(server);
	SDL_QuitSubSystem(SDL_INIT_AUDIO);
	return cpu > 0 ? double(frames) * VOICES / cpu : 0;
}

double peer_voice_frames_per_cpu_second() {
	return bench_sdl_mixer_peer(std::to_string(SECONDS));
}

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	GlobalVars *settings = memnew(GlobalVars);
	double engine = 0, peer = 0;
	for (int round = 0; round < ROUNDS; round++) {
		engine = std::max(engine, engine_voice_frames_per_cpu_second());
		peer = std::max(peer, peer_voice_frames_per_cpu_second());
	}
	printf("engine mixer: %.3g voice-frames per CPU second\n", engine);
	printf("SDL_mixer 1.2: %.3g voice-frames per CPU second\n", peer);
	if (engine > 0 && peer > 0)
		printf("ratio audio mixer engine/SDL_mixer throughput (target 1.0): %.2f\n", engine / peer);
	memdelete(settings);
	return 0;
}
