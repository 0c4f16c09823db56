#ifndef AUDIO_SERVER_H
#define AUDIO_SERVER_H

// The engine's entry point to sound. The platform's server implements the
// audio lock, under which the mixing thread does not run. The sound effect,
// stream and mixer operations come with the audio subsystem.
class AudioServer {
	static AudioServer *singleton;
	AudioServer *replaced;

public:
	// The last server constructed; null before the first.
	static AudioServer *get_singleton();

	virtual void lock() = 0;
	virtual void unlock() = 0;

	AudioServer();
	// Hands the singleton back to the server this one replaced.
	virtual ~AudioServer();
	AudioServer(const AudioServer &) = delete;
	AudioServer &operator=(const AudioServer &) = delete;
};

#endif
