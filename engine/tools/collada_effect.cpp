// profile_COMMON effect values of a COLLADA material
#include "tools/collada_effect.h"

#include "tools/collada_xml.h"
#include "types/error_macros.h"

using namespace ColladaXML;

// Pulls colours, factors and image paths out of one material's effect. read() finds the profile,
// picks the shader element and passes it to small readers that write a field only when the
// document holds a usable value, so the initial values serve as defaults and each object should be
// read into once. Texture names are followed through the profile's parameters to an image element,
// which is why profile has to be set before texture_path() or find_param() runs.
void ColladaEffect::read_color(const xmlNode *p_shader, const char *p_name, double *r_color) {
	const xmlNode *color = child(child(p_shader, p_name), "color");
	Vector<double> values;
	if (!color || !parse_reals(color, values))
		return;
	// Three values set red, green and blue and leave alpha at its default; values past the fourth
	// are ignored.
	for (int i = 0; i < MIN(values.size(), 4); i++)
		r_color[i] = values[i];
}

void ColladaEffect::read_float(const xmlNode *p_shader, const char *p_name, double &r_value) {
	const xmlNode *value = child(child(p_shader, p_name), "float");
	Vector<double> values;
	// Exactly one number is accepted; a list leaves the default in place.
	if (value && parse_reals(value, values) && values.size() == 1)
		r_value = values[0];
}

const xmlNode *ColladaEffect::find_param(const char *p_sid) const {
	for (const xmlNode *p = child(profile, "newparam"); p; p = next(p, "newparam"))
		if (attribute(p, "sid") == p_sid)
			return p;
	return nullptr;
}

// <texture texture="x">: x names a sampler2D parameter, whose source names
// a surface parameter, whose init_from names the image; many exporters name
// the image directly instead.
String ColladaEffect::texture_path(const ColladaDocument &p_doc, const xmlNode *p_texture) const {
	if (!p_texture)
		return String();
	String name = attribute(p_texture, "texture");
	const xmlNode *sampler = child(find_param(name.utf8().get_data()), "sampler2D");
	// Without a sampler of that name, name is kept and tried as the image id itself.
	if (sampler) {
		String surface_sid = text(child(sampler, "source")).strip_edges();
		name = text(child(child(find_param(surface_sid.utf8().get_data()), "surface"), "init_from")).strip_edges();
	}
	const xmlNode *image = p_doc.resolve(String("#") + name, "image");
	return image ? text(child(image, "init_from")).strip_edges() : String();
}

bool ColladaEffect::read(const ColladaDocument &p_doc, const xmlNode *p_material) {
	const xmlNode *effect = p_doc.resolve(attribute(child(p_material, "instance_effect"), "url"), "effect");
	profile = child(effect, "profile_COMMON");
	if (!profile)
		return false;
	const xmlNode *technique = child(profile, "technique");
	const xmlNode *shader = first_element(technique);
	// Stops at the first of the four shading models, or at null when the technique has none.
	while (shader && !(is(shader, "phong") || is(shader, "blinn") || is(shader, "lambert") || is(shader, "constant")))
		shader = next_element(shader);
	read_color(shader, "ambient", ambient);
	read_color(shader, "diffuse", diffuse);
	read_color(shader, "specular", specular);
	read_color(shader, "emission", emission);
	read_color(shader, "transparent", transparent);
	read_float(shader, "transparency", transparency);
	read_float(shader, "shininess", shininess);
	// Selects the formula by which transparency_of() later combines transparent and transparency.
	rgb_zero = attribute(child(shader, "transparent"), "opaque") == "RGB_ZERO";
	textures[DIFFUSE] = texture_path(p_doc, child(child(shader, "diffuse"), "texture"));
	textures[REFLECTION] = texture_path(p_doc, child(child(shader, "reflective"), "texture"));
	// Bump maps live in the exporters' extra techniques.
	for (const xmlNode *t = child(child(technique, "extra"), "technique"); t && textures[BUMP].empty(); t = next(t, "technique"))
		textures[BUMP] = texture_path(p_doc, child(child(t, "bump"), "texture"));
	// Success depends on the profile alone, not on how many values were found.
	return true;
}
