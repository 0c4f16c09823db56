/*
 * Offers a sound file to the registered loaders in turn, through one shared file object, until one
 * returns a valid sample.
 */
#include "fileio/audio_loader.h"

#include "fileio/loader_file_access.h"
#include "types/error_macros.h"

ScriptBorrowed<AudioFormatLoader> AudioLoader::loader[MAX_LOADERS];
int AudioLoader::loader_count = 0;

AudioSampleID AudioLoader::load_sample(String p_path, FileAccess *p_file) {
	LoaderFileAccess file(p_file);
	for (int i = 0; i < loader_count; i++) {
		// The slot of a loader that is gone still counts, so the search steps over it.
		if (!loader[i])
			continue;
		AudioSampleID sample = loader[i]->load_sample(p_path, file.get());
		if (sample != AUDIO_SAMPLE_INVALID_ID)
			return sample;
	}
	return AUDIO_SAMPLE_INVALID_ID;
}

void AudioLoader::add_audio_format_loader(AudioFormatLoader *p_loader) {
	ERR_FAIL_COND(loader_count==MAX_LOADERS);
	loader[loader_count++].set(p_loader);
}
