#ifndef XM_SONG_H
#define XM_SONG_H

#include "audio/audio_sample_manager.h"
#include "types/typedefs.h"

// The in-memory form of an XM module: patterns re-encoded into a compact
// row stream, instruments whose samples live in the sample store.

struct XMEnvelope {
	enum {
		MAX_POINTS = 12,
		FLAG_ON = 1 << 7,
		FLAG_SUSTAIN = 1 << 5,
		FLAG_LOOP = 1 << 6,
		COUNT_MASK = 31
	};
	// Point i = x + 512 x y: tick position in the low 9 bits, value 0..64
	// above.
	Uint16 points[MAX_POINTS] = {};
	// The point count (at most MAX_POINTS) in the low bits, with the on,
	// sustain and loop bits; an envelope with no points is never on. Sustain
	// and loop points are below the count.
	Uint8 flags = 0;
	Uint8 sustain = 0;
	Uint8 loop_start = 0;
	Uint8 loop_end = 0;
};

struct XMSample {
	AudioSampleID id = AUDIO_SAMPLE_INVALID_ID; // -1: no data
	Sint8 relative_note = 0;
	Sint8 finetune = 0; // -128..127 = -1..+127/128 semitone
	Uint8 volume = 0; // 0..64
	Uint8 panning = 0;
};

struct XMInstrument {
	XMEnvelope volume_envelope;
	XMEnvelope panning_envelope;
	// Sample number per note, four bits each: byte k holds note 2k in its
	// low bits and note 2k + 1 in its high bits.
	Uint8 keymap[48] = {};
	Uint32 vibrato_type = 0; // auto-vibrato: kept, not played
	Uint8 vibrato_sweep = 0;
	Uint8 vibrato_depth = 0;
	Uint8 vibrato_rate = 0;
	Uint16 fadeout = 0; // per tick after key-off
	XMSample *samples = nullptr; // sample_count records, owned
	Uint8 sample_count = 0; // 1..16
};

// A packed pattern: byte 0 is the row count - 1, then the row stream up to
// an end byte. size bounds every read of it, so a stream without an end
// byte is never read past its bytes.
struct XMPattern {
	Uint8 *data = nullptr; // owned; null: 64 empty rows
	int size = 0;
};

struct XMSong {
	enum {
		MAX_CHANNELS = 32,
		FLAG_LINEAR = 1 << 7,
		CHANNEL_MASK = 31,
		DEFAULT_BPM = 125,
		DEFAULT_SPEED = 6
	};
	char name[21] = {};
	Uint8 restart = 0; // below length, or 0
	Uint8 length = 0; // order entries in use
	Uint8 flags = 0; // channel count - 1, and FLAG_LINEAR
	Uint8 pattern_count = 0;
	Uint8 instrument_count = 0;
	Uint8 bpm = DEFAULT_BPM;
	Uint8 speed = DEFAULT_SPEED;
	// Tables of pattern_count and instrument_count entries (null when the
	// count is 0); an instrument entry may be null.
	XMPattern *patterns = nullptr;
	XMInstrument **instruments = nullptr;
	Uint8 order[256] = {};

	int channel_count() const { return (flags & CHANNEL_MASK) + 1; }
};

// What one row of one channel holds after decoding.
struct XMCell {
	enum {
		NONE = 255,
		KEY_OFF = 97
	};
	Uint8 note = NONE; // 1..96 (1 = C-0), KEY_OFF, NONE
	Uint8 instrument = NONE; // 0-based
	Uint8 volume = 0; // the XM volume-column byte; below 16: none
	Uint8 effect = NONE; // 0..35
	Uint8 parameter = 0;
};

#endif
