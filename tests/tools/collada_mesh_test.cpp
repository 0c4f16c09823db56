/*
 * Checks how the importer turns COLLADA geometry, materials and textures into surfaces. Most tests
 * build a document with a single node "A" through one_geometry(), import it with import_one() and
 * look at the resulting surface, then check which reports the import raised. Tables of cases run
 * through one loop, and where reports are expected they are drained at the end of each pass so
 * that the next case sees its own. The texture tests add a folder layout on disk, with the
 * document and the resource folder side by side, and look at what was copied from one to the
 * other.
 */
#include "collada_test_support.h"

#include <sys/stat.h>

#include "fileio/iapi_db_sql.h"
#include "fileio/sql_client_sqlite.h"
#include "render/texture.h"
#include "types/iapi/global_vars.h"

using namespace Dae;

namespace {

// The result of importing a one-node document. The accessors pass a missing node or mesh on as a
// null handle, so a test can assert on surface() directly without checking each step before it.
struct Imported {
	IRef<SceneNode> root;
	IRef<MeshNode> node;
	IRef<Mesh> mesh() const { return node.is_null() ? IRef<Mesh>() : node->get_mesh(); }
	IRef<Surface> surface(int p_index = 0) const { return mesh().is_null() ? IRef<Surface>() : mesh()->get_surface(p_index); }
};

// A document with one node "A" instancing geometry "g".
DaeDocument one_geometry(const std::string &p_geometry, const std::string &p_material = "") {
	DaeDocument doc;
	doc.geometries = p_geometry;
	doc.nodes = node("A", instance_geometry("g", p_material));
	return doc;
}

// Cuts a flat array into tuples: nine values with a width of 3 give three rows. An incomplete
// tuple at the end is dropped. The width must be above zero, or the loop would not advance.
std::vector<std::vector<double> > rows(const std::vector<double> &p_values, size_t p_width) {
	std::vector<std::vector<double> > out;
	for (size_t i = 0; i + p_width <= p_values.size(); i += p_width)
		out.push_back(std::vector<double>(p_values.begin() + i, p_values.begin() + i + p_width));
	return out;
}

} // namespace

class ColladaMeshTest : public ColladaTest {
protected:
	// Looks for the node by the name "A", which one_geometry() gives it. A document built by hand
	// needs a node of that name too.
	Imported import_one(const DaeDocument &p_doc) {
		Imported out;
		out.root = import(p_doc);
		out.node = child_named(out.root, "A");
		return out;
	}
};

TEST_F(ColladaMeshTest, CornersAreSwappedAndUVsFlipped) {
	std::string sources = source("g-pos", { 0, 0, 0, 1, 0, 0, 0, 1, 0 }, 3) + source("g-uv", { 0.25, 0.75, 1, 0, 0, 1 }, 2) +
			source("g-n", { 0, 0, 2 }, 3);
	// Position and UV share offset 0 and the normal has offset 1, so the index list is read in
	// pairs: (0, 0), (1, 0), (2, 0). The three corners share the single normal.
	std::string inputs = vertex_input("g") + input("TEXCOORD", "g-uv", 0) + input("NORMAL", "g-n", 1);
	Imported a = import_one(one_geometry(geometry("g", sources, triangles(1, inputs, "0 0 1 0 2 0"))));
	ASSERT_FALSE(a.surface().is_null());
	expect_no_reports();
	IRef<Surface> s = a.surface();
	// Equality, not a bit test: an array the document did not ask for, such as colours, would fail
	// here as well.
	EXPECT_EQ(s->get_format(), Surface::FORMAT_ARRAY_VERTEX | Surface::FORMAT_ARRAY_NORMAL | Surface::FORMAT_ARRAY_TEX_UV_0 | Surface::FORMAT_ARRAY_INDEX);
	std::vector<std::vector<double> > positions = rows(reals_of(s->get_array(Surface::ARRAY_VERTEX)), 3);
	std::vector<int> indices = ints_of(s->get_array(Surface::ARRAY_INDEX));
	ASSERT_EQ(indices.size(), 3u);
	// Document corners (0, 1, 2) come out as (0, 2, 1).
	EXPECT_EQ(positions[indices[0]], (std::vector<double>{ 0, 0, 0 }));
	EXPECT_EQ(positions[indices[1]], (std::vector<double>{ 0, 1, 0 }));
	EXPECT_EQ(positions[indices[2]], (std::vector<double>{ 1, 0, 0 }));
	std::vector<std::vector<double> > uvs = rows(reals_of(s->get_array(Surface::ARRAY_TEX_UV_0)), 2);
	// The first corner's UV is (0.25, 0.75) in the document, and flipping v gives 1 - 0.75 = 0.25,
	// so both components come out equal.
	EXPECT_NEAR(uvs[indices[0]][0], 0.25, 1e-6);
	EXPECT_NEAR(uvs[indices[0]][1], 0.25, 1e-6);
	std::vector<std::vector<double> > normals = rows(reals_of(s->get_array(Surface::ARRAY_NORMAL)), 3);
	EXPECT_EQ(normals[0], (std::vector<double>{ 0, 0, 1 })); // (0, 0, 2) normalised
}

// A polygon of n corners becomes n - 2 triangles, and corners with equal data share one vertex.
// The quad gives 2 triangles, hence 6 indices over 4 vertices. In the "polygons" case the quad's 6
// indices and the triangle's 3 make 9, while the triangle reuses the quad's vertices, so the count
// stays at 4.
TEST_F(ColladaMeshTest, PolygonsAreTriangulatedAndSharedCornersWelded) {
	std::string quad_positions = source("g-pos", { 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0 }, 3);
	struct Case {
		const char *name;
		std::string primitive;
		size_t vertices;
		size_t indices;
	} cases[] = {
		{ "shared edge", triangles(2, vertex_input("g"), "0 1 2 0 2 3"), 4, 6 },
		{ "polylist quad", "<polylist count=\"1\">" + vertex_input("g") + "<vcount>4</vcount><p>0 1 2 3</p></polylist>", 4, 6 },
		{ "polygons", "<polygons count=\"2\">" + vertex_input("g") + "<p>0 1 2 3</p><p>0 1 2</p></polygons>", 4, 9 },
	};
	for (const Case &c : cases) {
		Imported a = import_one(one_geometry(geometry("g", quad_positions, c.primitive)));
		ASSERT_FALSE(a.surface().is_null()) << c.name;
		EXPECT_EQ(a.surface()->get_array_len(), int(c.vertices)) << c.name;
		EXPECT_EQ(a.surface()->get_index_array_len(), int(c.indices)) << c.name;
	}
	expect_no_reports();
}

// Components are multiplied by 255 and cut, not rounded: 0.5 gives 127.5 and is stored as 127. A
// source with three components gets an alpha of 255.
TEST_F(ColladaMeshTest, VertexColoursScaleTo255) {
	std::string sources = source("g-pos", { 0, 0, 0, 1, 0, 0, 0, 1, 0 }, 3) + source("g-c3", { 1, 0.5, 0 }, 3) + source("g-c4", { 0, 1, 0, 0.5 }, 4);
	struct Case {
		const char *source;
		Color expected;
	} cases[] = { { "g-c3", Color(255, 127, 0, 255) }, { "g-c4", Color(0, 255, 0, 127) } };
	for (const Case &c : cases) {
		std::string inputs = vertex_input("g") + input("COLOR", c.source, 1);
		Imported a = import_one(one_geometry(geometry("g", sources, triangles(1, inputs, "0 0 1 0 2 0"))));
		ASSERT_FALSE(a.surface().is_null());
		Variant colors = a.surface()->get_array(Surface::ARRAY_COLOR);
		// The array holds one packed value for each vertex, not one for each component.
		ASSERT_EQ(colors.size(), 3);
		EXPECT_EQ(Uint32(colors.array_get_int(0)), c.expected.to_32()) << c.source;
	}
}

// Each case breaks one rule of the format, and the node must still arrive, with a null mesh. The
// counts show why: "short p" promises 2 triangles, 6 indices, and gives 4; "polylist sum" promises
// 4 corners and gives 3; "accessor count" claims 4 tuples of 3, 12 values, from an array of 9.
// "index past source" uses 3 where the valid range is 0 to 2.
TEST_F(ColladaMeshTest, MalformedPrimitivesAreRefusedWithoutAMesh) {
	std::string pos = source("g-pos", { 0, 0, 0, 1, 0, 0, 0, 1, 0 }, 3);
	struct Case {
		const char *name;
		std::string geometry;
		const char *report;
	} cases[] = {
		{ "position stride 2", geometry("g", source("g-pos", { 0, 0, 1, 0, 0, 1 }, 2), triangles(1, vertex_input("g"), "0 1 2")), "Condition ' stride != 3 ' failed." },
		{ "normal stride 2", geometry("g", pos + source("g-n", { 0, 1 }, 2), triangles(1, vertex_input("g") + input("NORMAL", "g-n", 1), "0 0 1 0 2 0")), "Condition ' stride < 3 ' failed." },
		{ "colour stride 2", geometry("g", pos + source("g-c", { 0, 1 }, 2), triangles(1, vertex_input("g") + input("COLOR", "g-c", 1), "0 0 1 0 2 0")), "Condition ' color_stride< 3 ' failed." },
		{ "uv stride 1", geometry("g", pos + source("g-t", { 0 }, 1), triangles(1, vertex_input("g") + input("TEXCOORD", "g-t", 1), "0 0 1 0 2 0")), "Condition ' stride < 2 ' failed." },
		{ "index past source", geometry("g", pos, triangles(1, vertex_input("g"), "0 1 3")), "Condition ' index < 0 || index >= layer.source.count ' failed. returned: false" },
		{ "negative index", geometry("g", pos, triangles(1, vertex_input("g"), "0 -1 2")), "Condition ' index < 0 || index >= layer.source.count ' failed. returned: false" },
		{ "short p", geometry("g", pos, triangles(2, vertex_input("g"), "0 1 2 0")), "Condition ' count < 0 || Sint64(count) * 3 * p_stride != r_indices.size() ' failed. returned: false" },
		{ "polylist sum", geometry("g", pos, "<polylist count=\"1\">" + vertex_input("g") + "<vcount>4</vcount><p>0 1 2</p></polylist>"), "Condition ' corners * stride != indices.size() ' failed. returned: false" },
		{ "array count", geometry("g", "<source id=\"g-pos\"><float_array id=\"a\" count=\"12\">0 0 0 1 0 0 0 1 0</float_array><technique_common><accessor source=\"#a\" count=\"3\" stride=\"3\"/></technique_common></source>", triangles(1, vertex_input("g"), "0 1 2")), "Condition ' counted && attribute(array, \"count\").to_int() != values.size() ' failed. returned: false" },
		{ "accessor count", geometry("g", source("g-pos", { 0, 0, 0, 1, 0, 0, 0, 1, 0 }, 3, 4), triangles(1, vertex_input("g"), "0 1 2")), "Condition ' Sint64(count) * stride > values.size() ' failed. returned: false" },
		{ "not finite", geometry("g", "<source id=\"g-pos\"><float_array id=\"a\" count=\"9\">0 0 0 1 0 0 0 nan 0</float_array><technique_common><accessor source=\"#a\" count=\"3\" stride=\"3\"/></technique_common></source>", triangles(1, vertex_input("g"), "0 1 2")), "Condition ' !valid ' failed. returned: false" },
		{ "not a number", geometry("g", pos, triangles(1, vertex_input("g"), "0 1 x")), "Condition ' !valid ' failed. returned: false" },
	};
	for (const Case &c : cases) {
		Imported a = import_one(one_geometry(c.geometry));
		ASSERT_FALSE(a.node.is_null()) << c.name;
		EXPECT_TRUE(a.mesh().is_null()) << c.name;
		std::vector<std::string> messages = report_messages();
		ASSERT_FALSE(messages.empty()) << c.name;
		// The whole text is compared, odd spacing included, so rewording one of these conditions
		// in the importer means changing the table as well. Later messages are left unchecked.
		EXPECT_EQ(messages[0], c.report) << c.name;
		// Without this, messages[0] of the next case would still be this one's.
		take_reports();
	}
}

// Covers both the values an effect states and the defaults for those it leaves out. For
// transparency the property is 0 when the surface is opaque: A_ONE with alpha 1 and a factor of 1
// gives 0, and RGB_ZERO with white and a factor of 0.5 gives 0.5.
TEST_F(ColladaMeshTest, MaterialsCarryTheEffectsColoursAndTransparency) {
	std::string tri = triangle_geometry("g");
	struct Case {
		const char *name;
		std::string phong;
		const char *property;
		Variant expected;
	} cases[] = {
		{ "ambient", color("ambient", { 1, 0.5, 0, 1 }), "color/ambient", Color(255, 127, 0, 255) },
		{ "missing diffuse is black", "", "color/diffuse", Color(0, 0, 0, 255) },
		{ "A_ONE opaque", color("transparent", { 1, 1, 1, 1 }, " opaque=\"A_ONE\"") + "<transparency><float>1</float></transparency>", "vars/transparency", 0.0 },
		{ "RGB_ZERO half", color("transparent", { 1, 1, 1, 1 }, " opaque=\"RGB_ZERO\"") + "<transparency><float>0.5</float></transparency>", "vars/transparency", 0.5 },
		{ "default transparency", "", "vars/transparency", 0.0 },
		{ "shininess", "<shininess><float>12</float></shininess>", "vars/shininess", 12.0 },
	};
	for (const Case &c : cases) {
		DaeDocument doc = one_geometry(tri, "red");
		doc.effects_and_materials = material("red", c.phong);
		Imported a = import_one(doc);
		ASSERT_FALSE(a.surface().is_null()) << c.name;
		IRef<Material> m = a.surface()->get_material();
		ASSERT_FALSE(m.is_null()) << c.name;
		Variant got = m->get(c.property);
		// Colours are compared in their packed form, since they are stored as bytes; the numbers
		// get a tolerance.
		if (c.expected.get_type() == Variant::COLOR)
			EXPECT_EQ(got.get_color().to_32(), c.expected.get_color().to_32()) << c.name;
		else
			EXPECT_NEAR(got.get_real(), c.expected.get_real(), 1e-6) << c.name;
	}
	expect_no_reports();
}

// An effect that has just a GLSL profile is valid COLLADA, so it is not treated as an error: the
// surface arrives without a material and nothing is reported.
TEST_F(ColladaMeshTest, AnEffectWithoutACommonProfileGivesNoMaterialSilently) {
	DaeDocument doc = one_geometry(triangle_geometry("g"), "glsl");
	doc.effects_and_materials = "<effect id=\"glsl-fx\"><profile_GLSL/></effect><material id=\"glsl\"><instance_effect url=\"#glsl-fx\"/></material>";
	Imported a = import_one(doc);
	ASSERT_FALSE(a.surface().is_null());
	EXPECT_TRUE(a.surface()->get_material().is_null());
	expect_no_reports();
}

// Textures: a document beside its images, a resource folder for tex://.
class ColladaTextureTest : public ColladaMeshTest {
protected:
	// Created in SetUp and deleted in TearDown, so it lives for exactly one test.
	GlobalVars *settings = nullptr;

	void SetUp() override {
		ColladaMeshTest::SetUp();
		settings = memnew(GlobalVars);
		mkdir((tmp / "res").c_str(), 0755);
		mkdir((tmp / "res/textures").c_str(), 0755);
		mkdir((tmp / "doc").c_str(), 0755);
		// Points the resource folder at tmp/res, which is why the tests look for copied images in
		// res/textures. The document goes to tmp/doc, beside it and not inside it.
		settings->set("path/resources", String::from_utf8((tmp / "res").c_str()));
	}
	void TearDown() override {
		memdelete(settings);
		ColladaMeshTest::TearDown();
	}

	// The diffuse colour reaches the file through a chain of names: the texture names the sampler
	// "samp", the sampler names the surface "surf", the surface names the image "img", and the
	// image holds the path. A break in any link would lose the texture.
	DaeDocument textured(const std::string &p_image_path) {
		DaeDocument doc = one_geometry(triangle_geometry("g"), "wood");
		doc.images = "<image id=\"img\"><init_from>" + p_image_path + "</init_from></image>";
		doc.effects_and_materials = material("wood", "<diffuse><texture texture=\"samp\" texcoord=\"uv\"/></diffuse>",
				"<newparam sid=\"surf\"><surface type=\"2D\"><init_from>img</init_from></surface></newparam>"
				"<newparam sid=\"samp\"><sampler2D><source>surf</source></sampler2D></newparam>");
		return doc;
	}
	IRef<Texture> diffuse_of(const DaeDocument &p_doc) {
		Imported a;
		// The document is written into doc/, so relative image paths are resolved from there and
		// "../" leads out to tmp. The result is null when the surface, its material or the texture
		// is missing.
		a.root = Collada::import_scene(write(p_doc, "doc/scene.dae"));
		a.node = child_named(a.root, "A");
		if (a.surface().is_null() || a.surface()->get_material().is_null())
			return IRef<Texture>();
		return IRef<Texture>(a.surface()->get_material()->get("textures/diffuse").get_IOBJ());
	}
	bool copied(const std::string &p_name) const {
		struct stat st;
		// Existence alone is not enough: for the name ".." the path is the res folder itself,
		// which exists but is not a regular file.
		return stat((tmp / ("res/textures/" + p_name)).c_str(), &st) == 0 && S_ISREG(st.st_mode);
	}
};

// The copied file's content tells which source was used. "../beside.png" and the path in the
// absent folder "elsewhere" do not lead to a file, yet the copy holds "beside": the bare file name
// was found next to the document. "../outside.png" does exist, but above the document's folder,
// and is refused. The http path is refused even though a beside.png lies next to the document.
// Percent escapes are decoded first, so "%2E%2E" counts as "..".
TEST_F(ColladaTextureTest, ImagesAreCopiedOnlyFromTheDocumentsFolder) {
	mkdir((tmp / "doc/maps").c_str(), 0755);
	write_text(tmp / "doc/maps/wood.png", "inside");
	write_text(tmp / "doc/beside.png", "beside");
	write_text(tmp / "outside.png", "outside");
	struct Case {
		std::string path;
		const char *name;
		bool copies;
		std::string content;
	} cases[] = {
		{ "maps/wood.png", "wood.png", true, "inside" },
		{ "file://maps/w%6Fod.png", "wood.png", true, "inside" },
		{ "maps\\wood.png", "wood.png", true, "inside" },
		{ "../beside.png", "beside.png", true, "beside" },
		{ tmp / "elsewhere/beside.png", "beside.png", true, "beside" },
		{ "file://" + (tmp / "outside.png"), "outside.png", false, "" },
		{ "../outside.png", "outside.png", false, "" },
		{ "http://example.com/beside.png", "beside.png", false, "" },
		{ "maps/..", "..", false, "" },
		{ "maps/%2E%2E", "..", false, "" },
	};
	for (const Case &c : cases) {
		// Several cases share a file name, so a copy left by an earlier one would make copied()
		// answer true. For ".." the call fails, because that folder still holds textures.
		remove((tmp / ("res/textures/" + std::string(c.name))).c_str());
		IRef<Texture> tex = diffuse_of(textured(c.path));
		EXPECT_EQ(copied(c.name), c.copies) << c.path;
		EXPECT_EQ(tex.is_null(), !c.copies) << c.path;
		if (c.copies) {
			std::ifstream in(tmp / ("res/textures/" + std::string(c.name)));
			std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
			EXPECT_EQ(content, c.content) << c.path;
			EXPECT_EQ(str(tex->get_file()), std::string("tex://") + c.name) << c.path;
		} else
			EXPECT_FALSE(reports().empty()) << c.path;
		take_reports();
	}
}

// No wood.png is written beside the document here, so the texture can come from nowhere but the
// database, where it is saved under its path below the resource folder.
TEST_F(ColladaTextureTest, AStoredTextureIsLoadedFromTheObjectDatabase) {
	SQL_Client_SQLite *client = memnew(SQL_Client_SQLite(String::from_utf8((tmp / "objects.db").c_str())));
	IAPI_DB_SQL *store = memnew(IAPI_DB_SQL(client));
	persist->set_db(store);
	// As the GL renderer's set-up registers it, with our renderer's textures.
	persist->register_type("Texture", [](const String &, const Table<String, Variant> &) { return IAPIRef(Renderer::get_singleton()->create_texture()); }, false);
	IRef<Texture> stored = renderer->create_texture();
	ASSERT_EQ(persist->save("textures/wood.png", stored), OK);
	ObjID id = stored->get_ID();
	// Gives up the test's own handle, so the import has to fetch the texture by its key. The ID
	// noted before lets the test recognise the stored object.
	stored = IRef<Texture>();
	IRef<Texture> tex = diffuse_of(textured("maps/wood.png"));
	ASSERT_FALSE(tex.is_null()) << ::testing::PrintToString(report_messages());
	EXPECT_EQ(tex->get_ID(), id);
	EXPECT_FALSE(copied("wood.png"));
	// The order matters: the texture goes while its database is still attached, then the database
	// is detached, and the store is deleted before the client it was built on.
	tex = IRef<Texture>();
	take_reports();
	persist->set_db(nullptr);
	memdelete(store);
	memdelete(client);
}
