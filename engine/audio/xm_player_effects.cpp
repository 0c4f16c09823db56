// XM player effects: the volume column and the effect column, per tick.
#include "audio/xm_player.h"

#include <cstdlib>

namespace {

// Half a sine cycle, peaking at 255 in entry 16. The table holds no signs: the step methods negate
// the offset when the position is below 0.
const Uint8 SINE_TABLE[32] = {
	0, 24, 49, 74, 97, 120, 141, 161, 180, 197, 212, 224, 235, 244, 250, 253,
	255, 253, 250, 244, 235, 224, 212, 197, 180, 161, 141, 120, 97, 74, 49, 24
};

// The XM effect digit read in base 36, so 16 is G, 20 is K and 25 is P. Numbers without an entry
// fall to the default case and do nothing.
enum Effect {
	FX_ARPEGGIO = 0,
	FX_PORTA_UP = 1,
	FX_PORTA_DOWN = 2,
	FX_TONE_PORTA = 3,
	FX_VIBRATO = 4,
	FX_TONE_PORTA_VOLUME_SLIDE = 5,
	FX_VIBRATO_VOLUME_SLIDE = 6,
	FX_TREMOLO = 7,
	FX_SET_PAN = 8,
	FX_SAMPLE_OFFSET = 9,
	FX_VOLUME_SLIDE = 10,
	FX_POSITION_JUMP = 11,
	FX_SET_VOLUME = 12,
	FX_PATTERN_BREAK = 13,
	FX_EXTENDED = 14,
	FX_SPEED_BPM = 15,
	FX_GLOBAL_VOLUME = 16,
	FX_GLOBAL_VOLUME_SLIDE = 17,
	FX_KEY_OFF = 20,
	FX_PANNING_SLIDE = 25
};

// Waveform value for an oscillator position (vibrato and tremolo).
int wave(Sint8 p_position, Uint8 p_waveform) {
	// Position -128..127 becomes entry 0..31; the mask turns the 32 that -128 yields into 0.
	// Position 64 reads entry 16, the peak.
	int i = std::abs(p_position >> 2) & 31;
	switch (p_waveform) {
		case 0:
			return SINE_TABLE[i];
		case 1:
			return 255;
		case 2:
			return p_position < 0 ? 255 - i * 8 : i * 8;
		// Waveform 3, which E43 and E73 can set, ends here and gives no swing.
		default:
			return 0;
	}
}

Uint8 slide_down(int p_value, int p_step) {
	// The clamp works on ints before the narrowing; 3 - 5 cast directly to Uint8 would wrap to 254
	// instead of stopping at 0.
	return Uint8(MAX(p_value - p_step, 0));
}

Uint8 slide_up(int p_value, int p_step, int p_max) {
	return Uint8(MIN(p_value + p_step, p_max));
}

// A parameter, or the memory when it is 0; a nonzero one is remembered.
Uint8 remembered(Uint8 p_param, Uint8 &r_memory) {
	if (p_param)
		r_memory = p_param;
	return r_memory;
}

} // namespace

void XMPlayer::process_effects() {
	int count = song->channel_count();
	for (int c = 0; c < count; c++) {
		XMChannel &channel = channels[c];
		// Offsets last one tick and are rebuilt from zero, because the steps below add to them.
		// Vibrato in both columns therefore sums, and volume and period themselves stay unchanged.
		channel.volume_offset = 0;
		channel.vibrato_offset = 0;
		volume_column_effect(channel);
		row_effect(channel);
		// Checked after both columns, since either may change the period. A slide up that reaches
		// 0 or less ends the note, even one that a retrigger has just made active.
		if (channel.period <= 0)
			channel.active = false;
		if (channel.note_delay == 0 && channel.active)
			run_envelopes(channel);
	}
}

void XMPlayer::run_envelopes(XMChannel &r_channel) const {
	const XMInstrument *instrument = r_channel.instrument;
	if (!instrument)
		return;
	if (instrument->volume_envelope.flags & XMEnvelope::FLAG_ON)
		envelope_step(instrument->volume_envelope, r_channel.volume_envelope, r_channel);
	if (instrument->panning_envelope.flags & XMEnvelope::FLAG_ON)
		envelope_step(instrument->panning_envelope, r_channel.panning_envelope, r_channel);
}

void XMPlayer::volume_column_effect(XMChannel &r_channel) {
	int x = r_channel.vol_fx >> 4, y = r_channel.vol_fx & 15;
	bool first = tick == 0;
	switch (x) {
		// 6y and 7y slide on every tick, the first included, while 8y and 9y act once a row. At
		// speed 6, 63 takes off up to 18.
		case 0x6:
			r_channel.volume = slide_down(r_channel.volume, y);
			break;
		case 0x7:
			r_channel.volume = slide_up(r_channel.volume, y, MAX_VOLUME);
			break;
		case 0x8:
			if (first)
				r_channel.volume = slide_down(r_channel.volume, y);
			break;
		case 0x9:
			if (first)
				r_channel.volume = slide_up(r_channel.volume, y, MAX_VOLUME);
			break;
		case 0xA:
			if (first && y)
				r_channel.vibrato_speed = Uint8(y * 4);
			vibrato_step(r_channel);
			break;
		case 0xB:
			if (first && y)
				r_channel.vibrato_depth = Uint8(y);
			vibrato_step(r_channel);
			break;
		case 0xD:
			r_channel.pan = slide_down(r_channel.pan, y);
			break;
		case 0xE:
			r_channel.pan = slide_up(r_channel.pan, y, MAX_PAN);
			break;
		case 0xF:
			// A speed digit stands for the high digit of effect 3's parameter: F3 gives 48, as 330
			// does. Zero keeps the stored speed.
			if (y)
				r_channel.porta_speed = Uint8(y * 16);
			if (first && r_channel.triggered)
				portamento_setup(r_channel);
			portamento_step(r_channel);
			break;
		default: // below 0x60, and panning, which the row step set
			break;
	}
}

void XMPlayer::row_effect(XMChannel &r_channel) {
	Uint8 p = r_channel.fx_param;
	int x = p >> 4, y = p & 15;
	bool first = tick == 0;
	switch (r_channel.fx) {
		case FX_ARPEGGIO:
			arpeggio(r_channel, p);
			break;
		case FX_PORTA_UP:
			// Slides skip tick 0, so at speed 6 parameter 1 lowers the period by 5 x 4 = 20. A
			// lower period is a higher pitch.
			if (!first)
				r_channel.period -= remembered(p, r_channel.porta_up) * 4;
			break;
		case FX_PORTA_DOWN:
			if (!first)
				r_channel.period += remembered(p, r_channel.porta_down) * 4;
			break;
		case FX_TONE_PORTA:
			if (p)
				r_channel.porta_speed = p;
			if (first && r_channel.triggered)
				portamento_setup(r_channel);
			portamento_step(r_channel);
			break;
		case FX_VIBRATO:
		case FX_TREMOLO: {
			bool vibrato = r_channel.fx == FX_VIBRATO;
			if (first) {
				if (vibrato && r_channel.triggered)
					r_channel.vibrato_position = 0;
				// Each digit has its own memory: 480 sets the speed to 32 and keeps the depth, 408
				// does the reverse.
				if (y)
					(vibrato ? r_channel.vibrato_depth : r_channel.tremolo_depth) = Uint8(y);
				if (x)
					(vibrato ? r_channel.vibrato_speed : r_channel.tremolo_speed) = Uint8(x * 4);
			}
			if (vibrato)
				vibrato_step(r_channel);
			else
				tremolo_step(r_channel);
			break;
		}
		// The parameter belongs to the volume slide, so the glide uses the speed and target
		// already stored in the channel.
		case FX_TONE_PORTA_VOLUME_SLIDE:
			volume_slide(r_channel, p);
			portamento_step(r_channel);
			break;
		case FX_VIBRATO_VOLUME_SLIDE:
			volume_slide(r_channel, p);
			vibrato_step(r_channel);
			break;
		case FX_SET_PAN:
			if (first)
				r_channel.pan = p;
			break;
		case FX_SAMPLE_OFFSET:
			r_channel.sample_offset = p * 256;
			break;
		case FX_VOLUME_SLIDE:
			volume_slide(r_channel, p);
			break;
		case FX_POSITION_JUMP:
			// Jump state is shared by the whole song and channels run in ascending order, so the
			// last valid jump on a row wins. A target past the song's end is ignored.
			if (first && p < song->length) {
				jump_order = p;
				jump_pending = true; // a break on this row keeps its row
			}
			break;
		case FX_SET_VOLUME:
			if (first && p <= MAX_VOLUME)
				r_channel.volume = p;
			break;
		case FX_PATTERN_BREAK:
			if (first) {
				// A pending jump keeps its order and takes only the row from here: B05 followed by
				// D10 leads to order 5, row 16.
				if (!jump_pending)
					jump_order = Uint8(order_position + 1);
				jump_pending = true;
				jump_row = p; // a plain number, not two decimal digits
			}
			break;
		case FX_EXTENDED:
			extended_effect(r_channel, x, y);
			break;
		case FX_SPEED_BPM:
			// Below 32 sets ticks per row, from 32 up the tempo. Zero is ignored, so the speed
			// cannot become 0 here.
			if (first && p)
				(p < 32 ? speed : bpm) = p;
			break;
		case FX_GLOBAL_VOLUME:
			if (first && p <= MAX_GLOBAL_VOLUME)
				global_volume = p;
			break;
		case FX_GLOBAL_VOLUME_SLIDE:
			if (!first)
				global_volume_slide(r_channel, p);
			break;
		case FX_KEY_OFF:
			r_channel.key_off = true;
			break;
		case FX_PANNING_SLIDE:
			if (!first)
				panning_slide(r_channel, p);
			break;
		default: // no effect, or one this player does not play
			break;
	}
}

void XMPlayer::extended_effect(XMChannel &r_channel, int p_x, int p_y) {
	bool first = tick == 0;
	switch (p_x) {
		case 0x1:
			if (first)
				r_channel.period -= remembered(Uint8(p_y), r_channel.fine_porta_up) * 4;
			break;
		case 0x2:
			if (first)
				r_channel.period += remembered(Uint8(p_y), r_channel.fine_porta_down) * 4;
			break;
		case 0x4:
			if (first && p_y < 4)
				r_channel.vibrato_waveform = Uint8(p_y);
			break;
		case 0x5:
			// Digit 8 is centre: 0 gives -128, 15 gives 112. The current period is not recomputed;
			// later get_period calls see the change.
			r_channel.finetune = Sint8((p_y - 8) * 16);
			break;
		case 0x7:
			if (first && p_y < 4)
				r_channel.tremolo_waveform = Uint8(p_y);
			break;
		case 0x9:
			// p_y is tested first to keep the modulo from dividing by zero. E93 at speed 6 fires
			// on ticks 0 and 3.
			if (p_y && tick % p_y == 0 && r_channel.prev_period != 0 && r_channel.sample && r_channel.instrument) {
				r_channel.restart = true;
				r_channel.volume_envelope = EnvelopeState();
				r_channel.panning_envelope = EnvelopeState();
				r_channel.active = true;
			}
			break;
		case 0xA:
			if (first)
				r_channel.volume = slide_up(r_channel.volume, remembered(Uint8(p_y), r_channel.fine_volume_up), MAX_VOLUME);
			break;
		case 0xB:
			if (first)
				r_channel.volume = slide_down(r_channel.volume, remembered(Uint8(p_y), r_channel.fine_volume_down));
			break;
		case 0xC:
			// EC0 cuts on the first tick; a digit the row's ticks never reach leaves the note
			// sounding.
			if (tick == p_y)
				r_channel.active = false;
			break;
		case 0xD:
			if (first && r_channel.note_delay < speed)
				r_channel.note_delay = Uint8(p_y);
			break;
		case 0xE:
			if (first)
				extra_ticks = Uint16(p_y);
			break;
		default: // E0y, E3y, E6y, E8y, EFy
			break;
	}
}

void XMPlayer::arpeggio(XMChannel &r_channel, int p_param) const {
	int steps[3] = { 0, p_param >> 4, p_param & 15 };
	int a = steps[tick % 3];
	// Adds the distance between two notes, not a period, so earlier slides survive. Parameter 47
	// cycles through +0, +4 and +7 semitones; parameter 0 adds nothing.
	r_channel.vibrato_offset += get_period(r_channel.finetune, r_channel.note + a) - get_period(r_channel.finetune, r_channel.note);
}

// Expects period to hold the new note's pitch and prev_period the old one. Callers run it on tick
// 0 only, because a repeat on a later tick would take the half-finished glide as its target.
void XMPlayer::portamento_setup(XMChannel &r_channel) const {
	r_channel.porta_target = r_channel.period;
	r_channel.period = r_channel.prev_period;
	r_channel.restart = false; // the channel glides on from its old pitch
}

void XMPlayer::portamento_step(XMChannel &r_channel) const {
	if (tick == 0 || r_channel.porta_target == 0)
		return;
	int d = r_channel.period - r_channel.porta_target;
	int step = r_channel.porta_speed * 4;
	if (d == 0)
		return;
	// Snaps to the target rather than overshooting and swinging around it. From 1000 to 970 at
	// speed 2 the steps are 992, 984, 976, 970.
	if (std::abs(d) < step)
		r_channel.period = r_channel.porta_target;
	else if (d < 0)
		r_channel.period += step;
	else
		r_channel.period -= step;
}

void XMPlayer::vibrato_step(XMChannel &r_channel) const {
	// Depth 15 at the peak gives 15 * 255 >> 5 = 119 period units. Shifting before the sign is
	// applied keeps both halves rounding alike.
	int offset = (r_channel.vibrato_depth * wave(r_channel.vibrato_position, r_channel.vibrato_waveform)) >> 5;
	r_channel.vibrato_offset += r_channel.vibrato_position < 0 ? -offset : offset;
	// The Uint8 cast wraps 127 to -128, so a cycle is 256 positions: speed 32 repeats every 8
	// advancing ticks.
	if (tick != 0)
		r_channel.vibrato_position = Sint8(Uint8(r_channel.vibrato_position + r_channel.vibrato_speed));
}

void XMPlayer::tremolo_step(XMChannel &r_channel) const {
	// The larger shift keeps tremolo within 29 volume steps at depth 15.
	int offset = (r_channel.tremolo_depth * wave(r_channel.tremolo_position, r_channel.tremolo_waveform)) >> 7;
	r_channel.volume_offset = Sint16(r_channel.volume_offset + (r_channel.tremolo_position < 0 ? -offset : offset));
	if (tick != 0)
		r_channel.tremolo_position = Sint8(Uint8(r_channel.tremolo_position + r_channel.tremolo_speed));
}

void XMPlayer::volume_slide(XMChannel &r_channel, Uint8 p_param) const {
	// The tick test sits here because callers run this on every tick. The global volume and
	// panning slides have none and rely on row_effect to skip tick 0.
	if (tick == 0)
		return;
	Uint8 s = remembered(p_param, r_channel.volume_slide);
	// The high digit wins when both are set: 24 slides up by 2 and ignores the 4.
	if (s >> 4)
		r_channel.volume = slide_up(r_channel.volume, s >> 4, MAX_VOLUME);
	else if (s & 15)
		r_channel.volume = slide_down(r_channel.volume, s & 15);
}

// The memory is per channel but the volume is shared, so slides on several channels add up within
// a tick.
void XMPlayer::global_volume_slide(XMChannel &r_channel, Uint8 p_param) {
	Uint8 s = remembered(p_param, r_channel.global_volume_slide);
	if (s >> 4)
		global_volume = slide_up(global_volume, s >> 4, MAX_GLOBAL_VOLUME);
	else if (s & 15)
		global_volume = slide_down(global_volume, s & 15);
}

void XMPlayer::panning_slide(XMChannel &r_channel, Uint8 p_param) const {
	Uint8 s = remembered(p_param, r_channel.panning_slide);
	if (s >> 4)
		r_channel.pan = slide_up(r_channel.pan, s >> 4, MAX_PAN);
	else if (s & 15)
		r_channel.pan = slide_down(r_channel.pan, s & 15);
}
