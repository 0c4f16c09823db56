// animation node: channels, queues, track links and the object-model face
#include "scene/nodes/animation_node.h"

namespace {

// _call takes what follows the first colon as the name, so the prefix must end in its only colon.
const char *const PLAY_PREFIX = "play:";

} // namespace

// Copies only the pointers: the TrackLinks themselves stay in track_links and are shared by both
// lists. A failed resize copies none.
AnimationNode::ChannelLink &AnimationNode::ChannelLink::operator=(const ChannelLink &p_from) {
	if (this == &p_from)
		return *this;
	if (tracks.resize(p_from.tracks.size()) != OK)
		return *this;
	for (int i = 0; i < tracks.size(); i++)
		tracks[i] = p_from.tracks[i];
	return *this;
}

AnimationNode::AnimationNode() {
	// A scale of 1 plays at normal speed until set_time_scale or the time_scale property changes
	// it.
	for (int i = 0; i < MAX_CHANNELS; i++)
		time_scale[i] = 1.0;
	// Property access, script calls and the frame step all reach this node through its own
	// signals, so each handler is connected here to the signal that asks for it.
	Method2<const String &, const Variant &> set_method;
	set_method.set(this, &AnimationNode::_set);
	set_signal.connect(set_method);
	Method2<const String &, Variant &> get_method;
	get_method.set(this, &AnimationNode::_get);
	get_signal.connect(get_method);
	Method1<List<IAPI::PropertyInfo> *> list_method;
	list_method.set(this, &AnimationNode::_get_property_list);
	get_property_list_signal.connect(list_method);
	Method2<const String &, IAPI::PropertyHint &> hint_method;
	hint_method.set(this, &AnimationNode::_get_property_hint);
	get_property_hint_signal.connect(hint_method);
	Method1<List<IAPI::MethodInfo> *> method_list_method;
	method_list_method.set(this, &AnimationNode::_get_method_list);
	get_method_list_signal.connect(method_list_method);
	Method3<const String &, const List<Variant> &, Variant &> call_method;
	call_method.set(this, &AnimationNode::_call);
	call_signal.connect(call_method);
	Method2<Uint32, float> process_method;
	process_method.set(this, &AnimationNode::_process);
	process_signal.connect(process_method);
	set_process_flags(MODE_FLAG_GAME | MODE_FLAG_EDITOR | CALLBACK_FLAG_NORMAL);
}

/* Queues */

// What an item queued with a negative in_time waits: until everything
// queued before it has played.
float AnimationNode::default_in_time(Channel &p_channel) {
	// The wait counts from the start of the item before. A single item 2.0 long at position 0.5
	// leaves 1.5; behind several, it is the last one's whole length, as that one has not started.
	// An empty channel is rewound, so the new item starts at 0.
	float in_time;
	if (p_channel.items.empty()) {
		in_time = 0;
		p_channel.blend_left = -1.0;
		p_channel.pos = 0;
	} else if (p_channel.items.size() == 1) {
		in_time = p_channel.items.begin()->get().animation->get_length() - p_channel.pos;
	} else {
		in_time = p_channel.items.back()->get().animation->get_length();
	}
	// The position can lie beyond the end of the animation; the new item then follows at once.
	return in_time < 0 ? 0 : in_time;
}

void AnimationNode::queue(String p_name, float in_time, int p_channel) {
	// A bad channel, a missing set or an unknown name returns here, before the queue has changed.
	ERR_FAIL_INDEX(p_channel, MAX_CHANNELS);
	ERR_FAIL_COND(animation_set.is_null());
	IRef<Animation> anim = animation_set->get_animation(p_name);
	ERR_FAIL_COND(anim.is_null());
	Channel &channel = channels[p_channel];
	// Read before the push, while the last item is still the one the new item follows; its name
	// selects the blend time. The first item of a channel has none and gets 0.
	String prev = channel.items.empty() ? String() : channel.items.back()->get().name;
	if (in_time < 0)
		in_time = default_in_time(channel);
	QueueItem qi;
	qi.name = p_name;
	qi.animation = anim;
	qi.in_time = in_time;
	qi.blend_time = prev == "" ? 0 : animation_set->get_blend_time(prev, p_name);
	qi.chanlink = get_channel_link(p_name, anim, false);
	// Records which state of the link cache chanlink belongs to, for refresh_link to compare.
	qi.link_epoch = link_epoch;
	ERR_FAIL_COND(!qi.chanlink);
	channel.items.push_back(qi);
	channel.enabled = true;
	// Counts changes to the queue; clear_queue raises it too.
	channel.version++;
}

void AnimationNode::play(String p_name, int p_channel) {
	// Keeps the current item, so that the new one blends from it; the in_time of 0.0 below lets it
	// follow without waiting.
	clear_queue(p_channel, true);
	queue(p_name, 0.0, p_channel);
	// Set after clear_queue, whose reset empties the name when channel 0 has nothing queued.
	if (p_channel == 0)
		last_animation_name = p_name;
}

// Called once the queue is empty, with an index the caller has checked. The blend_left of -1.0 is
// the same idle value default_in_time sets.
void AnimationNode::reset_channel(int p_channel) {
	Channel &channel = channels[p_channel];
	channel.enabled = false;
	channel.weight = 0.0;
	channel.pos = 0.0;
	channel.blend_left = -1.0;
	if (p_channel == 0)
		last_animation_name = "";
}

void AnimationNode::clear_queue(int p_channel, bool p_keep_current) {
	ERR_FAIL_INDEX(p_channel, MAX_CHANNELS);
	Channel &channel = channels[p_channel];
	channel.version++;
	if (p_keep_current) {
		// Removes from the back, so A, B, C leaves A, the item that is playing.
		while (channel.items.size() > 1)
			channel.items.erase(channel.items.back());
	} else {
		channel.items.clear();
	}
	// What remains is at most the current item, whose blend with a follower is dropped by setting
	// blend_left to 0. Without one, the channel is also disabled and rewound.
	if (!channel.items.empty())
		channel.blend_left = 0.0;
	else
		reset_channel(p_channel);
}

bool AnimationNode::is_queued(String p_name, int p_channel) const {
	ERR_FAIL_INDEX_V(p_channel, MAX_CHANNELS, false);
	ERR_FAIL_COND_V(animation_set.is_null(), false);
	// The item now playing counts as queued too.
	for (const List<QueueItem>::Iterator *E = channels[p_channel].items.begin(); E; E = E->next()) {
		if (E->get().name == p_name)
			return true;
	}
	return false;
}

int AnimationNode::get_queue_size(int p_channel) const {
	ERR_FAIL_INDEX_V(p_channel, MAX_CHANNELS, 0);
	return channels[p_channel].items.size();
}

bool AnimationNode::is_active(int p_channel) const {
	ERR_FAIL_INDEX_V(p_channel, MAX_CHANNELS, false);
	const Channel &channel = channels[p_channel];
	// Two or more items always mean there is more to play, and none means idle. A single one
	// counts until its end: at length 2.0 without a loop, position 2.0 is no longer active.
	// Whether the channel is enabled plays no part.
	if (channel.items.size() != 1)
		return !channel.items.empty();
	const Animation *anim = channel.items.begin()->get().animation.ptr();
	return anim->has_loop() || channel.pos < anim->get_length();
}

void AnimationNode::disable(int p_channel) {
	ERR_FAIL_INDEX(p_channel, MAX_CHANNELS);
	// Queue and position stay as they are; the next queue() enables the channel again.
	channels[p_channel].enabled = false;
}

bool AnimationNode::is_enabled(int p_channel) const {
	ERR_FAIL_INDEX_V(p_channel, MAX_CHANNELS, false);
	return channels[p_channel].enabled;
}

// While the second item still waits, the current item is what plays.
float AnimationNode::get_animation_pos(int p_channel) const {
	// -2 means a bad channel and -1 an empty one, so callers can tell both from a position.
	ERR_FAIL_INDEX_V(p_channel, MAX_CHANNELS, -2.0);
	const Channel &channel = channels[p_channel];
	if (channel.items.empty())
		return -1.0;
	if (channel.items.size() == 1)
		return channel.pos;
	const QueueItem &next = channel.items.begin()->next()->get();
	if (next.in_time >= 0)
		return channel.pos;
	// A negative in_time means the second item has begun to blend in, and its position is the part
	// of the blend already done: 0.5 in all with 0.2 left gives 0.3.
	return next.blend_time - channel.blend_left;
}

String AnimationNode::get_animation_name(int p_channel) const {
	ERR_FAIL_INDEX_V(p_channel, MAX_CHANNELS, String());
	const Channel &channel = channels[p_channel];
	// Names the last item queued, not the one playing: with walk and then run queued, it answers
	// run.
	if (!channel.items.empty())
		return channel.items.back()->get().name;
	return p_channel == 0 ? last_animation_name : String();
}

void AnimationNode::set_time_scale(float p_scale, int p_channel) {
	// -1 sets each channel in turn; the calls below pass real indices, so the recursion is one
	// level deep.
	if (p_channel == -1) {
		for (int i = 0; i < MAX_CHANNELS; i++)
			set_time_scale(p_scale, i);
		return;
	}
	ERR_FAIL_INDEX(p_channel, MAX_CHANNELS);
	time_scale[p_channel] = p_scale;
}

float AnimationNode::get_time_scale(int p_channel) const {
	ERR_FAIL_INDEX_V(p_channel, MAX_CHANNELS, 0.0);
	return time_scale[p_channel];
}

float AnimationNode::get_channel_weight(int p_channel) const {
	ERR_FAIL_INDEX_V(p_channel, MAX_CHANNELS, 0.0);
	return channels[p_channel].weight;
}

/* Track links */

// Paths are relative to the parent: the animated nodes are the siblings
// of this node and their descendants.
AnimationNode::TrackLink AnimationNode::resolve_track(const String &p_name) const {
	// "Lamp" links a node, "Lamp:color" its property and "Skeleton:arm" a bone. If the node or
	// bone is missing, the link is returned unfilled and without an error. Its references are
	// weak, so an animation never keeps its targets alive.
	TrackLink link;
	bool has_sub_name = p_name.find(":") != -1;
	String path = has_sub_name ? p_name.get_slice(":", 0) : p_name;
	// Only the part up to a second colon is used: "Lamp:a:b" gives "a".
	String sub_name = has_sub_name ? p_name.get_slice(":", 1) : String();
	IRef<Node> parent = get_parent();
	IRef<Node> target = parent.is_null() ? IRef<Node>() : parent->get_node(path);
	if (target.is_null())
		return link;
	if (target->is_type("SkeletonNode") && sub_name != "") {
		// A sub-name on a skeleton is a bone, never a property.
		IRef<SkeletonNode> skeleton = target;
		for (int i = 0; i < skeleton->get_bone_count(); i++) {
			if (skeleton->get_bone_name(i) == sub_name) {
				link.type = TRACK_LINK_BONE;
				link.skeleton_node = WeakRef<SkeletonNode>(skeleton);
				link.bone = i;
				break;
			}
		}
		return link;
	}
	link.node = WeakRef<Node>(target);
	link.type = sub_name == "" ? TRACK_LINK_NODE : TRACK_LINK_PROPERTY;
	link.property = sub_name;
	return link;
}

AnimationNode::TrackLink *AnimationNode::get_track_link(const String &p_name, bool p_relink) {
	ERR_FAIL_COND_V(p_name=="", 0);
	// A link that found no target is cached as well, so a node added later is picked up only by a
	// relink, as redo_animation_link asks for.
	if (!p_relink) {
		TrackLink *cached = track_links.getptr(p_name);
		if (cached)
			return cached;
	}
	// Channel links hold pointers to these entries, so relinking one name updates each animation
	// that has a track of that name.
	track_links.set(p_name, resolve_track(p_name)); // an existing entry is overwritten in place
	TrackLink *tlret = track_links.getptr(p_name);
	ERR_FAIL_COND_V(!tlret, 0);
	return tlret;
}

AnimationNode::ChannelLink *AnimationNode::get_channel_link(const String &p_name, const IRef<Animation> &p_animation, bool p_relink) {
	// Cached by animation name, and returned as it is unless a relink is asked for.
	ChannelLink *link = link_cache.getptr(p_name);
	if (link && !p_relink)
		return link;
	if (!link) {
		link_cache.set(p_name, ChannelLink());
		link = link_cache.getptr(p_name);
		if (!link)
			return nullptr; // the pool has reported
	}
	if (link->tracks.resize(p_animation->get_track_count()) != OK)
		return nullptr;
	// Keeps the animation's track order: tracks[i] is the target of track i.
	for (int i = 0; i < link->tracks.size(); i++)
		link->tracks[i] = get_track_link(p_animation->get_track_name(i), p_relink);
	return link;
}

// Queued items are relinked from the cached track links at once, so no
// item keeps a freed list; no track name is resolved again.
void AnimationNode::clear_link_cache() {
	link_cache.clear();
	// Raised before the loop, or refresh_link would take the items for current and leave them
	// pointing at lists just freed. Of two items with the same animation, the first rebuilds the
	// list and the second finds it cached.
	link_epoch++;
	for (int c = 0; c < MAX_CHANNELS; c++) {
		for (List<QueueItem>::Iterator *E = channels[c].items.begin(); E; E = E->next())
			refresh_link(&E->get());
	}
}

void AnimationNode::refresh_link(QueueItem *qi) {
	if (qi->link_epoch == link_epoch)
		return;
	qi->chanlink = get_channel_link(qi->name, qi->animation, false);
	qi->link_epoch = link_epoch;
}

// Reports through the reference itself ("!shared") when there is no set.
AnimationSet *AnimationNode::set_or_report() const {
	return animation_set.operator->();
}

void AnimationNode::redo_animation_link(String p_name) {
	AnimationSet *set = set_or_report();
	if (!set)
		return;
	IRef<Animation> anim = set->get_animation(p_name);
	ERR_FAIL_COND(!anim);
	// Refills the cached list in place, so queued items see the new targets without a new epoch.
	get_channel_link(p_name, anim, true);
}

/* Object-model face */

void AnimationNode::_set(const String &p_path, const Variant &p_value) {
	// Only the set is exchanged: queued items hold their own references to their animations and
	// play on.
	if (p_path == "animation_set")
		animation_set = IRef<AnimationSet>(p_value.get_IOBJ());
	else if (p_path == "time_scale")
		set_time_scale(float(p_value.get_real()));
}

void AnimationNode::_get(const String &p_path, Variant &r_value) {
	if (p_path == "animation_set")
		r_value = IObjRef(animation_set);
	else if (p_path == "time_scale")
		r_value = time_scale[0];
}

// Must name the same properties as _set, _get and _get_property_hint, which compare these strings.
void AnimationNode::_get_property_list(List<IAPI::PropertyInfo> *p_list) {
	p_list->push_back(IAPI::PropertyInfo(Variant::IOBJ, "animation_set"));
	p_list->push_back(IAPI::PropertyInfo(Variant::REAL, "time_scale"));
}

void AnimationNode::_get_property_hint(const String &p_path, IAPI::PropertyHint &r_hint) {
	if (p_path == "animation_set")
		r_hint = IAPI::PropertyHint(IAPI::PropertyHint::HINT_IOBJ_TYPE, "AnimationSet");
	else if (p_path == "time_scale")
		r_hint = IAPI::PropertyHint(IAPI::PropertyHint::HINT_RANGE, "0.01,16,0.01");
}

void AnimationNode::_get_method_list(List<IAPI::MethodInfo> *p_list) {
	p_list->push_back(IAPI::MethodInfo("clear_link_cache"));
	// The parameters stand in the order in which _call reads them.
	IAPI::MethodInfo play_info("play");
	play_info.parameters.push_back(IAPI::MethodInfo::ParamInfo(Variant::STRING, "name"));
	play_info.parameters.push_back(IAPI::MethodInfo::ParamInfo(Variant::REAL, "in_time"));
	play_info.parameters.push_back(IAPI::MethodInfo::ParamInfo(Variant::INT, "channel"));
	p_list->push_back(play_info);
}

// "play" queues (name, in_time, channel); "play:<name>" plays on channel 0.
void AnimationNode::_call(const String &p_method, const List<Variant> &p_params, Variant &r_ret) {
	if (p_method == "play") {
		// All three are required here; a negative in_time still gets the default wait in queue().
		ERR_FAIL_COND(p_params.size()<3);
		queue(p_params[0].get_string(), float(p_params[1].get_real()), p_params[2].get_int());
	} else if (p_method.find(PLAY_PREFIX) == 0) {
		// For "play:run" the colon is at 4, so the name starts at 5 and is 8 - 5 = 3 long. Later
		// colons stay part of the name.
		int name_start = p_method.find(":") + 1;
		play(p_method.substr(name_start, p_method.length() - name_start));
	} else if (p_method == "clear_link_cache") {
		clear_link_cache();
	}
}

void AnimationNode::_process(Uint32 p_callback, float p_step) {
	// The callback flag needs no test, since the constructor asks for the normal frame callback
	// alone.
	process_apply(p_step);
}
