// animation content as IAPI properties: the stored form of an animation
#include "animation/animation.h"

namespace {

// Exposes an animation's length, loop flag, tracks and keys as properties addressed by path, such
// as "tracks/0/loc_keys", and three operations callable by name. set and get cut a track path into
// index and field and pass it to set_track_field and get_track_field, which unpack and pack the
// key vectors as flat arrays. Setting never adds a track, so to restore an animation, the creation
// function must first make the tracks from "track_names"; the other listed properties can then be
// set in turn.
const char *const TRACKS_PREFIX = "tracks/";

// Numbers per key in the real arrays: the offset, then the components.
const int VECTOR_KEY_REALS = 4;
const int QUAT_KEY_REALS = 5;
const int VALUE_KEY_ELEMENTS = 3; // offset, name, value

// Overloaded on the value type, so that keys_to_reals serves both vector and rotation keys. p_at
// is the slot just after the key's offset.
void write_components(const Vector3 &p_v, Variant &r_array, int p_at) {
	r_array.array_set_real(p_at, p_v.x);
	r_array.array_set_real(p_at + 1, p_v.y);
	r_array.array_set_real(p_at + 2, p_v.z);
}

void write_components(const Quat &p_q, Variant &r_array, int p_at) {
	r_array.array_set_real(p_at, p_q.x);
	r_array.array_set_real(p_at + 1, p_q.y);
	r_array.array_set_real(p_at + 2, p_q.z);
	r_array.array_set_real(p_at + 3, p_q.w);
}

void read_components(const Variant &p_array, int p_at, Vector3 &r_v) {
	r_v = Vector3(p_array.array_get_real(p_at), p_array.array_get_real(p_at + 1), p_array.array_get_real(p_at + 2));
}

// Reads x, y, z, w in the order write_components stored them; the two must change together.
void read_components(const Variant &p_array, int p_at, Quat &r_q) {
	r_q = Quat(p_array.array_get_real(p_at), p_array.array_get_real(p_at + 1), p_array.array_get_real(p_at + 2), p_array.array_get_real(p_at + 3));
}

// Variant holds no empty array: no keys read as a void value.
template <class K>
Variant keys_to_reals(const Vector<K> &p_keys, int p_reals) {
	if (p_keys.size() == 0)
		return Variant();
	// Two vector keys take 8 reals: key 1 has its offset at 4 and its components at 5 to 7.
	Variant array(Variant::REAL_ARRAY, p_keys.size() * p_reals);
	for (int k = 0; k < p_keys.size(); k++) {
		array.array_set_real(k * p_reals, p_keys[k].offset);
		write_components(p_keys[k].value, array, k * p_reals + 1);
	}
	return array;
}

// Stores the keys as given: no sorting, no test of the offsets.
template <class K>
void reals_to_keys(const Variant &p_value, Vector<K> &r_keys, int p_reals) {
	// A void value, which is how an empty key vector reads, is refused too and leaves the present
	// keys alone.
	ERR_FAIL_COND(p_value.get_type()!=Variant::REAL_ARRAY);
	// Whole keys only: 11 reals at 4 per key give 2 keys, and the last 3 are ignored.
	int count = p_value.size() / p_reals;
	if (r_keys.resize(count) != OK)
		return;
	for (int k = 0; k < count; k++) {
		r_keys[k].offset = float(p_value.array_get_real(k * p_reals));
		// The angle kept in a rotation key needs no reset: sampling compares its cosine first and
		// works it out anew when the value gives another.
		read_components(p_value, k * p_reals + 1, r_keys[k].value);
	}
}

Variant value_keys_to_array(const Vector<Animation::ValueKey> &p_keys) {
	if (p_keys.size() == 0)
		return Variant();
	Variant array(Variant::VARIANT_ARRAY, p_keys.size() * VALUE_KEY_ELEMENTS);
	for (int k = 0; k < p_keys.size(); k++) {
		// A flat run of offset, name and value, so key 1 fills elements 3, 4 and 5.
		// array_to_value_keys relies on this order.
		array.array_set(k * VALUE_KEY_ELEMENTS, double(p_keys[k].offset));
		array.array_set(k * VALUE_KEY_ELEMENTS + 1, p_keys[k].value.name);
		array.array_set(k * VALUE_KEY_ELEMENTS + 2, p_keys[k].value.value);
	}
	return array;
}

void array_to_value_keys(const Variant &p_value, Vector<Animation::ValueKey> &r_keys) {
	ERR_FAIL_COND(p_value.get_type()!=Variant::VARIANT_ARRAY);
	// An incomplete last key is dropped, as in reals_to_keys; the offsets are likewise taken
	// unsorted.
	int count = p_value.size() / VALUE_KEY_ELEMENTS;
	if (r_keys.resize(count) != OK)
		return;
	for (int k = 0; k < count; k++) {
		r_keys[k].offset = float(p_value.array_get(k * VALUE_KEY_ELEMENTS).get_real());
		r_keys[k].value.name = p_value.array_get(k * VALUE_KEY_ELEMENTS + 1).get_string();
		r_keys[k].value.value = p_value.array_get(k * VALUE_KEY_ELEMENTS + 2);
	}
}

// track_path(2, "on") gives "tracks/2/on", which set and get take apart again as slices 1 and 2.
String track_path(int p_track, const char *p_field) {
	return String(TRACKS_PREFIX) + String::num(p_track) + "/" + p_field;
}

IAPI::MethodInfo method(const char *p_name) {
	IAPI::MethodInfo info(p_name);
	info.return_type = 0;
	return info;
}

} // namespace

// Without the parameter the animation starts with no tracks, which is also what get_property_list
// leads to by leaving "track_names" out when there are none.
IAPIRef Animation::IAPI_DEFAULT_INSTANCE_FUNC(const String &p_type, const Table<String, Variant> &p_params) {
	if (!p_params.has("track_names"))
		return IAPIRef(memnew(Animation));
	const Variant &v = p_params.get("track_names");
	ERR_FAIL_COND_V(v.get_type()!=Variant::STRING_ARRAY, IRef<IAPI>());
	IRef<Animation> anim = memnew(Animation);
	bool err = anim.is_null();
	// Stops at the first refused name. add_track returns -1 for an empty or repeated one, and the
	// caller then gets a null reference, not an animation with part of its tracks.
	for (int i = 0; !err && i < v.size(); i++)
		err = anim->add_track(v.array_get_string(i)) < 0;
	ERR_FAIL_COND_V(err, IRef<IAPI>());
	return anim;
}

// Unknown paths are ignored without an error. "track_names" is among them, since it does not begin
// with "tracks/": it can be read through get but only takes effect at creation.
void Animation::set(String p_path, const Variant &p_value) {
	if (p_path == "length")
		set_length(p_value);
	else if (p_path == "loops")
		loops = p_value.get_bool();
	else if (p_path.find(TRACKS_PREFIX) == 0)
		set_track_field(p_path.get_slice("/", 1).to_int(), p_path.get_slice("/", 2), p_value);
}

void Animation::set_track_field(int idx, const String &p_field, const Variant &p_value) {
	// The track must already exist; an index past the end is an error, not a request to add one.
	ERR_FAIL_INDEX(idx, tracks.size());
	Track &t = *tracks[idx];
	// The name is stored as given, without add_track's test for empty or repeated names. Lookup by
	// name returns the first match.
	if (p_field == "name")
		t.name = p_value.get_string();
	else if (p_field == "loc_keys")
		reals_to_keys(p_value, t.loc_keys, VECTOR_KEY_REALS);
	else if (p_field == "rot_keys")
		reals_to_keys(p_value, t.rot_keys, QUAT_KEY_REALS);
	else if (p_field == "scale_keys")
		reals_to_keys(p_value, t.scale_keys, VECTOR_KEY_REALS);
	else if (p_field == "value_keys")
		array_to_value_keys(p_value, t.value_keys);
	else if (p_field == "on")
		t.on = p_value.get_bool();
}

Variant Animation::get(String p_path) const {
	if (p_path == "track_names") {
		// Names go in index order, so tracks created from this array get the same indices that the
		// "tracks/N/" paths use.
		Variant names(Variant::STRING_ARRAY, tracks.size());
		for (int i = 0; i < tracks.size(); i++)
			names.array_set_string(i, tracks[i]->name);
		return names;
	}
	if (p_path == "length")
		return length;
	if (p_path == "loops")
		return loops;
	if (p_path.find(TRACKS_PREFIX) == 0)
		return get_track_field(p_path.get_slice("/", 1).to_int(), p_path.get_slice("/", 2));
	return Variant();
}

// The reading side of set_track_field: a field added to one needs its branch in the other and an
// entry in get_property_list. An unknown field reads as void.
Variant Animation::get_track_field(int idx, const String &p_field) const {
	ERR_FAIL_INDEX_V(idx, tracks.size(), Variant());
	const Track &t = *tracks[idx];
	if (p_field == "name")
		return t.name;
	if (p_field == "loc_keys")
		return keys_to_reals(t.loc_keys, VECTOR_KEY_REALS);
	if (p_field == "rot_keys")
		return keys_to_reals(t.rot_keys, QUAT_KEY_REALS);
	if (p_field == "scale_keys")
		return keys_to_reals(t.scale_keys, VECTOR_KEY_REALS);
	if (p_field == "value_keys")
		return value_keys_to_array(t.value_keys);
	if (p_field == "on")
		return t.on;
	return Variant();
}

// "track_names" comes first and only as a creation parameter: the tracks
// must exist before their fields can be set back.
void Animation::get_property_list(List<PropertyInfo> *p_list) const {
	if (tracks.size() > 0)
		p_list->push_back(PropertyInfo(Variant::STRING_ARRAY, "track_names", PropertyInfo::USAGE_CREATION_PARAM));
	p_list->push_back(PropertyInfo(Variant::REAL, "length"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "loops"));
	for (int i = 0; i < tracks.size(); i++) {
		const Track &t = *tracks[i];
		p_list->push_back(PropertyInfo(Variant::STRING, track_path(i, "name")));
		// Key kinds without keys are not listed: they would read as void, which the setters
		// refuse.
		if (t.loc_keys.size())
			p_list->push_back(PropertyInfo(Variant::REAL_ARRAY, track_path(i, "loc_keys")));
		if (t.rot_keys.size())
			p_list->push_back(PropertyInfo(Variant::REAL_ARRAY, track_path(i, "rot_keys")));
		if (t.scale_keys.size())
			p_list->push_back(PropertyInfo(Variant::REAL_ARRAY, track_path(i, "scale_keys")));
		if (t.value_keys.size())
			p_list->push_back(PropertyInfo(Variant::VARIANT_ARRAY, track_path(i, "value_keys")));
		p_list->push_back(PropertyInfo(Variant::BOOL, track_path(i, "on")));
	}
}

// The text "animtion" is the stored hint as editors have always shown it.
IAPI::PropertyHint Animation::get_property_hint(String p_path) const {
	// The range is only a hint: set_length refuses negative lengths but has no upper limit.
	if (p_path == "length")
		return PropertyHint(PropertyHint::HINT_RANGE, "0,36000,0.001", String("Total time of animtion"));
	return PropertyHint();
}

// Every method returns a void value, and so does an unknown name, which is otherwise ignored.
Variant Animation::call(String p_method, const List<Variant> &p_params) {
	if (p_method == "clear") {
		clear();
	} else if (p_method == "add_track") {
		ERR_FAIL_COND_V(p_params.size()<1, Variant());
		add_track(p_params[0].get_string());
		// add_track itself sends no signal, so it is sent here; import sends its own once the copy
		// is done.
		call_changed_signal("");
	} else if (p_method == "import") {
		ERR_FAIL_COND_V(p_params.size()<1, Variant());
		import(p_params[0].get_string());
	}
	return Variant();
}

// The names and parameters listed here must match the branches of call.
void Animation::get_method_list(List<MethodInfo> *p_list) const {
	MethodInfo add_track_info = method("add_track");
	add_track_info.parameters.push_back(MethodInfo::ParamInfo(Variant::STRING, "name"));
	p_list->push_back(add_track_info);
	MethodInfo import_info = method("import");
	// The pattern is a hint as well: import hands whatever path it gets to AnimationLoader.
	import_info.parameters.push_back(MethodInfo::ParamInfo(Variant::STRING, "path", PropertyHint(PropertyHint::HINT_FILE, "*.dae")));
	p_list->push_back(import_info);
	p_list->push_back(method("clear"));
}
