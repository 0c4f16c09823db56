// The particle node's IAPI properties: its two sizes and the fields of each
// descriptor under "systems/<n>/<field>".
#include "scene/nodes/particle_system_node.h"

namespace {

// SYSTEMS_PREFIX_LENGTH has to equal the character count of this text, 8 with the slash, since
// parse_descriptor_path cuts that many characters before it compares.
const char *const SYSTEMS_PREFIX = "systems/";
const int SYSTEMS_PREFIX_LENGTH = 8;

// Pairs a stored name with a pointer to the Descriptor member, so one row serves setting, reading
// and listing. The name is part of the stored path: renaming it makes existing data miss the
// field.
struct FloatField {
	const char *name;
	float ParticleSystemNode::Descriptor::*member;
};

typedef ParticleSystemNode::Descriptor D;

// Listed (and so stored) first, in list order; then the float fields that
// are set and read by name but never listed.
const FloatField FLOAT_FIELDS[] = {
	{ "spread", &D::spread },
	{ "emission_rate", &D::emission_rate },
	{ "energy_min", &D::energy_min },
	{ "energy_max", &D::energy_max },
	{ "speed_min", &D::speed_min },
	{ "speed_max", &D::speed_max },
	{ "gravity_min", &D::gravity_min },
	{ "gravity_max", &D::gravity_max },
	{ "radial_acc_min", &D::radial_acc_min },
	{ "radial_acc_max", &D::radial_acc_max },
	{ "tang_acc_min", &D::tang_acc_min },
	{ "tang_acc_max", &D::tang_acc_max },
	{ "size_start", &D::size_start },
	{ "size_end", &D::size_end },
	{ "size_var", &D::size_var },
	{ "color_var", &D::color_var },
	{ "spin_start", &D::spin_start },
	{ "spin_end", &D::spin_end },
	{ "spin_var", &D::spin_var },
};
// Counts the leading rows of FLOAT_FIELDS, so a row put in before "size_var" must raise it, or the
// last listed field drops out. "color_var" is listed by hand after the colours; the spin rows stay
// out of the list.
const int LISTED_BEFORE_TEXTURE = 15; // "spread" to "size_var"

// A text shorter than the suffix gives a negative start and is refused before substr runs. For
// "systems/3/texture" and "/texture" the start is 17 - 8 = 9.
bool ends_with(const String &p_text, const char *p_suffix) {
	String suffix = p_suffix;
	int from = p_text.length() - suffix.length();
	return from >= 0 && p_text.substr(from, suffix.length()) == suffix;
}

IAPI::PropertyHint range_hint(const char *p_range) {
	return IAPI::PropertyHint(IAPI::PropertyHint::HINT_RANGE, p_range);
}

// The member of a float field's name, or null.
float D::*float_field(const String &p_field) {
	for (const FloatField &f : FLOAT_FIELDS) {
		if (p_field == f.name)
			return f.member;
	}
	return nullptr;
}

} // namespace

// For "systems/2/spread" slice 1 gives index 2 and slice 2 gives "spread"; with three descriptors
// that passes, with two it is reported. A path without the prefix gives -1 silently, as it may
// belong to another handler. r_field is written only on success.
int ParticleSystemNode::parse_descriptor_path(const String &p_path, String &r_field) const {
	if (!(p_path.substr(0, SYSTEMS_PREFIX_LENGTH) == SYSTEMS_PREFIX))
		return -1;
	int sys = p_path.get_slice("/", 1).to_int();
	ERR_FAIL_INDEX_V(sys, this->get_descriptors_number(), -1);
	r_field = p_path.get_slice("/", 2);
	return sys;
}

// The descriptor count has to be set before any descriptor field: a field whose index is not below
// the current count is reported and its value dropped.
void ParticleSystemNode::_set(const String &p_path, const Variant &p_value) {
	if (p_path == "descriptors_number") {
		set_descriptors_number(p_value.get_int());
		return;
	}
	if (p_path == "max_particles") {
		set_max_particles(p_value.get_int());
		return;
	}
	String field;
	int index = parse_descriptor_path(p_path, field);
	if (index >= 0)
		set_descriptor_field(index, field, p_value);
}

// The index must be checked already, as parse_descriptor_path does for _set. The float table is
// tried first, so the branches below handle only the other types, and a name that matches nothing
// is printed as an error.
void ParticleSystemNode::set_descriptor_field(int p_index, const String &p_field, const Variant &p_value) {
	Descriptor &d = descriptors[p_index];
	if (float D::*member = float_field(p_field))
		d.*member = float(p_value.get_real());
	else if (p_field == "color_start")
		d.color_start = p_value.get_color();
	else if (p_field == "color_end")
		d.color_end = p_value.get_color();
	else if (p_field == "texture") {
		IObjRef object = p_value.get_IOBJ();
		// The pointer is tested before is_type is called on it. A null object or one of another
		// type clears the texture instead of keeping the old one.
		d.texture = object.ptr() && object->is_type("Texture") ? IRef<Texture>(object) : IRef<Texture>();
	} else if (p_field == "emit_when_dead")
		d.emit_when_dead = p_value.get_int();
	else if (p_field == "life") {
		d.life = float(p_value.get_real()); // anything but a bool or number reports and gives 0
		// Called after the store, so the descriptor already holds the new life when reset_life
		// runs.
		reset_life(p_index);
	} else
		ERR_PRINT(p_field.utf8().get_data());
}

void ParticleSystemNode::_get(const String &p_path, Variant &r_value) {
	if (p_path == "descriptors_number") {
		r_value = get_descriptors_number();
		return;
	}
	if (p_path == "max_particles") {
		r_value = get_max_particles();
		return;
	}
	String field;
	int index = parse_descriptor_path(p_path, field);
	if (index >= 0)
		get_descriptor_field(descriptors[index], field, r_value);
}

// An unknown field leaves r_value as it was and, unlike in set_descriptor_field, is not reported.
void ParticleSystemNode::get_descriptor_field(const Descriptor &p_descriptor, const String &p_field, Variant &r_value) const {
	const Descriptor &d = p_descriptor;
	if (float D::*member = float_field(p_field))
		r_value = double(d.*member);
	else if (p_field == "life")
		r_value = double(d.life);
	else if (p_field == "emit_when_dead")
		r_value = double(d.emit_when_dead);
	else if (p_field == "color_start")
		r_value = d.color_start;
	else if (p_field == "color_end")
		r_value = d.color_end;
	else if (p_field == "texture")
		r_value = IObjRef(d.texture);
}

// The sizes come ahead of the descriptor fields, so values set back in list order find their
// descriptors in place. Each descriptor adds 21 entries: life, 15 floats and five more; two
// descriptors give 2 + 42 = 44.
void ParticleSystemNode::_get_property_list(List<IAPI::PropertyInfo> *p_list) {
	ERR_FAIL_COND(!p_list);
	p_list->push_back(IAPI::PropertyInfo(Variant::INT, "max_particles"));
	p_list->push_back(IAPI::PropertyInfo(Variant::INT, "descriptors_number"));
	for (int n = 0; n < descriptors.size(); n++) {
		String path = String(SYSTEMS_PREFIX) + String::num(n) + "/";
		p_list->push_back(IAPI::PropertyInfo(Variant::REAL, path + "life"));
		for (int f = 0; f < LISTED_BEFORE_TEXTURE; f++)
			p_list->push_back(IAPI::PropertyInfo(Variant::REAL, path + FLOAT_FIELDS[f].name));
		p_list->push_back(IAPI::PropertyInfo(Variant::IOBJ, path + "texture"));
		p_list->push_back(IAPI::PropertyInfo(Variant::COLOR, path + "color_start"));
		p_list->push_back(IAPI::PropertyInfo(Variant::COLOR, path + "color_end"));
		p_list->push_back(IAPI::PropertyInfo(Variant::REAL, path + "color_var"));
		p_list->push_back(IAPI::PropertyInfo(Variant::INT, path + "emit_when_dead"));
	}
}

// Matching on the end of the path covers every descriptor index with one test. The ranges repeat
// MAX_DESCRIPTORS as text, 16 for the count and 15 for the last index, and must change with it.
// Other paths leave r_hint untouched.
void ParticleSystemNode::_get_property_hint(const String &p_path, IAPI::PropertyHint &r_hint) {
	if (p_path == "descriptors_number")
		r_hint = range_hint("0,16,1");
	else if (ends_with(p_path, "/texture"))
		r_hint = IAPI::PropertyHint(IAPI::PropertyHint::HINT_IOBJ_TYPE, "Texture");
	else if (ends_with(p_path, "/emit_when_dead"))
		r_hint = range_hint("-1,15,1");
}
