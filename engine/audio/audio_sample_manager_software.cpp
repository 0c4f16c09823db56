// Sample store of the software mixer: records and their arena chunks.
#include "audio/audio_sample_manager_software.h"

#include <cstring>

#include "audio/audio_server.h"
#include "types/error_macros.h"

namespace {

// Chunks start on this boundary, so 16-bit values are read aligned.
const int CHUNK_ALIGN = 8;

} // namespace

// Kept beside the base class's own singleton so that callers needing get_data_ptr get this type
// without a cast.
AudioSampleManagerSoftware *AudioSampleManagerSoftware::singleton = nullptr;

AudioSampleManagerSoftware *AudioSampleManagerSoftware::get_singleton() {
	return singleton;
}

// Mono 8-bit gives 1, stereo 16-bit gives 2 x 2 = 4. A format other than PCM16 counts as one byte
// per value.
int AudioSampleManagerSoftware::bytes_per_frame(AudioSampleFormat p_format, bool p_stereo) {
	return (p_stereo ? 2 : 1) * (p_format == AUDIO_SAMPLE_FORMAT_PCM16 ? 2 : 1);
}

// The int product cannot overflow for a record in use: create_sample refused any chunk larger than
// arena_size, itself an int.
int AudioSampleManagerSoftware::data_size(const SampleData &p_sample) const {
	return p_sample.length * bytes_per_frame(p_sample.format, p_sample.stereo);
}

// Takes the lowest free record, so an id just freed may soon name a different sample.
int AudioSampleManagerSoftware::find_free_record() const {
	for (int i = 0; i < MAX_SAMPLES; i++) {
		if (!sample_data[i].active)
			return i;
	}
	return AUDIO_SAMPLE_INVALID_ID;
}

AudioSampleID AudioSampleManagerSoftware::create_sample(AudioSampleFormat p_format, bool p_stereo, int p_len) {
	ERR_FAIL_COND_V(p_len<=0, AUDIO_SAMPLE_INVALID_ID);
	// In 64 bits: a huge length must be refused, never wrapped to a small chunk.
	Sint64 chunk_size = Sint64(p_len) * bytes_per_frame(p_format, p_stereo) + ZERO_BEFORE + ZERO_AFTER;
	// 1000 stereo 16-bit frames need 1000 x 4 + 4 + 8 = 4012 bytes. Passing this test also makes
	// the narrowing to int below lossless.
	ERR_FAIL_COND_V(chunk_size>arena_size, AUDIO_SAMPLE_INVALID_ID);
	int smpid = find_free_record();
	ERR_FAIL_COND_V(smpid==-1, AUDIO_SAMPLE_INVALID_ID);

	// Allocation may compact the arena, moving other samples' data: never
	// while the mixer reads it.
	AudioServer::ScopedLock lock(server);
	PoolAllocator::ID chunk = arena.alloc(int(chunk_size));
	// The record is still untouched here, so a failed allocation leaves it free; the lock is
	// released on return.
	if (chunk < 0)
		return AUDIO_SAMPLE_INVALID_ID;
	SampleData &sd = sample_data[smpid];
	// The chunk is kept as an id, not an address, because compaction can move it; each user asks
	// the arena for the address again.
	sd.chunk = chunk;
	sd.stereo = p_stereo;
	sd.format = p_format;
	sd.loop_type = AUDIO_SAMPLE_LOOP_NONE;
	sd.loop_begin = 0;
	sd.length = p_len;
	sd.active = true;
	// Clears data and margins alike. Values are signed, so zero is silence and the sample can be
	// played before store_sample_data is called.
	memset(arena.get(chunk), 0, size_t(chunk_size));
	return smpid;
}

// p_data must hold the full size the record implies, as no length is passed: 1000 stereo 16-bit
// frames read 4000 bytes.
void AudioSampleManagerSoftware::store_sample_data(AudioSampleID p_id, const void *p_data) {
	ERR_FAIL_INDEX(p_id, MAX_SAMPLES);
	ERR_FAIL_COND(!sample_data[p_id].active);
	const SampleData &sd = sample_data[p_id];
	int size = data_size(sd);
	AudioServer::ScopedLock lock(server);
	// Fetched inside the lock, so the address stays good for all three writes.
	Uint8 *chunk = static_cast<Uint8 *>(arena.get(sd.chunk));
	memset(chunk, 0, ZERO_BEFORE);
	// Four bytes into a chunk aligned to 8 is still an even address, as 16-bit values need.
	memcpy(chunk + ZERO_BEFORE, p_data, size_t(size));
	memset(chunk + ZERO_BEFORE + size, 0, ZERO_AFTER);
}

// p_buffer needs room for the same size as in store_sample_data; the zero margins are not copied.
void AudioSampleManagerSoftware::get_sample_data(AudioSampleID p_id, void *p_buffer) {
	ERR_FAIL_INDEX(p_id, MAX_SAMPLES);
	ERR_FAIL_COND(!sample_data[p_id].active);
	const SampleData &sd = sample_data[p_id];
	AudioServer::ScopedLock lock(server);
	memcpy(p_buffer, static_cast<const Uint8 *>(arena.get(sd.chunk)) + ZERO_BEFORE, size_t(data_size(sd)));
}

void AudioSampleManagerSoftware::free_sample(AudioSampleID p_id) {
	ERR_FAIL_INDEX(p_id, MAX_SAMPLES);
	ERR_FAIL_COND(!sample_data[p_id].active);
	SampleData &sd = sample_data[p_id];
	AudioServer::ScopedLock lock(server);
	// Chunk and record change in one locked section, so the mixer cannot meet an active record
	// whose chunk is gone. A second free of the id is refused by the active test above.
	arena.free(sd.chunk);
	sd.chunk = PoolAllocator::POOL_ALLOCATOR_INVALID_ID;
	sd.active = false;
}

bool AudioSampleManagerSoftware::check(AudioSampleID p_id) const {
	// The range is tested first, so any int may be asked about, including the invalid id.
	return p_id >= 0 && p_id < MAX_SAMPLES && sample_data[p_id].active;
}

void AudioSampleManagerSoftware::set_mix_rate(AudioSampleID p_id, int p_freq) {
	ERR_FAIL_INDEX(p_id, MAX_SAMPLES);
	SampleData &sd = sample_data[p_id];
	ERR_FAIL_COND(!sd.active);
	// A rate out of range is refused and the old one stays, whereas the loop setters clamp.
	ERR_FAIL_COND(p_freq<=0);
	ERR_FAIL_COND(p_freq>=0xFFFFFF);
	AudioServer::ScopedLock lock(server);
	sd.mix_rate = p_freq;
}

// Both points are stored in one locked section, so the mixer never sees a
// begin at or past the end.
void AudioSampleManagerSoftware::set_loop_points(SampleData &r_sample, int p_begin, int p_end) {
	AudioServer::ScopedLock lock(server);
	r_sample.loop_begin = p_begin;
	r_sample.loop_end = p_end;
}

void AudioSampleManagerSoftware::set_loop_begin(AudioSampleID p_id, int p_begin) {
	ERR_FAIL_INDEX(p_id, MAX_SAMPLES);
	SampleData &sd = sample_data[p_id];
	ERR_FAIL_COND(!sd.active);
	// An end at or before the new begin is pushed along: with length 100 and end 40, a begin of 60
	// gives 60 to 61. The clamp to length - 1 keeps that pushed end within the sample.
	int begin = CLAMP(p_begin, 0, sd.length - 1);
	int end = begin < sd.loop_end ? sd.loop_end : begin + 1;
	set_loop_points(sd, begin, end);
}

void AudioSampleManagerSoftware::set_loop_end(AudioSampleID p_id, int p_end) {
	ERR_FAIL_INDEX(p_id, MAX_SAMPLES);
	SampleData &sd = sample_data[p_id];
	ERR_FAIL_COND(!sd.active);
	// Mirrors set_loop_begin: with length 100 and begin 60, an end of 30 gives 29 to 30. The end
	// is at least 1, so the begin never drops below 0.
	int end = CLAMP(p_end, 1, sd.length);
	int begin = sd.loop_begin < end ? sd.loop_begin : end - 1;
	set_loop_points(sd, begin, end);
}

void AudioSampleManagerSoftware::set_loop_type(AudioSampleID p_id, AudioSampleLoop p_type) {
	ERR_FAIL_INDEX(p_id, MAX_SAMPLES);
	SampleData &sd = sample_data[p_id];
	ERR_FAIL_COND(!sd.active);
	AudioServer::ScopedLock lock(server);
	sd.loop_type = p_type;
}

int AudioSampleManagerSoftware::get_loop_begin(AudioSampleID p_id) const {
	// -1 is no valid point, rate or length, so the int getters show a bad id in their result.
	ERR_FAIL_INDEX_V(p_id, MAX_SAMPLES, -1);
	const SampleData &sd = sample_data[p_id];
	ERR_FAIL_COND_V(!sd.active, -1);
	return sd.loop_begin;
}

int AudioSampleManagerSoftware::get_loop_end(AudioSampleID p_id) const {
	ERR_FAIL_INDEX_V(p_id, MAX_SAMPLES, -1);
	const SampleData &sd = sample_data[p_id];
	ERR_FAIL_COND_V(!sd.active, -1);
	return sd.loop_end;
}

AudioSampleLoop AudioSampleManagerSoftware::get_loop_type(AudioSampleID p_id) const {
	ERR_FAIL_INDEX_V(p_id, MAX_SAMPLES, AUDIO_SAMPLE_LOOP_NONE);
	const SampleData &sd = sample_data[p_id];
	ERR_FAIL_COND_V(!sd.active, AUDIO_SAMPLE_LOOP_NONE);
	return sd.loop_type;
}

int AudioSampleManagerSoftware::get_mix_rate(AudioSampleID p_id) const {
	ERR_FAIL_INDEX_V(p_id, MAX_SAMPLES, -1);
	const SampleData &sd = sample_data[p_id];
	ERR_FAIL_COND_V(!sd.active, -1);
	return sd.mix_rate;
}

int AudioSampleManagerSoftware::get_length(AudioSampleID p_id) const {
	ERR_FAIL_INDEX_V(p_id, MAX_SAMPLES, -1);
	ERR_FAIL_COND_V(!sample_data[p_id].active, -1);
	return sample_data[p_id].length;
}

AudioSampleFormat AudioSampleManagerSoftware::get_format(AudioSampleID p_id) const {
	// The fallback is also a real format, as with the loop type and stereo getters, so test the id
	// with check when the difference matters.
	ERR_FAIL_INDEX_V(p_id, MAX_SAMPLES, AUDIO_SAMPLE_FORMAT_PCM8);
	const SampleData &sd = sample_data[p_id];
	ERR_FAIL_COND_V(!sd.active, AUDIO_SAMPLE_FORMAT_PCM8);
	return sd.format;
}

bool AudioSampleManagerSoftware::is_stereo(AudioSampleID p_id) const {
	ERR_FAIL_INDEX_V(p_id, MAX_SAMPLES, false);
	const SampleData &sd = sample_data[p_id];
	ERR_FAIL_COND_V(!sd.active, false);
	return sd.stereo;
}

const void *AudioSampleManagerSoftware::get_data_ptr(AudioSampleID p_id) const {
	ERR_FAIL_INDEX_V(p_id, MAX_SAMPLES, 0);
	ERR_FAIL_COND_V(!sample_data[p_id].active, 0);
	// Takes no lock, as its caller already holds it. For a mono 8-bit sample of 10 frames, offset
	// 10 is the first of the zero bytes after the data.
	return static_cast<const Uint8 *>(arena.get(sample_data[p_id].chunk)) + ZERO_BEFORE;
}

// p_server is only stored, not called: the software server passes itself from inside its own
// constructor, before it is fully built.
AudioSampleManagerSoftware::AudioSampleManagerSoftware(int p_arena_size, AudioServer *p_server) :
		replaced(singleton),
		server(p_server),
		arena_size(p_arena_size),
		arena(CHUNK_ALIGN, p_arena_size, false, MAX_SAMPLES) {
	singleton = this;
}

// Takes no lock, because the owning server is already in its destructor when it deletes the store.
AudioSampleManagerSoftware::~AudioSampleManagerSoftware() {
	for (SampleData &sd : sample_data) {
		if (sd.active)
			arena.free(sd.chunk);
	}
	if (singleton == this)
		singleton = replaced;
}
