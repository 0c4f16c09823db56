#include "audio/audio_server.h"

AudioServer *AudioServer::singleton = nullptr;

AudioServer *AudioServer::get_singleton() {
	return singleton;
}

AudioServer::AudioServer() :
		replaced(singleton) {
	singleton = this;
}

// Servers form a chain from the singleton through the ones each replaced.
// Leaving it anywhere links the server above to the one below, so no
// later hand-back reaches this one.
AudioServer::~AudioServer() {
	if (singleton == this) {
		singleton = replaced;
		return;
	}
	for (AudioServer *above = singleton; above; above = above->replaced) {
		if (above->replaced == this) {
			above->replaced = replaced;
			return;
		}
	}
}
