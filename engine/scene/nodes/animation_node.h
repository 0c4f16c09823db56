#ifndef ANIMATION_NODE_H
#define ANIMATION_NODE_H

#include "animation/animation_set.h"
#include "scene/nodes/node.h"
#include "scene/nodes/skeleton_node.h"

// Plays the animations of one AnimationSet onto the nodes, skeleton bones
// and node properties found by track name below the node's parent. Four
// channels each hold a queue: the first item plays, the second is what the
// channel cross-fades into next. Channel 0 always plays at full weight;
// channels 1 to 3 fade in and out and blend over the lower ones.
//
// Track names resolve once into track_links; link_cache keeps, per
// animation name, the links of its tracks in track order. Entries of both
// tables keep their addresses until their table is emptied (resolving again
// overwrites in place): track_links only in the destructor, link_cache by
// "clear_link_cache", which relinks every queued item at once.
class AnimationNode : public Node {
public:
	enum {
		MAX_CHANNELS = 4
	};

	enum TrackLinkType {
		TRACK_LINK_NONE,
		TRACK_LINK_NODE,
		TRACK_LINK_BONE,
		TRACK_LINK_PROPERTY
	};

	// One resolved track name. The accumulators belong to the name, so every
	// channel and animation animating it blends into the same values.
	struct TrackLink {
		Vector3 location;
		Quat rotation;
		Vector3 scale = Vector3(0, 0, 0);
		TrackLinkType type = TRACK_LINK_NONE;
		WeakRef<Node> node; // of TRACK_LINK_NODE and TRACK_LINK_PROPERTY
		WeakRef<SkeletonNode> skeleton_node; // of TRACK_LINK_BONE
		String property; // of TRACK_LINK_PROPERTY
		Sint32 bone = 0; // of TRACK_LINK_BONE
	};

	// The links of one animation's tracks, in track order; an entry is null
	// for a track that could not be linked. The links are not owned.
	struct ChannelLink {
		Vector<TrackLink *> tracks;

		ChannelLink() {}
		ChannelLink(const ChannelLink &p_from) { *this = p_from; }
		ChannelLink &operator=(const ChannelLink &p_from);
	};

	struct QueueItem {
		ChannelLink *chanlink = nullptr; // the link_cache entry of name; not owned
		String name;
		IRef<Animation> animation;
		float in_time = -1.0; // wait left once second in the queue; -1 once over
		float blend_time = 0; // length of the cross-fade into this item
		Uint32 link_epoch = 0; // the link_cache generation chanlink belongs to
	};

	struct Channel {
		bool enabled = false; // while false with items queued, the channel fades out
		float weight = 0; // 0 to 1
		List<QueueItem> items; // the first is the current animation
		float pos = 0; // seconds into the current animation
		float blend_left = -1.0; // of the cross-fade into the second item; negative when none runs
		Uint32 version = 0; // counts changes of items, so a step notices a handler's
	};

private:
	IRef<AnimationSet> animation_set;
	Table<String, TrackLink> track_links;
	Table<String, ChannelLink> link_cache;
	Channel channels[MAX_CHANNELS];
	float time_scale[MAX_CHANNELS];
	String last_animation_name; // last given to play on channel 0
	Uint32 link_epoch = 0; // bumped each time link_cache is emptied

	void _set(const String &p_path, const Variant &p_value);
	void _get(const String &p_path, Variant &r_value);
	void _get_property_list(List<IAPI::PropertyInfo> *p_list);
	void _get_property_hint(const String &p_path, IAPI::PropertyHint &r_hint);
	void _get_method_list(List<IAPI::MethodInfo> *p_list);
	void _call(const String &p_method, const List<Variant> &p_params, Variant &r_ret);
	void _process(Uint32 p_callback, float p_step);

	TrackLink resolve_track(const String &p_name) const;
	TrackLink *get_track_link(const String &p_name, bool p_relink);
	ChannelLink *get_channel_link(const String &p_name, const IRef<Animation> &p_animation, bool p_relink);
	void clear_link_cache();
	// Brings a step's copy of an item onto the current link_cache.
	void refresh_link(QueueItem *qi);
	AnimationSet *set_or_report() const;

	static float default_in_time(Channel &p_channel);
	void reset_channel(int p_channel);
	bool update_weight(int p_channel, float p_step);
	void process_channel(int p_channel, float p_step);
	bool cross_fade(int p_channel, float p_step, bool &r_blending);
	void advance(int p_channel, float p_step, bool p_blending);
	void apply_transforms(QueueItem *qi, float p_time, float p_weight);
	void apply_values(QueueItem *qi, float p_from, float p_to);
	TrackLink *link_of(QueueItem *qi, int p_track);
	void fire_value_keys(const Animation *a, int p_track, const Animation::ValueTrackState &p_window, TrackLink *tl);

public:
	Signal<Method1<float> > after_process_signal; // after every step, with its unscaled time

	IOBJ_TYPE(AnimationNode, Node)

	void set_animation_set(const IRef<AnimationSet> &p_set) { animation_set = p_set; }
	IRef<AnimationSet> get_animation_set() const { return animation_set; }

	void play(String p_name, int p_channel = 0);
	void queue(String p_name, float in_time = -1.0, int p_channel = 0);
	void clear_queue(int p_channel = 0, bool p_keep_current = false);
	bool is_queued(String p_name, int p_channel = 0) const;
	int get_queue_size(int p_channel = 0) const;
	bool is_active(int p_channel = 0) const;
	void disable(int p_channel = 0);
	bool is_enabled(int p_channel = 0) const;
	float get_animation_pos(int p_channel = 0) const;
	String get_animation_name(int p_channel = 0) const;
	String get_last_animation_name() const { return last_animation_name; }
	void set_time_scale(float p_scale, int p_channel = -1);
	float get_time_scale(int p_channel = 0) const;
	void redo_animation_link(String p_name);

	// One processing step of all channels, then after_process_signal.
	void process_apply(float p_time = 0.0);
	void force_animation(String p_name, int p_channel = 0);
	void set_current_animation_time(float p_time, int p_channel = 0);

	// Read-only views for tests and tools.
	float get_channel_weight(int p_channel) const;
	const TrackLink *find_track_link(const String &p_name) const { return track_links.getptr(p_name); }

	AnimationNode();
};

#endif
