/*
 * Checks how a SoundNode turns its place relative to the current camera into volume and pan, and
 * how it follows the effects it started. A recording server notes the parameters and still passes
 * them on to the software mixer, so effects really start and stop. Starts and stops take hold only
 * in a mix pass, so tests alternate mix_locked with update_effects before looking at the changes.
 */
#include "audio/audio_test_support.h"
#include "fileio/audio_format_loader_wav.h"
#include "fileio/wav_test_support.h"
#include "scene/nodes/camera_node.h"
#include "scene/nodes/sound_node.h"
#include "scene/scene_test_support.h"

namespace {

// The software server, noting the parameters each effect was started and
// changed with.
class RecordingAudioServer : public TestAudioServer {
public:
	// Parameters of each start, in call order; a start without any is noted as the defaults.
	std::vector<FxParams> played;
	std::vector<std::pair<int, FxParams> > changes;

	int play_fx(AudioSampleID p_sample, const FxParams *p_fx_params) override {
		played.push_back(p_fx_params ? *p_fx_params : FxParams());
		return TestAudioServer::play_fx(p_sample, p_fx_params);
	}
	void change_fx(int p_fx, const FxParams *p_fx_params) override {
		// Unlike play_fx, this reads the parameters without a null check, so callers must pass
		// some.
		changes.push_back({ p_fx, *p_fx_params });
		TestAudioServer::change_fx(p_fx, p_fx_params);
	}
};

// The loader registry keeps what it is given for the whole process.
void register_wav_loader_once() {
	static AudioFormatLoaderWAV *loader = nullptr;
	// SetUp runs for each test, but the static pointer lets only the first one register a loader.
	if (!loader) {
		loader = new AudioFormatLoaderWAV;
		AudioLoader::add_audio_format_loader(loader);
	}
}

class SoundNodeTest : public SceneTest {
protected:
	TempDir tmp;
	RecordingAudioServer *server = nullptr;
	IRef<SceneNode> root;
	IRef<AudioSample> sample;

	void SetUp() override {
		SceneTest::SetUp();
		FileAccessPosix::set_as_default();
		register_wav_loader_once();
		server = memnew(RecordingAudioServer);
		root = make_scene("root");
		loop->set_scene_tree(root);
		WavBytes samples;
		// A ramp from 0 to 9900, repeated every 100 samples. 4410 samples outlast the few passes
		// of 64 mixed here, so the effect does not end before it is stopped.
		for (int i = 0; i < 4410; i++)
			wav_put16(samples, uint32_t(i % 100) * 100);
		write_bytes(tmp / "beep.wav", wav_file({ wav_fmt(1, 16, 44100), wav_data(samples) }));
		sample = IRef<AudioSample>(memnew(AudioSample));
		ASSERT_EQ(sample->load(String::from_utf8((tmp / "beep.wav").c_str())), OK);
	}
	void TearDown() override {
		// The sample, the tree and the nodes are released before the server, so that none of them
		// outlives it.
		sample = IRef<AudioSample>();
		loop->set_scene_tree(IRef<SceneNode>());
		root = IRef<SceneNode>();
		memdelete(server);
		SceneTest::TearDown();
	}
	// Replaces the current camera, so a test may call it again to listen from another place.
	IRef<CameraNode> make_current_camera(const Matrix4 &p_place) {
		IRef<CameraNode> camera = memnew(CameraNode);
		root->add_child(camera);
		camera->set_global_matrix(p_place);
		loop->set_current_camera(camera);
		return camera;
	}
	IRef<SoundNode> make_sound(const Vector3 &p_at) {
		IRef<SoundNode> node = memnew(SoundNode);
		root->add_child(node);
		Matrix4 place;
		node->set_global_matrix(place.load_translate(p_at));
		return node;
	}
};

// The camera looks along -Z with +X to its right.
TEST_F(SoundNodeTest, VolumeFallsWithTheSquaredDistanceAndPanFollowsTheRightAxis) {
	struct Case {
		Vector3 at;
		float volume, pan;
	};
	// Volume is 1 - d * d / 900, which reaches 0 at distance 30: at 10 it is 1 - 100 / 900, about
	// 0.889. At 40 the formula would give a negative value, so 0 is expected. At the camera itself
	// there is no direction, and the pan stays in the middle.
	const Case cases[] = {
		{ Vector3(0, 0, -10), 1.0f - 100.0f / 900.0f, 0.5f },
		{ Vector3(3, 0, 0), 1.0f - 9.0f / 900.0f, 1.0f },
		{ Vector3(-3, 0, 0), 1.0f - 9.0f / 900.0f, 0.0f },
		{ Vector3(0, 0, 0), 1.0f, 0.5f },
		{ Vector3(0, 3, 0), 1.0f - 9.0f / 900.0f, 0.5f },
		{ Vector3(0, 0, 30), 0.0f, 0.5f },
		{ Vector3(0, 0, -40), 0.0f, 0.5f },
	};
	Matrix4 camera_place;
	camera_place.load_translate(1, 2, 3);
	make_current_camera(camera_place);
	for (const Case &c : cases) {
		// Camera and sounds are shifted alike, so only their relative position may count.
		SoundNode::SoundPositionData data = SoundNode::get_sound_position_data(c.at + Vector3(1, 2, 3));
		EXPECT_NEAR(data.volume, c.volume, 1e-5) << c.at.x << "," << c.at.y << "," << c.at.z;
		EXPECT_NEAR(data.pan, c.pan, 1e-5) << c.at.x << "," << c.at.y << "," << c.at.z;
	}
	Matrix4 turned; // a quarter turn to the left: its right is -Z
	make_current_camera(turned.rotate_y(float(Math_PI / 2)));
	EXPECT_NEAR(SoundNode::get_sound_position_data(Vector3(0, 0, -3)).pan, 1.0f, 1e-5);
}

TEST_F(SoundNodeTest, WithoutACameraNothingIsHeardOrPlayed) {
	SoundNode::SoundPositionData data = SoundNode::get_sound_position_data(Vector3());
	EXPECT_EQ(data.volume, 0.0f);
	EXPECT_EQ(data.pan, 0.5f);
	IRef<SoundNode> node = make_sound(Vector3());
	node->play_multi(sample, 0.0f);
	EXPECT_TRUE(server->played.empty());
	make_current_camera(Matrix4());
	// Exactly at the distance where the volume reaches 0; the effect isn't even started, and the
	// node asks for no callbacks.
	IRef<SoundNode> far = make_sound(Vector3(0, 0, -30));
	far->play_multi(sample, 0.0f);
	EXPECT_TRUE(server->played.empty());
	EXPECT_EQ(far->get_process_flags(), 0);
	expect_no_reports();
}

// The effect starts with the given parameters, is positioned at once and
// followed in the post phase until it ends.
TEST_F(SoundNodeTest, PlayedEffectsAreFollowedUntilTheyEnd) {
	make_current_camera(Matrix4());
	IRef<SoundNode> node = make_sound(Vector3(0, 0, -10));
	EXPECT_EQ(node->get_process_flags(), 0);
	node->play_multi(sample, 0.0f);
	ASSERT_EQ(server->played.size(), 1u);
	// With a variation of 0 the rate is exactly 1, whatever the random number.
	EXPECT_EQ(server->played[0].rate_shift, 1.0f);
	// The software server has no parameters for an effect before its first
	// mix pass and says so; the node positions it in the next frame.
	take_reports();
	server->mix_locked(44100, 64);
	node->update_effects();
	ASSERT_FALSE(server->changes.empty());
	EXPECT_EQ(server->changes.back().first, sample->get_sfx_ID());
	EXPECT_NEAR(server->changes.back().second.volume, 0.889f, 1e-3);
	EXPECT_EQ(server->changes.back().second.pan, 0.5f);
	// Following needs callbacks, so the flags are set while an effect runs and return to 0 once
	// the last has ended.
	EXPECT_EQ(node->get_process_flags(), 33);

	// Straight to the right of the camera, which moves the pan from the middle to 1.
	node->set_global_matrix(Matrix4().load_translate(3, 0, 0));
	server->mix_locked(44100, 64);
	node->update_effects();
	EXPECT_EQ(server->changes.back().second.pan, 1.0f);
	EXPECT_EQ(node->get_process_flags(), 33);

	server->stop_fx(sample->get_sfx_ID());
	server->mix_locked(44100, 64); // the stop takes effect in the mix pass
	node->update_effects();
	EXPECT_EQ(node->get_sfx_count(), 0);
	EXPECT_EQ(node->get_process_flags(), 0);
	expect_no_reports();
}

TEST_F(SoundNodeTest, InvalidAndRepeatedIdsChangeNothing) {
	make_current_camera(Matrix4());
	IRef<SoundNode> node = make_sound(Vector3());
	node->add_sfx(AUDIO_FX_INVALID_ID);
	EXPECT_EQ(node->get_sfx_count(), 0);
	EXPECT_EQ(node->get_process_flags(), 0);
	// Started through the sample, so the node doesn't know of the effect until its ID is added.
	sample->play_multi(AudioServer::FxParams());
	server->mix_locked(44100, 64); // the effect gets its voice
	node->add_sfx(sample->get_sfx_ID());
	node->add_sfx(sample->get_sfx_ID());
	EXPECT_EQ(node->get_sfx_count(), 1);

	// The null reference itself reports the call, and the effect already followed stays the only
	// one.
	node->play_multi(IRef<AudioSample>(), 0.0f);
	expect_single_report("types/iapi/iref.h", "Condition ' !shared ' failed. returned: 0");
	EXPECT_EQ(node->get_sfx_count(), 1);
}

TEST_F(SoundNodeTest, PitchVariesWithinHalfTheVariation) {
	make_current_camera(Matrix4());
	IRef<SoundNode> node = make_sound(Vector3(0, 0, -1));
	Math::seed(7);
	for (int i = 0; i < 20; i++)
		node->play_multi(sample, 0.4f);
	// The same seed replays the numbers the node drew. This holds only while each play draws
	// exactly one and nothing else draws in between.
	Math::seed(7);
	ASSERT_EQ(server->played.size(), 20u);
	// The rate stays between 0.8 and 1.2; a random number of 0.75, for example, gives 1 + 0.4 *
	// 0.25 = 1.1.
	for (const AudioServer::FxParams &params : server->played)
		EXPECT_EQ(params.rate_shift, 1.0f + 0.4f * (float(Math::randf()) - 0.5f));
}

} // namespace
