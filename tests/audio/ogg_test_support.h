#ifndef OGG_TEST_SUPPORT_H
#define OGG_TEST_SUPPORT_H

#include <tremor/ivorbisfile.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "test_paths.h"

// Ogg fixtures written by the reference encoder in its own process, and the
// frames Tremor decodes from them, as the reference of what the stream
// plays.

// A sine of p_hz x (channel + 1) per channel; true when written.
inline bool write_ogg_sine(const std::string &p_path, int p_channels, int p_rate, int p_frames, double p_hz) {
	std::string command = ogg_fixture_writer_path() + " '" + p_path + "' " + std::to_string(p_channels) + " " + std::to_string(p_rate) + " " + std::to_string(p_frames) + " " + std::to_string(p_hz);
	return system(command.c_str()) == 0;
}

// An Ogg stream whose packets are not Vorbis.
inline bool write_ogg_junk(const std::string &p_path) {
	std::string command = ogg_fixture_writer_path() + " '" + p_path + "' notvorbis";
	return system(command.c_str()) == 0;
}

struct DecodedOgg {
	int channels = 0;
	std::vector<short> values; // interleaved
	int frames() const { return channels ? int(values.size()) / channels : 0; }
	short at(int p_frame, int p_channel) const { return values[size_t(p_frame) * channels + p_channel]; }
};

inline DecodedOgg decode_ogg(const std::string &p_path) {
	DecodedOgg out;
	FILE *f = fopen(p_path.c_str(), "rb");
	OggVorbis_File vf;
	if (!f || ov_open(f, &vf, nullptr, 0) != 0)
		return out;
	out.channels = ov_info(&vf, -1)->channels;
	char buffer[8192];
	int section = 0;
	long bytes;
	while ((bytes = ov_read(&vf, buffer, sizeof(buffer), &section)) > 0) {
		const short *values = reinterpret_cast<const short *>(buffer);
		out.values.insert(out.values.end(), values, values + bytes / 2);
	}
	ov_clear(&vf); // closes f
	return out;
}

#endif
