// XM loader: module files into XMSong, patterns re-packed, samples stored.
#include "audio/xm_loader.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "os/memory.h"
#include "types/error_macros.h"

namespace {

// Turns an XM module file into an XMSong whose tables and stored samples the song then owns.
// load_song empties the target, opens the file and reads the header, the patterns and the
// instruments in that order, which is the order of the file; the counts from the header drive the
// later steps. Patterns in the usual cell format are re-encoded as a stream of changes, while
// sample data goes to the sample manager. Everything allocated is attached to the song as soon as
// it exists, so on an error free_song can release a half-loaded one.
const int HEADER_START = 60; // where the header size counts from
const int SAMPLE_HEADER_BYTES = 40;
const int MAX_ROWS = 256;
// The keymap stores a sample number in 4 bits, which can name 16 samples.
const int MAX_SAMPLES_PER_INSTRUMENT = 16;

// Closes the file on every way out of the load.
class FileCloser {
	FileAccess *file;

public:
	explicit FileCloser(FileAccess *p_file) :
			file(p_file) {}
	~FileCloser() {
		if (file->is_open())
			file->close();
	}
};

// Takes 64 bits so that a 32-bit size from the file can be added to a position without wrapping.
bool fits(FileAccess *p_file, Sint64 p_end) {
	return p_end <= Sint64(p_file->get_len());
}

// The order matters: a field's number is its bit in the file's cell flags and in the masks that
// pack_pattern writes.
enum Field {
	NOTE,
	INSTRUMENT,
	VOLUME,
	EFFECT,
	PARAMETER,
	FIELD_COUNT
};

// A parameter of 0 counts as absent, whereas the other fields use NONE because 0 is a real value
// for them.
bool present(int p_field, Uint8 p_value) {
	return p_field == PARAMETER ? p_value != 0 : p_value != XMCell::NONE;
}

// Appends to a packed stream, or only counts without a buffer.
struct PackWriter {
	Uint8 *buffer;
	int count = 0;
	void put(Uint8 p_byte) {
		if (buffer)
			buffer[count] = p_byte;
		count++;
	}
};

} // namespace

// Reads a pattern's XM cells, never past its packed size: bytes beyond it
// read as 0, which makes empty cells.
struct XMLoader::CellReader {
	FileAccess *file;
	int left;
	Uint8 get() {
		if (left <= 0)
			return 0;
		left--;
		return file->get_8();
	}
	// The five fields, normalised: absent ones are NONE (parameter 0).
	void read_cell(Uint8 r_fields[FIELD_COUNT]) {
		Uint8 raw[FIELD_COUNT] = { XMCell::NONE, 0, 0, XMCell::NONE, 0 };
		// With the top bit set, the low five bits tell which fields follow: 0x83 is followed by a
		// note and an instrument. Without it, this byte is the note itself and the other four
		// fields follow.
		Uint8 first = get();
		if (first & 0x80) {
			for (int i = 0; i < FIELD_COUNT; i++)
				if (first & (1 << i))
					raw[i] = get();
		} else {
			raw[NOTE] = first;
			for (int i = INSTRUMENT; i < FIELD_COUNT; i++)
				raw[i] = get();
		}
		// Note 0 and anything above KEY_OFF become empty.
		r_fields[NOTE] = raw[NOTE] == 0 || raw[NOTE] > XMCell::KEY_OFF ? Uint8(XMCell::NONE) : raw[NOTE];
		// The file counts instruments from 1, the song from 0.
		r_fields[INSTRUMENT] = raw[INSTRUMENT] == 0 ? Uint8(XMCell::NONE) : Uint8(raw[INSTRUMENT] - 1);
		// Values below 16 mean no volume command; the rest move down, so 0x50 becomes 64.
		r_fields[VOLUME] = raw[VOLUME] < 16 ? Uint8(XMCell::NONE) : Uint8(raw[VOLUME] - 16);
		// Effect 0 is a real effect when it has a parameter, so it is dropped only when both are
		// 0.
		r_fields[EFFECT] = raw[EFFECT] == 0 && raw[PARAMETER] == 0 ? Uint8(XMCell::NONE) : raw[EFFECT];
		r_fields[PARAMETER] = raw[PARAMETER];
	}
};

// Writes each channel's changes and returns the byte count. load_patterns calls it twice on the
// same cells, first without a buffer to learn the size, then to fill it, so both runs must make
// the same choices. Empty cells write nothing; the next cell with content writes the row distance.
int XMLoader::pack_pattern(FileAccess *p_file, int p_bytes, int p_rows, int p_channels, Uint8 *r_buffer) {
	CellReader reader = { p_file, p_bytes };
	PackWriter out = { r_buffer };
	// The last value written per channel and field, which lets a repeated value be sent as one
	// mask bit. Absent fields leave it unchanged.
	Uint8 cache[XMSong::MAX_CHANNELS][FIELD_COUNT];
	for (auto &cell : cache) {
		cell[NOTE] = cell[INSTRUMENT] = cell[VOLUME] = cell[EFFECT] = XMCell::NONE;
		cell[PARAMETER] = 0;
	}
	int encoder_row = 0;
	int encoder_channel = -1; // changes only when rows are skipped
	for (int r = 0; r < p_rows; r++) {
		for (int c = 0; c < p_channels; c++) {
			Uint8 fields[FIELD_COUNT];
			reader.read_cell(fields);
			int same = 0, fresh = 0;
			for (int i = 0; i < FIELD_COUNT; i++) {
				if (!present(i, fields[i]))
					continue;
				if (fields[i] == cache[c][i]) {
					same |= 1 << i;
				} else {
					fresh |= 1 << i;
					cache[c][i] = fields[i];
				}
			}
			if (!same && !fresh)
				continue;
			// One byte moves to the next row and names the channel. encoder_channel can stay as it
			// is: it is only ever -1 or 0, and later channels in the row are above 0, so they
			// still name themselves.
			if (r > 0 && encoder_row == r - 1 && encoder_channel != c) {
				out.put(Uint8(0x80 + c));
				encoder_row = r;
			} else {
				bool skipped = encoder_row < r;
				while (encoder_row < r) {
					// Each skip byte covers 1 to 32 rows. A distance of 40 writes 0xFF for 32
					// rows, then 0xE7 for the other 8.
					if (r - encoder_row > 32) {
						out.put(0xFF);
						encoder_row += 32;
					} else {
						out.put(Uint8(0xE0 + (r - encoder_row - 1)));
						encoder_row = r;
					}
				}
				// After a skip the channel is taken to be 0, so a cell in channel 0 needs no
				// channel byte.
				if (skipped)
					encoder_channel = 0;
				if (encoder_channel != c)
					out.put(Uint8(c));
			}
			// For a repeated instrument with a new note 50, this writes 0x22, and the step below
			// writes 0x41 and 50.
			if (same)
				out.put(Uint8(0x20 + same));
			if (fresh) {
				out.put(Uint8(0x40 + fresh));
				for (int i = 0; i < FIELD_COUNT; i++)
					if (fresh & (1 << i))
						out.put(fields[i]);
			}
		}
	}
	// The end mark. A mask of new fields is at most 0x40 + 31 = 0x5F, so the two cannot be
	// confused.
	out.put(0x60);
	return out.count;
}

// The rate at which a sample plays its base note. The table covers one octave in 768 steps, 64 per
// semitone, and each further octave halves the rate. Note 0 with finetune 0 gives x = 4608, six
// octaves down, so 535232 >> 6 = 8363 Hz; note 12 gives 16726 Hz.
int XMLoader::base_rate(int p_relative_note, int p_finetune) {
	static int table[768] = {};
	if (!table[0]) {
		for (int i = 767; i >= 0; i--) // entry 0 last: it marks the table done
			table[i] = int(std::floor(535232.0 * std::pow(2.0, -i / 768.0)));
	}
	int x = (72 - p_relative_note) * 64 - p_finetune / 2;
	// Relative notes above 72 would index before the table, so they get its highest rate.
	if (x < 0)
		x = 0;
	int octave = x / 768;
	return table[x % 768] >> octave; // x >= 0: the octave is never negative
}

// Releases the stored samples before the arrays that hold their ids. It copes with half-loaded
// songs by skipping null instruments, samples without an id and patterns without data. The song
// ends up empty, so a second call frees nothing.
void XMLoader::free_song(XMSong *p_song, int p_patterns, int p_instruments) {
	AudioSampleManager *store = AudioSampleManager::get_singleton();
	if (p_song->instruments) {
		for (int i = MIN(p_instruments, int(p_song->instrument_count)) - 1; i >= 0; i--) {
			XMInstrument *instrument = p_song->instruments[i];
			if (!instrument)
				continue;
			for (int s = int(instrument->sample_count) - 1; s >= 0 && instrument->samples; s--) {
				if (instrument->samples[s].id != AUDIO_SAMPLE_INVALID_ID && store)
					store->free_sample(instrument->samples[s].id);
			}
			if (instrument->samples)
				memdelete_arr(instrument->samples);
			memdelete(instrument);
		}
		memdelete_arr(p_song->instruments);
	}
	if (p_song->patterns) {
		for (int i = MIN(p_patterns, int(p_song->pattern_count)) - 1; i >= 0; i--) {
			if (p_song->patterns[i].data)
				memdelete_arr(p_song->patterns[i].data);
		}
		memdelete_arr(p_song->patterns);
	}
	*p_song = XMSong();
}

Error XMLoader::load_header(FileAccess *p_file, XMSong *r_song) {
	Uint8 skipped[20];
	p_file->get_buffer(skipped, 17); // ID text, not compared
	p_file->get_buffer(reinterpret_cast<Uint8 *>(r_song->name), 20);
	// The file's 20 characters need not end in a zero.
	r_song->name[20] = 0;
	if (p_file->get_8() != 0x1A)
		return ERR_FILE_UNRECOGNIZED;
	p_file->get_buffer(skipped, 20); // tracker name
	p_file->get_16(); // version
	// The fields before this one take 17 + 20 + 1 + 20 + 2 = 60 bytes, which is HEADER_START.
	Uint32 header_size = p_file->get_32();
	if (!fits(p_file, HEADER_START + Sint64(header_size)))
		return ERR_FILE_CORRUPT;
	r_song->length = Uint8(p_file->get_16());
	r_song->restart = Uint8(p_file->get_16());
	// A restart past the last order goes to the start: length 10 with restart 10 gives 0.
	if (r_song->restart >= r_song->length)
		r_song->restart = 0;
	Uint16 channels = p_file->get_16();
	if ((channels & 0xFF) > XMSong::MAX_CHANNELS)
		return ERR_FILE_CORRUPT;
	// Stored as the count minus one, so 8 channels give 7, in the bits of flags set aside for it.
	r_song->flags = Uint8((channels - 1) & XMSong::CHANNEL_MASK);
	r_song->pattern_count = Uint8(p_file->get_16());
	r_song->instrument_count = Uint8(p_file->get_16());
	if (p_file->get_16())
		r_song->flags |= XMSong::FLAG_LINEAR;
	r_song->speed = Uint8(p_file->get_16());
	r_song->bpm = Uint8(p_file->get_16());
	if (r_song->bpm == 0) // the tick length divides by it
		r_song->bpm = XMSong::DEFAULT_BPM;
	p_file->get_buffer(r_song->order, 256);
	// Skips the rest of a longer header and never moves back. The fields read so far end at 60 +
	// 276 = 336.
	if (p_file->get_pos() < HEADER_START + Sint64(header_size))
		p_file->seek(int(HEADER_START + header_size));
	return OK;
}

Error XMLoader::load_patterns(FileAccess *p_file, int p_count, XMSong *r_song) {
	if (p_count == 0)
		return OK;
	r_song->patterns = memnew_arr(XMPattern, p_count);
	if (!r_song->patterns)
		return ERR_OUT_OF_MEMORY;
	for (int i = 0; i < p_count; i++) {
		// The header length counts from here, including its own four bytes.
		Sint64 start = p_file->get_pos();
		Uint32 header_length = p_file->get_32();
		Uint8 packing = p_file->get_8();
		int rows = p_file->get_16();
		int packed = p_file->get_16();
		Sint64 end = start + Sint64(header_length) + packed;
		// Checked before any allocation, so a false size cannot ask for data the file does not
		// hold.
		if (!fits(p_file, end) || p_file->eof_reached() || rows > MAX_ROWS)
			return ERR_FILE_CORRUPT;
		p_file->seek(int(start + header_length));
		XMPattern &pattern = r_song->patterns[i];
		// No cells: data stays unset, and the file already stands at the pattern's end.
		if (packed == 0)
			continue;
		if (packing == 1) {
			// Packing 1 data is kept byte for byte, without going through pack_pattern.
			pattern.size = packed;
			pattern.data = memnew_arr(Uint8, packed);
			if (pattern.data)
				p_file->get_buffer(pattern.data, packed);
		} else {
			int data_start = p_file->get_pos();
			// The extra byte in front holds the row count.
			int size = pack_pattern(p_file, packed, rows, r_song->channel_count(), nullptr) + 1;
			// The counting run has used up the cells, so the second run starts again from the same
			// place.
			p_file->seek(data_start);
			pattern.data = memnew_arr(Uint8, size);
			if (pattern.data) {
				pattern.size = size;
				// Rows minus one, so that 256 rows fit in a byte as 255.
				pattern.data[0] = Uint8(MAX(rows, 1) - 1);
				pack_pattern(p_file, packed, rows, r_song->channel_count(), pattern.data + 1);
			}
		}
		if (!pattern.data)
			return ERR_OUT_OF_MEMORY;
		// Goes to the stated end, as the cells may use fewer bytes than the packed size says.
		p_file->seek(int(end));
	}
	return OK;
}

// Packs each point into 16 bits, x in the low 9 and y above them: x 100 and y 64 give 32868. All
// stored points are read, used or not, because the counts come later in the file.
void XMLoader::read_envelope_points(FileAccess *p_file, XMEnvelope &r_envelope) {
	for (Uint16 &point : r_envelope.points) {
		Uint16 x = p_file->get_16();
		Uint16 y = p_file->get_16();
		point = Uint16(x + 512 * y);
	}
}

namespace {

// Bounds what the file says so that no point past the stored ones is used.
void settle_envelope(XMEnvelope &r_envelope, Uint8 p_count, Uint8 p_type) {
	int count = MIN(int(p_count), int(XMEnvelope::MAX_POINTS));
	// With 5 points the last index is 4, so a sustain point of 9 becomes 4. With no points all
	// indices are 0 and the envelope stays off.
	Uint8 last = Uint8(MAX(count - 1, 0));
	r_envelope.sustain = MIN(r_envelope.sustain, last);
	r_envelope.loop_start = MIN(r_envelope.loop_start, last);
	r_envelope.loop_end = MIN(r_envelope.loop_end, last);
	// The low bits of flags hold the point count; the switches are added on top.
	r_envelope.flags = Uint8(count);
	if ((p_type & 1) && count > 0)
		r_envelope.flags |= XMEnvelope::FLAG_ON;
	if (p_type & 2)
		r_envelope.flags |= XMEnvelope::FLAG_SUSTAIN;
	if (p_type & 4)
		r_envelope.flags |= XMEnvelope::FLAG_LOOP;
}

} // namespace

// The file stores each value as the difference from the one before, so a running sum restores
// them. The sum wraps on purpose: in 8 bits, 250 followed by a difference of 10 gives 4.
// load_instrument has already checked that the sample manager exists.
Error XMLoader::load_sample_data(FileAccess *p_file, const XMSample &p_sample) {
	AudioSampleManager *store = AudioSampleManager::get_singleton();
	bool sixteen = store->get_format(p_sample.id) == AUDIO_SAMPLE_FORMAT_PCM16;
	int values = store->get_length(p_sample.id);
	int bytes = values * (sixteen ? 2 : 1);
	MID buffer = Memory::alloc_dynamic(bytes, "XMLoader::sample_data");
	// A buffer that was allocated but could not be locked still has to be freed.
	if (buffer.is_null() || Memory::lock(buffer) != OK) {
		if (!buffer.is_null())
			Memory::free_dynamic(buffer);
		return ERR_OUT_OF_MEMORY;
	}
	Uint8 *data = static_cast<Uint8 *>(Memory::get(buffer));
	if (sixteen) {
		Uint16 value = 0;
		for (int i = 0; i < values; i++) {
			value = Uint16(value + p_file->get_16());
			memcpy(data + 2 * i, &value, 2);
		}
	} else {
		Uint8 value = 0;
		for (int i = 0; i < values; i++)
			data[i] = value = Uint8(value + p_file->get_8());
	}
	store->store_sample_data(p_sample.id, data);
	Memory::unlock(buffer);
	Memory::free_dynamic(buffer);
	return OK;
}

Error XMLoader::load_instrument(FileAccess *p_file, XMInstrument *r_instrument, int p_sample_count) {
	AudioSampleManager *store = AudioSampleManager::get_singleton();
	ERR_FAIL_COND_V(!store, ERR_UNCONFIGURED);
	r_instrument->samples = memnew_arr(XMSample, p_sample_count);
	if (!r_instrument->samples)
		return ERR_OUT_OF_MEMORY;
	// Set only once the array exists, as free_song walks the array by this count.
	r_instrument->sample_count = Uint8(p_sample_count);
	Sint64 data_bytes = 0;
	// All sample headers come before the first sample's data, so one pass creates the samples and
	// a second one fills them in the same order.
	for (int s = 0; s < p_sample_count; s++) {
		XMSample &sample = r_instrument->samples[s];
		Uint32 length = p_file->get_32();
		Uint32 loop_start = p_file->get_32();
		Uint32 loop_length = p_file->get_32();
		sample.volume = p_file->get_8();
		sample.finetune = Sint8(p_file->get_8());
		Uint8 type = p_file->get_8();
		sample.panning = p_file->get_8();
		sample.relative_note = Sint8(p_file->get_8());
		Uint8 skipped[23];
		p_file->get_buffer(skipped, 23); // reserved byte, name
		if (length == 0)
			continue;
		data_bytes += length;
		// Counts the headers still to come, 40 bytes each, plus the data of all samples so far,
		// because the data starts after the last header.
		if (!fits(p_file, p_file->get_pos() + Sint64(SAMPLE_HEADER_BYTES) * (p_sample_count - s - 1) + data_bytes))
			return ERR_FILE_CORRUPT; // more data than the file holds
		bool sixteen = type & 0x10;
		int divisor = sixteen ? 2 : 1;
		// Indexed by the low two bits of type; the undefined value 3 plays without a loop.
		static const AudioSampleLoop loops[] = { AUDIO_SAMPLE_LOOP_NONE, AUDIO_SAMPLE_LOOP_FORWARD, AUDIO_SAMPLE_LOOP_PING_PONG, AUDIO_SAMPLE_LOOP_NONE };
		sample.id = store->create_sample(sixteen ? AUDIO_SAMPLE_FORMAT_PCM16 : AUDIO_SAMPLE_FORMAT_PCM8, false, int(length / divisor));
		if (sample.id == AUDIO_SAMPLE_INVALID_ID)
			return ERR_OUT_OF_MEMORY;
		store->set_loop_type(sample.id, loops[type & 3]);
		// Lengths and loop points are in bytes in the file and in values in the store: byte 1000
		// of a 16-bit sample is value 500.
		Sint64 begin = loop_start / divisor;
		store->set_loop_begin(sample.id, int(MIN(begin, Sint64(INT32_MAX))));
		// The sum is made in 64 bits because two 32-bit numbers from the file can exceed an int.
		store->set_loop_end(sample.id, int(MIN(begin + loop_length / divisor, Sint64(INT32_MAX))));
		store->set_mix_rate(sample.id, base_rate(sample.relative_note, sample.finetune));
	}
	for (int s = 0; s < p_sample_count; s++) {
		// Samples of length 0 were never created and have no data in the file.
		if (r_instrument->samples[s].id == AUDIO_SAMPLE_INVALID_ID)
			continue;
		Error err = load_sample_data(p_file, r_instrument->samples[s]);
		if (err != OK)
			return err;
	}
	return OK;
}

Error XMLoader::load_instruments(FileAccess *p_file, int p_count, XMSong *r_song) {
	if (p_count == 0)
		return OK;
	r_song->instruments = memnew_arr(XMInstrument *, p_count);
	if (!r_song->instruments)
		return ERR_OUT_OF_MEMORY;
	// Lets free_song tell which instruments were reached if a later one fails.
	for (int i = 0; i < p_count; i++)
		r_song->instruments[i] = nullptr;
	for (int i = 0; i < p_count; i++) {
		Sint64 start = p_file->get_pos();
		Uint32 header_size = p_file->get_32();
		if (!fits(p_file, start + Sint64(header_size)) || p_file->eof_reached())
			return ERR_FILE_CORRUPT;
		Uint8 skipped[22];
		p_file->get_buffer(skipped, 22); // name
		p_file->get_8(); // type
		int sample_count = p_file->get_16();
		if (sample_count == 0) {
			// The entry stays null for an instrument without samples, so users of the table must
			// expect null.
			p_file->seek(int(start + header_size));
			continue;
		}
		if (sample_count > MAX_SAMPLES_PER_INSTRUMENT)
			return ERR_FILE_CORRUPT;
		XMInstrument *instrument = memnew(XMInstrument);
		if (!instrument)
			return ERR_OUT_OF_MEMORY;
		// Attached before its samples load, so that a failure in load_instrument still leaves it
		// where free_song finds it.
		r_song->instruments[i] = instrument;
		p_file->get_32(); // sample header size
		for (int k = 0; k < 48; k++) {
			Uint8 even = p_file->get_8();
			Uint8 odd = p_file->get_8();
			// Two notes share a byte, the even one in the low half: samples 3 and 10 give 0xA3.
			instrument->keymap[k] = Uint8((even & 0x0F) | (odd << 4));
		}
		read_envelope_points(p_file, instrument->volume_envelope);
		read_envelope_points(p_file, instrument->panning_envelope);
		Uint8 volume_points = p_file->get_8();
		Uint8 panning_points = p_file->get_8();
		// The file gives these three bytes for the volume envelope first, then for the panning
		// envelope.
		for (XMEnvelope *envelope : { &instrument->volume_envelope, &instrument->panning_envelope }) {
			envelope->sustain = p_file->get_8();
			envelope->loop_start = p_file->get_8();
			envelope->loop_end = p_file->get_8();
		}
		Uint8 volume_type = p_file->get_8();
		Uint8 panning_type = p_file->get_8();
		// Waits until the points, counts and types are all read, as the limits depend on them.
		settle_envelope(instrument->volume_envelope, volume_points, volume_type);
		settle_envelope(instrument->panning_envelope, panning_points, panning_type);
		instrument->vibrato_type = p_file->get_8();
		instrument->vibrato_sweep = p_file->get_8();
		instrument->vibrato_depth = p_file->get_8();
		instrument->vibrato_rate = p_file->get_8();
		instrument->fadeout = p_file->get_16();
		p_file->get_16(); // reserved
		// The sample headers start where the stated header size ends, whatever was read before.
		p_file->seek(int(start + header_size));
		Error err = load_instrument(p_file, instrument, sample_count);
		if (err != OK)
			return err;
	}
	return OK;
}

Error XMLoader::load_song(FileAccess *p_file, String p_path, XMSong *p_song) {
	// Empties the target before anything can fail, so it must be a valid song on entry and is
	// empty after an error.
	free_song(p_song, p_song->pattern_count, p_song->instrument_count);
	ERR_FAIL_COND_V(!p_file, ERR_UNCONFIGURED);
	if (p_file->open(p_path, FileAccess::READ) != OK)
		return ERR_FILE_CANT_OPEN;
	// Created only after the file opened; it closes the file on each return below.
	FileCloser closer(p_file);
	Error err = load_header(p_file, p_song);
	if (err == OK)
		err = load_patterns(p_file, p_song->pattern_count, p_song);
	if (err == OK)
		err = load_instruments(p_file, p_song->instrument_count, p_song);
	if (err != OK)
		free_song(p_song, p_song->pattern_count, p_song->instrument_count);
	return err;
}
