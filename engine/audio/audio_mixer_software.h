#ifndef AUDIO_MIXER_SOFTWARE_H
#define AUDIO_MIXER_SOFTWARE_H

#include <atomic>

#include "audio/audio_mixer.h"

class AudioSampleManagerSoftware;

// Mixes up to MAX_VOICES voices into 32-bit stereo, in chunks of CHUNK_FRAMES
// frames, with linear interpolation, 13-bit fixed-point positions and
// volume ramps across a chunk when a volume or pan changed.
//
// Threads: mix and the voice operations run on the audio thread, or on the
// main thread under the audio lock (module players); only a voice's active
// flag and check are read without the lock (is_voice_active), so those two
// are atomic and the other fields are published by storing active last.
class AudioMixerSoftware : public AudioMixer {
public:
	enum {
		MAX_VOICES = 64,
		CHUNK_FRAMES = 256,
		FRACTION_BITS = 13,
		// Checks run 1..MAX_CHECK, so ids stay positive 32-bit integers.
		MAX_CHECK = 33554431
	};

private:
	struct Voice {
		AudioSampleID sample = AUDIO_SAMPLE_INVALID_ID;
		Sint64 position = 0; // frame << FRACTION_BITS
		// Frames per output frame in fixed point; 0 while the rate is too
		// low to move, which keeps the voice in place and silent.
		Sint64 increment = 0;
		bool backward = false; // direction, kept while the increment is 0
		Sint32 current_left = 0, current_right = 0; // 0..65025
		Sint32 previous_left = 0, previous_right = 0;
		Uint8 volume = 255;
		Uint8 pan = 128;
		Uint8 depth = 128;
		Uint8 chorus = 0;
		Uint8 reverb = 0;
		int mix_rate = 1;
		int filter_cutoff = 0;
		Uint8 filter_resonance = 0;
		bool filter_enabled = false;
		bool fresh = false; // no chunk mixed yet: no ramp from silence
		std::atomic<int> check{ -1 };
		std::atomic<bool> active{ false };
	};

	// Where a voice reads and where its motion turns, for one chunk.
	struct SampleView;
	struct VolumeRamp;

	AudioSampleManagerSoftware *asms; // the store whose samples are played
	Voice voices[MAX_VOICES];
	int mix_rate = 44100; // output rate in Hz
	Sint32 mix_buffer[CHUNK_FRAMES * 2]; // left, right per frame
	int mix_chunk_left = 0; // frames of mix_buffer not handed out yet
	bool in_chunk = false; // a chunk is being mixed (signal slots run inside)

	int voice_index(int p_voice) const;
	bool read_sample(const Voice &p_voice, SampleView &r_view) const;
	void update_volumes(Voice &r_voice, VolumeRamp &r_ramp);
	void update_increment(Voice &r_voice) const;
	bool wrap_position(Voice &r_voice, const SampleView &p_view);
	void mix_segment(const Voice &p_voice, const SampleView &p_view, int p_frames, Sint32 *p_out, VolumeRamp &r_ramp);
	void mix_voice(Voice &r_voice);
	void mix_chunk();

protected:
	int allocation_counter = 1; // check of the next voice allocated

public:
	int allocate_voice(AudioSampleID p_sample, int p_offset) override;
	void stop_voice(int p_voice) override;
	void set_voice_volume(int p_voice, Uint8 p_volume) override;
	void set_voice_pan(int p_voice, Uint8 p_pan, Uint8 p_depth) override;
	void set_voice_mix_rate(int p_voice, int p_rate) override;
	void check_voice(int p_voice, int p_value) override;
	void set_voice_filter(int p_voice, bool p_enabled, int p_cutoff, Uint8 p_resonance) override;
	void set_voice_chorus(int p_voice, Uint8 p_level) override;
	void set_voice_reverb(int p_voice, Uint8 p_level) override;

	AudioSampleID get_voice_sample(int p_voice) const override;
	Uint8 get_voice_volume(int p_voice) const override;
	Uint8 get_voice_pan(int p_voice) const override;
	Uint8 get_voice_depth(int p_voice) const override;
	int get_voice_mix_rate(int p_voice) const override;
	Uint8 get_voice_chorus(int p_voice) const override;
	Uint8 get_voice_reverb(int p_voice) const override;
	bool is_voice_active(int p_voice) const override;

	// Output rate in Hz, set by the server before every mix pass.
	void set_mix_rate(int p_rate) { mix_rate = p_rate; }
	// Writes p_frames frames (left, right) into p_buffer; chunks straddle
	// calls. Returns p_frames.
	int mix(Sint32 *p_buffer, int p_frames);

	explicit AudioMixerSoftware(AudioSampleManagerSoftware *p_store);
};

#endif
