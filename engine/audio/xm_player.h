#ifndef XM_PLAYER_H
#define XM_PLAYER_H

#include "audio/xm_song.h"

class AudioMixer;

// Playback state of one XM song: each song channel drives one mixer voice.
// The player steps rows, applies the per-tick effects, advances envelopes
// and turns channel state into voice settings, once per tick. It allocates
// nothing and uses integer arithmetic and tables only, so it can run on the
// audio thread inside a mix chunk; its owner serialises every call (the
// audio lock, or the audio thread itself).
struct XMPlayer {
	enum {
		NO_VOICE = -1,
		NONE = 255,
		DEFAULT_PAN = 32,
		EMPTY_PATTERN_ROWS = 64,
		MAX_GLOBAL_VOLUME = 64,
		MAX_VOLUME = 64,
		MAX_PAN = 255,
		FADE_START = 65535
	};

	struct EnvelopeState {
		Uint16 tick = 0; // within the span from point index to the next
		Uint8 index = 0; // below the envelope's point count while it runs
		Uint8 value = 0; // 0..64 for the voice update
		Uint8 done = 0; // the last point was reached: value stays
	};

	// Everything one song channel remembers between ticks; zeroed (voice -1,
	// pan 32) by reset_player. instrument and sample point into the song and
	// are valid while the song is: a song swap resets the player first.
	struct XMChannel {
		int voice = NO_VOICE; // mixer voice id
		EnvelopeState volume_envelope;
		EnvelopeState panning_envelope;
		const XMInstrument *instrument = nullptr;
		const XMSample *sample = nullptr;
		Sint32 period = 0;
		Sint32 prev_period = 0; // where a tone portamento starts
		Sint32 vibrato_offset = 0; // this tick only (vibrato, arpeggio)
		Sint32 porta_target = 0; // 0: no tone portamento
		Uint8 last_note = NONE;
		Uint8 last_instrument = NONE; // 0-based
		Uint8 fx = NONE;
		Uint8 fx_param = 0;
		bool active = false;
		bool key_off = false;
		Uint8 volume = 0; // 0..64
		Uint8 pan = DEFAULT_PAN;
		Uint8 sample_index = 0;
		bool triggered = false; // a note started on this row
		bool restart = false; // (re)start the voice at the next update
		Sint32 sample_offset = 0; // start frame for the next voice (9xx)
		Sint16 volume_offset = 0; // this tick only (tremolo)
		Uint16 fade = 0;
		Sint16 note = 0; // note + the sample's relative note
		Sint8 finetune = 0;
		Uint8 vol_fx = 0; // volume-column command for every tick, 0: none
		Uint8 note_delay = 0; // ticks before the voice update serves us
		// Effect memories.
		Uint8 porta_up = 0, porta_down = 0, porta_speed = 0;
		Sint8 vibrato_position = 0;
		Uint8 vibrato_speed = 0, vibrato_depth = 0, vibrato_waveform = 0;
		Sint8 tremolo_position = 0;
		Uint8 tremolo_speed = 0, tremolo_depth = 0, tremolo_waveform = 0;
		Uint8 volume_slide = 0;
		Uint8 fine_porta_up = 0, fine_porta_down = 0;
		Uint8 fine_volume_up = 0, fine_volume_down = 0;
		Uint8 global_volume_slide = 0, panning_slide = 0;
	};

	// Reads the packed row stream of the current pattern. It moves forward
	// only; a request before the last one restarts it at the first byte.
	// position stays within the pattern's size.
	struct Decoder {
		XMCell cache[XMSong::MAX_CHANNELS]; // volume held as the byte - 16
		const XMPattern *pattern = nullptr;
		int position = 0; // next byte of pattern->data
		int row = 0, channel = 0;
		int last_row = 0, last_channel = 0;
	};

	XMChannel channels[XMSong::MAX_CHANNELS];
	const XMSong *song = nullptr;
	// Ticks of the current row so far. Wider than the speed so that speed
	// plus pattern delay (up to 270) is always reached.
	int tick = 0;
	Uint8 speed = 0; // ticks per row
	Uint8 bpm = 0; // a tick lasts 2,500,000 / bpm microseconds
	Uint8 global_volume = 0; // 0..64
	// Both below their limits (song length, pattern rows) whenever a row is
	// read; a jump or a shorter song is brought back in by the row step.
	Uint16 order_position = 0;
	Uint16 row = 0; // the row the next row step reads
	Uint16 pattern = 0; // pattern number at order_position
	Uint16 extra_ticks = 0; // pattern delay (EEx) of the current row
	bool jump_pending = false;
	Uint8 jump_order = 0;
	Uint16 jump_row = 0;
	bool playing = false;
	Decoder decoder;

	// Back to the song's start, every channel silent and without a voice.
	// Voices still playing are the caller's to stop first.
	void reset_player();
	// Stops every voice a channel holds.
	void stop_voices(AudioMixer *p_mixer);
	// One tick: a row step when the row's ticks are used up, the effects,
	// then the voices. p_stream_volume: 0..255.
	void tick_once(AudioMixer *p_mixer, int p_stream_volume);

	XMCell get_cell(int p_row, int p_channel);
	void process_row();
	void process_effects();
	void update_voices(AudioMixer *p_mixer, int p_stream_volume);
	void envelope_step(const XMEnvelope &p_envelope, EnvelopeState &r_state, const XMChannel &p_channel) const;
	int get_period(int p_finetune, int p_note) const;
	// Hz; 0 when the period gives no usable rate (0 or below, or shifted
	// out of range), which keeps the voice's rate.
	int get_frequency(int p_period) const;
	// Tick length in microseconds at the current BPM.
	int tick_usec() const;
	int pattern_rows(int p_pattern) const;

private:
	const XMPattern *current_pattern() const;
	void restart_decoder(const XMPattern *p_pattern);
	void decode_until(int p_row, int p_channel, XMCell &r_cell);
	void row_step();
	void take_jump();
	void advance_row();
	bool find_note(XMChannel &r_channel, const XMCell &p_cell, int &r_note, int &r_instrument) const;
	bool trigger_note(XMChannel &r_channel, int p_note, int p_instrument);
	void apply_volume_column(XMChannel &r_channel, Uint8 p_volume) const;
	void update_voice(XMChannel &r_channel, AudioMixer *p_mixer, int p_stream_volume);
	int voice_volume(XMChannel &r_channel, int p_stream_volume);
	int voice_pan(const XMChannel &p_channel) const;

	// Effects (xm_player_effects.cpp).
	void volume_column_effect(XMChannel &r_channel);
	void row_effect(XMChannel &r_channel);
	void extended_effect(XMChannel &r_channel, int p_x, int p_y);
	void portamento_setup(XMChannel &r_channel) const;
	void portamento_step(XMChannel &r_channel) const;
	void vibrato_step(XMChannel &r_channel) const;
	void tremolo_step(XMChannel &r_channel) const;
	void volume_slide(XMChannel &r_channel, Uint8 p_param) const;
	void arpeggio(XMChannel &r_channel, int p_param) const;
	void global_volume_slide(XMChannel &r_channel, Uint8 p_param);
	void panning_slide(XMChannel &r_channel, Uint8 p_param) const;
	void run_envelopes(XMChannel &r_channel) const;
};

#endif
