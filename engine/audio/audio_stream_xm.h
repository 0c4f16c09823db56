#ifndef AUDIO_STREAM_XM_H
#define AUDIO_STREAM_XM_H

#include <atomic>

#include "audio/audio_stream.h"
#include "audio/xm_player.h"
#include "types/signals/method.h"
#include "os/file_access.h"

class AudioMixer;
class AudioServer;

// Plays an XM module on voices of the software mixer: the player ticks on
// the audio thread, inside the mixer's chunk signal, each chunk adding its
// length to the time that decides when the next tick falls.
//
// Threads: on_mix_chunk and everything the player does run on the audio
// thread, which holds the audio lock while it mixes. The main thread changes
// the player, the song and the status only under that lock, so a tick never
// sees a half-changed player or a freed song. The server and mixer are the
// ones the stream registered with at construction; both must outlive it.
class AudioStreamXM : public AudioStream {
	AudioServer *server; // null when none existed: the stream stays silent
	AudioMixer *mixer;
	XMSong song; // owns its tables; the empty song when nothing is loaded
	XMPlayer player; // plays song
	std::atomic<int> repeats{ 0 };
	int last_order = 0; // order position after the previous tick
	int tick_countdown = 20000; // microseconds until the next tick
	FileAccess *file_access; // owned; null without a platform file class
	std::atomic<int> status{ STOP };
	std::atomic<int> volume{ 255 }; // written by the audio thread only
	String file;

	Method1<unsigned int> chunk_method();
	void update_volume();
	void tick();
	// Puts p_song in place of the current one (p_song is left empty) and
	// frees the old one.
	void swap_song(XMSong &p_song);
	void stop_voices_locked();

public:
	IOBJ_TYPE(AudioStreamXM, AudioStream)

	// Audio thread, once per mixer chunk, with the chunk's length.
	void on_mix_chunk(unsigned int p_usec);
	void stop_voices();
	const XMPlayer &get_player() const { return player; }

	int get_status() const override { return status.load(std::memory_order_acquire); }
	void set_status(int p_status) override;
	String get_name() const override;
	void set_volume(float p_volume) override {}
	float get_volume() const override { return 1.0f; }
	int get_length() const override { return -1; }
	int get_pos() const override { return 0; }
	int seek(Uint32 p_pos) override { return 0; }
	int get_repeats() const override { return repeats.load(std::memory_order_acquire); }
	int get_BPM() const override { return -1; }
	Uint64 get_BPM_sync() const override { return 0; }

	void set(String p_path, const Variant &p_value) override;
	Variant get(String p_path) const override;
	void get_property_list(List<PropertyInfo> *p_list) const override;
	PropertyHint get_property_hint(String p_path) const override;

	AudioStreamXM();
	~AudioStreamXM() override;
};

#endif
