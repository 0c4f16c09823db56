#include "engine_test.h"

#include "audio/audio_server.h"

// The singleton hand-back of audio servers made and destroyed in any
// order: get_singleton never names a destroyed server.

namespace {

class IdleServer : public AudioServer {
public:
	AudioMixer *get_mixer() override { return nullptr; }
	void request_output_stream(const Method2<Sint32 *, int> &p_stream) override {}
	void cancel_output_stream(const Method2<Sint32 *, int> &p_stream) override {}
	int get_stream_mix_rate() const override { return 0; }
	int play_fx(AudioSampleID p_sample, const FxParams *p_fx_params) override { return AUDIO_FX_INVALID_ID; }
	void change_fx(int p_fx, const FxParams *p_fx_params) override {}
	Error get_fx_params(int p_fx, FxParams *p_fx_params) const override { return ERR_INVALID_PARAMETER; }
	bool is_fx_active(int p_fx) const override { return false; }
	void stop_fx(int p_fx) override {}
	void lock() override {}
	void unlock() override {}
};

class AudioServerSingleton : public EngineTest {};

TEST_F(AudioServerSingleton, DestroyingAnyServerHandsBackALiveOne) {
	AudioServer *before = AudioServer::get_singleton();
	IdleServer *platform = memnew(IdleServer);
	IdleServer *first = memnew(IdleServer);
	IdleServer *second = memnew(IdleServer);
	EXPECT_EQ(AudioServer::get_singleton(), second);
	memdelete(first); // not the singleton: leaves the chain
	EXPECT_EQ(AudioServer::get_singleton(), second);
	memdelete(second); // hands back past the destroyed one
	EXPECT_EQ(AudioServer::get_singleton(), platform);
	memdelete(platform);
	EXPECT_EQ(AudioServer::get_singleton(), before);
}

} // namespace
