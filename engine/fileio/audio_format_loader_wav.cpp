#include "fileio/audio_format_loader_wav.h"

#include <cstring>

#include "os/memory.h"
#include "types/error_macros.h"

namespace {

bool read_tag(FileAccess *p_file, const char *p_tag) {
	Uint8 tag[4];
	p_file->get_buffer(tag, 4);
	return memcmp(tag, p_tag, 4) == 0;
}

} // namespace

bool AudioFormatLoaderWAV::read_format(FileAccess *p_file, Format &r_format) {
	if (p_file->get_16() != 1) {
		ERR_PRINT("Format not supported for WAVE file (not PCM)");
		return false;
	}
	r_format.channels = p_file->get_16();
	if (r_format.channels != 1 && r_format.channels != 2) {
		ERR_PRINT("Format not supported for WAVE file (not stereo or mono)");
		return false;
	}
	// Read wide, so a rate past INT_MAX is not taken for a negative one.
	Sint64 mix_rate = p_file->get_32();
	// The mixer steps through a sample in fixed point with 8 fraction bits
	// over a 32-bit rate; 0 would never advance it.
	if (mix_rate <= 0 || mix_rate > 0xFFFFFE) {
		ERR_PRINT("Invalid sample rate in WAVE file (corrupt)");
		return false;
	}
	r_format.mix_rate = int(mix_rate);
	p_file->get_32(); // byte rate
	p_file->get_16(); // block alignment
	r_format.bits = p_file->get_16();
	// Any other width would divide by zero (0 bits) or shift by a negative
	// count (more than 32) when the samples are converted.
	if (r_format.bits != 8 && r_format.bits != 16 && r_format.bits != 24 && r_format.bits != 32) {
		ERR_PRINT("Strange number of bits in sample (not 8,16,24,32)");
		return false;
	}
	return true;
}

void AudioFormatLoaderWAV::convert_samples(Uint8 *p_buffer, int p_bits, int p_count) {
	if (p_bits == 8) {
		// Unsigned in the file, signed in the store.
		for (int i = 0; i < p_count; i++)
			p_buffer[i] = Uint8(p_buffer[i] - 128);
		return;
	}
	int bytes = p_bits / 8;
	for (int i = 0; i < p_count; i++) {
		const Uint8 *src = p_buffer + i * bytes;
		Uint32 value = 0;
		for (int b = 0; b < bytes; b++)
			value |= Uint32(src[b]) << (8 * b);
		// The top 16 bits, sign-extended.
		Uint16 top = Uint16(Sint32(value << (32 - p_bits)) >> 16);
		p_buffer[2 * i] = Uint8(top & 0xFF);
		p_buffer[2 * i + 1] = Uint8(top >> 8);
	}
}

AudioSampleID AudioFormatLoaderWAV::read_data(FileAccess *p_file, const Format &p_format, int p_size) {
	AudioSampleManager *manager = AudioSampleManager::get_singleton();
	ERR_FAIL_COND_V(!manager, AUDIO_SAMPLE_INVALID_ID);
	int frames = p_size / p_format.channels / (p_format.bits / 8);
	AudioSampleFormat format = p_format.bits == 8 ? AUDIO_SAMPLE_FORMAT_PCM8 : AUDIO_SAMPLE_FORMAT_PCM16;
	AudioSampleID sample = manager->create_sample(format, p_format.channels == 2, frames);
	if (sample == AUDIO_SAMPLE_INVALID_ID)
		return sample;
	manager->set_mix_rate(sample, p_format.mix_rate);

	MID buffer = Memory::alloc_dynamic(p_size, "AudioFormatLoaderWAV::data_ptr");
	bool loaded = !buffer.is_null() && Memory::lock(buffer) == OK;
	if (loaded) {
		Uint8 *data = (Uint8 *)Memory::get(buffer);
		int count = frames * p_format.channels;
		p_file->get_buffer(data, count * (p_format.bits / 8));
		convert_samples(data, p_format.bits, count);
		manager->store_sample_data(sample, data);
		Memory::unlock(buffer);
		loaded = !p_file->eof_reached();
	}
	if (!buffer.is_null())
		Memory::free_dynamic(buffer);
	if (!loaded) {
		manager->free_sample(sample);
		return AUDIO_SAMPLE_INVALID_ID;
	}
	return sample;
}

AudioSampleID AudioFormatLoaderWAV::read_chunks(FileAccess *p_file) {
	Sint64 len = p_file->get_len();
	Format format;
	bool format_read = false;
	while (!p_file->eof_reached()) {
		Uint8 id[4];
		p_file->get_buffer(id, 4);
		Uint32 size = p_file->get_32();
		Sint64 pos = p_file->get_pos();
		if (p_file->eof_reached()) {
			ERR_PRINT("EOF REACH");
			break;
		}
		if (memcmp(id, "fmt ", 4) == 0 && !format_read) {
			if (!read_format(p_file, format))
				break;
			format_read = true;
		} else if (memcmp(id, "data", 4) == 0) {
			if (!format_read) {
				ERR_PRINT("'data' chunk before 'format' chunk found.");
				break;
			}
			// A chunk never holds more than the file has left.
			return read_data(p_file, format, int(MIN(Sint64(size), len - pos)));
		}
		// Sizes count from the end of the chunk header; odd sizes have no
		// pad byte here.
		p_file->seek(int(MIN(pos + size, len)));
	}
	return AUDIO_SAMPLE_INVALID_ID;
}

AudioSampleID AudioFormatLoaderWAV::load_sample(String p_path, FileAccess *p_file) {
	ERR_FAIL_COND_V(!p_file, AUDIO_SAMPLE_INVALID_ID);
	if (p_file->open(p_path, FileAccess::READ) != OK)
		return AUDIO_SAMPLE_INVALID_ID;
	AudioSampleID sample = AUDIO_SAMPLE_INVALID_ID;
	if (read_tag(p_file, "RIFF")) {
		p_file->get_32(); // RIFF size
		if (read_tag(p_file, "WAVE"))
			sample = read_chunks(p_file);
	}
	p_file->close();
	return sample;
}
