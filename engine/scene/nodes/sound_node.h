#ifndef SOUND_NODE_H
#define SOUND_NODE_H

#include "audio/audio_sample.h"
#include "scene/nodes/node.h"
#include "types/list.h"

// A node that plays sound effects at its place in the world. The current
// camera of the scene main loop is the listener: volume falls with the
// square of the distance to it (silent from 30 units) and pan follows the
// camera's right axis. While any effect it follows still plays, the node
// is processed in the post phase and repositions them each frame; with
// none left its process flags go back to 0. Effects outlive the node.
class SoundNode : public Node {
public:
	struct SoundPositionData {
		float volume = 0.0f; // 0 to 1
		float pan = 0.5f; // 0 left, 0.5 middle, 1 right
	};

private:
	List<int> sfx; // ids of the effects followed; no id twice, never AUDIO_FX_INVALID_ID

	void _process_adapter(Uint32 p_callback, float p_time);
	void stop_processing();

public:
	IOBJ_TYPE(SoundNode, Node)

	static SoundPositionData get_sound_position_data(const Vector3 &p_position);
	// Gives a playing effect the volume and pan of p_position.
	static void update_sample(int p_fx_id, const Vector3 &p_position);
	static void update_sample(IRef<AudioSample> p_sample, const Vector3 &p_position);

	void add_sfx(int p_fx_id);
	int get_sfx_count() const { return sfx.size(); }
	// Plays only where the listener hears it.
	void play_multi(IRef<AudioSample> p_sample, const AudioServer::FxParams &p_params);
	// Pitch picked uniformly within half the variation around 1.
	void play_multi(IRef<AudioSample> p_sample, float p_pitch_variation);
	// One frame of following: repositions the effects and drops ended ones.
	void update_effects();

	SoundNode();
};

#endif
