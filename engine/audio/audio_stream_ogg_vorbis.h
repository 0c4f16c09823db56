#ifndef AUDIO_STREAM_OGG_VORBIS_H
#define AUDIO_STREAM_OGG_VORBIS_H

#include <atomic>
#include <tremor/ivorbisfile.h>

#include "audio/audio_stream.h"
#include "os/file_access.h"

class AudioServer;

// Streams an Ogg Vorbis file: the main thread decodes ahead (poll) into a
// ring of 16-bit stereo frames, and the audio thread resamples the ring into
// each mix pass of the server it registered with.
//
// The ring is single-producer (poll moves rb_write_pos after writing
// frames), single-consumer (mix moves rb_read_pos after reading them) and
// takes no lock; it holds the frames from rb_read_pos up to rb_write_pos and
// at most RB_LEN - 1, so a full ring never looks empty. The decoder, the
// open file, the status together with the output-stream registration, and
// channels and rate change only under the server's audio lock, so mix never
// runs across those changes.
class AudioStreamOGGVorbis : public AudioStream {
public:
	enum {
		RB_LEN = 16384, // ring frames
		DECODE_VALUES = 16384, // 16-bit values Tremor decodes into at once
		MIN_DECODE_FRAMES = 2048, // smaller top-ups wait for more room
		FRACTION_BITS = 13,
		MIX_POS_MASK = (1 << 27) - 1 // the ring's length in fixed point
	};

private:
	FileAccess *file_access; // owned; null without a platform file class
	ov_callbacks callbacks;
	Sint16 decode_buffer[DECODE_VALUES];
	Sint16 ring[RB_LEN * 2]; // left, right per frame
	int mix_pos = 0; // audio thread only: ring position << FRACTION_BITS
	String file;
	bool opened = false; // the file is open and the decoder valid
	// The end of a file that does not loop was decoded: the ring plays out,
	// then poll stops the stream.
	bool input_ended = false;
	std::atomic<int> status{ STOP };
	OggVorbis_File decoder;
	int channels = 0;
	int rate = 0;
	int current_section = 0;
	int repeats = 0;
	std::atomic<int> volume{ 255 };
	AudioServer *server = nullptr; // the one whose lock and output we use

	static size_t read_callback(void *p_buffer, size_t p_size, size_t p_count, void *p_file);
	static int seek_callback(void *p_file, ogg_int64_t p_offset, int p_whence);
	static int close_callback(void *p_file);
	static long tell_callback(void *p_file);

	Method1<float> poll_method();
	Method2<Sint32 *, int> mix_method();
	Error open_decoder();
	void end_of_input();
	void stop_playing();
	int free_frames(int p_read, int p_write) const;
	bool store_frames(int p_frames, int p_read_limit);
	bool decode(int p_read_limit, int &r_free);

protected:
	std::atomic<int> rb_read_pos{ 0 };
	std::atomic<int> rb_write_pos{ 0 };

public:
	IOBJ_TYPE(AudioStreamOGGVorbis, AudioStream)

	// Opens p_path and reads its headers; the stream stays stopped.
	Error load_stream(String p_path);
	// Closes the open file, if any, and stops.
	void clear_stream();
	// Tops up the ring while playing; decodes only with MIN_DECODE_FRAMES
	// free. p_time is not used.
	void poll(float p_time);
	// Output-stream callback (audio thread): adds p_frames stereo frames.
	void mix(Sint32 *p_buffer, int p_frames);

	int get_status() const override { return status.load(std::memory_order_acquire); }
	void set_status(int p_status) override;
	String get_name() const override { return String(); }
	void set_volume(float p_volume) override {}
	float get_volume() const override { return 1.0f; }
	int get_length() const override { return 0; }
	int get_pos() const override { return -1; }
	int seek(Uint32 p_pos) override { return 0; }
	int get_repeats() const override { return repeats; }
	int get_BPM() const override { return -1; }
	Uint64 get_BPM_sync() const override { return 0; }

	void set(String p_path, const Variant &p_value) override;
	Variant get(String p_path) const override;
	void get_property_list(List<PropertyInfo> *p_list) const override;
	PropertyHint get_property_hint(String p_path) const override;

	AudioStreamOGGVorbis();
	~AudioStreamOGGVorbis() override;
};

#endif
