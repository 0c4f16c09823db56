/*
 * Tests AudioSample from file to sound, then the call interface of AudioStream through a minimal
 * subclass. The fixture writes two valid wave files and a bogus one to a temporary directory,
 * registers the wave loader and starts a test server. load() goes through that loader into the
 * server's store, and play() starts effects on the server, whose state the tests read after mixing
 * a little. The samples are local references, so they are released while the server they free into
 * still exists.
 */
#include "audio/audio_test_support.h"
#include "fileio/wav_test_support.h"
#include "os/file_test_support.h"
#include "types/iapi/iapi_test_support.h"

#include "audio/audio_sample.h"
#include "audio/audio_stream.h"
#include "fileio/audio_format_loader_wav.h"
#include "types/iapi/iapi_persist.h"

namespace {

const char *SAMPLE_FILE = "audio/audio_sample.cpp";

// The loader registry keeps what it is given for the whole process.
void register_wav_loader_once() {
	// SetUp runs for each test, so the static pointer keeps the loader from being registered
	// again. It is not deleted here because the registry goes on using it.
	static AudioFormatLoaderWAV *loader = nullptr;
	if (!loader) {
		loader = new AudioFormatLoaderWAV;
		AudioLoader::add_audio_format_loader(loader);
	}
}

// Mono, 16 bits, with as many frames as the rate, so the expected length equals the rate. The
// values climb from 0 to 9900 and start over after 100 frames.
WavBytes one_second_wav(int p_rate) {
	WavBytes samples;
	for (int i = 0; i < p_rate; i++)
		wav_put16(samples, uint32_t(i % 100) * 100);
	return wav_file({ wav_fmt(1, 16, p_rate), wav_data(samples) });
}

class AudioSampleTest : public PersistTest {
protected:
	TempDir tmp;
	TestAudioServer *server = nullptr;
	String wav_path, other_path, bogus_path;

	void SetUp() override {
		PersistTest::SetUp();
		// The files below are real ones on disk, so the POSIX file access has to be the default
		// before a sample is loaded.
		FileAccessPosix::set_as_default();
		register_wav_loader_once();
		server = memnew(TestAudioServer);
		write_bytes(tmp / "second.wav", one_second_wav(44100));
		write_bytes(tmp / "other.wav", one_second_wav(22050));
		write_text(tmp / "bogus.wav", "not a wave file");
		wav_path = String::from_utf8((tmp / "second.wav").c_str());
		other_path = String::from_utf8((tmp / "other.wav").c_str());
		bogus_path = String::from_utf8((tmp / "bogus.wav").c_str());
	}
	void TearDown() override {
		memdelete(server);
		PersistTest::TearDown();
	}
	// Keeps the order in which the properties are listed; the tests compare the whole list or its
	// first name.
	static std::vector<std::string> property_names(const IAPI &p_object) {
		List<IAPI::PropertyInfo> list;
		p_object.get_property_list(&list);
		std::vector<std::string> names;
		for (const List<IAPI::PropertyInfo>::Iterator *E = list.begin(); E; E = E->next())
			names.push_back(str(E->get().path));
		return names;
	}
};

TEST_F(AudioSampleTest, LoadDescribesTheStoredSampleAndFailureEmptiesIt) {
	IRef<AudioSample> sample = memnew(AudioSample);
	int changes = 0;
	struct Counter : SignalTarget {
		int *count;
		void changed(const String &) { (*count)++; }
	} counter;
	counter.count = &changes;
	Method1<const String &> m;
	m.set(&counter, &Counter::changed);
	// Connected before the first load, so the count covers each load up to the check after the
	// failed one.
	sample->property_changed_signal.connect(m);

	EXPECT_TRUE(sample->get("length").get_type() == Variant::NIL) << "empty";
	ASSERT_EQ(sample->load(wav_path), OK);
	EXPECT_EQ(changes, 1);
	// Kept so that the store can be asked about this sample after the object has let go of it.
	AudioSampleID first = sample->get_sample_ID();
	struct {
		const char *property;
		Variant value;
	} cases[] = {
		{ "length", 44100 },
		{ "rate (hz)", 44100 },
		{ "format", "PCM16" },
		{ "stereo", false },
		{ "loop_type", 0 },
		{ "loop_begin", 0 },
		{ "loop_end", 0 },
		{ "file", wav_path },
		{ "other", Variant() },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.property);
		Variant got = sample->get(c.property);
		EXPECT_EQ(got.get_type(), c.value.get_type());
		EXPECT_EQ(str(got.get_string()), str(c.value.get_string()));
	}
	sample->set("loop_type", 1); // read-only
	EXPECT_EQ(sample->get("loop_type").get_int(), 0);
	EXPECT_EQ(property_names(*sample.operator->()), (std::vector<std::string>{ "file", "length", "rate (hz)", "format", "stereo", "loop_type", "loop_begin", "loop_end" }));

	// A failed load does not fall back to the earlier sample: the object ends up empty, its old id
	// is freed, and no property change is signalled.
	EXPECT_EQ(sample->load(bogus_path), ERR_FILE_CANT_OPEN);
	EXPECT_FALSE(server->store()->check(first)) << "the earlier sample is freed";
	EXPECT_FALSE(sample->is_loaded());
	EXPECT_EQ(sample->get_sample_ID(), AUDIO_SAMPLE_INVALID_ID);
	EXPECT_TRUE(sample->get("file").get_type() == Variant::NIL);
	EXPECT_EQ(property_names(*sample.operator->()).front(), "length") << "no file listed";
	EXPECT_EQ(changes, 1);

	List<Variant> two;
	two.push_back(wav_path);
	two.push_back(wav_path);
	// The wrong number of arguments is reported before anything is loaded, so the sample stays
	// empty even though both paths are valid.
	EXPECT_TRUE(sample->call("load", two).get_type() == Variant::NIL);
	expect_single_report(SAMPLE_FILE, "Condition ' p_params.size()!=1 ' failed. returned: Variant()");
	EXPECT_FALSE(sample->is_loaded());
	List<Variant> one;
	one.push_back(other_path);
	sample->call("load", one);
	EXPECT_EQ(sample->get("rate (hz)").get_int(), 22050);

	AudioSampleID loaded = sample->get_sample_ID();
	// Drops the last reference, which destroys the object.
	sample = IRef<AudioSample>();
	EXPECT_FALSE(server->store()->check(loaded)) << "destruction frees the sample";
	expect_no_reports();
}

TEST_F(AudioSampleTest, PlayKeepsOneEffectAndPlayMultiAddsThem) {
	IRef<AudioSample> sample = memnew(AudioSample);
	// With nothing loaded, play() and play_multi() fail on the missing sample, while change() and
	// get_fx_params() fail on the missing effect.
	sample->play();
	expect_single_report(SAMPLE_FILE, "Condition ' id==AUDIO_SAMPLE_INVALID_ID ' failed.");
	EXPECT_FALSE(sample->play_multi());
	expect_single_report(SAMPLE_FILE, "Condition ' id==AUDIO_SAMPLE_INVALID_ID ' failed. returned: false");
	sample->change(AudioServer::FxParams());
	expect_single_report(SAMPLE_FILE, "Condition ' sfxid==AUDIO_FX_INVALID_ID ' failed.");
	AudioServer::FxParams params;
	EXPECT_EQ(sample->get_fx_params(params), FAILED);
	expect_single_report(SAMPLE_FILE, "Condition ' sfxid==AUDIO_FX_INVALID_ID ' failed. returned: FAILED");

	ASSERT_EQ(sample->load(wav_path), OK);
	sample->play();
	int first = sample->get_sfx_ID();
	sample->play();
	int second = sample->get_sfx_ID();
	// One chunk is mixed before the effects are asked about, so that starts and stops which take
	// effect during mixing are seen. The second play() has ended the first effect.
	server->mix_locked(44100, 256);
	EXPECT_FALSE(server->is_fx_active(first));
	EXPECT_TRUE(sample->is_playing());

	// Unlike play(), this leaves the effect already running alone. The object now remembers the
	// new one, and the second can be reached only by the id saved in this test.
	ASSERT_TRUE(sample->play_multi());
	int third = sample->get_sfx_ID();
	server->mix_locked(44100, 256);
	EXPECT_TRUE(server->is_fx_active(second));
	EXPECT_TRUE(server->is_fx_active(third));
	sample->stop();
	server->mix_locked(44100, 256);
	EXPECT_TRUE(server->is_fx_active(second)) << "stop ends only the effect started last";
	EXPECT_FALSE(server->is_fx_active(third));
	EXPECT_EQ(sample->get_sfx_ID(), AUDIO_FX_INVALID_ID);
	// The report names the missing effect, not the null pointer, so the effect is checked first.
	// The null pointer is reported further down, where an effect is playing.
	sample->change(nullptr);
	expect_single_report(SAMPLE_FILE, "Condition ' sfxid==AUDIO_FX_INVALID_ID ' failed.");

	sample->play_multi();
	// 0.25 is exact in binary, so it can be compared for equality when read back.
	params.volume = 0.25f;
	sample->change(params);
	AudioServer::FxParams read;
	server->mix_locked(44100, 256);
	EXPECT_EQ(sample->get_fx_params(read), OK);
	EXPECT_EQ(read.volume, 0.25f);
	EXPECT_EQ(sample->get_fx_params(nullptr), FAILED);
	expect_single_report(SAMPLE_FILE, "Condition ' !p_params ' failed. returned: FAILED");

	// The server refuses once its 32 slots are taken.
	bool refused = false;
	// Two effects are still playing, second and the one whose volume was changed, so fewer than
	// FX_MAX more fit. The loop stops at the first refusal, which leaves exactly one report to
	// match.
	for (int i = 0; i < AudioServerSoftware::FX_MAX && !refused; i++)
		refused = !sample->play_multi();
	EXPECT_TRUE(refused);
	// A refused start also clears the remembered effect, although the earlier ones have not been
	// stopped.
	EXPECT_EQ(sample->get_sfx_ID(), AUDIO_FX_INVALID_ID);
	expect_single_report("audio/audio_server_software.cpp", "AudioServerSoftware::play_fx: out of FX slots.");
}

TEST_F(AudioSampleTest, HintsMethodsAndCalls) {
	IRef<AudioSample> sample = memnew(AudioSample);
	struct {
		const char *property;
		int type;
		const char *hint;
	} cases[] = {
		{ "file", IAPI::PropertyHint::HINT_FILE, ".wav;.ogg" },
		{ "length", IAPI::PropertyHint::HINT_RANGE, "0,10000000" },
		{ "loop_end", IAPI::PropertyHint::HINT_RANGE, "0,10000000" },
		{ "loop_type", IAPI::PropertyHint::HINT_ENUM, "Disabled,Forward,Ping-Poing" },
		{ "rate (hz)", IAPI::PropertyHint::HINT_RANGE, "1,192000" },
		{ "stereo", IAPI::PropertyHint::HINT_NONE, "" },
	};
	const IAPI &as_iapi = *sample.operator->();
	for (auto &c : cases) {
		SCOPED_TRACE(c.property);
		IAPI::PropertyHint hint = as_iapi.get_property_hint(c.property);
		EXPECT_EQ(hint.type, c.type);
		EXPECT_EQ(str(hint.hint), c.hint);
	}
	List<IAPI::MethodInfo> methods;
	sample->get_method_list(&methods);
	// The count and the first and last names pin the order in which the methods are listed.
	ASSERT_EQ(methods.size(), 4);
	EXPECT_EQ(str(methods.begin()->get().name), "load");
	ASSERT_EQ(methods.begin()->get().parameters.size(), 1);
	EXPECT_EQ(str(methods.begin()->get().parameters.begin()->get().name), "file");
	EXPECT_EQ(str(methods.back()->get().name), "stop");

	ASSERT_EQ(sample->load(wav_path), OK);
	EXPECT_TRUE(sample->call("play", List<Variant>()).get_type() == Variant::NIL);
	EXPECT_TRUE(sample->is_playing());
	sample->call("stop", List<Variant>());
	EXPECT_FALSE(sample->is_playing());
	take_reports(); // is_playing of no effect asks the server about id -1
}

TEST_F(AudioSampleTest, MadeByTypeNameWithItsFile) {
	persist->register_type("AudioSample", AudioSample::IAPI_DEFAULT_INSTANCE_FUNC, true);
	Table<String, Variant> params;
	params.set("file", wav_path);
	// The parameters are applied while the object is made: "file" loads the sample, so its length
	// is there without a call to load().
	IAPIRef made = persist->instance_type("AudioSample", params);
	ASSERT_FALSE(made.is_null());
	EXPECT_EQ(str(made->get_type()), "AudioSample");
	EXPECT_EQ(made->get("length").get_int(), 44100);
	EXPECT_EQ(property_names(*made.operator->()).front(), "file");

	// Without parameters the object is made as well, but empty, so "length" has no value.
	IAPIRef plain = persist->instance_type("AudioSample");
	ASSERT_FALSE(plain.is_null());
	EXPECT_TRUE(plain->get("length").get_type() == Variant::NIL);
	expect_no_reports();
}

// The smallest stream: records the status it is given.
class RecordingStream : public AudioStream {
public:
	std::vector<int> statuses;
	// Reports the status set last, or STOP before there is one.
	int get_status() const override { return statuses.empty() ? STOP : statuses.back(); }
	void set_status(int p_status) override { statuses.push_back(p_status); }
	String get_name() const override { return String(); }
	void set_volume(float) override {}
	float get_volume() const override { return 1.0f; }
	int get_length() const override { return 0; }
	int get_pos() const override { return -1; }
	int seek(Uint32) override { return 0; }
	int get_repeats() const override { return 0; }
	int get_BPM() const override { return -1; }
	Uint64 get_BPM_sync() const override { return 0; }
	void set(String, const Variant &) override {}
	Variant get(String) const override { return Variant(); }
	void get_property_list(List<PropertyInfo> *) const override {}
};

TEST_F(AudioSampleTest, StreamCallsSetTheStatus) {
	IRef<RecordingStream> stream = memnew(RecordingStream);
	for (const char *name : { "play", "pause", "stop", "rewind" })
		EXPECT_TRUE(stream->call(name, List<Variant>()).get_type() == Variant::NIL) << name;
	// Four calls but three statuses: "rewind" is accepted and sets none.
	EXPECT_EQ(stream->statuses, (std::vector<int>{ AudioStream::PLAY, AudioStream::PAUSE, AudioStream::STOP }));
	EXPECT_TRUE(stream->call("needs_presave", List<Variant>()).get_bool());
	List<IAPI::MethodInfo> methods;
	stream->get_method_list(&methods);
	EXPECT_EQ(methods.size(), 3);
	EXPECT_TRUE(stream->is_type("AudioStream"));
	// RecordingStream overrides neither has_loop() nor get_audio_type(), so these are the defaults
	// of AudioStream.
	EXPECT_TRUE(stream->has_loop());
	EXPECT_EQ(stream->get_audio_type(), AudioStream::MUSIC);
	expect_no_reports();
}

} // namespace
