#ifndef AUDIO_SAMPLE_H
#define AUDIO_SAMPLE_H

#include "audio/audio_server.h"
#include "types/iapi/iapi.h"

// A sound-effect resource: owns one sample of the store (loaded from a file
// through the audio loaders) and plays it as effects of the audio server.
// It remembers the effect started last; the effects themselves belong to the
// server. Its properties are read-only views of the stored sample; "file"
// is its creation parameter. Main thread only.
class AudioSample : public IAPI {
	int sfxid = AUDIO_FX_INVALID_ID; // effect started last
	AudioSampleID id = AUDIO_SAMPLE_INVALID_ID; // owned sample
	String file; // what id was loaded from; empty when none

	void free_loaded_sample();

public:
	IOBJ_TYPE(AudioSample, IAPI)

	// Frees the sample held before; on failure the resource is empty.
	Error load(String p_file);
	// Stops the effect started last, then starts a new one. Null
	// parameters: the defaults.
	void play(const AudioServer::FxParams *p_params = nullptr);
	void play(const AudioServer::FxParams &p_params) { play(&p_params); }
	// Starts one more effect; false when there is no sample or the server
	// refused it.
	bool play_multi(const AudioServer::FxParams *p_params = nullptr);
	bool play_multi(const AudioServer::FxParams &p_params) { return play_multi(&p_params); }
	void change(const AudioServer::FxParams *p_params);
	void change(const AudioServer::FxParams &p_params) { change(&p_params); }
	Error get_fx_params(AudioServer::FxParams *p_params) const;
	Error get_fx_params(AudioServer::FxParams &r_params) const { return get_fx_params(&r_params); }
	void stop();
	bool is_playing() const;
	bool is_loaded() const;
	int get_sample_ID() const { return id; }
	int get_sfx_ID() const { return sfxid; }

	void set(String p_path, const Variant &p_value) override;
	Variant get(String p_path) const override;
	void get_property_list(List<PropertyInfo> *p_list) const override;
	PropertyHint get_property_hint(String p_path) const override;
	Variant call(String p_method, const List<Variant> &p_params) override;
	void get_method_list(List<MethodInfo> *p_list) const override;

	// Create function of the type "AudioSample": loads "file" when given.
	static IAPIRef IAPI_DEFAULT_INSTANCE_FUNC(const String &p_type, const Table<String, Variant> &p_params);

	AudioSample() {}
	~AudioSample() override;
};

#endif
