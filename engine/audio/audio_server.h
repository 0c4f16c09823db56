#ifndef AUDIO_SERVER_H
#define AUDIO_SERVER_H

#include <atomic>

#include "audio/audio_sample_manager.h"
#include "types/error_list.h"
#include "types/signals/method.h"

class AudioMixer;

enum {
	AUDIO_FX_INVALID_ID = -1
};

// The engine's entry point to sound: sound effects (one sample on one mixer
// voice, started, changed and stopped by id from the main thread), output
// streams that add to every mix pass, the mixer for module players, and the
// platform's audio lock, under which the mix pass does not run.
class AudioServer {
	static AudioServer *singleton;
	AudioServer *replaced; // the singleton when this one was made

	// Read by the audio thread, written by the main thread.
	std::atomic<float> music_volume{ 1.0f };
	std::atomic<float> sfx_volume{ 1.0f };

public:
	// What one effect sounds like. Each x 255 conversion truncates toward
	// zero and keeps the low 8 bits, so values outside 0..1 wrap.
	struct FxParams {
		float volume = 1.0f; // x effect volume x 255: voice volume
		float pan = 0.5f; // x 255: voice pan, 0 left .. 255 right
		float depth = 0.5f; // x 255: voice depth
		float rate_shift = 1.0f; // x the sample's rate: voice rate in Hz
		float cutoff = -1.0f; // Hz; negative leaves the filter alone
		float resonance = 0.0f; // x 255
		float chorus = 0.0f; // x 255
		float reverb = 0.0f; // x 255
	};

	// Holds the audio lock for its scope.
	class ScopedLock {
		AudioServer *server;

	public:
		explicit ScopedLock(AudioServer *p_server) :
				server(p_server) { server->lock(); }
		~ScopedLock() { server->unlock(); }
		ScopedLock(const ScopedLock &) = delete;
		ScopedLock &operator=(const ScopedLock &) = delete;
	};

	// The last server constructed; null before the first.
	static AudioServer *get_singleton();

	void set_music_volume(float p_volume) { music_volume.store(p_volume, std::memory_order_release); }
	float get_music_volume() const { return music_volume.load(std::memory_order_acquire); }
	void set_sfx_volume(float p_volume) { sfx_volume.store(p_volume, std::memory_order_release); }
	float get_sfx_volume() const { return sfx_volume.load(std::memory_order_acquire); }

	virtual AudioMixer *get_mixer() = 0;
	// p_stream is called on the audio thread once per mix pass, after the
	// voices, with the buffer and its frame count, and adds its own frames.
	virtual void request_output_stream(const Method2<Sint32 *, int> &p_stream) = 0;
	virtual void cancel_output_stream(const Method2<Sint32 *, int> &p_stream) = 0;
	// Rate of the last mix pass in Hz.
	virtual int get_stream_mix_rate() const = 0;

	// Effects: p_fx_params null means the defaults. play_fx returns the
	// effect's id or AUDIO_FX_INVALID_ID when refused.
	virtual int play_fx(AudioSampleID p_sample, const FxParams *p_fx_params = nullptr) = 0;
	virtual void change_fx(int p_fx, const FxParams *p_fx_params) = 0;
	virtual Error get_fx_params(int p_fx, FxParams *p_fx_params) const = 0;
	virtual bool is_fx_active(int p_fx) const = 0;
	virtual void stop_fx(int p_fx) = 0;

	// Reference forms for callers that always have parameters.
	int play_fx(AudioSampleID p_sample, const FxParams &p_fx_params) { return play_fx(p_sample, &p_fx_params); }
	void change_fx(int p_fx, const FxParams &p_fx_params) { change_fx(p_fx, &p_fx_params); }
	Error get_fx_params(int p_fx, FxParams &r_fx_params) const { return get_fx_params(p_fx, &r_fx_params); }

	virtual void lock() = 0;
	virtual void unlock() = 0;

	AudioServer();
	// Hands the singleton back to the server this one replaced; one that is
	// not the singleton leaves the chain of replaced servers.
	virtual ~AudioServer();
	AudioServer(const AudioServer &) = delete;
	AudioServer &operator=(const AudioServer &) = delete;
};

#endif
