// XM player: row steps, pattern decoding, envelopes and voice updates.
#include "audio/xm_player.h"

#include <cmath>
#include <cstdlib>

#include "audio/audio_mixer.h"

namespace {

// Linear frequency table: entry i = floor(535232 x 2^(-i/768)), 8363 Hz x 64
// at entry 0. Built once, before the first tick can read it.
struct LinearTable {
	int entries[768];
	LinearTable() {
		for (int i = 0; i < 768; i++)
			entries[i] = int(std::floor(535232.0 * std::pow(2.0, -i / 768.0)));
	}
};

const LinearTable &linear_table() {
	static const LinearTable table;
	return table;
}

// Amiga periods, eight finetune steps per semitone from C to B, and one more.
const Sint16 AMIGA_PERIODS[97] = {
	907, 900, 894, 887, 881, 875, 868, 862, 856, 850, 844, 838, 832, 826, 820, 814,
	808, 802, 796, 791, 785, 779, 774, 768, 762, 757, 752, 746, 741, 736, 730, 725,
	720, 715, 709, 704, 699, 694, 689, 684, 678, 675, 670, 665, 660, 655, 651, 646,
	640, 636, 632, 628, 623, 619, 614, 610, 604, 601, 597, 592, 588, 584, 580, 575,
	570, 567, 563, 559, 555, 551, 547, 543, 538, 535, 532, 528, 524, 520, 516, 513,
	508, 505, 502, 498, 494, 491, 487, 484, 480, 477, 474, 470, 467, 463, 460, 457,
	454
};

const Uint32 AMIGA_CLOCK = 14317456;
const int USEC_PER_BEAT_TICKS = 2500000; // a tick is this / BPM microseconds

enum CommandKind {
	CMD_CHANNEL = 0x00,
	CMD_SAME = 0x20,
	CMD_NEW = 0x40,
	CMD_END = 0x60,
	CMD_NEXT_ROW = 0x80,
	CMD_SKIP_ROWS = 0xE0
};

// Copies the fields a mask names from p_from into r_to; volumes in the
// cache are stored 16 lower than the column byte.
void copy_fields(int p_mask, const XMCell &p_from, XMCell &r_to) {
	if (p_mask & 1)
		r_to.note = p_from.note;
	if (p_mask & 2)
		r_to.instrument = p_from.instrument;
	if (p_mask & 4)
		r_to.volume = Uint8(p_from.volume + 16);
	if (p_mask & 8)
		r_to.effect = p_from.effect;
	if (p_mask & 16)
		r_to.parameter = p_from.parameter;
}

bool envelope_on(const XMInstrument *p_instrument, bool p_volume) {
	if (!p_instrument)
		return false;
	const XMEnvelope &envelope = p_volume ? p_instrument->volume_envelope : p_instrument->panning_envelope;
	return envelope.flags & XMEnvelope::FLAG_ON;
}

} // namespace

void XMPlayer::reset_player() {
	for (XMChannel &channel : channels)
		channel = XMChannel();
	speed = song ? song->speed : Uint8(XMSong::DEFAULT_SPEED);
	bpm = song ? song->bpm : Uint8(XMSong::DEFAULT_BPM);
	tick = speed; // the first tick steps a row
	order_position = row = extra_ticks = 0;
	pattern = song ? song->order[0] : 0;
	jump_pending = false;
	jump_order = 0;
	jump_row = 0;
	playing = false;
	global_volume = MAX_GLOBAL_VOLUME;
	decoder = Decoder();
}

void XMPlayer::stop_voices(AudioMixer *p_mixer) {
	// A channel made inactive this tick still holds its voice until the next
	// update: stop those too, or a looping sample would sound for ever.
	for (XMChannel &channel : channels) {
		if (channel.voice != NO_VOICE && p_mixer)
			p_mixer->stop_voice(channel.voice);
		channel.voice = NO_VOICE;
		channel.active = false;
	}
}

int XMPlayer::tick_usec() const {
	return USEC_PER_BEAT_TICKS / (bpm ? bpm : int(XMSong::DEFAULT_BPM));
}

void XMPlayer::tick_once(AudioMixer *p_mixer, int p_stream_volume) {
	if (!song || !playing || song->length == 0)
		return; // an empty song has no order entry to read
	if (tick >= speed + extra_ticks)
		row_step();
	process_effects();
	update_voices(p_mixer, p_stream_volume);
	tick++;
}

int XMPlayer::pattern_rows(int p_pattern) const {
	if (!song || p_pattern >= song->pattern_count || !song->patterns || !song->patterns[p_pattern].data)
		return EMPTY_PATTERN_ROWS;
	return song->patterns[p_pattern].data[0] + 1;
}

void XMPlayer::take_jump() {
	if (jump_order < song->length) {
		order_position = jump_order;
		row = jump_row;
	}
	jump_pending = false;
	jump_row = 0;
}

void XMPlayer::row_step() {
	tick = 0;
	extra_ticks = 0;
	if (jump_pending)
		take_jump();
	if (order_position >= song->length)
		order_position = song->restart < song->length ? song->restart : 0;
	pattern = song->order[order_position];
	if (row >= pattern_rows(pattern))
		row = 0;
	process_row();
	advance_row();
}

void XMPlayer::advance_row() {
	row++;
	if (row >= pattern_rows(pattern)) {
		order_position++;
		row = 0;
		if (order_position >= song->length)
			order_position = song->restart < song->length ? song->restart : 0;
	}
	pattern = song->order[order_position];
}

// Pattern decoding.

const XMPattern *XMPlayer::current_pattern() const {
	if (!song || pattern >= song->pattern_count || !song->patterns || !song->patterns[pattern].data)
		return nullptr;
	return &song->patterns[pattern];
}

void XMPlayer::restart_decoder(const XMPattern *p_pattern) {
	decoder.pattern = p_pattern;
	for (XMCell &cell : decoder.cache) {
		cell = XMCell();
		cell.volume = NONE;
	}
	decoder.position = 1; // after the row-count byte
	decoder.row = decoder.channel = 0;
	decoder.last_row = decoder.last_channel = 0;
}

// Runs the stream up to the requested cell; new values always reach the
// cache, and what stands at the requested cell reaches r_cell.
void XMPlayer::decode_until(int p_row, int p_channel, XMCell &r_cell) {
	const Uint8 *data = decoder.pattern->data;
	int size = decoder.pattern->size;
	int &pos = decoder.position;
	while (pos < size && (decoder.row < p_row || (decoder.row == p_row && decoder.channel <= p_channel))) {
		Uint8 command = data[pos];
		bool here = decoder.row == p_row && decoder.channel == p_channel;
		switch (command & 0xE0) {
			case CMD_CHANNEL:
				decoder.channel = command & XMSong::CHANNEL_MASK;
				break;
			case CMD_SAME:
				if (here)
					copy_fields(command, decoder.cache[decoder.channel], r_cell);
				break;
			case CMD_NEW: {
				Uint8 *fields[] = { &decoder.cache[decoder.channel].note, &decoder.cache[decoder.channel].instrument, &decoder.cache[decoder.channel].volume, &decoder.cache[decoder.channel].effect, &decoder.cache[decoder.channel].parameter };
				for (int i = 0; i < 5; i++) {
					if (!(command & (1 << i)))
						continue;
					if (pos + 1 >= size)
						return; // a value cut off by the pattern's end
					*fields[i] = data[++pos];
				}
				if (here)
					copy_fields(command, decoder.cache[decoder.channel], r_cell);
				break;
			}
			case CMD_END:
				return;
			case CMD_NEXT_ROW:
				decoder.row++;
				decoder.channel = command & XMSong::CHANNEL_MASK;
				break;
			case CMD_SKIP_ROWS:
				decoder.row += (command & XMSong::CHANNEL_MASK) + 1;
				decoder.channel = 0;
				break;
			default: // 0xA0..0xDF carry nothing
				break;
		}
		pos++;
	}
}

XMCell XMPlayer::get_cell(int p_row, int p_channel) {
	const XMPattern *current = current_pattern();
	if (current != decoder.pattern)
		restart_decoder(current);
	XMCell cell;
	if (!current)
		return cell;
	if (p_row < decoder.last_row || (p_row == decoder.last_row && p_channel < decoder.last_channel))
		restart_decoder(current);
	decode_until(p_row, p_channel, cell);
	decoder.last_row = p_row;
	decoder.last_channel = p_channel;
	return cell;
}

// Notes.

// Which note and instrument a cell plays on this channel; false when none.
bool XMPlayer::find_note(XMChannel &r_channel, const XMCell &p_cell, int &r_note, int &r_instrument) const {
	r_note = p_cell.note;
	r_instrument = p_cell.instrument;
	if (r_note == NONE) {
		if (r_instrument == NONE || (r_channel.active && r_instrument == r_channel.last_instrument))
			return false;
		r_note = r_channel.last_note;
		return r_note != NONE;
	}
	if (r_note == 0 || r_note >= XMCell::KEY_OFF)
		return false;
	if (r_instrument == NONE)
		r_instrument = r_channel.last_instrument;
	return r_instrument != NONE;
}

bool XMPlayer::trigger_note(XMChannel &r_channel, int p_note, int p_instrument) {
	const XMInstrument *instrument = song->instruments[p_instrument];
	int entry = p_note - 1;
	int index = (instrument->keymap[entry / 2] >> (entry % 2 ? 4 : 0)) & 15;
	if (index >= instrument->sample_count || instrument->samples[index].id == AUDIO_SAMPLE_INVALID_ID)
		return false;
	const XMSample &sample = instrument->samples[index];
	bool sample_changed = index != r_channel.sample_index;
	r_channel.triggered = true;
	r_channel.key_off = false;
	r_channel.last_note = Uint8(p_note);
	r_channel.last_instrument = Uint8(p_instrument);
	r_channel.instrument = instrument;
	r_channel.sample_index = Uint8(index);
	r_channel.sample = &sample;
	r_channel.note = Sint16(p_note + sample.relative_note);
	r_channel.finetune = sample.finetune;
	r_channel.volume_envelope = EnvelopeState();
	r_channel.panning_envelope = EnvelopeState();
	r_channel.prev_period = r_channel.period;
	r_channel.period = get_period(r_channel.finetune, r_channel.note);
	if (sample_changed || r_channel.prev_period == 0)
		r_channel.prev_period = r_channel.period;
	r_channel.volume = sample.volume;
	r_channel.pan = sample.panning;
	r_channel.restart = true;
	r_channel.sample_offset = 0;
	r_channel.active = true;
	r_channel.fade = FADE_START;
	return true;
}

void XMPlayer::apply_volume_column(XMChannel &r_channel, Uint8 p_volume) const {
	r_channel.vol_fx = 0;
	if (p_volume >= 0x10 && p_volume <= 0x50)
		r_channel.volume = Uint8(p_volume - 16);
	else if (p_volume >= 0xC0 && p_volume <= 0xCF)
		r_channel.pan = Uint8((p_volume & 15) * 16);
	else if (p_volume > 0x50)
		r_channel.vol_fx = p_volume;
}

void XMPlayer::process_row() {
	int count = song->channel_count();
	for (int c = 0; c < count; c++) {
		XMCell cell = get_cell(row, c);
		XMChannel &channel = channels[c];
		if (cell.instrument != NONE && (cell.instrument >= song->instrument_count || !song->instruments[cell.instrument]))
			cell.note = cell.instrument = NONE; // a missing instrument silences the whole cell
		int note, instrument;
		bool plays = find_note(channel, cell, note, instrument) && trigger_note(channel, note, instrument);
		if (!plays)
			channel.triggered = false;
		if (cell.note == XMCell::KEY_OFF && channel.active && channel.instrument) {
			if (envelope_on(channel.instrument, true))
				channel.key_off = true;
			else
				channel.active = false;
		}
		apply_volume_column(channel, cell.volume);
		channel.fx = cell.effect;
		channel.fx_param = cell.parameter;
		channel.note_delay = 0;
	}
}

// Periods and frequencies.

int XMPlayer::get_period(int p_finetune, int p_note) const {
	if (song && (song->flags & XMSong::FLAG_LINEAR)) {
		int period = (121 - p_note) * 64 - p_finetune / 2;
		return period < 0 ? 0 : period;
	}
	int f = p_finetune, n = p_note;
	if (f < 0) {
		f += 128;
		n -= 1;
	}
	if (n < 0)
		n = 0;
	int octave = n / 12;
	int j = (n % 12) * 8 + f / 16;
	int p = AMIGA_PERIODS[j] + (((AMIGA_PERIODS[j + 1] - AMIGA_PERIODS[j]) * (f % 16)) >> 4);
	return octave >= 31 ? 0 : ((p * 16) >> octave) * 2;
}

int XMPlayer::get_frequency(int p_period) const {
	if (p_period <= 0)
		return 0;
	if (song && (song->flags & XMSong::FLAG_LINEAR)) {
		int octave = p_period / 768;
		return octave >= 32 ? 0 : linear_table().entries[p_period % 768] >> octave;
	}
	return int(AMIGA_CLOCK / Uint32(p_period));
}

// Envelopes.

void XMPlayer::envelope_step(const XMEnvelope &p_envelope, EnvelopeState &r_state, const XMChannel &p_channel) const {
	if (r_state.done)
		return;
	int count = MIN(p_envelope.flags & XMEnvelope::COUNT_MASK, int(XMEnvelope::MAX_POINTS));
	if ((p_envelope.flags & XMEnvelope::FLAG_SUSTAIN) && !p_channel.key_off) {
		if (r_state.index >= p_envelope.sustain) {
			r_state.index = p_envelope.sustain;
			r_state.tick = 0;
		}
	} else if ((p_envelope.flags & XMEnvelope::FLAG_LOOP) && r_state.index >= p_envelope.loop_end) {
		r_state.index = p_envelope.loop_start;
		r_state.tick = 0;
	}
	if (r_state.index >= count - 1 && r_state.tick > 0) {
		r_state.done = 1;
		r_state.index = Uint8(MAX(count - 1, 0));
	}
	if (count == 0)
		return;
	int span = 0;
	int point = p_envelope.points[MIN(int(r_state.index), count - 1)];
	int value = point >> 9;
	if (r_state.index < count - 1) {
		int next = p_envelope.points[r_state.index + 1];
		span = MAX((next & 511) - (point & 511), 0); // points out of order hold
		if (span != 0 && r_state.tick != 0)
			value += ((next >> 9) - value) * int(r_state.tick) / span;
	}
	r_state.value = Uint8(value);
	if (span != 0 && ++r_state.tick == span) {
		r_state.tick = 0;
		r_state.index++;
	}
}

// Voices.

int XMPlayer::voice_volume(XMChannel &r_channel, int p_stream_volume) {
	int v = ((r_channel.volume + r_channel.volume_offset) * 255) >> 6;
	if (envelope_on(r_channel.instrument, true)) {
		v = (r_channel.volume_envelope.value * v) >> 6;
		if (r_channel.key_off) {
			Uint16 fadeout = r_channel.instrument->fadeout;
			r_channel.fade = fadeout > 4095 || fadeout >= r_channel.fade ? 0 : Uint16(r_channel.fade - fadeout);
			if (r_channel.fade == 0)
				r_channel.active = false; // the voice stops at the next tick
		}
	}
	return CLAMP((global_volume * p_stream_volume * v) >> 14, 0, 255);
}

int XMPlayer::voice_pan(const XMChannel &p_channel) const {
	int p = p_channel.pan;
	if (envelope_on(p_channel.instrument, false))
		p += ((p_channel.panning_envelope.value - 32) * (128 - std::abs(p_channel.pan - 128))) / 32;
	return CLAMP(p, 0, int(MAX_PAN));
}

void XMPlayer::update_voice(XMChannel &r_channel, AudioMixer *p_mixer, int p_stream_volume) {
	if (!r_channel.active) {
		if (r_channel.voice != NO_VOICE && p_mixer->is_voice_active(r_channel.voice))
			p_mixer->stop_voice(r_channel.voice);
		r_channel.voice = NO_VOICE;
		return;
	}
	if (r_channel.note_delay > 0) {
		r_channel.note_delay--;
		return;
	}
	if (r_channel.restart) {
		if (r_channel.voice != NO_VOICE)
			p_mixer->stop_voice(r_channel.voice);
		r_channel.voice = r_channel.sample ? p_mixer->allocate_voice(r_channel.sample->id, r_channel.sample_offset) : int(NO_VOICE);
		r_channel.restart = false;
	}
	if (!p_mixer->is_voice_active(r_channel.voice)) {
		r_channel.active = false; // the sample ended, or no voice was free
		return;
	}
	p_mixer->set_voice_volume(r_channel.voice, Uint8(voice_volume(r_channel, p_stream_volume)));
	p_mixer->set_voice_pan(r_channel.voice, Uint8(voice_pan(r_channel)), 127);
	int rate = get_frequency(r_channel.period + r_channel.vibrato_offset);
	if (rate > 0)
		p_mixer->set_voice_mix_rate(r_channel.voice, rate);
}

void XMPlayer::update_voices(AudioMixer *p_mixer, int p_stream_volume) {
	if (!p_mixer)
		return;
	int count = song->channel_count();
	for (int c = 0; c < count; c++)
		update_voice(channels[c], p_mixer, p_stream_volume);
}
