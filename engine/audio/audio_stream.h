#ifndef AUDIO_STREAM_H
#define AUDIO_STREAM_H

#include "types/iapi/iapi.h"

// Base of streamed music and sounds: the play/pause/stop interface, the
// status values and the two plain settings the streams read (whose volume
// applies, and whether to loop).
class AudioStream : public IAPI {
public:
	enum AudioType {
		MUSIC,
		SFX
	};
	enum Status {
		PLAY,
		PAUSE,
		STOP
	};

private:
	int audio_type = MUSIC;
	bool loop = true;

public:
	IOBJ_TYPE(AudioStream, IAPI)

	void set_audio_type(int p_type) { audio_type = p_type; }
	int get_audio_type() const { return audio_type; }
	void set_loop(bool p_loop) { loop = p_loop; }
	bool has_loop() const { return loop; }

	virtual int get_status() const = 0;
	virtual void set_status(int p_status) = 0;
	virtual String get_name() const = 0;
	virtual void set_volume(float p_volume) = 0;
	virtual float get_volume() const = 0;
	virtual int get_length() const = 0;
	virtual int get_pos() const = 0;
	virtual int seek(Uint32 p_pos) = 0;
	virtual int get_repeats() const = 0;
	virtual int get_BPM() const = 0;
	virtual Uint64 get_BPM_sync() const = 0;

	// "play", "pause" and "stop" set the status; "needs_presave" is true.
	Variant call(String p_method, const List<Variant> &p_params) override;
	void get_method_list(List<MethodInfo> *p_list) const override;
};

#endif
