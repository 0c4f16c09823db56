// COLLADA geometry, material and texture import
#include "tools/collada.h"
#include "types/string/hex_digit.h"

#include "fileio/iapi_db.h"
#include "os/dir_access.h"
#include "render/renderer.h"
#include "tools/collada_effect.h"
#include "tools/collada_xml.h"
#include "types/error_macros.h"
#include "types/iapi/iapi_persist.h"
#include "types/mem_owner.h"

using namespace ColladaXML;

namespace {

// The engine winds triangles the other way: corner k is read at k + d,
// d = 0, +1, -1 for k mod 3 = 0, 1, 2.
int swapped_corner(int p_corner) {
	// Corners 0, 1, 2 are read as 0, 2, 1 and corners 3, 4, 5 as 3, 5, 4. The result stays inside
	// its own triangle, so any corner of a complete triangle maps to a valid one.
	static const int delta[3] = { 0, 1, -1 };
	return p_corner + delta[p_corner % 3];
}

Uint8 color_byte(double p_value) {
	// Clamped before the cast, because converting an out-of-range double to a byte is undefined.
	// The fraction is cut off: 0.5 gives 127.5 and is stored as 127.
	return Uint8(CLAMP(p_value * 255.0, 0.0, 255.0));
}

// The instance's geometry: its own for a geometry instance, the skin's
// source for a controller instance.
const xmlNode *geometry_of(ColladaImportContext &p_context, const ColladaInstance &p_instance) {
	if (p_instance.kind == ColladaInstance::GEOMETRY)
		return p_context.doc.resolve(p_instance.url, "geometry");
	// A controller has no mesh of its own; its skin names the geometry it deforms. An instance of
	// any other kind takes this path as well.
	const ColladaSkin *skin = p_context.get_skin(p_instance);
	return skin ? p_context.doc.resolve(skin->geometry_url, "geometry") : nullptr;
}

bool is_primitive(const xmlNode *p_node) {
	// Keep this list in step with ColladaPrimitive::read_polygon_sizes(), which treats whatever is
	// neither polygons nor polylist as plain triangles.
	return is(p_node, "triangles") || is(p_node, "polylist") || is(p_node, "polygons");
}

} // namespace

// Builds one surface per primitive element, since each primitive can have its own material, and
// gives the node its mesh only after all of them succeeded. The geometry comes from p_instance;
// p_skin adds weights and may be null for an unskinned mesh.
void Collada::import_mesh(ColladaImportContext &p_context, const ColladaInstance &p_instance, const ColladaInstance *p_skin, IRef<MeshNode> p_node) {
	const xmlNode *mesh_element = child(geometry_of(p_context, p_instance), "mesh");
	if (!mesh_element)
		return; // reported by the lookup, or a spline or other non-mesh geometry
	Renderer *renderer = Renderer::get_singleton();
	ERR_FAIL_COND(!renderer);
	IRef<Mesh> mesh = renderer->create_mesh();
	ERR_FAIL_COND(mesh.is_null());
	for (const xmlNode *p = first_element(mesh_element); p; p = next_element(p)) {
		if (!is_primitive(p))
			continue;
		IRef<Surface> surface;
		import_surface(p_context, p, p_instance, p_skin, surface);
		// A null surface is the only sign of failure import_surface() gives, and one refused
		// primitive drops the whole mesh.
		if (surface.is_null())
			return; // reported; no mesh is set
		mesh->add_surface(surface);
	}
	p_node->set_mesh(mesh);
}

// A primitive carries only a symbol, and the instance maps it to a material. Two instances of one
// geometry can therefore look different, which is why the instance is passed along with the
// symbol.
const xmlNode *Collada::bound_material(const ColladaImportContext &p_context, const ColladaInstance &p_instance, const String &p_symbol) {
	const xmlNode *technique = child(child(p_instance.element, "bind_material"), "technique_common");
	for (const xmlNode *m = child(technique, "instance_material"); m; m = next(m, "instance_material"))
		if (attribute(m, "symbol") == p_symbol)
			return p_context.doc.resolve(attribute(m, "target"), "material");
	return nullptr; // an unbound primitive draws without a material
}

// Checks the layers, collects the vertex format and feeds the corners to a SurfaceTool. r_surface
// is assigned on the last line, so each early return leaves the caller's reference as it was.
void Collada::import_surface(ColladaImportContext &p_context, const xmlNode *p_primitive, const ColladaInstance &p_instance, const ColladaInstance *p_skin, IRef<Surface> &r_surface) {
	ColladaPrimitive primitive;
	if (!primitive.read(p_context.doc, p_primitive))
		return;
	const ColladaLayer *layers = primitive.layers;
	int stride = layers[ColladaPrimitive::POSITION].source.stride;
	// The stride tests protect the fixed component reads in add_corner(). With stride 2 and 4
	// items, reading component 2 of item 3 would touch index 8 of an array that may hold only 8
	// values.
	ERR_FAIL_COND(stride != 3);
	int format = Surface::FORMAT_ARRAY_VERTEX;
	// Each format bit follows the same present flag that add_corner() tests, so the declared
	// format and the attributes supplied agree.
	if (layers[ColladaPrimitive::NORMAL].present) {
		stride = layers[ColladaPrimitive::NORMAL].source.stride;
		ERR_FAIL_COND(stride < 3);
		format |= Surface::FORMAT_ARRAY_NORMAL;
	}
	if (layers[ColladaPrimitive::COLOR].present) {
		int color_stride = layers[ColladaPrimitive::COLOR].source.stride;
		ERR_FAIL_COND(color_stride< 3); // the report reads so; keep the spacing
		format |= Surface::FORMAT_ARRAY_COLOR;
	}
	if (layers[ColladaPrimitive::TEXCOORD].present) {
		stride = layers[ColladaPrimitive::TEXCOORD].source.stride;
		ERR_FAIL_COND(stride < 2);
		format |= Surface::FORMAT_ARRAY_TEX_UV_0;
	}
	Vector<Uint8> weights;
	if (p_skin) {
		// Built from the position corners in document order, one block of MAX_WEIGHT_BYTES per
		// corner, so the loop below must look them up with the swapped corner as well.
		if (!build_weights(p_context, *p_skin, layers[ColladaPrimitive::POSITION].corners, weights))
			return;
		format |= Surface::FORMAT_ARRAY_WEIGHTS;
	}
	SurfaceTool tool(format);
	tool.reserve(primitive.get_corner_count());
	// k counts in engine order while the data is read at swapped_corner(k). Weights and the other
	// attributes have to use the same mapping, or a vertex would get its neighbour's weights.
	for (int k = 0; k < primitive.get_corner_count(); k++) {
		if (p_skin)
			tool.set_weights(&weights[swapped_corner(k) * Surface::MAX_WEIGHT_BYTES]);
		add_corner(p_context, primitive, swapped_corner(k), tool);
	}
	IRef<Material> material = import_material(p_context, bound_material(p_context, p_instance, primitive.material));
	tool.index();
	IRef<Surface> surf = tool.commit();
	ERR_FAIL_COND(surf.is_null());
	// The material may be null here, for an unbound symbol or an effect without a common profile;
	// the surface is kept either way.
	surf->set_material(material);
	r_surface = surf;
}

// p_corner is a corner in document order. Each layer has its own item index for it, so a position
// can be shared by corners whose normals or texture coordinates differ. The position goes in last,
// after the attributes that belong to it.
void Collada::add_corner(const ColladaImportContext &p_context, const ColladaPrimitive &p_primitive, int p_corner, SurfaceTool &p_tool) {
	const ColladaDocument &doc = p_context.doc;
	const ColladaLayer &normals = p_primitive.layers[ColladaPrimitive::NORMAL];
	if (normals.present) {
		int i = normals.corners[p_corner];
		Vector3 n = doc.convert_direction(Vector3(normals.source.get(i, 0), normals.source.get(i, 1), normals.source.get(i, 2)));
		// A zero normal has no direction and is passed on as it is, not divided by its length.
		if (n.length() != 0)
			n.normalize();
		p_tool.set_normal(n);
	}
	const ColladaLayer &colors = p_primitive.layers[ColladaPrimitive::COLOR];
	if (colors.present) {
		int i = colors.corners[p_corner];
		const ColladaSource &c = colors.source;
		// Colours with three components get full alpha; with four or more, the fourth is the
		// alpha.
		double alpha = c.stride >= 4 ? c.get(i, 3) : 1.0;
		p_tool.set_color(Color(color_byte(c.get(i, 0)), color_byte(c.get(i, 1)), color_byte(c.get(i, 2)), color_byte(alpha)));
	}
	const ColladaLayer &uvs = p_primitive.layers[ColladaPrimitive::TEXCOORD];
	if (uvs.present) {
		int i = uvs.corners[p_corner];
		// V is flipped between the two conventions: 0.25 in the document becomes 0.75.
		p_tool.set_uv(Vector3(uvs.source.get(i, 0), 1.0 - uvs.source.get(i, 1), 0));
	}
	const ColladaLayer &positions = p_primitive.layers[ColladaPrimitive::POSITION];
	int i = positions.corners[p_corner];
	p_tool.add_vertex(doc.convert_point(Vector3(positions.source.get(i, 0), positions.source.get(i, 1), positions.source.get(i, 2))));
}

namespace {

Color color_of(const double *p_color) {
	return Color(color_byte(p_color[0]), color_byte(p_color[1]), color_byte(p_color[2]), color_byte(p_color[3]));
}

// The result is 0 for an opaque material and grows as it becomes see-through. The effect's
// defaults give 1 - 1 * 1 = 0.
double transparency_of(const ColladaEffect &p_effect) {
	const double *t = p_effect.transparent;
	// In this mode colour 0 means opaque, so the average of the three channels is used directly:
	// (0.5, 0.5, 0.5) with transparency 1 gives 0.5. The other mode treats alpha 1 as opaque and
	// needs the subtraction.
	if (p_effect.rgb_zero)
		return p_effect.transparency * (t[0] + t[1] + t[2]) / 3.0;
	return 1.0 - p_effect.transparency * t[3];
}

} // namespace

IRef<Material> Collada::import_material(ColladaImportContext &p_context, const xmlNode *p_material) {
	ColladaEffect effect;
	if (!p_material || !effect.read(p_context.doc, p_material))
		return IRef<Material>(); // no COMMON profile: drawn without a material, silently
	Renderer *renderer = Renderer::get_singleton();
	ERR_FAIL_COND_V(!renderer, IRef<Material>());
	IRef<Material> material = renderer->create_material();
	ERR_FAIL_COND_V(material.is_null(), material);
	material->set("color/ambient", color_of(effect.ambient));
	material->set("color/diffuse", color_of(effect.diffuse));
	material->set("color/specular", color_of(effect.specular));
	material->set("color/emission", color_of(effect.emission));
	material->set("vars/transparency", transparency_of(effect));
	material->set("vars/shininess", effect.shininess);
	// Indexed by ColladaEffect::Channel, so the names must stay in the order diffuse, reflection,
	// bump.
	static const char *channels[ColladaEffect::CHANNEL_MAX] = { "textures/diffuse", "textures/reflection", "textures/normalmap" };
	for (int c = 0; c < ColladaEffect::CHANNEL_MAX; c++)
		if (!effect.textures[c].empty())
			material->set(channels[c], IObjRef(import_texture(p_context, effect.textures[c])));
	return material;
}

namespace {

// %xx escapes decoded; false on an escape that decodes to a control byte.
bool percent_decode(const String &p_text, String &r_decoded) {
	// Works on a separate UTF-8 copy and writes r_decoded only at the end, so a caller may pass
	// the same string for both arguments, as import_texture() does.
	CharString utf8 = p_text.utf8();
	const char *s = utf8.get_data();
	Vector<char> bytes;
	for (int i = 0; s[i]; i++) {
		// The second digit is looked at only after the first proved valid, so a percent sign at
		// the end of the text does not read past the terminator. An incomplete or malformed escape
		// is kept as plain text.
		int high = s[i] == '%' ? hex_digit_value(s[i + 1]) : -1;
		int low = high >= 0 ? hex_digit_value(s[i + 2]) : -1;
		char c = s[i];
		if (low >= 0) {
			c = char(high * 16 + low);
			i += 2;
			// The cast matters where char is signed: without it, bytes from 0x80 up would be
			// negative and count as control bytes. Refusing 0 also keeps an escape from ending the
			// string early.
			if ((unsigned char)c < 0x20)
				return false;
		}
		bytes.push_back(c);
	}
	bytes.push_back(0);
	// Converted only once all bytes are collected, because one character can span several escapes:
	// %C3%A9 is a single letter.
	r_decoded = String::from_utf8(&bytes[0]);
	return true;
}

bool has_parent_step(const String &p_path) {
	// Whole path steps are compared, so a..b is an ordinary name while a/../b contains a parent
	// step.
	int steps = p_path.get_slice_count("/");
	for (int i = 0; i < steps; i++)
		if (p_path.get_slice("/", i) == "..")
			return true;
	return false;
}

bool is_absolute(const String &p_path) {
	// Covers a leading slash and a drive letter such as C:. Backslashes must already have been
	// turned into slashes.
	return p_path.find("/") == 0 || (p_path.length() >= 2 && p_path[1] == ':');
}

} // namespace

// The image is copied only from the document's folder: a relative path
// inside it as written, an absolute or outside path (content tools write
// them often) by its file name beside the document, nothing else.
IRef<Texture> Collada::import_texture(ColladaImportContext &p_context, const String &p_image_path) {
	String path = p_image_path;
	if (path.find("file://") == 0)
		path = path.right(6); // after "file://"
	// Decoding comes before every path test below, so escaped separators and dots, such as %2F or
	// %2E%2E, are judged in their final form.
	bool decoded = percent_decode(path, path);
	ERR_FAIL_COND_V(!decoded, IRef<Texture>());
	path.replace("\\", "/");
	// The file scheme was removed above, so a scheme still present is another one and is refused.
	bool other_scheme = path.find("://") >= 0;
	ERR_FAIL_COND_V(other_scheme, IRef<Texture>());
	int slash = path.find_last("/");
	// right(slash) starts after the slash: maps/wood.png gives wood.png, and a path ending in a
	// slash gives an empty name, refused next.
	String name = slash < 0 ? path : path.right(slash);
	ERR_FAIL_COND_V(name.empty() || name == "." || name == "..", IRef<Texture>());
	String stored = String("textures/") + name;
	IAPI_DB *db = IAPI_DB::get_singleton();
	// A texture already registered under this name is reused without copying the image again. The
	// key is the file name alone, without its folder.
	if (db && db->get_ID(stored) != -1) {
		IRef<Texture> tex = IAPI_Persist::get_singleton()->load(stored);
		ERR_FAIL_COND_V(tex.is_null(), tex);
		return tex;
	}
	bool inside = !is_absolute(path) && !has_parent_step(path);
	// maps/wood.png is taken from the maps folder beside the document, while ../maps/wood.png and
	// C:/maps/wood.png are both reduced to wood.png in the document's own folder.
	String from = p_context.doc.get_folder() + "/" + (inside ? path : name);
	Error err = OK;
	{
		// The block frees the directory object before the texture is loaded. Without such an
		// object err becomes ERR_UNCONFIGURED, so the check below handles both failures.
		MemOwner<DirAccess> dir(DirAccess::create());
		err = dir ? dir->copy(from, String("tex://") + name) : ERR_UNCONFIGURED;
	}
	ERR_FAIL_COND_V(err, IRef<Texture>());
	Renderer *renderer = Renderer::get_singleton();
	ERR_FAIL_COND_V(!renderer, IRef<Texture>());
	IRef<Texture> tex = renderer->create_texture();
	if (!tex.is_null())
		tex->load(String("tex://") + name, Texture::FLAGS_DEFAULT); // the texture keeps its file even when it cannot be read now
	return tex;
}
