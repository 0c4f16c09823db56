// animation tracks, keys and their sampling
#include "animation/animation.h"

#include <cmath>

#include "fileio/animation_loader.h"

namespace {

const int NO_KEYS = -2;

// Index of the last key at or before p_time, -1 before the first key,
// NO_KEYS for none; r_exact tells whether that key sits exactly at p_time.
// The search runs on the raw keys: playback calls it for every key kind of
// every track each step, and the indices stay inside by construction.
template <class K>
int find_key(const Vector<K> &p_keys, float p_time, bool *r_exact = nullptr) {
	if (r_exact)
		*r_exact = false;
	if (p_keys.size() == 0)
		return NO_KEYS;
	const K *keys = &p_keys[0];
	int lo = 0, hi = p_keys.size() - 1, mid = 0;
	while (lo <= hi) {
		mid = (lo + hi) / 2;
		float offset = keys[mid].offset;
		if (offset == p_time) {
			if (r_exact)
				*r_exact = true;
			return mid;
		}
		if (p_time < offset)
			hi = mid - 1;
		else
			lo = mid + 1;
	}
	return p_time < keys[mid].offset ? mid - 1 : mid;
}

// The offset after p_offset where a key that may not replace goes: 0.00001
// later, or the next float where that step no longer changes a float.
float nudged(float p_offset) {
	float later = float(double(p_offset) + 0.00001);
	return later != p_offset ? later : nextafterf(p_offset, INFINITY);
}

template <class K, class V>
int insert_key(Vector<K> &p_keys, float p_offset, const V &p_value, bool p_replace) {
	while (true) {
		bool exact;
		int idx = find_key(p_keys, p_offset, &exact);
		K key;
		key.offset = p_offset;
		key.value = p_value;
		if (idx == NO_KEYS)
			return p_keys.push_back(key) ? -1 : 0;
		if (!exact)
			return p_keys.insert(idx + 1, key) == OK ? idx + 1 : -1;
		if (p_replace) {
			p_keys[idx] = key;
			return idx;
		}
		p_offset = nudged(p_offset);
	}
}

// First index whose key lies at or after p_time (p_inclusive), or strictly
// after it; the key count when there is none.
template <class K>
int first_key_from(const Vector<K> &p_keys, float p_time, bool p_inclusive) {
	int lo = 0, hi = p_keys.size();
	while (lo < hi) {
		int mid = (lo + hi) / 2;
		float offset = p_keys[mid].offset;
		if (p_inclusive ? offset < p_time : offset <= p_time)
			lo = mid + 1;
		else
			hi = mid;
	}
	return lo;
}

Vector3 interpolate(const Animation::VectorKey &p_a, const Animation::VectorKey &p_b, float p_f) {
	return Vector3::lerp(p_a.value, p_b.value, p_f);
}

// Quat::slerp's arithmetic step for step, so every sample stays the same
// bit for bit, but with the angle between the keys taken once and kept in
// the first key: playback samples every rotation track each step, and acos
// and sin of that angle were most of its cost.
Quat interpolate(const Animation::QuatKey &p_a, const Animation::QuatKey &p_b, float p_f) {
	real_t c = p_a.value.dot(p_b.value);
	Quat b = p_b.value;
	if (c < 0) {
		c = -c;
		b.neg();
	}
	real_t wa = 1 - p_f, wb = p_f;
	if (1 - c > 0.000001) {
		if (!(p_a.angle_cos == c)) {
			p_a.angle_cos = c;
			p_a.angle = ::acos(double(c));
			p_a.angle_sine = ::sin(p_a.angle);
		}
		wa = ::sin((1 - p_f) * p_a.angle) / p_a.angle_sine;
		wb = ::sin(p_f * p_a.angle) / p_a.angle_sine;
	}
	return p_a.value * wa + b * wb;
}

// One key kind of a track at p_time; r_value is written only when r_has
// comes back true.
template <class K, class V>
Error sample_keys(const Vector<K> &p_keys, float p_time, V &r_value, bool &r_has) {
	int idx = find_key(p_keys, p_time);
	r_has = idx != NO_KEYS;
	if (idx == NO_KEYS)
		return OK;
	if (idx == -1) {
		r_value = p_keys[0].value;
	} else if (idx < p_keys.size() - 1) {
		const K &a = p_keys[idx], &b = p_keys[idx + 1];
		ERR_FAIL_COND_V(a.offset==b.offset, ERR_BUG);
		float f = float((p_time - a.offset) / (b.offset - a.offset));
		r_value = interpolate(a, b, f);
	} else {
		r_value = p_keys[idx].value;
	}
	return OK;
}

template <class K>
void copy_keys(Vector<K> &r_to, const Vector<K> &p_from) {
	r_to.resize(p_from.size());
	for (int i = 0; i < p_from.size(); i++)
		r_to[i] = p_from[i];
}

} // namespace

Animation::~Animation() {
	clear();
}

const Animation::Track *Animation::track_at(int p_track) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), nullptr);
	return tracks[p_track];
}

void Animation::clear() {
	for (int i = 0; i < tracks.size(); i++)
		memdelete(tracks[i]);
	tracks.clear();
	length = 0;
	loops = false;
}

int Animation::add_track(String p_name) {
	ERR_FAIL_COND_V(p_name=="", -1);
	for (int i = 0; i < tracks.size(); i++)
		ERR_FAIL_COND_V((tracks[i]->name==p_name), -1);
	Track *track = memnew(Track);
	ERR_FAIL_COND_V(!track, -1);
	track->name = p_name;
	if (tracks.push_back(track)) {
		memdelete(track);
		return -1;
	}
	return tracks.size() - 1;
}

void Animation::remove_track_by_index(int p_track) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	memdelete(tracks[p_track]);
	tracks.remove(p_track);
}

void Animation::remove_track(String p_name) {
	int p_track = get_track_index(p_name);
	ERR_FAIL_COND(p_track < 0);
	remove_track_by_index(p_track);
}

void Animation::clear_track_keys_by_index(int p_track) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	Track *t = tracks[p_track];
	t->loc_keys.clear();
	t->rot_keys.clear();
	t->scale_keys.clear();
	t->value_keys.clear();
}

void Animation::clear_track_keys(String p_name) {
	int p_track = get_track_index(p_name);
	ERR_FAIL_COND(p_track < 0);
	clear_track_keys_by_index(p_track);
}

void Animation::add_location_key(int p_track, float p_offset, const Vector3 &p_location) {
	ERR_FAIL_COND(p_offset<0);
	ERR_FAIL_INDEX(p_track, tracks.size());
	insert_key(tracks[p_track]->loc_keys, p_offset, p_location, true);
}

void Animation::add_rotation_key(int p_track, float p_offset, const Quat &p_rotation) {
	ERR_FAIL_COND(p_offset<0);
	ERR_FAIL_INDEX(p_track, tracks.size());
	insert_key(tracks[p_track]->rot_keys, p_offset, p_rotation, true);
}

void Animation::add_scale_key(int p_track, float p_offset, const Vector3 &p_scale) {
	ERR_FAIL_COND(p_offset<0);
	ERR_FAIL_INDEX(p_track, tracks.size());
	insert_key(tracks[p_track]->scale_keys, p_offset, p_scale, true);
}

int Animation::add_value_key(int p_track, float p_offset, String p_name, const Variant &p_value, bool p_replace) {
	ERR_FAIL_COND_V(p_offset < 0, -1);
	ERR_FAIL_INDEX_V(p_track, tracks.size(), -1);
	return insert_key(tracks[p_track]->value_keys, p_offset, Value(p_name, p_value), p_replace);
}

void Animation::remove_value_key(int p_track, int p_key) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	Track &t = *tracks[p_track];
	ERR_FAIL_INDEX(p_key, t.value_keys.size());
	t.value_keys.remove(p_key);
}

Error Animation::get_value_track_state(int p_track, float p_time, float p_delta, ValueTrackState *r_state) const {
	return get_value_window(p_track, float(p_time - p_delta), p_time, r_state);
}

Error Animation::get_value_window(int p_track, float p_from, float p_to, ValueTrackState *r_state) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), ERR_INVALID_PARAMETER);
	const Vector<ValueKey> &keys = tracks[p_track]->value_keys;
	r_state->has_frames = false;
	if (keys.size() == 0)
		return OK;
	int first, past; // the passed keys are [first, past) in key order
	r_state->direction = p_to >= p_from ? 1 : -1;
	if (p_to >= p_from) {
		if (p_from >= length)
			return OK; // held at the end, or beyond it
		first = first_key_from(keys, p_from, true);
		past = p_to >= length ? first_key_from(keys, length, false) : first_key_from(keys, p_to, true);
		r_state->start_frame = first;
		r_state->end_frame = past;
	} else {
		if (p_from <= 0)
			return OK; // held at the start
		first = p_to <= 0 ? first_key_from(keys, 0, true) : first_key_from(keys, p_to, false);
		past = first_key_from(keys, p_from < length ? p_from : length, false);
		r_state->start_frame = past - 1;
		r_state->end_frame = first - 1;
	}
	r_state->has_frames = first < past;
	return OK;
}

Animation::Value Animation::get_value_frame(int p_track, int p_frame) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), Value());
	const Track &t = *tracks[p_track];
	ERR_FAIL_INDEX_V(p_frame, t.value_keys.size(), Value());
	return t.value_keys[p_frame].value;
}

float Animation::get_value_offset(int p_track, int p_frame) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), -1.0);
	const Track &t = *tracks[p_track];
	ERR_FAIL_INDEX_V(p_frame, t.value_keys.size(), -1.0);
	return t.value_keys[p_frame].offset;
}

int Animation::get_value_frames_count(int p_track) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), -1);
	return tracks[p_track]->value_keys.size();
}

// Nothing of r_state is written before both checks pass; on ERR_BUG the
// kinds sampled before the faulty one keep what they wrote.
Error Animation::get_track_state(int p_track, float p_time, TrackState *r_state) const {
	ERR_FAIL_COND_V(p_time<0, ERR_INVALID_PARAMETER);
	ERR_FAIL_INDEX_V(p_track, tracks.size(), ERR_INVALID_PARAMETER);
	const Track &t = *tracks[p_track];
	Error err = sample_keys(t.loc_keys, p_time, r_state->location, r_state->has_location);
	if (err == OK)
		err = sample_keys(t.rot_keys, p_time, r_state->rotation, r_state->has_rotation);
	if (err == OK)
		err = sample_keys(t.scale_keys, p_time, r_state->scale, r_state->has_scale);
	return err;
}

bool Animation::has_track(String p_name) const {
	return get_track_index(p_name) != -1;
}

String Animation::get_track_name(int p_track) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), String());
	return tracks[p_track]->name;
}

int Animation::get_track_index(String p_name) const {
	for (int i = 0; i < tracks.size(); i++) {
		if (tracks[i]->name == p_name)
			return i;
	}
	return -1;
}

void Animation::set_on(int p_track, bool p_on) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	tracks[p_track]->on = p_on;
}

bool Animation::is_on(int p_track) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), false);
	return tracks[p_track]->on;
}

void Animation::set_length(float p_length) {
	ERR_FAIL_COND(p_length<0);
	length = p_length;
}

void Animation::copy_from(const Animation &p_src) {
	clear();
	loops = p_src.loops;
	length = p_src.length;
	for (int i = 0; i < p_src.tracks.size(); i++) {
		const Track &from = *p_src.tracks[i];
		Track *to = memnew(Track);
		ERR_FAIL_COND(!to);
		to->name = from.name;
		copy_keys(to->loc_keys, from.loc_keys);
		copy_keys(to->rot_keys, from.rot_keys);
		copy_keys(to->scale_keys, from.scale_keys);
		copy_keys(to->value_keys, from.value_keys);
		to->on = from.on;
		if (tracks.push_back(to)) {
			memdelete(to);
			return;
		}
	}
}

void Animation::import(String p_path) {
	IRef<Animation> anim = AnimationLoader::load_animation(p_path);
	ERR_FAIL_COND(anim.is_null());
	const Animation *src = anim.ptr();
	ERR_FAIL_COND(!src);
	if (src != this) // a loader handing back this very animation leaves it as it is
		copy_from(*src);
	call_changed_signal("");
}
