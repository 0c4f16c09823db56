#ifndef ANIMATION_H
#define ANIMATION_H

#include <cmath>

#include "types/error_list.h"
#include "types/iapi/iapi.h"
#include "types/math/quat.h"
#include "types/math/vector3.h"
#include "types/vector.h"

// The keyframe animation resource: named tracks of location, rotation,
// scale and value keys. A track knows nothing of its target; the animation
// node binds it by name. Times are seconds from the start, never wrapped
// here: looping is the player's business.
class Animation : public IAPI {
public:
	// What a value key sets: a property name and its value.
	struct Value {
		String name;
		Variant value;

		Value() {}
		Value(const String &p_name, const Variant &p_value) :
				name(p_name), value(p_value) {}
	};

	struct VectorKey {
		float offset = 0;
		Vector3 value;
	};
	struct QuatKey {
		float offset = 0;
		Quat value; // the identity rotation when new
		// The angle towards the next key and its sine, kept with the cosine
		// they came from: sampling between two keys then takes no acos each
		// step, and a changed key simply gives another cosine.
		mutable float angle_cos = NAN;
		mutable double angle = 0;
		mutable double angle_sine = 0;
	};
	struct ValueKey {
		float offset = 0;
		Value value;
	};

	// Every key vector is sorted by ascending offset without two keys at one
	// offset, as long as keys come through the add_*_key operations; the
	// bulk property setters store arrays as given and may break this.
	struct Track {
		String name; // unique within the animation when made by add_track
		Vector<VectorKey> loc_keys;
		Vector<QuatKey> rot_keys;
		Vector<VectorKey> scale_keys;
		Vector<ValueKey> value_keys;
		bool on = true; // takes part in transform playback
	};

	// A track sampled at one time; a flag tells whether its value was written.
	struct TrackState {
		Vector3 location;
		Quat rotation;
		Vector3 scale;
		bool has_location = false;
		bool has_rotation = false;
		bool has_scale = false;
	};

	// The value keys a step passes: indices from start_frame, moving by
	// direction, up to but not including end_frame.
	struct ValueTrackState {
		bool has_frames = false;
		int start_frame = 0;
		int end_frame = 0;
		int direction = 1;
	};

private:
	bool loops = false;
	float length = 0; // never negative
	Vector<Track *> tracks; // owned, in index order

	void copy_from(const Animation &p_src);
	const Track *track_at(int p_track) const;

	// IAPI face helpers (animation_properties.cpp).
	void set_track_field(int p_track, const String &p_field, const Variant &p_value);
	Variant get_track_field(int p_track, const String &p_field) const;

public:
	IOBJ_TYPE(Animation, IAPI)

	// Builds the tracks named by the creation parameter "track_names".
	static IAPIRef IAPI_DEFAULT_INSTANCE_FUNC(const String &p_type, const Table<String, Variant> &p_params);

	void clear();
	int add_track(String p_name);
	void remove_track_by_index(int p_track);
	void remove_track(String p_name);
	void clear_track_keys_by_index(int p_track);
	void clear_track_keys(String p_name);

	void add_location_key(int p_track, float p_offset, const Vector3 &p_location);
	void add_rotation_key(int p_track, float p_offset, const Quat &p_rotation);
	void add_scale_key(int p_track, float p_offset, const Vector3 &p_scale);
	int add_value_key(int p_track, float p_offset, String p_name = String(), const Variant &p_value = Variant(), bool p_replace = false);
	void remove_value_key(int p_track, int p_key);

	// The keys passed by a playhead arriving at p_time after moving p_delta.
	Error get_value_track_state(int p_track, float p_time, float p_delta, ValueTrackState *r_state) const;
	// The keys passed moving from p_from to p_to: each key once per pass,
	// [from, to) forwards and (to, from] backwards, within 0..length; the
	// end a pass runs into (length forwards, 0 backwards) counts when
	// reached, and a pass that starts there passes nothing.
	Error get_value_window(int p_track, float p_from, float p_to, ValueTrackState *r_state) const;
	Value get_value_frame(int p_track, int p_frame) const;
	float get_value_offset(int p_track, int p_frame) const;
	int get_value_frames_count(int p_track) const;

	Error get_track_state(int p_track, float p_time, TrackState *r_state) const;

	bool has_track(String p_name) const;
	int get_track_count() const { return tracks.size(); }
	String get_track_name(int p_track) const;
	int get_track_index(String p_name) const;
	void set_loop(bool p_loops) { loops = p_loops; }
	bool has_loop() const { return loops; }
	void set_on(int p_track, bool p_on);
	bool is_on(int p_track) const;
	void set_length(float p_length);
	float get_length() const { return length; }

	void import(String p_path);

	void set(String p_path, const Variant &p_value) override;
	Variant get(String p_path) const override;
	void get_property_list(List<PropertyInfo> *p_list) const override;
	PropertyHint get_property_hint(String p_path) const override;
	Variant call(String p_method, const List<Variant> &p_params) override;
	void get_method_list(List<MethodInfo> *p_list) const override;

	Animation() {}
	~Animation() override;
};

#endif
