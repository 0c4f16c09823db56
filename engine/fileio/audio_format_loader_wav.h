#ifndef AUDIO_FORMAT_LOADER_WAV_H
#define AUDIO_FORMAT_LOADER_WAV_H

#include "fileio/audio_loader.h"

// RIFF/WAVE files of PCM samples: mono or stereo, 8, 16, 24 or 32 bits.
// 8-bit samples are stored as signed bytes, wider ones as their top 16 bits.
class AudioFormatLoaderWAV : public AudioFormatLoader {
	// What the first "fmt " chunk says.
	struct Format {
		int channels;
		int mix_rate;
		int bits;
	};

	static bool read_format(FileAccess *p_file, Format &r_format);
	static AudioSampleID read_data(FileAccess *p_file, const Format &p_format, int p_size);
	// Turns p_count samples read into p_buffer into what the sample manager
	// takes, in place: each result is no wider than its source.
	static void convert_samples(Uint8 *p_buffer, int p_bits, int p_count);
	static AudioSampleID read_chunks(FileAccess *p_file);

public:
	// Opens p_file on p_path and closes it again.
	AudioSampleID load_sample(String p_path, FileAccess *p_file) override;
};

#endif
