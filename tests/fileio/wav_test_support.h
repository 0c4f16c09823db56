#ifndef WAV_TEST_SUPPORT_H
#define WAV_TEST_SUPPORT_H

#include "audio/audio_sample_manager.h"

#include <cstdint>
#include <string>
#include <vector>

// WAVE files built byte by byte, and a sample store that records what the
// loader asks of it.

typedef std::vector<uint8_t> WavBytes;

inline void wav_put16(WavBytes &r_out, uint32_t p_value) {
	r_out.push_back(uint8_t(p_value));
	r_out.push_back(uint8_t(p_value >> 8));
}

inline void wav_put32(WavBytes &r_out, uint32_t p_value) {
	wav_put16(r_out, p_value & 0xFFFF);
	wav_put16(r_out, p_value >> 16);
}

struct WavChunk {
	std::string id; // four characters
	WavBytes data;
	// The size field when it should not match the data (-1: the data's).
	int64_t declared_size = -1;
};

inline WavChunk wav_fmt(int p_channels, int p_bits, int p_rate = 22050, int p_tag = 1) {
	WavChunk chunk = { "fmt ", {} };
	wav_put16(chunk.data, p_tag);
	wav_put16(chunk.data, p_channels);
	wav_put32(chunk.data, p_rate);
	wav_put32(chunk.data, p_rate * p_channels * (p_bits / 8)); // byte rate
	wav_put16(chunk.data, p_channels * (p_bits / 8)); // block alignment
	wav_put16(chunk.data, p_bits);
	return chunk;
}

inline WavChunk wav_data(const WavBytes &p_samples) {
	return { "data", p_samples };
}

// "RIFF", its size, "WAVE", then the chunks as given (no pad bytes).
inline WavBytes wav_file(const std::vector<WavChunk> &p_chunks) {
	WavBytes body = { 'W', 'A', 'V', 'E' };
	for (const WavChunk &chunk : p_chunks) {
		body.insert(body.end(), chunk.id.begin(), chunk.id.end());
		wav_put32(body, uint32_t(chunk.declared_size < 0 ? chunk.data.size() : chunk.declared_size));
		body.insert(body.end(), chunk.data.begin(), chunk.data.end());
	}
	WavBytes file = { 'R', 'I', 'F', 'F' };
	wav_put32(file, uint32_t(body.size()));
	file.insert(file.end(), body.begin(), body.end());
	return file;
}

// Hands out ids from 7 on, refuses lengths of 0 or less and counts frees;
// the data handed over is copied at its full size.
class RecordingSampleManager : public AudioSampleManager {
public:
	struct Sample {
		AudioSampleFormat format = AUDIO_SAMPLE_FORMAT_PCM8;
		bool stereo = false;
		int frames = 0;
		int mix_rate = 0;
		WavBytes data;
		bool freed = false;
	};

	std::vector<Sample> samples; // index = id - FIRST_ID
	bool refuse_all = false;

	enum {
		FIRST_ID = 7
	};

	Sample *find(AudioSampleID p_id) {
		size_t index = size_t(p_id - FIRST_ID);
		return p_id >= FIRST_ID && index < samples.size() ? &samples[index] : nullptr;
	}

	AudioSampleID create_sample(AudioSampleFormat p_format, bool p_stereo, int p_len) override {
		if (p_len <= 0 || refuse_all)
			return AUDIO_SAMPLE_INVALID_ID;
		Sample sample;
		sample.format = p_format;
		sample.stereo = p_stereo;
		sample.frames = p_len;
		samples.push_back(sample);
		return FIRST_ID + int(samples.size()) - 1;
	}
	void store_sample_data(AudioSampleID p_id, const void *p_data) override {
		Sample *s = find(p_id);
		if (!s)
			return;
		size_t size = size_t(s->frames) * (s->stereo ? 2 : 1) * (s->format == AUDIO_SAMPLE_FORMAT_PCM16 ? 2 : 1);
		s->data.assign((const uint8_t *)p_data, (const uint8_t *)p_data + size);
	}
	void free_sample(AudioSampleID p_id) override {
		if (Sample *s = find(p_id))
			s->freed = true;
	}
	void set_mix_rate(AudioSampleID p_id, int p_rate) override {
		if (Sample *s = find(p_id))
			s->mix_rate = p_rate;
	}

	// The rest of the store's interface: the loader never uses it.
	void get_sample_data(AudioSampleID, void *) override {}
	bool check(AudioSampleID p_id) const override { return p_id >= FIRST_ID && size_t(p_id - FIRST_ID) < samples.size(); }
	void set_loop_begin(AudioSampleID, int) override {}
	void set_loop_end(AudioSampleID, int) override {}
	void set_loop_type(AudioSampleID, AudioSampleLoop) override {}
	int get_loop_begin(AudioSampleID) const override { return 0; }
	int get_loop_end(AudioSampleID) const override { return 0; }
	AudioSampleLoop get_loop_type(AudioSampleID) const override { return AUDIO_SAMPLE_LOOP_NONE; }
	int get_mix_rate(AudioSampleID) const override { return 0; }
	int get_length(AudioSampleID) const override { return 0; }
	AudioSampleFormat get_format(AudioSampleID) const override { return AUDIO_SAMPLE_FORMAT_PCM8; }
	bool is_stereo(AudioSampleID) const override { return false; }
};

#endif
