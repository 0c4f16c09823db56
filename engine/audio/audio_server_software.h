#ifndef AUDIO_SERVER_SOFTWARE_H
#define AUDIO_SERVER_SOFTWARE_H

#include <atomic>

#include "audio/audio_server.h"
#include "types/signals/signals.h"
#include "types/typedefs.h"

class AudioMixerSoftware;
class AudioSampleManagerSoftware;

// The server whose mixing is done in software, on the platform's audio
// thread. Effects cross threads through a command ring with one producer
// (the main thread: play_fx, change_fx, stop_fx) and one consumer (the mix
// pass); neither takes a lock. The producer fills an entry before it
// publishes the advanced write index (release); the consumer copies an
// entry out before it publishes the advanced read index. At most
// RING_SIZE - 1 commands wait.
//
// Each effect lives in an FX slot named by an id: slot + FX_MAX x check.
// The main thread writes a slot's check, then its stage, in play_fx; the
// audio thread writes stage and voice when it runs commands. The parameters
// kept in a slot are the ones last sent, and only the main thread touches
// them. lock() and unlock() stay with the platform server.
class AudioServerSoftware : public AudioServer {
public:
	enum {
		FX_MAX = 32,
		RING_SIZE = 64,
		// Checks run 1..MAX_FX_CHECK, so ids stay positive 32-bit integers.
		MAX_FX_CHECK = 67108863
	};

	enum CommandType {
		CMD_PLAY,
		CMD_CHANGE,
		CMD_STOP
	};

	enum Stage {
		STAGE_OFF,
		STAGE_REQUESTED,
		STAGE_PLAYING,
		STAGE_STOPPED
	};

	struct Command {
		CommandType type = CMD_PLAY;
		int fx_id = AUDIO_FX_INVALID_ID;
		AudioSampleID sample = AUDIO_SAMPLE_INVALID_ID; // plays only
		FxParams params;
	};

private:
	struct FxSlot {
		std::atomic<int> stage{ STAGE_OFF };
		std::atomic<int> voice{ -1 }; // mixer voice id
		FxParams params; // last sent; main thread only
		std::atomic<int> check{ 0 };
	};

	AudioMixerSoftware *mixer;
	AudioSampleManagerSoftware *sample_manager;
	Signal<Method2<Sint32 *, int> > output_stream_signal;
	std::atomic<int> stream_mix_rate{ 44100 };
	Command ring[RING_SIZE];
	std::atomic<int> read_index{ 0 };
	std::atomic<int> write_index{ 0 };
	FxSlot fx[FX_MAX];
	Uint8 gain; // master gain, x 1/256 after the >> 8

	static Uint8 read_gain();
	int find_free_slot() const;
	bool push_command(const Command &p_command);
	void run_command(const Command &p_command);
	void apply_params(int p_voice, const FxParams &p_params);
	void apply_gain(Sint32 *p_buffer, int p_frames) const;

protected:
	int fx_check_counter = 1; // check of the next effect

public:
	using AudioServer::change_fx;
	using AudioServer::get_fx_params;
	using AudioServer::play_fx;

	AudioMixer *get_mixer() override;
	void request_output_stream(const Method2<Sint32 *, int> &p_stream) override;
	void cancel_output_stream(const Method2<Sint32 *, int> &p_stream) override;
	int get_stream_mix_rate() const override;

	int play_fx(AudioSampleID p_sample, const FxParams *p_fx_params = nullptr) override;
	void change_fx(int p_fx, const FxParams *p_fx_params) override;
	Error get_fx_params(int p_fx, FxParams *p_fx_params) const override;
	bool is_fx_active(int p_fx) const override;
	void stop_fx(int p_fx) override;

	// One mix pass at p_rate Hz: p_frames frames (at most 1024) of
	// interleaved left and right 32-bit values, in the 24-bit range, into
	// p_buffer. Runs on the audio thread with the audio lock held.
	void mix(int p_rate, Sint32 *p_buffer, int p_frames);

	// p_sample_memory: bytes for sample data. Reads "audio/sw_gain".
	explicit AudioServerSoftware(int p_sample_memory);
	~AudioServerSoftware() override;
};

#endif
