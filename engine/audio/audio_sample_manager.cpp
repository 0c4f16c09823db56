#include "audio/audio_sample_manager.h"

AudioSampleManager *AudioSampleManager::singleton = nullptr;

AudioSampleManager *AudioSampleManager::get_singleton() {
	return singleton;
}

AudioSampleManager::AudioSampleManager() :
		replaced(singleton) {
	singleton = this;
}

// Hand the singleton back to whatever this one replaced, so nothing reaches
// a destroyed store through get_singleton().
AudioSampleManager::~AudioSampleManager() {
	if (singleton == this)
		singleton = replaced;
}
