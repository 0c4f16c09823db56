#ifndef AUDIO_SERVER_SOFTWARE_H
#define AUDIO_SERVER_SOFTWARE_H

#include "audio/audio_server.h"
#include "types/typedefs.h"

// Stand-in: the audio subsystem's software mixer.
// The server whose mixing is done in software, on the platform's audio
// thread. The voices, effects and streams it mixes come with the audio
// subsystem; until then every mix pass is silence.
class AudioServerSoftware : public AudioServer {
public:
	// One mix pass at p_rate Hz: p_frames frames (at most 1024) of
	// interleaved left and right 32-bit values, in the 24-bit range, into
	// p_buffer. Runs on the audio thread.
	void mix(int p_rate, Sint32 *p_buffer, int p_frames);

	// p_sample_memory: bytes for sample data.
	explicit AudioServerSoftware(int p_sample_memory);
};

#endif
