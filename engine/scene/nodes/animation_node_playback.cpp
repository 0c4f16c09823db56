// animation node: one processing step, blending and what it writes into the scene
#include "scene/nodes/animation_node.h"

#include <cmath>

namespace {

const float FADE_RATE = 10.0; // channels 1 to 3 fade in and out over 0.1 s
const float NO_CROSS_FADE = -1.0;
const float LOOP_BACK_OFF = 0.00001; // a loop played backwards restarts this short of its end

// Moves the accumulators towards the sampled components by p_weight; at
// full weight the samples replace them.
void blend_into(AnimationNode::TrackLink &r_link, const Animation::TrackState &p_state, float p_weight) {
	bool replace = p_weight >= 1.0;
	if (p_state.has_location)
		r_link.location = replace ? p_state.location : Vector3::lerp(r_link.location, p_state.location, p_weight);
	if (p_state.has_rotation)
		r_link.rotation = replace ? p_state.rotation : Quat().slerp(r_link.rotation, p_state.rotation, p_weight).normalize();
	if (p_state.has_scale)
		r_link.scale = replace ? p_state.scale : Vector3::lerp(r_link.scale, p_state.scale, p_weight);
}

// T·R·S of the components sampled this time; the others stay out.
Matrix4 compose(const AnimationNode::TrackLink &p_link, const Animation::TrackState &p_state) {
	Matrix4 m;
	if (p_state.has_location)
		m.set_translation(p_link.location);
	if (p_state.has_rotation)
		m = m * Matrix4(p_link.rotation);
	if (p_state.has_scale) {
		Matrix4 scale;
		scale.load_scale(p_link.scale);
		m = m * scale;
	}
	return m;
}

} // namespace

// A handler run by the step (a property set, a node event, the signal at
// the end) may drop this node: the step holds it until it is done.
void AnimationNode::process_apply(float p_time) {
	IRef<Node> hold = WeakRef<Node>(this).get_ref();
	for (int c = 0; c < MAX_CHANNELS; c++)
		process_channel(c, time_scale[c] * p_time);
	after_process_signal.call(p_time);
}

// False when the channel faded out and was emptied.
bool AnimationNode::update_weight(int p_channel, float p_step) {
	Channel &channel = channels[p_channel];
	if (p_channel == 0) {
		channel.enabled = true;
		channel.weight = 1.0;
		return true;
	}
	float fade = FADE_RATE * fabsf(p_step);
	if (channel.enabled) {
		channel.weight = fminf(1.0, channel.weight + fade);
		return true;
	}
	channel.weight = fmaxf(0.0, channel.weight - fade);
	if (channel.weight > 0.0)
		return true;
	clear_queue(p_channel, false);
	return false;
}

// The step works on copies of the queue items, which hold their
// animations; when a handler changes the queue, the step leaves the
// channel as the handler left it.
void AnimationNode::process_channel(int p_channel, float p_step) {
	Channel &channel = channels[p_channel];
	if (channel.items.empty() || !update_weight(p_channel, p_step))
		return;
	Uint32 version = channel.version;
	QueueItem current = channel.items.begin()->get();
	float from = channel.pos;
	apply_transforms(&current, from, channel.weight);
	apply_values(&current, from, from + p_step);
	if (channel.version != version)
		return;
	bool blending = false;
	if (channel.items.size() > 1 && cross_fade(p_channel, p_step, blending))
		return;
	if (channel.version == version)
		advance(p_channel, p_step, blending);
}

// Runs the wait of the second item and then the cross-fade into it. True
// when the channel is done for this step: the fade ended (the incoming
// item is current now) or a handler changed the queue.
bool AnimationNode::cross_fade(int p_channel, float p_step, bool &r_blending) {
	Channel &channel = channels[p_channel];
	float step = fabsf(p_step);
	QueueItem &waiting = channel.items.begin()->next()->get();
	bool wait_ended = false;
	if (waiting.in_time >= 0) {
		waiting.in_time -= step;
		if (waiting.in_time >= 0)
			return false;
		// The part of the step beyond the wait already counts for the fade.
		channel.blend_left = waiting.blend_time - fabsf(waiting.in_time);
		waiting.in_time = NO_CROSS_FADE;
		wait_ended = true;
	}
	QueueItem next = waiting;
	float blend_time = next.blend_time;
	if (blend_time > 0) {
		Uint32 version = channel.version;
		float played = blend_time - channel.blend_left;
		float progress = 1 - channel.blend_left / blend_time;
		if (channel.blend_left >= 0 && progress > 0)
			apply_transforms(&next, played, progress * channel.weight);
		// Value keys of the incoming animation pass from its start up to its
		// blend time, where the channel takes over as its current item.
		apply_values(&next, wait_ended ? 0 : played, fminf(played + step, blend_time));
		if (channel.version != version)
			return true;
	}
	r_blending = true;
	channel.blend_left -= step;
	if (channel.blend_left >= 0)
		return false;
	channel.items.pop_front();
	channel.version++;
	channel.pos = blend_time;
	channel.blend_left = NO_CROSS_FADE;
	return true;
}

void AnimationNode::advance(int p_channel, float p_step, bool p_blending) {
	Channel &channel = channels[p_channel];
	const Animation *anim = channel.items.begin()->get().animation.ptr();
	float length = anim->get_length();
	bool loops = anim->has_loop();
	channel.pos += p_step;
	if (channel.pos >= length) {
		if (loops) {
			channel.pos = 0; // the part of the step beyond the end is dropped
		} else if (channel.items.size() == 1 || p_blending) {
			channel.pos = length; // the last pose is held
		} else {
			channel.items.pop_front(); // the next item starts at once
			channel.version++;
			channel.pos = 0;
		}
	} else if (channel.pos < 0) {
		channel.pos = loops ? length - LOOP_BACK_OFF : 0;
	}
}

// The link of track p_track of a step's item, after bringing the item onto
// the current link cache; null when there is none.
AnimationNode::TrackLink *AnimationNode::link_of(QueueItem *qi, int p_track) {
	refresh_link(qi);
	if (!qi->chanlink || p_track >= qi->chanlink->tracks.size())
		return nullptr;
	return qi->chanlink->tracks[p_track];
}

void AnimationNode::apply_transforms(QueueItem *qi, float p_time, float p_weight) {
	Animation *a = qi->animation.ptr();
	ERR_FAIL_COND(!a);
	refresh_link(qi);
	ERR_FAIL_COND(!qi->chanlink); // only when the pool ran out while relinking
	ERR_FAIL_COND(a->get_track_count()!=qi->chanlink->tracks.size());
	for (int i = 0; i < a->get_track_count(); i++) {
		TrackLink *tl = link_of(qi, i);
		if (!tl || tl->type == TRACK_LINK_NONE || !a->is_on(i))
			continue;
		Animation::TrackState state;
		Error err = a->get_track_state(i, p_time, &state);
		ERR_CONTINUE(err);
		if (!state.has_location && !state.has_rotation && !state.has_scale)
			continue;
		blend_into(*tl, state, p_weight);
		Matrix4 m = compose(*tl, state);
		if (tl->type == TRACK_LINK_BONE) {
			IRef<SkeletonNode> skeleton = tl->skeleton_node.get_ref();
			ERR_CONTINUE(tl->skeleton_node.is_null());
			skeleton->set_bone_pose(tl->bone, m);
			continue;
		}
		IRef<Node> node = tl->node.get_ref();
		ERR_CONTINUE(tl->node.is_null());
		if (tl->type == TRACK_LINK_NODE)
			node->set_global_matrix(m);
		else
			node->set(tl->property, m);
	}
}

// Fires the value keys passed moving from p_from to p_to, in the order
// passed; they fire also on tracks switched off for transforms.
void AnimationNode::apply_values(QueueItem *qi, float p_from, float p_to) {
	Animation *a = qi->animation.ptr();
	ERR_FAIL_COND(!a);
	refresh_link(qi);
	ERR_FAIL_COND(!qi->chanlink); // only when the pool ran out while relinking
	ERR_FAIL_COND(a->get_track_count()!=qi->chanlink->tracks.size());
	for (int i = 0; i < a->get_track_count(); i++) {
		TrackLink *tl = link_of(qi, i);
		if (!tl || tl->type == TRACK_LINK_NONE)
			continue;
		Animation::ValueTrackState window;
		Error err = a->get_value_window(i, p_from, p_to, &window);
		ERR_CONTINUE(err);
		if (window.has_frames)
			fire_value_keys(a, i, window, tl);
	}
}

void AnimationNode::fire_value_keys(const Animation *a, int p_track, const Animation::ValueTrackState &p_window, TrackLink *tl) {
	// A handler may remove keys while they fire: the walk stays inside them.
	for (int k = p_window.start_frame; k != p_window.end_frame && k >= 0 && k < a->get_value_frames_count(p_track); k += p_window.direction) {
		Animation::Value value = a->get_value_frame(p_track, k);
		if (tl->type == TRACK_LINK_BONE) {
			ERR_CONTINUE(true); // a bone has no properties to set
		}
		IRef<Node> node = tl->node.get_ref();
		ERR_CONTINUE(tl->node.is_null());
		node->set(tl->type == TRACK_LINK_PROPERTY ? tl->property : value.name, value.value);
	}
}

void AnimationNode::force_animation(String p_name, int p_channel) {
	ERR_FAIL_INDEX(p_channel, MAX_CHANNELS);
	AnimationSet *set = set_or_report();
	if (!set)
		return;
	IRef<Animation> anim = set->get_animation(p_name);
	ERR_FAIL_COND(anim.is_null());
	clear_queue(p_channel, false);
	QueueItem qi;
	qi.name = p_name;
	qi.animation = anim;
	qi.in_time = 0.0;
	qi.chanlink = get_channel_link(p_name, anim, false);
	qi.link_epoch = link_epoch;
	ERR_FAIL_COND(!qi.chanlink);
	Channel &channel = channels[p_channel];
	channel.items.push_front(qi);
	channel.version++;
	// Every channel shows a forced animation at once at full weight.
	channel.enabled = true;
	channel.weight = 1.0;
	process_apply(0.0);
}

void AnimationNode::set_current_animation_time(float p_time, int p_channel) {
	ERR_FAIL_INDEX(p_channel, MAX_CHANNELS);
	Channel &channel = channels[p_channel];
	if (channel.items.empty())
		return;
	IRef<Node> hold = WeakRef<Node>(this).get_ref();
	QueueItem current = channel.items.begin()->get();
	apply_transforms(&current, p_time, channel.weight);
	channel.pos = p_time;
}
