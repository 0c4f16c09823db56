// Fuzz target of the WAV loader, reading a file through the platform files
// into a sample store that records what it is asked.

#include "fuzz/fuzz_target.h"

#include "fileio/audio_format_loader_wav.h"
#include "fileio/wav_test_support.h"
#include "os/memory.h"

int fuzz_wav(const uint8_t *p_data, size_t p_size) {
	std::string path = fuzz_file("fuzz.wav", p_data, p_size);
	RecordingSampleManager manager;
	AudioFormatLoaderWAV loader;
	FileAccess *f = FileAccess::create();
	if (!f)
		return 0;
	AudioSampleID id = loader.load_sample(String::from_utf8(path.c_str()), f);
	memdelete(f);
	if (id != AUDIO_SAMPLE_INVALID_ID) {
		// A sample is only made from bytes the file holds, at a rate the
		// mixer can step through.
		const RecordingSampleManager::Sample *s = manager.find(id);
		FUZZ_CHECK(s != nullptr);
		if (s) {
			FUZZ_CHECK(!s->freed);
			FUZZ_CHECK(Sint64(s->data.size()) <= Sint64(p_size));
			FUZZ_CHECK(s->mix_rate > 0 && s->mix_rate <= 0xFFFFFE);
		}
	}
	return 0;
}

FUZZ_MAIN(fuzz_wav)
