/*
 * Builds small COLLADA documents as text and imports them through real files. The functions in Dae
 * return XML fragments that a test joins and stores in the string members of DaeDocument, whose
 * text() wraps each string in its library element. ColladaTest then writes that text into a
 * temporary folder and hands the path to the importer. Fragments find each other only through id
 * suffixes such as "-pos", "-verts" and "-fx", so ids passed to different functions must agree.
 * Strings are pasted in without XML escaping.
 */
#ifndef COLLADA_TEST_SUPPORT_H
#define COLLADA_TEST_SUPPORT_H

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "os/file_test_support.h"
#include "render/list_indexer.h"
#include "render/render_test_support.h"
#include "scene/nodes/mesh_node.h"
#include "tools/collada.h"

// Pieces of COLLADA 1.4.1 text for hand-written test documents.
namespace Dae {

// The stream keeps its default precision of six significant digits, so 0.1234567 is written as
// 0.123457. Expected values in a test must allow for that.
inline std::string numbers(const std::vector<double> &p_values) {
	std::ostringstream out;
	for (size_t i = 0; i < p_values.size(); i++)
		out << (i ? " " : "") << p_values[i];
	return out.str();
}

inline std::string source(const std::string &p_id, const std::vector<double> &p_values, int p_stride, int p_count = -1) {
	// A negative p_count derives the count: 9 values with stride 3 give 3, and a remainder is
	// dropped. Zero or more is written as given, so a test can declare an accessor that disagrees
	// with its data. The float_array count stays the real number of values.
	int count = p_count >= 0 ? p_count : int(p_values.size()) / p_stride;
	std::ostringstream out;
	out << "<source id=\"" << p_id << "\"><float_array id=\"" << p_id << "-array\" count=\"" << p_values.size() << "\">"
		<< numbers(p_values) << "</float_array><technique_common><accessor source=\"#" << p_id << "-array\" count=\""
		<< count << "\" stride=\"" << p_stride << "\">";
	for (int i = 0; i < p_stride; i++)
		out << "<param type=\"float\"/>";
	out << "</accessor></technique_common></source>";
	return out.str();
}

// A mesh geometry: sources, a vertices element over "<id>-pos", primitives.
inline std::string geometry(const std::string &p_id, const std::string &p_sources, const std::string &p_primitives) {
	// p_sources must contain a source with the id "<p_id>-pos", since the vertices element refers
	// to it.
	return "<geometry id=\"" + p_id + "\" name=\"" + p_id + "\"><mesh>" + p_sources + "<vertices id=\"" + p_id +
			"-verts\"><input semantic=\"POSITION\" source=\"#" + p_id + "-pos\"/></vertices>" + p_primitives +
			"</mesh></geometry>";
}

// Points at the vertices element geometry() writes, so p_geometry is the geometry's id without a
// suffix.
inline std::string vertex_input(const std::string &p_geometry, int p_offset = 0) {
	return "<input semantic=\"VERTEX\" source=\"#" + p_geometry + "-verts\" offset=\"" + std::to_string(p_offset) + "\"/>";
}

inline std::string input(const std::string &p_semantic, const std::string &p_source, int p_offset) {
	return "<input semantic=\"" + p_semantic + "\" source=\"#" + p_source + "\" offset=\"" + std::to_string(p_offset) + "\"/>";
}

// p_count is not checked against p_indices. One triangle whose inputs use offsets 0 and 1 needs
// six indices, two for each corner.
inline std::string triangles(int p_count, const std::string &p_inputs, const std::string &p_indices, const std::string &p_material = "") {
	std::string material = p_material.empty() ? "" : " material=\"" + p_material + "\"";
	return "<triangles count=\"" + std::to_string(p_count) + "\"" + material + ">" + p_inputs + "<p>" + p_indices + "</p></triangles>";
}

// One triangle (0,0,0) (1,0,0) (0,1,0) with positions only.
inline std::string triangle_geometry(const std::string &p_id) {
	// Nine values at stride 3 make three positions. The symbol "mat" is the one
	// instance_geometry() binds, so a material given there reaches this triangle.
	return geometry(p_id, source(p_id + "-pos", { 0, 0, 0, 1, 0, 0, 0, 1, 0 }, 3), triangles(1, vertex_input(p_id), "0 1 2", "mat"));
}

// p_extra lands directly behind the name attribute, so it must begin with a space.
inline std::string node(const std::string &p_name, const std::string &p_content, const std::string &p_extra = "") {
	return "<node id=\"" + p_name + "\" name=\"" + p_name + "\"" + p_extra + ">" + p_content + "</node>";
}

// The sid repeats the name because a skin's joint names refer to sids, not ids.
inline std::string joint(const std::string &p_name, const std::string &p_content) {
	return "<node id=\"" + p_name + "\" name=\"" + p_name + "\" sid=\"" + p_name + "\" type=\"JOINT\">" + p_content + "</node>";
}

inline std::string instance_geometry(const std::string &p_id, const std::string &p_material = "") {
	std::string bind = p_material.empty() ? "" : "<bind_material><technique_common><instance_material symbol=\"mat\" target=\"#" + p_material + "\"/></technique_common></bind_material>";
	return "<instance_geometry url=\"#" + p_id + "\">" + bind + "</instance_geometry>";
}

// A profile_COMMON phong effect and its material "<id>".
inline std::string material(const std::string &p_id, const std::string &p_phong, const std::string &p_params = "") {
	// Effect and material come back as one string, meant for effects_and_materials, where
	// extract() separates them again.
	return "<effect id=\"" + p_id + "-fx\"><profile_COMMON>" + p_params + "<technique sid=\"t\"><phong>" + p_phong +
			"</phong></technique></profile_COMMON></effect><material id=\"" + p_id + "\"><instance_effect url=\"#" + p_id +
			"-fx\"/></material>";
}

inline std::string color(const std::string &p_name, const std::vector<double> &p_value, const std::string &p_attributes = "") {
	return "<" + p_name + p_attributes + "><color>" + numbers(p_value) + "</color></" + p_name + ">";
}

// An animation of one channel: key times, values of p_stride numbers each,
// sampled linearly (no interpolation source), driving p_target.
inline std::string channel(const std::string &p_id, const std::string &p_target, const std::vector<double> &p_times,
		const std::vector<double> &p_values, int p_stride = 1) {
	// Both accessor counts come from the data: two times with six values at stride 3 give two keys
	// on each side. Nothing here checks that they match.
	return "<animation id=\"" + p_id + "\">" + source(p_id + "-in", p_times, 1) + source(p_id + "-out", p_values, p_stride) +
			"<sampler id=\"" + p_id + "-s\"><input semantic=\"INPUT\" source=\"#" + p_id + "-in\"/><input semantic=\"OUTPUT\" source=\"#" +
			p_id + "-out\"/></sampler><channel source=\"#" + p_id + "-s\" target=\"" + p_target + "\"/></animation>";
}

// COLLADA matrices are written row by row, so the translation sits in the 4th, 8th and 12th
// numbers.
inline std::string matrix_rows(const std::vector<double> &p_rows) {
	return "<matrix>" + numbers(p_rows) + "</matrix>";
}

} // namespace Dae

// A COLLADA document under construction: libraries and the visual scene.
struct DaeDocument {
	std::string up_axis = "Y_UP";
	double meter = 1;
	std::string images, effects_and_materials, geometries, controllers, animations, nodes;
	// When false, the visual scene is still defined in its library but no scene element refers to
	// it.
	bool instance_scene = true;

	std::string text() const {
		std::ostringstream out;
		out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
			<< "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">"
			<< "<asset><unit name=\"u\" meter=\"" << meter << "\"/><up_axis>" << up_axis << "</up_axis></asset>"
			<< "<library_images>" << images << "</library_images>";
		// Effects precede materials in the COLLADA schema; both sit in one string here.
		out << "<library_effects>" << extract("effect") << "</library_effects>"
			<< "<library_materials>" << extract("material") << "</library_materials>"
			<< "<library_geometries>" << geometries << "</library_geometries>"
			<< "<library_controllers>" << controllers << "</library_controllers>"
			<< "<library_animations>" << animations << "</library_animations>"
			<< "<library_visual_scenes><visual_scene id=\"Scene\" name=\"Scene\">" << nodes << "</visual_scene></library_visual_scenes>";
		if (instance_scene)
			out << "<scene><instance_visual_scene url=\"#Scene\"/></scene>";
		out << "</COLLADA>\n";
		return out.str();
	}

	// The top-level <effect> or <material> elements of effects_and_materials.
	std::string extract(const std::string &p_element) const {
		std::string out;
		// The trailing space stops a match on longer element names, and means an element without
		// attributes is not found.
		std::string open = "<" + p_element + " ";
		std::string close = "</" + p_element + ">";
		for (size_t at = effects_and_materials.find(open); at != std::string::npos; at = effects_and_materials.find(open, at + 1)) {
			// Each element needs its closing tag, since the result of this search is used
			// unchecked.
			size_t end = effects_and_materials.find(close, at) + close.size();
			out += effects_and_materials.substr(at, end - at);
		}
		return out;
	}
};

// A recording renderer with a spatial index (visual nodes need one), the
// platform files and a folder for documents.
class ColladaTest : public PersistTest {
protected:
	TempDir tmp;
	IndexedRecordingRenderer *renderer = nullptr;

	void SetUp() override {
		PersistTest::SetUp();
		renderer = memnew(IndexedRecordingRenderer);
		FileAccessPosix::set_as_default();
		DirAccessPosix::set_as_default();
	}
	void TearDown() override {
		// Runs after the test body, so imported nodes held in its locals are released before the
		// renderer goes.
		memdelete(renderer);
		PersistTest::TearDown();
	}

	// Writes the document (checked by xmllint when asked) and returns its path.
	String write(const DaeDocument &p_doc, const std::string &p_name = "scene.dae", bool p_lint = true) {
		std::string path = tmp / p_name;
		write_text(path, p_doc.text());
		if (p_lint) {
			// Without a schema, xmllint checks only that the XML is well formed; pass p_lint as
			// false for deliberately broken text. A missing xmllint also fails the expectation,
			// because the shell then returns a nonzero status. The single quotes let the path
			// contain spaces.
			EXPECT_EQ(system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()), 0) << p_doc.text();
		}
		return String::from_utf8(path.c_str());
	}

	IRef<SceneNode> import(const DaeDocument &p_doc) { return Collada::import_scene(write(p_doc)); }
};

// A null parent gives a null reference, so lookups can be nested without checking each step.
inline IRef<Node> child_named(const IRef<Node> &p_node, const char *p_name) {
	return p_node.is_null() ? IRef<Node>() : p_node->get_child(p_name);
}

#endif
