// Ogg Vorbis stream: decoding ahead on the main thread, resampling on the
// audio thread.
#include "audio/audio_stream_ogg_vorbis.h"

#include <cstring>

#include "audio/audio_server.h"
#include "os/memory.h"
#include "scene/main/scene_main_loop.h"
#include "types/error_macros.h"

namespace {

// Plays an Ogg Vorbis file through a ring of stereo frames that two threads share. Loading opens
// the file and the decoder and empties the ring; starting playback registers mix with the server
// and connects poll to the frame signal. From then on poll decodes into the ring on the main
// thread and mix resamples out of it on the audio thread, each moving its own ring position. When
// a file that does not loop ends, the decoder closes first and the ring is left to play out.
const int RING_MASK = AudioStreamOGGVorbis::RB_LEN - 1;

FileAccess *file_of(void *p_file) {
	return static_cast<FileAccess *>(p_file);
}

} // namespace

// Reads what is left of the request, never past the end of the file.
size_t AudioStreamOGGVorbis::read_callback(void *p_buffer, size_t p_size, size_t p_count, void *p_file) {
	FileAccess *f = file_of(p_file);
	Sint64 wanted = Sint64(p_size) * Sint64(p_count);
	Sint64 left = Sint64(f->get_len()) - f->get_pos();
	// Worked out in 64 bits and held at 0 or more, so a position past the end reads nothing. With
	// 100 bytes left, a request for 4096 gives 100.
	int bytes = int(MIN(wanted, MAX(left, Sint64(0))));
	if (bytes > 0)
		f->get_buffer(static_cast<Uint8 *>(p_buffer), bytes);
	// A byte count, which equals the item count as long as p_size is 1; 0 tells the decoder that
	// the input has ended.
	return size_t(bytes);
}

int AudioStreamOGGVorbis::seek_callback(void *p_file, ogg_int64_t p_offset, int p_whence) {
	FileAccess *f = file_of(p_file);
	int offset = int(p_offset); // the low 32 bits
	if (p_whence == SEEK_SET)
		f->seek(offset);
	else if (p_whence == SEEK_CUR)
		f->seek(f->get_pos() + offset);
	else if (p_whence == SEEK_END)
		f->seek_end(offset);
	else
		ERR_PRINT("BUG, wtf was whence set to?\n");
	// A nonzero result tells the decoder that the seek failed.
	return f->eof_reached() ? -1 : 0;
}

int AudioStreamOGGVorbis::close_callback(void *p_file) {
	if (file_of(p_file)->is_open())
		file_of(p_file)->close();
	return 0;
}

long AudioStreamOGGVorbis::tell_callback(void *p_file) {
	return file_of(p_file)->get_pos();
}

Method1<float> AudioStreamOGGVorbis::poll_method() {
	Method1<float> method;
	method.set(this, &AudioStreamOGGVorbis::poll);
	return method;
}

Method2<Sint32 *, int> AudioStreamOGGVorbis::mix_method() {
	Method2<Sint32 *, int> method;
	method.set(this, &AudioStreamOGGVorbis::mix);
	return method;
}

// Opens the decoder on the open file; channels and rate come from a decoder
// that opened, and stay 0 otherwise.
Error AudioStreamOGGVorbis::open_decoder() {
	int result = ov_open_callbacks(file_access, &decoder, nullptr, 0, callbacks);
	// Zeroed before the result is looked at, because mix and poll both do nothing useful without a
	// rate and a channel count.
	channels = rate = 0;
	if (result == 0) {
		vorbis_info *info = ov_info(&decoder, -1);
		channels = info ? info->channels : 0;
		rate = info ? int(info->rate) : 0;
		return OK;
	}
	// A decoder that failed to open does not call the close callback, so the file has to be closed
	// here.
	if (file_access->is_open())
		file_access->close();
	switch (result) {
		case OV_EREAD:
			ERR_FAIL_V(ERR_FILE_CANT_READ);
		case OV_ENOTVORBIS:
		case OV_EVERSION:
			ERR_FAIL_V(ERR_FILE_UNRECOGNIZED);
		case OV_EFAULT:
			ERR_FAIL_V(ERR_BUG);
		default:
			ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
}

Error AudioStreamOGGVorbis::load_stream(String p_path) {
	// Comes before the lock below because it takes the lock itself. It leaves file alone, and
	// p_path is a copy, so set_status can pass file in to reopen the same stream.
	clear_stream();
	ERR_FAIL_COND_V(!file_access, ERR_UNCONFIGURED);
	server = AudioServer::get_singleton();
	ERR_FAIL_COND_V(!server, ERR_UNCONFIGURED);
	AudioServer::ScopedLock lock(server);
	status = STOP;
	file = String();
	input_ended = false;
	Error err = file_access->open(p_path, FileAccess::READ);
	ERR_FAIL_COND_V(err, err);
	err = open_decoder();
	// Equal positions mean an empty ring, so nothing left from an earlier stream gets mixed.
	rb_read_pos = 0;
	rb_write_pos = 0;
	mix_pos = 0;
	if (err != OK)
		return err;
	file = p_path;
	repeats = 0;
	opened = true;
	return OK;
}

// Stops output: the status first, then the registration (which takes the
// lock itself).
void AudioStreamOGGVorbis::stop_playing() {
	if (!server)
		return;
	{
		AudioServer::ScopedLock lock(server);
		status = STOP;
	}
	server->cancel_output_stream(mix_method());
}

void AudioStreamOGGVorbis::clear_stream() {
	if (!opened)
		return;
	{
		AudioServer::ScopedLock lock(server);
		status = STOP;
		ov_clear(&decoder);
		if (file_access->is_open())
			file_access->close();
		opened = false;
	}
	// Called after the block above has released the lock, since it takes the lock again.
	stop_playing();
	if (SceneMainLoop::get_singleton())
		SceneMainLoop::get_singleton()->frame_process_signal.disconnect(poll_method());
}

void AudioStreamOGGVorbis::set_status(int p_status) {
	int current = status;
	if (p_status == current)
		return;
	if (p_status == PLAY && current == STOP) {
		if (load_stream(file) != OK)
			return;
		server->request_output_stream(mix_method());
		// Each frame tops the ring up; a repeated connection is refused.
		if (SceneMainLoop::get_singleton())
			SceneMainLoop::get_singleton()->frame_process_signal.connect(poll_method());
		// Set last: poll and mix both return early until the status is PLAY, by which time the
		// ring and the decoder are ready.
		status = PLAY;
	} else if (p_status == STOP) {
		// clear_stream does nothing once end_of_input has closed the decoder, so stop_playing is
		// also needed to silence a ring that is still playing out.
		clear_stream();
		stop_playing();
	} else {
		status = p_status; // PAUSE keeps everything; PLAY from PAUSE resumes
	}
}

// Room for the writer, keeping one frame unused so that a full ring differs from an empty one.
// Read 10 and write 5 leave 4 frames; read 5 and write 10 leave 16378.
int AudioStreamOGGVorbis::free_frames(int p_read, int p_write) const {
	if (p_read == p_write)
		return RB_LEN - 1;
	if (p_read > p_write)
		return p_read - p_write - 1;
	return p_read - p_write + RB_LEN - 1;
}

// Moves p_frames decoded frames into the ring; false when the ring would
// overrun the reader.
bool AudioStreamOGGVorbis::store_frames(int p_frames, int p_read_limit) {
	int write = rb_write_pos.load(std::memory_order_relaxed);
	int step = channels;
	for (int i = 0; i < p_frames; i++) {
		const Sint16 *values = decode_buffer + i * step;
		ring[write * 2] = values[0];
		// Mono goes to both sides; with more than two channels just the first two are kept.
		ring[write * 2 + 1] = step > 1 ? values[1] : values[0];
		write = (write + 1) & RING_MASK;
		// The release store comes after both values are written, so a mixer that sees the new
		// position also sees the frame.
		rb_write_pos.store(write, std::memory_order_release);
		int read_pos_cache = p_read_limit;
		ERR_FAIL_COND_V(rb_write_pos==read_pos_cache, false);
	}
	return true;
}

// The decoder reached the end: start again for a loop, else let the ring
// play out. A pad frame of silence after the last one lets the mixer
// interpolate up to it.
void AudioStreamOGGVorbis::end_of_input() {
	ov_clear(&decoder);
	if (file_access->is_open())
		file_access->close();
	// The ring positions are not touched, so the first frames of the next pass follow the last
	// ones of this pass without a gap.
	if (has_loop() && file_access->open(file, FileAccess::READ) == OK) {
		AudioServer::ScopedLock lock(server);
		if (open_decoder() == OK) {
			repeats++;
			return;
		}
	}
	AudioServer::ScopedLock lock(server);
	opened = false;
	input_ended = true;
	int write = rb_write_pos.load(std::memory_order_relaxed);
	if (free_frames(rb_read_pos.load(std::memory_order_acquire), write) > 0) {
		ring[write * 2] = ring[write * 2 + 1] = 0;
		rb_write_pos.store((write + 1) & RING_MASK, std::memory_order_release);
	}
}

// Decodes until the ring is full or the input ends; false on an error.
bool AudioStreamOGGVorbis::decode(int p_read_limit, int &r_free) {
	while (r_free > 0 && opened) {
		// Worked out anew on each pass, as a reopened file sets channels again. Stereo gives at
		// most 8192 frames, and r_free keeps the writer behind the reader.
		int frames = MIN(DECODE_VALUES / channels, r_free);
		long bytes = ov_read(&decoder, reinterpret_cast<char *>(decode_buffer), frames * channels * 2, &current_section);
		if (bytes < 0) {
			ERR_PRINT("Error reading OGG Vorbis File");
			return false;
		}
		if (bytes == 0) {
			end_of_input();
			// Either the file was reopened and decoding goes on, or opened is now false and the
			// loop ends.
			continue;
		}
		int decoded = int(bytes / channels / 2);
		if (!store_frames(decoded, p_read_limit))
			return false;
		r_free -= decoded;
	}
	return true;
}

void AudioStreamOGGVorbis::poll(float p_time) {
	if (status != PLAY || !server)
		return;
	// Read once for the whole poll: mix can only free more frames meanwhile, so an old value
	// understates the room and never overstates it.
	int read = rb_read_pos.load(std::memory_order_acquire);
	int write = rb_write_pos.load(std::memory_order_relaxed);
	float server_volume = get_audio_type() == MUSIC ? server->get_music_volume() : server->get_sfx_volume();
	double scaled = double(server_volume) * 255.0;
	// Keeps the low 8 bits: 1.0 gives 255 and 0.5 gives 127. The range test comes first because an
	// int cannot hold larger values.
	volume = scaled > -1e9 && scaled < 1e9 ? int(Uint8(int(scaled))) : 0;
	if (input_ended) {
		if (((write - read) & RING_MASK) <= 2) // every frame before the pad was read
			stop_playing();
		return;
	}
	int free = free_frames(read, write);
	// The channel test also protects decode, which divides by channels.
	if (free < MIN_DECODE_FRAMES || channels <= 0)
		return;
	decode(read, free);
}

void AudioStreamOGGVorbis::mix(Sint32 *p_buffer, int p_frames) {
	if (status.load(std::memory_order_acquire) != PLAY)
		return;
	int out_rate = server->get_stream_mix_rate();
	if (out_rate <= 0 || rate <= 0)
		return;
	// Source frames per output frame in fixed point: 44100 Hz into 22050 Hz gives 16384, which is
	// two frames.
	Sint64 increment = (Sint64(rate) << FRACTION_BITS) / out_rate;
	int read = rb_read_pos.load(std::memory_order_relaxed);
	int write = rb_write_pos.load(std::memory_order_acquire);
	if (increment <= 0 || read == write)
		return;
	// Every position read keeps its next frame inside the ring.
	Sint64 buffered = (write - read) & RING_MASK;
	// With 3 frames buffered and no fraction, room is 2 * 8192 - 1 = 16383. An increment of 8192
	// then allows one output frame, which reads the second buffered frame and has the third as its
	// neighbour.
	Sint64 room = ((buffered - 1) << FRACTION_BITS) - (mix_pos & ((1 << FRACTION_BITS) - 1)) - 1;
	int frames = int(MIN(Sint64(p_frames), room < 0 ? 0 : room / increment));
	int vol = volume.load(std::memory_order_relaxed);
	for (int i = 0; i < frames; i++) {
		// The ring has 2^14 frames and the fraction 13 bits, so masking to 27 bits wraps the
		// position exactly at the ring's end.
		mix_pos = int((mix_pos + increment) & MIX_POS_MASK);
		int index = mix_pos >> FRACTION_BITS;
		int fraction = mix_pos & ((1 << FRACTION_BITS) - 1);
		int next = (index + 1) & RING_MASK;
		for (int side = 0; side < 2; side++) {
			Sint32 a = ring[index * 2 + side];
			Sint32 b = ring[next * 2 + side];
			// Added, not stored, so other streams in the same buffer survive. A 16-bit value times
			// a volume of at most 255 stays within 24 bits, and the product with the fraction fits
			// in 32.
			p_buffer[i * 2 + side] += (a + (((b - a) * fraction) >> FRACTION_BITS)) * vol;
		}
	}
	// Published after the last read, so poll cannot overwrite a frame that is still in use here.
	rb_read_pos.store(mix_pos >> FRACTION_BITS, std::memory_order_release);
}

void AudioStreamOGGVorbis::set(String p_path, const Variant &p_value) {
	if (p_path != "file")
		return;
	String path = p_value.get_string();
	if (path.empty()) {
		clear_stream();
		stop_playing();
		file = String();
	} else {
		// Cleared first because load_stream can return before it reaches file.
		file = String();
		load_stream(path);
	}
}

Variant AudioStreamOGGVorbis::get(String p_path) const {
	if (p_path == "file")
		return file;
	return Variant();
}

void AudioStreamOGGVorbis::get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::STRING, "file"));
}

IAPI::PropertyHint AudioStreamOGGVorbis::get_property_hint(String p_path) const {
	if (p_path == "file")
		return PropertyHint(PropertyHint::HINT_FILE, ".ogg", Variant(), "Set to load an OGG-Vorbis stream.");
	return PropertyHint();
}

AudioStreamOGGVorbis::AudioStreamOGGVorbis() :
		file_access(FileAccess::create()) {
	callbacks.read_func = read_callback;
	callbacks.seek_func = seek_callback;
	callbacks.close_func = close_callback;
	callbacks.tell_func = tell_callback;
	memset(ring, 0, sizeof(ring));
}

AudioStreamOGGVorbis::~AudioStreamOGGVorbis() {
	// Both run before the file object goes, since the decoder reads and closes through it, and
	// before the ring goes, since mix reads from it.
	clear_stream();
	stop_playing();
	if (file_access)
		memdelete(file_access);
}
