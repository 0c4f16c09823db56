/*
 * Plays samples at the node's place in the world, setting volume and pan from its position
 * relative to the current camera. A started effect goes into the sfx list, which turns on the
 * per-frame callback; that callback repositions the effects, drops finished ones and turns itself
 * off when the list is empty. An idle node thus costs no frame time.
 */
#include "scene/nodes/sound_node.h"

#include "scene/main/scene_main_loop.h"
#include "scene/nodes/camera_node.h"
#include "types/math/math_funcs.h"

namespace {

const float SILENT_SQUARED_DISTANCE = 900.0f; // 30 units

} // namespace

SoundNode::SoundNode() {
	Method2<Uint32, float> process_method;
	process_method.set(this, &SoundNode::_process_adapter);
	process_signal.connect(process_method);
	stop_processing();
}

void SoundNode::_process_adapter(Uint32 p_callback, float p_time) {
	update_effects();
}

void SoundNode::stop_processing() {
	set_process_flags(0);
	update_process_connections();
}

SoundNode::SoundPositionData SoundNode::get_sound_position_data(const Vector3 &p_position) {
	SoundPositionData data;
	SceneMainLoop *loop = SceneMainLoop::get_singleton();
	IRef<CameraNode> camera = loop ? loop->get_current_camera() : IRef<CameraNode>();
	if (camera.is_null())
		return data;
	Matrix4 listener = camera->get_global_matrix();
	Vector3 offset = p_position - listener.get_translation();
	float squared = offset.squared_length();
	// Falls off with the squared distance, so no root is needed: 15 units give 1 - 225/900 = 0.75,
	// and 30 or more give 0.
	data.volume = squared < SILENT_SQUARED_DISTANCE ? 1.0f - squared / SILENT_SQUARED_DISTANCE : 0.0f;
	// A source exactly at the listener has no direction to normalize, so pan keeps its default.
	if (!offset.is_zero()) {
		Vector3 right(listener.m[0], listener.m[1], listener.m[2]);
		// Maps the dot product from -1..1 to 0..1: 1 is fully along the right axis, 0.5 straight
		// ahead or behind, 0 the opposite side.
		data.pan = (offset.get_normalized().dot(right) + 1.0f) * 0.5f;
	}
	return data;
}

void SoundNode::update_sample(int p_fx_id, const Vector3 &p_position) {
	AudioServer *server = AudioServer::get_singleton();
	ERR_FAIL_COND(!server);
	if (!server->is_fx_active(p_fx_id))
		return;
	SoundPositionData position = get_sound_position_data(p_position);
	AudioServer::FxParams params;
	// The current parameters are read first so that changing volume and pan preserves the others,
	// such as the rate.
	if (server->get_fx_params(p_fx_id, params) != OK)
		return;
	params.volume = position.volume;
	params.pan = position.pan;
	server->change_fx(p_fx_id, params);
}

void SoundNode::update_sample(IRef<AudioSample> p_sample, const Vector3 &p_position) {
	AudioSample *sample = p_sample.operator->(); // the empty reference reports itself
	if (sample)
		update_sample(sample->get_sfx_ID(), p_position);
}

void SoundNode::add_sfx(int p_fx_id) {
	if (p_fx_id == AUDIO_FX_INVALID_ID)
		return;
	for (const List<int>::Iterator *e = sfx.begin(); e; e = e->next()) {
		if (e->get() == p_fx_id)
			return;
	}
	sfx.push_back(p_fx_id);
	// Positioned at once instead of on the next callback. This also replaces the volume and pan
	// the caller passed to play_multi.
	update_sample(p_fx_id, get_global_matrix().get_translation());
	set_process_flags(MODE_FLAG_GAME | CALLBACK_FLAG_POST);
	update_process_connections();
}

void SoundNode::play_multi(IRef<AudioSample> p_sample, const AudioServer::FxParams &p_params) {
	// A sound that would be silent is not started at all, so it stays unheard even if the camera
	// comes closer later.
	if (get_sound_position_data(get_global_matrix().get_translation()).volume <= 0.0f)
		return;
	AudioSample *sample = p_sample.operator->(); // the empty reference reports itself
	if (sample && sample->play_multi(p_params))
		add_sfx(sample->get_sfx_ID());
}

void SoundNode::play_multi(IRef<AudioSample> p_sample, float p_pitch_variation) {
	AudioServer::FxParams params;
	// Centred on the normal rate: a variation of 0.2 gives 0.9 for a random value of 0 and 1.1 for
	// 1.
	params.rate_shift = 1.0f + p_pitch_variation * (float(Math::randf()) - 0.5f);
	play_multi(p_sample, params);
}

void SoundNode::update_effects() {
	AudioServer *server = AudioServer::get_singleton();
	Vector3 position = get_global_matrix().get_translation();
	const List<int>::Iterator *e = sfx.begin();
	while (e) {
		// Taken before the entry may be erased, since an erased entry can no longer lead to the
		// next.
		const List<int>::Iterator *next = e->next();
		update_sample(e->get(), position);
		if (!server || !server->is_fx_active(e->get()))
			sfx.erase(e);
		e = next;
	}
	if (sfx.empty())
		stop_processing();
}
