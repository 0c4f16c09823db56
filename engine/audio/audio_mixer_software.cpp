// Software mixer: voices of the sample store mixed in fixed-point chunks.
#include "audio/audio_mixer_software.h"

#include <cstring>

#include "audio/audio_sample_manager_software.h"
#include "types/error_macros.h"

// What one voice reads this chunk: positions and limits in fixed point.
// A loop is used only when 0 <= begin < end <= length; any other stored
// points (a stale end after the record was reused) play as no loop, so no
// read leaves the chunk.
struct AudioMixerSoftware::SampleView {
	// Borrowed from the store and fetched again for each chunk; mix_voice leaves the voice silent
	// while it is null.
	const void *data;
	AudioSampleFormat format;
	bool stereo;
	bool looping;
	bool ping_pong;
	// The two loop limits mean something only while looping is true; read_sample fills them in
	// either way.
	Sint64 loop_begin;
	Sint64 loop_end;
	Sint64 length;
};

// Channel volumes for a chunk: fixed, or accumulators (volume x 256) that
// step linearly from the previous chunk's volumes to the current ones.
struct AudioMixerSoftware::VolumeRamp {
	bool ramping;
	// mix_frames advances these through references, so a ramp carries on across the segments of a
	// chunk. The largest accumulator, 65025 x 256, fits in 32 bits.
	Sint32 left, right;
	Sint32 left_step, right_step;
};

namespace {

inline Sint32 value_at(const Sint16 *p_data, Sint64 p_index) {
	return p_data[p_index];
}

inline Sint32 value_at(const Sint8 *p_data, Sint64 p_index) {
	// Scales 8-bit data to the 16-bit range, -128 becoming -32768, so both formats share the same
	// volume arithmetic.
	return Sint32(p_data[p_index]) * 256;
}

// Linear interpolation between the value at p_index and the one a frame
// (p_stride values) later, at fraction p_fraction of 8192.
template <class T>
inline Sint32 interpolate(const T *p_data, Sint64 p_index, int p_stride, Sint32 p_fraction) {
	Sint32 a = value_at(p_data, p_index);
	Sint32 b = value_at(p_data, p_index + p_stride);
	// Halfway between 100 and 300 the fraction is 4096, giving 100 + (200 * 4096 >> 13) = 200. The
	// widest 16-bit difference times 8191 still fits in 32 bits.
	return a + (((b - a) * p_fraction) >> AudioMixerSoftware::FRACTION_BITS);
}

// The inner loop, one specialisation per format, channel count and volume
// handling, so the per-frame work tests none of them.
template <class T, bool STEREO, bool RAMP>
void mix_frames(const T *p_data, Sint64 p_pos, Sint64 p_step, int p_frames, Sint32 *p_out, Sint32 &r_left, Sint32 &r_right, Sint32 p_left_step, Sint32 p_right_step) {
	const Sint64 mask = (Sint64(1) << AudioMixerSoftware::FRACTION_BITS) - 1;
	for (int n = 0; n < p_frames; n++) {
		// The upper bits are the frame and the low 13 the fraction: position 20480 is frame 2 and
		// fraction 4096, or 2.5 frames.
		Sint64 frame = p_pos >> AudioMixerSoftware::FRACTION_BITS;
		Sint32 fraction = Sint32(p_pos & mask);
		// The volume is read before the step is added, so a ramp starts at the previous chunk's
		// volume and arrives at the current one just as the chunk ends.
		Sint32 left_volume = RAMP ? r_left >> 8 : r_left;
		Sint32 right_volume = RAMP ? r_right >> 8 : r_right;
		if (RAMP) {
			r_left += p_left_step;
			r_right += p_right_step;
		}
		Sint32 left, right;
		if (STEREO) {
			left = interpolate(p_data, frame * 2, 2, fraction);
			right = interpolate(p_data, frame * 2 + 1, 2, fraction);
		} else {
			left = right = interpolate(p_data, frame, 1, fraction);
		}
		// Adds to what other voices left in the buffer. The largest product, 32768 x 65025, just
		// fits in 32 bits; after the shift, 64 such voices sum to about 533 million, which fits as
		// well.
		p_out[0] += (left * left_volume) >> 8;
		p_out[1] += (right * right_volume) >> 8;
		p_out += 2;
		p_pos += p_step;
	}
}

template <class T>
void mix_frames_of(const void *p_data, bool p_stereo, bool p_ramp, Sint64 p_pos, Sint64 p_step, int p_frames, Sint32 *p_out, Sint32 &r_left, Sint32 &r_right, Sint32 p_left_step, Sint32 p_right_step) {
	const T *data = static_cast<const T *>(p_data);
	// Turns the run-time flags into template arguments once per segment, so that the inner loop is
	// free of them.
	if (p_stereo && p_ramp)
		mix_frames<T, true, true>(data, p_pos, p_step, p_frames, p_out, r_left, r_right, p_left_step, p_right_step);
	else if (p_stereo)
		mix_frames<T, true, false>(data, p_pos, p_step, p_frames, p_out, r_left, r_right, p_left_step, p_right_step);
	else if (p_ramp)
		mix_frames<T, false, true>(data, p_pos, p_step, p_frames, p_out, r_left, r_right, p_left_step, p_right_step);
	else
		mix_frames<T, false, false>(data, p_pos, p_step, p_frames, p_out, r_left, r_right, p_left_step, p_right_step);
}

// p_value modulo p_divisor, in 0..p_divisor - 1 also for negative values.
inline Sint64 positive_mod(Sint64 p_value, Sint64 p_divisor) {
	// The remainder takes the sign of the dividend in C++: -3 % 10 is -3, which the next line
	// turns into 7.
	Sint64 r = p_value % p_divisor;
	return r < 0 ? r + p_divisor : r;
}

} // namespace

int AudioMixerSoftware::voice_index(int p_voice) const {
	if (p_voice < 0)
		return -1;
	// Splits the id that allocate_voice built: 130 is voice 2 with check 2, since 2 + 64 * 2 =
	// 130. If voice 2 has since been allocated again its check differs and the old id is refused.
	int idx = p_voice % MAX_VOICES;
	const Voice &v = voices[idx];
	if (!v.active.load(std::memory_order_acquire) || v.check.load(std::memory_order_acquire) != p_voice / MAX_VOICES)
		return -1;
	return idx;
}

int AudioMixerSoftware::allocate_voice(AudioSampleID p_sample, int p_offset) {
	ERR_FAIL_COND_V(!asms, AUDIO_VOICE_INVALID_ID);
	ERR_FAIL_COND_V(!asms->check( p_sample ), AUDIO_VOICE_INVALID_ID);
	for (int idx = 0; idx < MAX_VOICES; idx++) {
		Voice &v = voices[idx];
		if (v.active.load(std::memory_order_acquire))
			continue;
		v.sample = p_sample;
		// Widened before the shift, since frame 262144 would already overflow 32 bits.
		v.position = Sint64(p_offset) << FRACTION_BITS;
		v.increment = 1;
		v.backward = false;
		v.current_left = v.current_right = 0;
		v.previous_left = v.previous_right = 0;
		v.volume = 255;
		v.pan = 128;
		v.depth = 128;
		v.chorus = 0;
		v.reverb = 0;
		// A placeholder: at an output rate of 44100 it gives an increment of 8192 / 44100 = 0, so
		// the voice waits in silence until set_voice_mix_rate is called.
		v.mix_rate = 1;
		v.filter_enabled = false;
		v.fresh = true;
		int check = allocation_counter;
		// Wraps to 1, not 0. The largest id, 63 + 64 * 33554431, is exactly the largest 32-bit
		// integer.
		allocation_counter = allocation_counter == MAX_CHECK ? 1 : allocation_counter + 1;
		// The check goes in before the active flag; the other way round, an id from the voice's
		// last use could briefly look valid to another thread.
		v.check.store(check, std::memory_order_release);
		v.active.store(true, std::memory_order_release);
		return idx + MAX_VOICES * check;
	}
	// With all voices busy none is stolen, and the failure is not reported as an error.
	return AUDIO_VOICE_INVALID_ID;
}

void AudioMixerSoftware::stop_voice(int p_voice) {
	int idx = voice_index(p_voice);
	// A stale id is ignored without a report, unlike in the setters, because a voice may have
	// ended by itself before it is stopped.
	if (idx < 0)
		return;
	Voice &v = voices[idx];
	// Inside a chunk (a chunk-signal slot) the voice fades out over it;
	// anywhere else it simply stops.
	if (in_chunk && (v.current_left != 0 || v.current_right != 0)) {
		// With volume 0, update_volumes ramps from the last level down to silence. The voice has
		// to be mixed here because the loop in mix_chunk skips it once it is inactive.
		v.volume = 0;
		mix_voice(v);
	}
	v.active.store(false, std::memory_order_release);
}

void AudioMixerSoftware::set_voice_volume(int p_voice, Uint8 p_volume) {
	int idx = voice_index(p_voice);
	// voice_index gives -1 for a stale or invalid id, which this reports as out of range; the
	// other setters and the getters rely on the same check.
	ERR_FAIL_INDEX(idx, MAX_VOICES);
	voices[idx].volume = p_volume;
}

void AudioMixerSoftware::set_voice_pan(int p_voice, Uint8 p_pan, Uint8 p_depth) {
	int idx = voice_index(p_voice);
	ERR_FAIL_INDEX(idx, MAX_VOICES);
	voices[idx].pan = p_pan;
	// Depth is stored for get_voice_depth only; update_volumes works from volume and pan.
	voices[idx].depth = p_depth;
}

void AudioMixerSoftware::set_voice_mix_rate(int p_voice, int p_rate) {
	int idx = voice_index(p_voice);
	ERR_FAIL_INDEX(idx, MAX_VOICES);
	// Zero and negative rates are accepted: update_increment turns them into a standstill, and a
	// later positive rate resumes from the same position.
	voices[idx].mix_rate = p_rate;
}

void AudioMixerSoftware::check_voice(int p_voice, int p_value) {
	int idx = voice_index(p_voice);
	ERR_FAIL_INDEX(idx, MAX_VOICES);
}

void AudioMixerSoftware::set_voice_filter(int p_voice, bool p_enabled, int p_cutoff, Uint8 p_resonance) {
	int idx = voice_index(p_voice);
	ERR_FAIL_INDEX(idx, MAX_VOICES);
	Voice &v = voices[idx];
	v.filter_enabled = p_enabled;
	// Turning the filter off leaves the last cutoff and resonance in place.
	if (p_enabled) {
		v.filter_cutoff = p_cutoff;
		v.filter_resonance = p_resonance;
	}
}

void AudioMixerSoftware::set_voice_chorus(int p_voice, Uint8 p_level) {
	int idx = voice_index(p_voice);
	ERR_FAIL_INDEX(idx, MAX_VOICES);
	voices[idx].chorus = p_level;
}

void AudioMixerSoftware::set_voice_reverb(int p_voice, Uint8 p_level) {
	int idx = voice_index(p_voice);
	ERR_FAIL_INDEX(idx, MAX_VOICES);
	voices[idx].reverb = p_level;
}

AudioSampleID AudioMixerSoftware::get_voice_sample(int p_voice) const {
	int idx = voice_index(p_voice);
	ERR_FAIL_INDEX_V(idx, MAX_VOICES, AUDIO_SAMPLE_INVALID_ID);
	return voices[idx].sample;
}

Uint8 AudioMixerSoftware::get_voice_volume(int p_voice) const {
	int idx = voice_index(p_voice);
	// The 0 returned for an invalid id is also a legal volume; is_voice_active tells the two
	// apart.
	ERR_FAIL_INDEX_V(idx, MAX_VOICES, 0);
	return voices[idx].volume;
}

Uint8 AudioMixerSoftware::get_voice_pan(int p_voice) const {
	int idx = voice_index(p_voice);
	ERR_FAIL_INDEX_V(idx, MAX_VOICES, 0);
	return voices[idx].pan;
}

Uint8 AudioMixerSoftware::get_voice_depth(int p_voice) const {
	int idx = voice_index(p_voice);
	ERR_FAIL_INDEX_V(idx, MAX_VOICES, 0);
	return voices[idx].depth;
}

int AudioMixerSoftware::get_voice_mix_rate(int p_voice) const {
	int idx = voice_index(p_voice);
	ERR_FAIL_INDEX_V(idx, MAX_VOICES, 0);
	return voices[idx].mix_rate;
}

Uint8 AudioMixerSoftware::get_voice_chorus(int p_voice) const {
	int idx = voice_index(p_voice);
	ERR_FAIL_INDEX_V(idx, MAX_VOICES, 0);
	return voices[idx].chorus;
}

Uint8 AudioMixerSoftware::get_voice_reverb(int p_voice) const {
	int idx = voice_index(p_voice);
	ERR_FAIL_INDEX_V(idx, MAX_VOICES, 0);
	return voices[idx].reverb;
}

bool AudioMixerSoftware::is_voice_active(int p_voice) const {
	return voice_index(p_voice) >= 0;
}

bool AudioMixerSoftware::read_sample(const Voice &p_voice, SampleView &r_view) const {
	AudioSampleID id = p_voice.sample;
	// Checked again for every chunk, since a sample can leave the store while a voice still plays
	// it; mix_voice then frees the voice.
	if (!asms->check(id))
		return false;
	AudioSampleLoop type = asms->get_loop_type(id);
	int begin = asms->get_loop_begin(id);
	int end = asms->get_loop_end(id);
	int length = asms->get_length(id);
	r_view.data = asms->get_data_ptr(id);
	r_view.format = asms->get_format(id);
	r_view.stereo = asms->is_stereo(id);
	r_view.looping = type != AUDIO_SAMPLE_LOOP_NONE && begin >= 0 && begin < end && end <= length;
	r_view.ping_pong = type == AUDIO_SAMPLE_LOOP_PING_PONG;
	r_view.loop_begin = Sint64(begin) << FRACTION_BITS;
	r_view.loop_end = Sint64(end) << FRACTION_BITS;
	r_view.length = Sint64(length) << FRACTION_BITS;
	return true;
}

void AudioMixerSoftware::update_volumes(Voice &r_voice, VolumeRamp &r_ramp) {
	// Moves the current volumes to previous, so this may run only once per voice and chunk; a
	// second call would lose the ramp.
	r_voice.previous_left = r_voice.current_left;
	r_voice.previous_right = r_voice.current_right;
	// Pan splits the volume linearly: volume 255 at pan 128 gives 255 * 127 = 32385 on the left
	// and 255 * 128 = 32640 on the right.
	r_voice.current_left = r_voice.volume * (255 - r_voice.pan);
	r_voice.current_right = r_voice.volume * r_voice.pan;
	if (r_voice.fresh) {
		r_voice.previous_left = r_voice.current_left;
		r_voice.previous_right = r_voice.current_right;
		r_voice.fresh = false;
	}
	r_ramp.ramping = r_voice.previous_left != r_voice.current_left || r_voice.previous_right != r_voice.current_right;
	if (r_ramp.ramping) {
		r_ramp.left = r_voice.previous_left * 256;
		r_ramp.right = r_voice.previous_right * 256;
		// The full difference serves as the step because the accumulators are scaled by 256 and a
		// chunk has 256 frames. Changing CHUNK_FRAMES means changing this too.
		r_ramp.left_step = r_voice.current_left - r_voice.previous_left;
		r_ramp.right_step = r_voice.current_right - r_voice.previous_right;
	} else {
		r_ramp.left = r_voice.current_left;
		r_ramp.right = r_voice.current_right;
		r_ramp.left_step = r_ramp.right_step = 0;
	}
}

// The direction is kept apart from the increment, so a voice whose rate
// fell to nothing moves on the way it went when its rate returns.
void AudioMixerSoftware::update_increment(Voice &r_voice) const {
	// Testing the output rate also keeps the division below from dividing by zero.
	if (r_voice.mix_rate <= 0 || mix_rate <= 0) {
		r_voice.increment = 0;
		return;
	}
	// A 22050 Hz voice at 44100 Hz output gets 4096, half a frame per output frame. The division
	// truncates, so at that output rate 5 Hz gives 0 and 6 Hz gives 1.
	r_voice.increment = (Sint64(r_voice.mix_rate) << FRACTION_BITS) / mix_rate;
}

// Applies loop turns before a segment; false when the voice has ended.
bool AudioMixerSoftware::wrap_position(Voice &r_voice, const SampleView &p_view) {
	Sint64 &pos = r_voice.position;
	bool wrapped = false;
	if (r_voice.backward) {
		if (p_view.looping && pos < p_view.loop_begin) {
			// The overshoot is kept so that the loop stays in time. With the loop starting at
			// 1000, position 990 is mirrored to 1010 in ping-pong; a plain loop ending at 2000
			// goes on at 1990, still backward.
			pos = p_view.ping_pong ? 2 * p_view.loop_begin - pos : pos - p_view.loop_begin + p_view.loop_end;
			r_voice.backward = !p_view.ping_pong;
			wrapped = true;
		} else if (pos < 0) {
			return false;
		}
	} else {
		if (p_view.looping && pos >= p_view.loop_end) {
			// The same at the other end: with a loop of 1000 to 2000, position 2010 becomes 1990
			// and turns backward in ping-pong, or becomes 1010 in a plain loop.
			pos = p_view.ping_pong ? 2 * p_view.loop_end - pos : pos - p_view.loop_end + p_view.loop_begin;
			r_voice.backward = p_view.ping_pong;
			wrapped = true;
		} else if (pos >= p_view.length) {
			return false;
		}
	}
	// A loop shorter than one step can leave the position outside it.
	if (wrapped && (pos < p_view.loop_begin || pos > p_view.loop_end))
		pos = p_view.loop_begin + positive_mod(pos - p_view.loop_begin, p_view.loop_end - p_view.loop_begin);
	return true;
}

void AudioMixerSoftware::mix_segment(const Voice &p_voice, const SampleView &p_view, int p_frames, Sint32 *p_out, VolumeRamp &r_ramp) {
	Sint64 step = p_voice.backward ? -p_voice.increment : p_voice.increment;
	// Anything but PCM16 is read as 8-bit here, so mix_voice has to sort out other formats first.
	if (p_view.format == AUDIO_SAMPLE_FORMAT_PCM16)
		mix_frames_of<Sint16>(p_view.data, p_view.stereo, r_ramp.ramping, p_voice.position, step, p_frames, p_out, r_ramp.left, r_ramp.right, r_ramp.left_step, r_ramp.right_step);
	else
		mix_frames_of<Sint8>(p_view.data, p_view.stereo, r_ramp.ramping, p_voice.position, step, p_frames, p_out, r_ramp.left, r_ramp.right, r_ramp.left_step, r_ramp.right_step);
}

void AudioMixerSoftware::mix_voice(Voice &r_voice) {
	ERR_FAIL_COND(!asms);
	SampleView view;
	if (!read_sample(r_voice, view)) {
		r_voice.active.store(false, std::memory_order_release);
		return;
	}
	VolumeRamp ramp;
	// Comes before the silent return below, so a volume changed while the voice stands still
	// causes no late ramp when it moves again.
	update_volumes(r_voice, ramp);
	update_increment(r_voice);
	bool mixable = view.format == AUDIO_SAMPLE_FORMAT_PCM8 || view.format == AUDIO_SAMPLE_FORMAT_PCM16;
	// A zero increment must not get past this point, as the segment length is found by dividing by
	// it.
	if (r_voice.increment == 0 || !mixable || !view.data)
		return; // silent this chunk, in place
	int frames_left = CHUNK_FRAMES;
	Sint32 *out = mix_buffer;
	// Each pass mixes a stretch without a turn, then lets wrap_position apply the loop or end the
	// voice, so the inner loop needs no bounds test.
	while (frames_left > 0) {
		if (!wrap_position(r_voice, view)) {
			r_voice.active.store(false, std::memory_order_release);
			return;
		}
		Sint64 limit = r_voice.backward ? (view.looping ? view.loop_begin : 0) : (view.looping ? view.loop_end : view.length);
		Sint64 distance = r_voice.backward ? r_voice.position - limit : limit - r_voice.position;
		// Counts the frames up to the first step beyond the limit. A distance of 25000 with
		// increment 8192 gives 4 frames, the last read at 24576, and leaves the position 7768 past
		// the limit for wrap_position.
		Sint64 segment = distance / r_voice.increment + 1;
		// A position already a full step or more beyond the limit gives no frames, and the loop
		// would make no progress; the voice ends instead.
		if (segment < 1) {
			r_voice.active.store(false, std::memory_order_release);
			return;
		}
		int frames = int(MIN(segment, Sint64(frames_left)));
		mix_segment(r_voice, view, frames, out, ramp);
		r_voice.position += (r_voice.backward ? -r_voice.increment : r_voice.increment) * frames;
		frames_left -= frames;
		out += frames * 2;
	}
}

void AudioMixerSoftware::mix_chunk() {
	// A new chunk would overwrite frames that mix has not handed out yet.
	ERR_FAIL_COND(mix_chunk_left);
	ERR_FAIL_COND(!asms);
	in_chunk = true;
	// Cleared before the signal, because a slot that stops a voice mixes its fade-out into this
	// buffer.
	memset(mix_buffer, 0, sizeof(mix_buffer));
	// 256 frames times a million microseconds, divided by the rate: 5804 at 44100 Hz. The constant
	// depends on CHUNK_FRAMES.
	mix_chunk_signal.call(mix_rate > 0 ? 256000000u / unsigned(mix_rate) : 0u);
	for (Voice &v : voices) {
		if (v.active.load(std::memory_order_acquire))
			mix_voice(v);
	}
	// Set even when no voice played, as silence is a full chunk too. The early return without a
	// store leaves it at 0, which mix takes as its sign to stop.
	mix_chunk_left = CHUNK_FRAMES;
	in_chunk = false;
}

int AudioMixerSoftware::mix(Sint32 *p_buffer, int p_frames) {
	int done = 0;
	while (done < p_frames) {
		if (mix_chunk_left == 0)
			mix_chunk();
		if (mix_chunk_left == 0) { // no store to mix from
			memset(p_buffer + done * 2, 0, sizeof(Sint32) * 2 * (p_frames - done));
			break;
		}
		// A request for 300 frames on an empty buffer takes one chunk of 256 and 44 frames of the
		// next; the other 212 wait for the next call.
		int n = MIN(mix_chunk_left, p_frames - done);
		// The unread frames are at the end of the buffer, two values each. Sums are copied without
		// clipping or scaling, which is left to the caller.
		memcpy(p_buffer + done * 2, mix_buffer + (CHUNK_FRAMES - mix_chunk_left) * 2, sizeof(Sint32) * 2 * n);
		mix_chunk_left -= n;
		done += n;
	}
	return p_frames;
}

// The store is not owned and may be null: allocation then fails and mix delivers silence.
AudioMixerSoftware::AudioMixerSoftware(AudioSampleManagerSoftware *p_store) :
		asms(p_store) {
	memset(mix_buffer, 0, sizeof(mix_buffer));
}
