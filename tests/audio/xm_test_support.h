#ifndef XM_TEST_SUPPORT_H
#define XM_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

// XM module files written byte by byte in the format's layout.

typedef std::vector<uint8_t> XMBytes;

inline void xm_put16(XMBytes &r_out, uint32_t p_value) {
	r_out.push_back(uint8_t(p_value));
	r_out.push_back(uint8_t(p_value >> 8));
}

inline void xm_put32(XMBytes &r_out, uint32_t p_value) {
	xm_put16(r_out, p_value & 0xFFFF);
	xm_put16(r_out, p_value >> 16);
}

inline void xm_pad(XMBytes &r_out, size_t p_count, uint8_t p_byte = 0) {
	r_out.insert(r_out.end(), p_count, p_byte);
}

struct XMFileSample {
	XMBytes data; // as stored in the file: delta-coded
	uint32_t length = 0; // bytes; 0: data.size()
	uint32_t loop_start = 0, loop_length = 0; // bytes
	uint8_t volume = 64;
	int8_t finetune = 0;
	uint8_t type = 0; // bits 0..1 loop, bit 4 16-bit
	uint8_t panning = 128;
	int8_t relative_note = 0;
};

struct XMFileInstrument {
	std::vector<XMFileSample> samples;
	int declared_samples = -1; // -1: samples.size()
	uint8_t volume_points = 0, volume_type = 0;
	uint8_t volume_sustain = 0;
	uint16_t fadeout = 0;
	uint8_t keymap[96] = {}; // sample number per note; all 0: sample 0
	int64_t header_size = -1; // -1: 263 with samples, 29 without
};

struct XMFilePattern {
	uint8_t packing = 0;
	uint16_t rows = 64;
	XMBytes data; // XM cells (or packed data for packing 1)
	int declared_size = -1; // -1: data.size()
};

struct XMFile {
	uint8_t marker = 0x1A; // byte 37
	uint32_t header_size = 276;
	uint16_t length = 1, restart = 0, channels = 4, flags = 1, tempo = 6, bpm = 125;
	uint8_t order[256] = {};
	std::vector<XMFilePattern> patterns;
	std::vector<XMFileInstrument> instruments;

	XMBytes bytes() const {
		XMBytes out;
		std::string id = "Extended Module: ";
		out.insert(out.end(), id.begin(), id.end());
		std::string name = "test song";
		name.resize(20, ' ');
		out.insert(out.end(), name.begin(), name.end());
		out.push_back(marker);
		xm_pad(out, 20, ' ');
		xm_put16(out, 0x104);
		xm_put32(out, header_size);
		for (uint16_t v : { length, restart, channels, uint16_t(patterns.size()), uint16_t(instruments.size()), flags, tempo, bpm })
			xm_put16(out, v);
		out.insert(out.end(), order, order + 256);
		for (const XMFilePattern &p : patterns) {
			xm_put32(out, 9);
			out.push_back(p.packing);
			xm_put16(out, p.rows);
			xm_put16(out, uint32_t(p.declared_size < 0 ? p.data.size() : p.declared_size));
			out.insert(out.end(), p.data.begin(), p.data.end());
		}
		for (const XMFileInstrument &in : instruments) {
			size_t start = out.size();
			int count = in.declared_samples < 0 ? int(in.samples.size()) : in.declared_samples;
			xm_put32(out, uint32_t(in.header_size >= 0 ? in.header_size : (count ? 263 : 29)));
			xm_pad(out, 22, ' ');
			out.push_back(0);
			xm_put16(out, count);
			if (count) {
				xm_put32(out, 40);
				out.insert(out.end(), in.keymap, in.keymap + 96);
				for (int i = 0; i < 12; i++) { // volume envelope: x = 10 i, y = 64 - i
					xm_put16(out, 10 * i);
					xm_put16(out, 64 - i);
				}
				xm_pad(out, 48); // panning envelope
				out.push_back(in.volume_points);
				out.push_back(0);
				out.push_back(in.volume_sustain);
				xm_pad(out, 5);
				out.push_back(in.volume_type);
				out.push_back(0);
				xm_pad(out, 4); // vibrato
				xm_put16(out, in.fadeout);
				xm_put16(out, 0);
				xm_pad(out, 263 - (out.size() - start));
			}
			if (in.header_size >= 0 && size_t(in.header_size) < out.size() - start)
				out.resize(start + size_t(in.header_size));
			for (const XMFileSample &s : in.samples) {
				xm_put32(out, s.length ? s.length : uint32_t(s.data.size()));
				xm_put32(out, s.loop_start);
				xm_put32(out, s.loop_length);
				out.push_back(s.volume);
				out.push_back(uint8_t(s.finetune));
				out.push_back(s.type);
				out.push_back(s.panning);
				out.push_back(uint8_t(s.relative_note));
				out.push_back(0);
				xm_pad(out, 22, ' ');
			}
			for (const XMFileSample &s : in.samples)
				out.insert(out.end(), s.data.begin(), s.data.end());
		}
		return out;
	}
};

struct XMFileCell {
	int row, channel;
	XMBytes bytes; // as in the file: five fields, or a mask byte and its fields
};

// A pattern of p_rows x p_channels cells: the ones given, every other one
// empty (a mask byte of 0x80).
inline XMFilePattern xm_pattern(int p_rows, int p_channels, const std::vector<XMFileCell> &p_cells) {
	XMFilePattern p;
	p.rows = uint16_t(p_rows);
	for (int r = 0; r < p_rows; r++)
		for (int c = 0; c < p_channels; c++) {
			const XMFileCell *given = nullptr;
			for (const XMFileCell &cell : p_cells)
				if (cell.row == r && cell.channel == c)
					given = &cell;
			if (given)
				p.data.insert(p.data.end(), given->bytes.begin(), given->bytes.end());
			else
				p.data.push_back(0x80);
		}
	return p;
}

// A looping 8-bit square wave of 64 frames (+64 then -64), delta-coded as
// the file holds it.
inline XMFileSample xm_square_sample(uint8_t p_volume) {
	XMFileSample sample;
	int previous = 0;
	for (int i = 0; i < 64; i++) {
		int value = i < 32 ? 64 : -64;
		sample.data.push_back(uint8_t(value - previous));
		previous = value;
	}
	sample.type = 1; // forward loop over the whole sample
	sample.loop_length = 64;
	sample.volume = p_volume;
	return sample;
}

inline XMFileInstrument xm_square_instrument(uint8_t p_volume) {
	XMFileInstrument instrument;
	instrument.samples = { xm_square_sample(p_volume) };
	return instrument;
}

#endif
