// named animations and the cross-fade times between them
#include "animation/animation_set.h"

namespace {

// Property paths read "set/walk" for an animation and "blend/walk:run" for a time. set and get
// tell the two apart by these prefixes and take the part after the first "/" as the key.
const char *const SET_PREFIX = "set";
const char *const BLEND_PREFIX = "blend";
const char *const WILDCARD = "*";

// The order counts: "walk:run" and "run:walk" are separate entries, so a fade can differ by
// direction.
String blend_key(const String &p_from, const String &p_to) {
	return p_from + ":" + p_to;
}

// Parameters are appended in the order given, which must be the order in which call reads them.
IAPI::MethodInfo method(const char *p_name, std::initializer_list<IAPI::MethodInfo::ParamInfo> p_params) {
	IAPI::MethodInfo info(p_name);
	for (const IAPI::MethodInfo::ParamInfo &param : p_params)
		info.parameters.push_back(param);
	return info;
}

} // namespace

AnimationSet::~AnimationSet() {
	blend_time.clear();
	animation_set.clear();
}

// The name rule keeps the text it has always been reported with: "&&" binds
// first, which answers as the plain rule does (a name holding "." is not
// empty), so GCC's hint about the missing parentheses is silenced here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"

void AnimationSet::add_animation(String p_name, IRef<Animation> p_animation) {
	ERR_FAIL_COND(p_name=="");
	// A separator in a name would break the property paths: "set/a/b" is cut at each "/", so set
	// would see only "a".
	ERR_FAIL_COND(p_name!="" && p_name.find(".")!=-1 || p_name.find("/")!=-1 || p_name.find(":")!=-1);
	ERR_FAIL_COND(p_animation.is_null());
	animation_set.set(p_name, p_animation);
	call_changed_signal("");
}

// An unknown name gives a null reference without an error report, so callers can use this to probe
// for a name.
IRef<Animation> AnimationSet::get_animation(String p_name) const {
	const IRef<Animation> *anim = animation_set.getptr(p_name);
	return anim ? *anim : IRef<Animation>();
}

void AnimationSet::remove_animation(String p_name) {
	ERR_FAIL_COND(!animation_set.has(p_name));
	animation_set.erase(p_name);
}

void AnimationSet::delete_animation(String p_anim_name) {
	ERR_FAIL_COND(!animation_set.has(p_anim_name));
	animation_set.erase(p_anim_name);
	call_changed_signal("");
}

void AnimationSet::rename_animation(String p_anim_old, String p_anim_new) {
	ERR_FAIL_COND(p_anim_old=="");
	ERR_FAIL_COND(p_anim_new=="");
	// Renaming to the same name has to be refused: the set below would store the animation under
	// that name and the erase would then drop it.
	ERR_FAIL_COND(p_anim_old==p_anim_new);
	ERR_FAIL_COND(p_anim_new!="" && p_anim_new.find(".")!=-1 || p_anim_new.find("/")!=-1 || p_anim_new.find(":")!=-1);
	ERR_FAIL_COND(!animation_set.has(p_anim_old));
	// The local reference keeps the animation alive and independent of the table while entries are
	// added and erased.
	IRef<Animation> anim = animation_set.get(p_anim_old);
	animation_set.set(p_anim_new, anim);
	animation_set.erase(p_anim_old);
	call_changed_signal("");
}

#pragma GCC diagnostic pop

void AnimationSet::get_animation_list(List<String> *p_list) const {
	p_list->clear();
	Vector<String> names; // kept sorted by insertion
	for (const String *name = animation_set.next(nullptr); name; name = animation_set.next(name)) {
		int at = names.size();
		// Walks back from the end past the greater names. With "idle" and "walk" stored, "run"
		// passes "walk", stops at "idle" and goes in at index 1.
		while (at > 0 && *name < names[at - 1])
			at--;
		names.insert(at, *name);
	}
	for (int i = 0; i < names.size(); i++)
		p_list->push_back(names[i]);
}

void AnimationSet::add_blend_time(String p_anim_from, String p_anim_to, float p_time) {
	ERR_FAIL_COND(p_time<0);
	// Both names must already be present, or be the wildcard, so animations have to be added
	// before the times that mention them.
	ERR_FAIL_COND((p_anim_from != "*" && !animation_set.has(p_anim_from)) || (p_anim_to != "*" && !animation_set.has(p_anim_to)));
	blend_time.set(blend_key(p_anim_from, p_anim_to), p_time);
}

float AnimationSet::get_blend_time(String p_anim_from, String p_anim_to) const {
	// Tried from most to least specific. With "*:run" at 0.2 and "walk:*" at 0.5, going from walk
	// to run gives 0.2.
	const String keys[] = { blend_key(p_anim_from, p_anim_to), blend_key(WILDCARD, p_anim_to), blend_key(p_anim_from, WILDCARD), blend_key(WILDCARD, WILDCARD) };
	for (const String &key : keys) {
		const float *time = blend_time.getptr(key);
		// Presence decides, not the value: a stored time of 0 ends the search and hides the
		// wildcards behind it.
		if (time)
			return *time;
	}
	return 0;
}

// Needs the exact pair as stored. After "walk:run" is cleared, a lookup for it can still find
// "*:run" or another wildcard entry.
void AnimationSet::clear_blend_time(String p_anim_from, String p_anim_to) {
	String key = blend_key(p_anim_from, p_anim_to);
	ERR_FAIL_COND(!blend_time.has(key));
	blend_time.erase(key);
	call_changed_signal("");
}

void AnimationSet::clear() {
	blend_time.clear();
	animation_set.clear();
}

void AnimationSet::set(String p_path, const Variant &p_value) {
	if (p_path.find(SET_PREFIX) == 0) {
		// A value without an object gives a null reference, which add_animation refuses.
		add_animation(p_path.get_slice("/", 1), IRef<Animation>(p_value.get_IOBJ()));
	} else if (p_path.find(BLEND_PREFIX) == 0) {
		String pair = p_path.get_slice("/", 1);
		// Integers are accepted too, so a whole number of seconds need not be written as a real.
		ERR_FAIL_COND(p_value.get_type()!=Variant::REAL && p_value.get_type()!=Variant::INT);
		add_blend_time(pair.get_slice(":", 0), pair.get_slice(":", 1), float(p_value.get_real()));
	}
}

Variant AnimationSet::get(String p_path) const {
	if (p_path.find(SET_PREFIX) == 0) {
		String anim = p_path.get_slice("/", 1);
		ERR_FAIL_COND_V(!animation_set.has(anim), Variant());
		return IObjRef(animation_set.get(anim));
	}
	if (p_path.find(BLEND_PREFIX) == 0) {
		String str = p_path.get_slice("/", 1);
		// The path holds the key as stored, so this reads that one entry without the wildcard
		// fallback of get_blend_time.
		ERR_FAIL_COND_V(!blend_time.has(str), Variant());
		return double(blend_time.get(str));
	}
	return Variant();
}

void AnimationSet::get_property_list(List<PropertyInfo> *p_list) const {
	List<String> names;
	get_animation_list(&names);
	// Animations are listed before blend times, so restoring the properties in this order meets
	// the name check in add_blend_time.
	for (const List<String>::Iterator *E = names.begin(); E; E = E->next())
		p_list->push_back(PropertyInfo(Variant::IOBJ, String("set/") + E->get()));
	for (const String *key = blend_time.next(nullptr); key; key = blend_time.next(key))
		p_list->push_back(PropertyInfo(Variant::REAL, String("blend/") + *key));
}

IAPI::PropertyHint AnimationSet::get_property_hint(String p_path) const {
	if (p_path.find("set/") == 0)
		return PropertyHint(PropertyHint::HINT_IOBJ_TYPE, "Animation");
	return PropertyHint();
}

// A call short of parameters does nothing, without a report.
Variant AnimationSet::call(String p_method, const List<Variant> &p_params) {
	int count = p_params.size();
	if (p_method == "add_animation" && count >= 2) {
		IRef<Animation> anim = IRef<Animation>(p_params[1].get_IOBJ());
		// A script call without an animation adds a new empty one, where set would be refused.
		if (anim.is_null())
			anim = memnew(Animation);
		add_animation(p_params[0].get_string(), anim);
	} else if (p_method == "add_blend_time" && count >= 3) {
		add_blend_time(p_params[0].get_string(), p_params[1].get_string(), float(p_params[2].get_real()));
	} else if (p_method == "rename_animation" && count >= 2) {
		rename_animation(p_params[0].get_string(), p_params[1].get_string());
	} else if (p_method == "delete_animation" && count >= 1) {
		delete_animation(p_params[0].get_string());
	}
	// The result is empty for every method, so a caller can't tell a refused call from one that
	// worked.
	return Variant();
}

// Names and parameter counts here must match the branches of call, which does the dispatch by
// hand.
void AnimationSet::get_method_list(List<MethodInfo> *p_list) const {
	typedef MethodInfo::ParamInfo Param;
	p_list->push_back(method("add_animation", { Param(Variant::STRING, "name"), Param(Variant::IOBJ, "object", PropertyHint(PropertyHint::HINT_IOBJ_TYPE, "Animation")) }));
	// The range is only a hint: add_blend_time refuses negative times but sets no upper bound of
	// 16.
	p_list->push_back(method("add_blend_time", { Param(Variant::STRING, "anim_from"), Param(Variant::STRING, "anim_to"), Param(Variant::REAL, "blend_time", PropertyHint(PropertyHint::HINT_RANGE, "0,16,0.01", 0.0)) }));
	p_list->push_back(method("rename_animation", { Param(Variant::STRING, "anim_old"), Param(Variant::STRING, "anim_new") }));
	p_list->push_back(method("delete_animation", { Param(Variant::STRING, "anim_name") }));
}
