#include "audio/audio_server.h"

AudioServer *AudioServer::singleton = nullptr;

AudioServer *AudioServer::get_singleton() {
	return singleton;
}

AudioServer::AudioServer() :
		replaced(singleton) {
	singleton = this;
}

AudioServer::~AudioServer() {
	if (singleton == this)
		singleton = replaced;
}
