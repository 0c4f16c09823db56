#ifndef AUDIO_LOADER_H
#define AUDIO_LOADER_H

#include "audio/audio_sample_manager.h"
#include "os/file_access.h"
#include "types/script_detach.h"
#include "types/string/ustring.h"

// One sound file format, asked in turn by AudioLoader.
class AudioFormatLoader {
public:
	// The sample made in the AudioSampleManager, or AUDIO_SAMPLE_INVALID_ID
	// when the file is not of this format or could not be loaded.
	virtual AudioSampleID load_sample(String p_path, FileAccess *p_file) = 0;
	virtual ~AudioFormatLoader() { script_detach(this); }
};

// The registry of sound formats: up to MAX_LOADERS loaders, asked in the
// order they were added. The registry neither owns nor frees them.
class AudioLoader {
public:
	enum {
		MAX_LOADERS = 8
	};

private:
	static ScriptBorrowed<AudioFormatLoader> loader[MAX_LOADERS]; // null once a loader is gone
	static int loader_count;

public:
	// p_file is handed to the loaders; without one a file object is made
	// for the lookup and freed after it. AUDIO_SAMPLE_INVALID_ID when no
	// loader took the file.
	static AudioSampleID load_sample(String p_path, FileAccess *p_file = nullptr);
	static void add_audio_format_loader(AudioFormatLoader *p_loader);
};

#endif
