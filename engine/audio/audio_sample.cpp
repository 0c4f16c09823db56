// Sample resource: loads, plays and describes one stored sample.
#include "audio/audio_sample.h"

#include "fileio/audio_loader.h"
#include "os/memory.h"
#include "types/error_macros.h"

namespace {

// Ties one stored sample to the effect it started last, holding both as ids: load fills the sample
// id through AudioLoader, play and play_multi hand it to the audio server and keep the effect id
// that change, get_fx_params, stop and is_playing use. A load must succeed before playing, and an
// effect must be started before it can be changed. Server and store are looked up at each call, as
// either may be absent.
AudioServer *server() {
	return AudioServer::get_singleton();
}

} // namespace

// Resets id even when the store is already gone, so a second call frees nothing.
void AudioSample::free_loaded_sample() {
	AudioSampleManager *store = AudioSampleManager::get_singleton();
	if (id != AUDIO_SAMPLE_INVALID_ID && store)
		store->free_sample(id);
	id = AUDIO_SAMPLE_INVALID_ID;
}

Error AudioSample::load(String p_file) {
	free_loaded_sample();
	// Cleared before the attempt and set only after success, so a failed load leaves no name for
	// get_property_list to offer.
	file = String();
	id = AudioLoader::load_sample(p_file);
	if (id == AUDIO_SAMPLE_INVALID_ID)
		return ERR_FILE_CANT_OPEN;
	file = p_file;
	// Sent last, so a listener that reads the properties back finds the new id and file.
	property_changed_signal.call(String());
	return OK;
}

void AudioSample::play(const AudioServer::FxParams *p_params) {
	ERR_FAIL_COND(id==AUDIO_SAMPLE_INVALID_ID);
	ERR_FAIL_COND(!server());
	// The software server only queues this stop, so the old effect can still hold its slot when
	// the new one is given another.
	if (sfxid != AUDIO_FX_INVALID_ID)
		server()->stop_fx(sfxid);
	sfxid = server()->play_fx(id, p_params);
}

bool AudioSample::play_multi(const AudioServer::FxParams *p_params) {
	ERR_FAIL_COND_V(id==AUDIO_SAMPLE_INVALID_ID, false);
	ERR_FAIL_COND_V(!server(), false);
	// Earlier effects keep sounding but are forgotten here: stop and change reach the newest one.
	// A refusal overwrites sfxid too.
	sfxid = server()->play_fx(id, p_params);
	return sfxid != AUDIO_FX_INVALID_ID;
}

void AudioSample::change(const AudioServer::FxParams *p_params) {
	ERR_FAIL_COND(sfxid==AUDIO_FX_INVALID_ID);
	ERR_FAIL_COND(!p_params);
	ERR_FAIL_COND(!server());
	server()->change_fx(sfxid, p_params);
}

Error AudioSample::get_fx_params(AudioServer::FxParams *p_params) const {
	ERR_FAIL_COND_V(sfxid==AUDIO_FX_INVALID_ID, FAILED);
	ERR_FAIL_COND_V(!p_params, FAILED);
	ERR_FAIL_COND_V(!server(), FAILED);
	return server()->get_fx_params(sfxid, p_params);
}

void AudioSample::stop() {
	// Silent when there is nothing to stop, where change reports it.
	if (sfxid == AUDIO_FX_INVALID_ID || !server())
		return;
	server()->stop_fx(sfxid);
	sfxid = AUDIO_FX_INVALID_ID;
}

bool AudioSample::is_playing() const {
	ERR_FAIL_COND_V(!server(), false);
	return server()->is_fx_active(sfxid);
}

bool AudioSample::is_loaded() const {
	AudioSampleManager *store = AudioSampleManager::get_singleton();
	// check accepts the invalid id without a report, so this can be polled before any load.
	return store && store->check(id);
}

void AudioSample::set(String p_path, const Variant &p_value) {
	// Read-only: the properties describe the stored sample.
}

Variant AudioSample::get(String p_path) const {
	if (!is_loaded())
		return Variant();
	// Needs no null test: is_loaded is false without a store.
	AudioSampleManager *store = AudioSampleManager::get_singleton();
	if (p_path == "length")
		return store->get_length(id);
	if (p_path == "rate (hz)")
		return store->get_mix_rate(id);
	if (p_path == "format") {
		AudioSampleFormat format = store->get_format(id);
		if (format == AUDIO_SAMPLE_FORMAT_PCM8)
			return "PCM8";
		if (format == AUDIO_SAMPLE_FORMAT_PCM16)
			return "PCM16";
		return Variant();
	}
	if (p_path == "stereo")
		return store->is_stereo(id);
	if (p_path == "loop_type")
		return int(store->get_loop_type(id));
	if (p_path == "loop_begin")
		return store->get_loop_begin(id);
	if (p_path == "loop_end")
		return store->get_loop_end(id);
	if (p_path == "file")
		return file;
	return Variant();
}

void AudioSample::get_property_list(List<PropertyInfo> *p_list) const {
	// The other properties are listed even with nothing loaded, when get answers with an empty
	// Variant.
	if (!file.empty())
		p_list->push_back(PropertyInfo(Variant::STRING, "file", PropertyInfo::USAGE_CREATION_PARAM));
	p_list->push_back(PropertyInfo(Variant::INT, "length"));
	p_list->push_back(PropertyInfo(Variant::INT, "rate (hz)"));
	p_list->push_back(PropertyInfo(Variant::STRING, "format"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "stereo"));
	p_list->push_back(PropertyInfo(Variant::INT, "loop_type"));
	p_list->push_back(PropertyInfo(Variant::INT, "loop_begin"));
	p_list->push_back(PropertyInfo(Variant::INT, "loop_end"));
}

IAPI::PropertyHint AudioSample::get_property_hint(String p_path) const {
	if (p_path == "file")
		return PropertyHint(PropertyHint::HINT_FILE, ".wav;.ogg");
	if (p_path == "length" || p_path == "loop_begin" || p_path == "loop_end")
		return PropertyHint(PropertyHint::HINT_RANGE, "0,10000000");
	// Listed in the order of AudioSampleLoop, whose number get returns: 0, 1, 2.
	if (p_path == "loop_type")
		return PropertyHint(PropertyHint::HINT_ENUM, "Disabled,Forward,Ping-Poing");
	if (p_path == "rate (hz)")
		return PropertyHint(PropertyHint::HINT_RANGE, "1,192000");
	return PropertyHint();
}

Variant AudioSample::call(String p_method, const List<Variant> &p_params) {
	if (p_method == "load") {
		ERR_FAIL_COND_V(p_params.size()!=1, Variant());
		load(p_params.begin()->get().get_string());
	} else if (p_method == "play") {
		play();
	} else if (p_method == "play_multi") {
		play_multi();
	} else if (p_method == "stop") {
		stop();
	}
	// Results are dropped: after a load by name, is_loaded tells whether it worked.
	return Variant();
}

void AudioSample::get_method_list(List<MethodInfo> *p_list) const {
	MethodInfo load_method("load");
	load_method.parameters.push_back(MethodInfo::ParamInfo(Variant::STRING, "file", PropertyHint(PropertyHint::HINT_FILE, ".wav;.ogg")));
	p_list->push_back(load_method);
	p_list->push_back(MethodInfo("play"));
	p_list->push_back(MethodInfo("play_multi"));
	p_list->push_back(MethodInfo("stop"));
}

IAPIRef AudioSample::IAPI_DEFAULT_INSTANCE_FUNC(const String &p_type, const Table<String, Variant> &p_params) {
	AudioSample *sample = memnew(AudioSample);
	ERR_FAIL_COND_V(!sample, IAPIRef());
	IAPIRef ref(sample);
	// A failed load is not passed on: the caller gets a valid reference to an empty sample.
	if (const Variant *path = p_params.getptr("file"))
		sample->load(path->get_string());
	return ref;
}

AudioSample::~AudioSample() {
	free_loaded_sample();
}
