// XM module stream: ticks the player from the mixer's chunk signal.
#include "audio/audio_stream_xm.h"

#include "audio/audio_mixer.h"
#include "audio/audio_server.h"
#include "audio/xm_loader.h"
#include "os/memory.h"
#include "types/error_macros.h"

namespace {

// The audio lock for a scope, when there is a server to lock.
class ServerLock {
	AudioServer *server;

public:
	explicit ServerLock(AudioServer *p_server) :
			server(p_server) {
		if (server)
			server->lock();
	}
	~ServerLock() {
		if (server)
			server->unlock();
	}
	// A copy would unlock the server a second time.
	ServerLock(const ServerLock &) = delete;
	ServerLock &operator=(const ServerLock &) = delete;
};

// Low 8 bits of a volume scaled by 255, truncated: 1.5 gives 126. Values a
// 32-bit integer cannot hold give 0.
int scaled_volume(float p_volume) {
	double scaled = double(p_volume) * 255.0;
	// A NaN fails both comparisons and gives 0. Negative values wrap: -0.5 scales to -127 and
	// gives 129.
	return scaled > -2e9 && scaled < 2e9 ? int(Uint8(int(scaled))) : 0;
}

} // namespace

Method1<unsigned int> AudioStreamXM::chunk_method() {
	Method1<unsigned int> method;
	method.set(this, &AudioStreamXM::on_mix_chunk);
	return method;
}

// Needs a server; the chunk signal is connected only when there is one.
void AudioStreamXM::update_volume() {
	float server_volume = get_audio_type() == MUSIC ? server->get_music_volume() : server->get_sfx_volume();
	volume.store(scaled_volume(server_volume), std::memory_order_relaxed);
}

// Spends the chunk's time on ticks. With a countdown of 20000 and ticks of 20000, a chunk of 50000
// ticks twice and leaves a countdown of 10000. While paused the countdown stands still, so
// playback resumes partway through a tick.
void AudioStreamXM::on_mix_chunk(unsigned int p_usec) {
	if (status.load(std::memory_order_acquire) != PLAY)
		return;
	update_volume();
	while (p_usec != 0) {
		if (int(p_usec) < tick_countdown) {
			tick_countdown -= int(p_usec);
			return;
		}
		p_usec -= unsigned(tick_countdown);
		tick();
		// Must be above 0, or the loop would tick without using up any time.
		tick_countdown = player.tick_usec();
	}
}

void AudioStreamXM::tick() {
	player.tick_once(mixer, volume.load(std::memory_order_relaxed));
	// A lower order position than after the previous tick, such as 0 after 7, means the song went
	// back, which counts as a repeat.
	if (player.order_position < last_order)
		repeats.fetch_add(1, std::memory_order_release);
	last_order = player.order_position;
}

// For callers that already hold the audio lock.
void AudioStreamXM::stop_voices_locked() {
	player.stop_voices(mixer);
}

void AudioStreamXM::stop_voices() {
	ServerLock lock(server);
	stop_voices_locked();
}

void AudioStreamXM::set_status(int p_status) {
	ServerLock lock(server); // the audio thread sees either state, never a mix
	int current = status.load(std::memory_order_relaxed);
	if (p_status == current)
		return;
	// Play after a stop starts from the top, while play after a pause skips these branches and
	// only stores the status, so the song goes on where it was.
	if (p_status == PLAY && current == STOP) {
		player.reset_player();
		repeats.store(0, std::memory_order_release);
		last_order = 0;
		if (song.length == 0)
			return; // nothing to play: stays stopped
		player.playing = true;
	} else if (p_status == PAUSE && current == STOP) {
		return;
	} else if (p_status == PAUSE || p_status == STOP) {
		// Ticks cease with the new status, so voices left sounding would have nothing to end them.
		stop_voices_locked();
	}
	status.store(p_status, std::memory_order_release);
}

void AudioStreamXM::swap_song(XMSong &p_song) {
	XMSong old;
	{
		ServerLock lock(server);
		// The voices go first, because they play samples that belong to the old song.
		stop_voices_locked();
		old = song;
		song = p_song;
		// The tables change hands by pointer, so emptying p_song leaves them with a single owner.
		p_song = XMSong();
		player.reset_player(); // no channel may point into the old song
		player.playing = true;
		last_order = 0;
	}
	// Done after the lock is released, so the audio thread does not wait for the freeing.
	XMLoader::free_song(&old, old.pattern_count, old.instrument_count);
}

String AudioStreamXM::get_name() const {
	return String(song.name);
}

void AudioStreamXM::set(String p_path, const Variant &p_value) {
	if (p_path != "file")
		return;
	String path = p_value.get_string();
	// Loaded into a local song without the lock, so the current one plays on while the file is
	// read.
	XMSong loaded;
	if (!path.empty() && XMLoader::load_song(file_access, path, &loaded) != OK)
		return; // the song playing and file stay as they were
	swap_song(loaded);
	file = path;
}

Variant AudioStreamXM::get(String p_path) const {
	if (p_path == "file")
		return file;
	return Variant();
}

void AudioStreamXM::get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::STRING, "file"));
}

IAPI::PropertyHint AudioStreamXM::get_property_hint(String p_path) const {
	if (p_path == "file")
		return PropertyHint(PropertyHint::HINT_FILE, ".xm", Variant(), "Set to load an XM-format song.");
	return PropertyHint();
}

AudioStreamXM::AudioStreamXM() :
		server(AudioServer::get_singleton()),
		mixer(server ? server->get_mixer() : nullptr),
		file_access(FileAccess::create()) {
	// The player keeps this address for life; swap_song therefore changes the contents of song in
	// place.
	player.song = &song;
	player.reset_player();
	player.playing = true;
	ERR_FAIL_COND(!server);
	ERR_FAIL_COND(!mixer);
	ServerLock lock(server);
	mixer->mix_chunk_signal.connect(chunk_method());
}

AudioStreamXM::~AudioStreamXM() {
	{
		// Under the lock no chunk is running, and after the disconnect none will reach this
		// object, so the song can be freed below.
		ServerLock lock(server);
		if (mixer)
			mixer->mix_chunk_signal.disconnect(chunk_method());
		stop_voices_locked();
	}
	XMLoader::free_song(&song, song.pattern_count, song.instrument_count);
	if (file_access)
		memdelete(file_access);
}
