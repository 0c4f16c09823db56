// Software audio server: effect commands, FX slots and the mix pass.
#include "audio/audio_server_software.h"

#include <cmath>

#include "audio/audio_mixer_software.h"
#include "audio/audio_sample_manager_software.h"
#include "os/memory.h"
#include "types/error_macros.h"
#include "types/iapi/global_vars.h"

namespace {

// Carries effect requests from the main thread to the audio thread and turns them into sound.
// play_fx, change_fx and stop_fx push commands into a ring; mix drains it, applies each command to
// a mixer voice, then mixes voices and output streams and scales the result. The threads share the
// ring indices and each slot's stage, check and voice, all atomic. An effect id packs a slot index
// with a check number, so an id from a slot's earlier use is recognised and ignored.
const Sint32 SAMPLE_MAX = 8388607; // 24-bit range
const Sint32 SAMPLE_MIN = -8388608;

// Truncates toward zero and keeps the low 8 bits, so values outside the
// byte range wrap (2.0 x 255 gives 254). Non-finite values give 0.
Uint8 wrap_to_byte(double p_value) {
	// Converting a double outside the Sint64 range is undefined, and 9.0e18 lies just below its
	// limit of 2^63. Negative values wrap: -127.5 becomes -127, then 129.
	if (!std::isfinite(p_value) || std::fabs(p_value) >= 9.0e18)
		return 0;
	return Uint8(Uint64(Sint64(p_value)));
}

int slot_of(int p_fx) {
	// Undoes the packing in play_fx: slot 5 with check 3 is 5 + 3 x FX_MAX. The remainder keeps
	// the sign, so a negative id can give a negative index and callers must test it.
	return p_fx % AudioServerSoftware::FX_MAX;
}

int check_of(int p_fx) {
	return p_fx / AudioServerSoftware::FX_MAX;
}

int next_ring_index(int p_index) {
	return (p_index + 1) % AudioServerSoftware::RING_SIZE;
}

} // namespace

Uint8 AudioServerSoftware::read_gain() {
	GlobalVars *settings = GlobalVars::get_singleton();
	// Read once, at construction. The default gives 0.7 x 255 = 178.5, stored as 178.
	double gain = settings ? settings->get("audio/sw_gain").get_real() : 0.7;
	return wrap_to_byte(gain * 255);
}

AudioMixer *AudioServerSoftware::get_mixer() {
	return mixer;
}

// Connections change under the lock: the mix pass emits on the audio thread.
void AudioServerSoftware::request_output_stream(const Method2<Sint32 *, int> &p_stream) {
	ScopedLock lock(this);
	output_stream_signal.connect(p_stream);
}

void AudioServerSoftware::cancel_output_stream(const Method2<Sint32 *, int> &p_stream) {
	// The mix pass does not run under the lock, so once this returns the stream is no longer being
	// called.
	ScopedLock lock(this);
	output_stream_signal.disconnect(p_stream);
}

int AudioServerSoftware::get_stream_mix_rate() const {
	return stream_mix_rate.load(std::memory_order_acquire);
}

bool AudioServerSoftware::push_command(const Command &p_command) {
	int w = write_index.load(std::memory_order_relaxed);
	// One entry always stays empty; otherwise a full ring would have equal indices and look like
	// an empty one.
	if (next_ring_index(w) == read_index.load(std::memory_order_acquire))
		return false;
	ring[w] = p_command;
	// Published after the entry is written: the release pairs with the acquire in mix, which
	// therefore sees a complete command.
	write_index.store(next_ring_index(w), std::memory_order_release);
	return true;
}

int AudioServerSoftware::find_free_slot() const {
	for (int i = 0; i < FX_MAX; i++) {
		int stage = fx[i].stage.load(std::memory_order_acquire);
		if (stage == STAGE_OFF || stage == STAGE_STOPPED)
			return i;
		// A voice that ends by itself leaves its slot at STAGE_PLAYING, so the mixer must be
		// asked. A requested slot is never taken.
		if (stage == STAGE_PLAYING && !mixer->is_voice_active(fx[i].voice.load(std::memory_order_acquire)))
			return i;
	}
	return -1;
}

int AudioServerSoftware::play_fx(AudioSampleID p_sample, const FxParams *p_fx_params) {
	ERR_FAIL_COND_V(!sample_manager->check(p_sample), AUDIO_FX_INVALID_ID);
	// Tested before a slot is touched: a slot left at STAGE_REQUESTED without a command would
	// never be started or freed.
	if (next_ring_index(write_index.load(std::memory_order_relaxed)) == read_index.load(std::memory_order_acquire)) {
		ERR_PRINT("AudioServerSoftware::play_fx: ringbuffer full.");
		return AUDIO_FX_INVALID_ID;
	}
	int idx = find_free_slot();
	if (idx < 0) {
		ERR_PRINT("AudioServerSoftware::play_fx: out of FX slots.");
		return AUDIO_FX_INVALID_ID;
	}
	int check = fx_check_counter;
	// Runs up to MAX_FX_CHECK and restarts at 1. The new number makes ids from the slot's earlier
	// use fail the comparison.
	fx_check_counter = fx_check_counter == MAX_FX_CHECK ? 1 : fx_check_counter + 1;
	FxSlot &slot = fx[idx];
	slot.params = p_fx_params ? *p_fx_params : FxParams();
	slot.check.store(check, std::memory_order_release);
	// Reserves the slot at once: is_fx_active is already true and find_free_slot passes it over,
	// though no voice exists until the next mix pass.
	slot.stage.store(STAGE_REQUESTED, std::memory_order_release);

	Command command;
	command.type = CMD_PLAY;
	command.fx_id = idx + FX_MAX * check;
	command.sample = p_sample;
	// The command carries its own copy, so the audio thread never reads slot.params, which
	// change_fx may be rewriting.
	command.params = slot.params;
	push_command(command); // room was checked above; only this thread fills
	return command.fx_id;
}

void AudioServerSoftware::change_fx(int p_fx, const FxParams *p_fx_params) {
	int p_sample = p_fx; // named so the report reads as the engine always worded it
	ERR_FAIL_COND(p_sample<0);
	ERR_FAIL_COND(p_fx_params==0);
	Command command;
	command.type = CMD_CHANGE;
	command.fx_id = p_fx;
	command.params = *p_fx_params;
	if (!push_command(command)) {
		ERR_PRINT("AudioServerSoftware::change_fx: ringbuffer full.");
		return;
	}
	FxSlot &slot = fx[slot_of(p_fx)];
	// Updated only after the push succeeded and while the id still owns the slot, so get_fx_params
	// answers with values that were really queued.
	if (slot.check.load(std::memory_order_relaxed) == check_of(p_fx))
		slot.params = *p_fx_params;
}

Error AudioServerSoftware::get_fx_params(int p_fx, FxParams *p_fx_params) const {
	int idx = slot_of(p_fx);
	int check = check_of(p_fx);
	ERR_FAIL_INDEX_V(idx, FX_MAX, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(fx[idx].check!=check, ERR_INVALID_PARAMETER);
	// Only STAGE_OFF is refused, so a stopped effect can still be read until its slot is reused.
	ERR_FAIL_COND_V(fx[idx].stage==STAGE_OFF, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(fx[idx].voice==AUDIO_VOICE_INVALID_ID, ERR_INVALID_PARAMETER);
	*p_fx_params = fx[idx].params;
	return OK;
}

bool AudioServerSoftware::is_fx_active(int p_fx) const {
	int idx = slot_of(p_fx);
	ERR_FAIL_INDEX_V(idx, FX_MAX, false);
	const FxSlot &slot = fx[idx];
	int stage = slot.stage.load(std::memory_order_acquire);
	if (slot.check.load(std::memory_order_acquire) != check_of(p_fx))
		return false;
	// Waiting for the mix pass counts as active, which lets stop_fx cancel an effect that has not
	// sounded yet.
	if (stage == STAGE_REQUESTED)
		return true;
	return stage == STAGE_PLAYING && mixer->is_voice_active(slot.voice.load(std::memory_order_acquire));
}

void AudioServerSoftware::stop_fx(int p_fx) {
	// Ended or outdated ids are ignored quietly. A stopped effect still reports active until the
	// mix pass runs the command.
	if (!is_fx_active(p_fx))
		return;
	Command command;
	command.type = CMD_STOP;
	command.fx_id = p_fx;
	if (!push_command(command))
		ERR_PRINT("AudioServerSoftware::stop_fx: ringbuffer full.");
}

void AudioServerSoftware::apply_params(int p_voice, const FxParams &p_params) {
	// Volume 0.5 at full effect volume gives 127.5, sent as 127.
	mixer->set_voice_volume(p_voice, wrap_to_byte(double(p_params.volume * get_sfx_volume() * 255)));
	mixer->set_voice_pan(p_voice, wrap_to_byte(p_params.pan * 255), wrap_to_byte(p_params.depth * 255));
	float rate = p_params.rate_shift * float(sample_manager->get_mix_rate(mixer->get_voice_sample(p_voice)));
	// Hz: a shift of 2 on a 22050 Hz sample gives 44100. The bound stays below the int limit, as
	// converting a larger float is undefined.
	mixer->set_voice_mix_rate(p_voice, std::isfinite(rate) && std::fabs(rate) < 2.0e9f ? int(rate) : 0);
	if (p_params.cutoff >= 0)
		mixer->set_voice_filter(p_voice, true, p_params.cutoff < 2.0e9f ? int(p_params.cutoff) : 0, wrap_to_byte(p_params.resonance * 255));
	mixer->set_voice_chorus(p_voice, wrap_to_byte(p_params.chorus * 255));
	mixer->set_voice_reverb(p_voice, wrap_to_byte(p_params.reverb * 255));
}

void AudioServerSoftware::run_command(const Command &p_command) {
	FxSlot &slot = fx[slot_of(p_command.fx_id)];
	int voice = slot.voice.load(std::memory_order_relaxed);
	if (p_command.type == CMD_STOP) {
		if (mixer->is_voice_active(voice))
			mixer->stop_voice(voice);
		slot.stage.store(STAGE_STOPPED, std::memory_order_release);
		return;
	}
	if (p_command.type == CMD_PLAY) {
		if (mixer->is_voice_active(voice))
			mixer->stop_voice(voice);
		voice = mixer->allocate_voice(p_command.sample, 0);
		slot.voice.store(voice, std::memory_order_release);
		// play_fx has already returned an id by now, so the failure shows through STAGE_OFF:
		// is_fx_active turns false and the slot is free again.
		if (voice == AUDIO_VOICE_INVALID_ID) {
			ERR_PRINT("Likely out of voices\n");
			slot.stage.store(STAGE_OFF, std::memory_order_release);
			return;
		}
		// Stored after the voice, so a main thread that sees STAGE_PLAYING also reads the voice
		// belonging to it.
		slot.stage.store(STAGE_PLAYING, std::memory_order_release);
	} else if (p_command.type != CMD_CHANGE) {
		return;
	}
	// CMD_PLAY gets here with the stage just set; this catches a change queued behind a stop of
	// the same effect.
	if (slot.stage.load(std::memory_order_acquire) != STAGE_PLAYING) {
		ERR_PRINT("CMD_STAGE wrongly issued\n");
		return;
	}
	apply_params(voice, p_command.params);
}

void AudioServerSoftware::apply_gain(Sint32 *p_buffer, int p_frames) const {
	for (int i = 0; i < p_frames * 2; i++) {
		// Shifting first keeps the product in 32 bits: at most 2^23 x 255, below 2^31. With gain
		// 178, 1000000 becomes 3906 x 178 = 695268.
		Sint32 v = (p_buffer[i] >> 8) * gain;
		p_buffer[i] = CLAMP(v, SAMPLE_MIN, SAMPLE_MAX);
	}
}

void AudioServerSoftware::mix(int p_rate, Sint32 *p_buffer, int p_frames) {
	stream_mix_rate.store(p_rate, std::memory_order_release);
	mixer->set_mix_rate(p_rate);
	for (int r = read_index.load(std::memory_order_relaxed); r != write_index.load(std::memory_order_acquire); r = read_index.load(std::memory_order_relaxed)) {
		Command command = ring[r];
		// The entry is copied before it is given back, since the main thread may refill it at
		// once. Advancing here also means a command rejected below is skipped, not met again
		// forever.
		read_index.store(next_ring_index(r), std::memory_order_release);
		int idx = slot_of(command.fx_id);
		int check = check_of(command.fx_id);
		ERR_CONTINUE(idx<0);
		ERR_CONTINUE(idx>=FX_MAX);
		// Drops commands whose slot has since been given to a newer effect.
		ERR_CONTINUE(check!=fx[idx].check);
		run_command(command);
	}
	mixer->mix(p_buffer, p_frames);
	output_stream_signal.call(p_buffer, p_frames);
	// Comes last so that the gain and the 24-bit limit cover the streams as well as the voices.
	apply_gain(p_buffer, p_frames);
}

AudioServerSoftware::AudioServerSoftware(int p_sample_memory) :
		gain(read_gain()) {
	// The store must exist before the mixer, which is given its pointer; the destructor deletes
	// them in the opposite order.
	sample_manager = memnew(AudioSampleManagerSoftware(p_sample_memory, this));
	mixer = memnew(AudioMixerSoftware(sample_manager));
}

AudioServerSoftware::~AudioServerSoftware() {
	memdelete(mixer);
	memdelete(sample_manager);
}
