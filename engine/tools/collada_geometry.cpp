// COLLADA sources and primitives read into checked triangle corner lists
#include "tools/collada_geometry.h"

#include "tools/collada_xml.h"
#include "types/error_macros.h"

using namespace ColladaXML;

// Reads number arrays and index lists from the XML and turns polygons of any size into triangle
// corners, checking each index before it is stored. ColladaPrimitive::read() drives it:
// read_inputs() resolves the sources and the index stride, read_polygon_sizes() brings the three
// element kinds to one form of sizes plus indices, and fill_layer() builds one corner list per
// semantic. Later steps index without further tests, so the checks between these stages must stay
// ahead of them.
bool ColladaSource::read(const xmlNode *p_element) {
	const xmlNode *array = child(p_element, "float_array");
	ERR_FAIL_COND_V(!array, false);
	ERR_FAIL_COND_V(!parse_reals(array, values), false);
	bool counted = has_attribute(array, "count");
	// The array's count attribute is optional, but a stated one must match the numbers actually
	// parsed.
	ERR_FAIL_COND_V(counted && attribute(array, "count").to_int() != values.size(), false);
	const xmlNode *accessor = child(child(p_element, "technique_common"), "accessor");
	ERR_FAIL_COND_V(!accessor, false);
	stride = has_attribute(accessor, "stride") ? attribute(accessor, "stride").to_int() : 1;
	count = attribute(accessor, "count").to_int();
	ERR_FAIL_COND_V(stride < 1 || count < 0, false);
	// Widened before multiplying, so a huge count cannot wrap and pass. With 24 values and stride
	// 3, a count of 8 fits and 9 is refused.
	ERR_FAIL_COND_V(Sint64(count) * stride > values.size(), false);
	return true;
}

namespace {

int semantic_of(const String &p_name) {
	static const char *names[ColladaPrimitive::SEMANTIC_MAX] = { "POSITION", "NORMAL", "TEXCOORD", "COLOR" };
	for (int i = 0; i < ColladaPrimitive::SEMANTIC_MAX; i++)
		if (p_name == names[i])
			return i;
	return -1;
}

} // namespace

bool ColladaPrimitive::read_inputs(const ColladaDocument &p_doc, const xmlNode *p_element, Vector<Input> &r_inputs, int &r_stride) const {
	r_stride = 0;
	for (const xmlNode *in = child(p_element, "input"); in; in = next(in, "input")) {
		int offset = attribute(in, "offset").to_int();
		// The upper bound keeps offset + 1, and with it the stride, at 1024 or less.
		ERR_FAIL_COND_V(offset < 0 || offset >= 1024, false);
		// Taken before the semantic is looked at, since inputs that are not imported still occupy
		// an index slot: offsets 0, 1 and 2 give stride 3 even if the last is unknown.
		r_stride = MAX(r_stride, offset + 1);
		String semantic = attribute(in, "semantic");
		if (semantic == "VERTEX") {
			// The vertices element's own inputs share the VERTEX index.
			const xmlNode *vertices = p_doc.resolve(attribute(in, "source"), "vertices");
			ERR_FAIL_COND_V(!vertices, false);
			for (const xmlNode *vin = child(vertices, "input"); vin; vin = next(vin, "input")) {
				Input input;
				input.semantic = semantic_of(attribute(vin, "semantic"));
				input.offset = offset;
				input.source = p_doc.resolve(attribute(vin, "source"), "source");
				// A missing source matters only for a known semantic. Unknown ones are stored with
				// -1 and passed over in read().
				ERR_FAIL_COND_V(input.semantic >= 0 && !input.source, false);
				r_inputs.push_back(input);
			}
			continue;
		}
		Input input;
		input.semantic = semantic_of(semantic);
		input.offset = offset;
		if (input.semantic < 0)
			continue;
		input.source = p_doc.resolve(attribute(in, "source"), "source");
		ERR_FAIL_COND_V(!input.source, false);
		r_inputs.push_back(input);
	}
	return true;
}

bool ColladaPrimitive::read_polygon_sizes(const xmlNode *p_element, int p_stride, Vector<int> &r_sizes, Vector<int> &r_indices) const {
	if (is(p_element, "polygons")) {
		// One <p> per polygon; holes (<ph>) are not imported.
		for (const xmlNode *p = child(p_element, "p"); p; p = next(p, "p")) {
			Vector<int> polygon;
			ERR_FAIL_COND_V(!parse_ints(p, polygon), false);
			// Each corner needs a full set of p_stride indices. An empty list passes here as size
			// 0 and is refused by the minimum size test in read().
			ERR_FAIL_COND_V(polygon.size() % p_stride != 0, false);
			r_sizes.push_back(polygon.size() / p_stride);
			int base = r_indices.size();
			ERR_FAIL_COND_V(r_indices.resize(base + polygon.size()), false);
			for (int i = 0; i < polygon.size(); i++)
				r_indices[base + i] = polygon[i];
		}
		return true;
	}
	ERR_FAIL_COND_V(!parse_ints(child(p_element, "p"), r_indices), false);
	if (is(p_element, "polylist"))
		return parse_ints(child(p_element, "vcount"), r_sizes);
	int count = attribute(p_element, "count").to_int();
	// Checked before r_sizes is resized, so the allocation is bounded by indices that are really
	// there, not by the attribute alone.
	ERR_FAIL_COND_V(count < 0 || Sint64(count) * 3 * p_stride != r_indices.size(), false);
	ERR_FAIL_COND_V(r_sizes.resize(count), false);
	for (int i = 0; i < count; i++)
		r_sizes[i] = 3;
	return true;
}

bool ColladaPrimitive::fill_layer(const Input &p_input, const Vector<int> &p_sizes, const Vector<int> &p_indices, int p_stride) {
	ColladaLayer &layer = layers[p_input.semantic];
	if (layer.present)
		return true; // the first input of a semantic (UV set 0) is the one imported
	layer.present = true;
	ERR_FAIL_COND_V(!layer.source.read(p_input.source), false);
	Sint64 triangles = 0;
	// A polygon of n corners gives n - 2 triangles, so sizes 4 and 3 make 3 triangles and 9
	// corners. The total depends on the sizes alone, so every filled layer has the same length and
	// one corner number addresses them all.
	for (int i = 0; i < p_sizes.size(); i++)
		triangles += p_sizes[i] - 2;
	ERR_FAIL_COND_V(triangles * 3 > INT_MAX, false);
	ERR_FAIL_COND_V(layer.corners.resize(int(triangles * 3)), false);
	int corner = 0;
	int first = 0;
	// first is the polygon's starting corner and must advance by the old p_sizes[i] before i moves
	// on. For sizes 4 and 3 the fans are (0, 1, 2), (0, 2, 3) and then (4, 5, 6).
	for (int i = 0; i < p_sizes.size(); first += p_sizes[i], i++) {
		for (int k = 1; k + 1 < p_sizes[i]; k++) {
			const int fan[3] = { first, first + k, first + k + 1 };
			for (int c : fan) {
				// In range because read() has matched the sizes times the stride to the index
				// count, and each offset is below the stride.
				int index = p_indices[c * p_stride + p_input.offset];
				ERR_FAIL_COND_V(index < 0 || index >= layer.source.count, false);
				layer.corners[corner++] = index;
			}
		}
	}
	return true;
}

bool ColladaPrimitive::read(const ColladaDocument &p_doc, const xmlNode *p_element) {
	material = attribute(p_element, "material");
	Vector<Input> inputs;
	int stride = 0;
	if (!read_inputs(p_doc, p_element, inputs, stride))
		return false;
	ERR_FAIL_COND_V(stride == 0, false);
	Vector<int> sizes;
	Vector<int> indices;
	if (!read_polygon_sizes(p_element, stride, sizes, indices))
		return false;
	Sint64 corners = 0;
	for (int i = 0; i < sizes.size(); i++) {
		// fill_layer() relies on this minimum: a size below 3 would add zero or a negative number
		// to its triangle total.
		ERR_FAIL_COND_V(sizes[i] < 3, false);
		corners += sizes[i];
	}
	ERR_FAIL_COND_V(corners * stride != indices.size(), false);
	for (int i = 0; i < inputs.size(); i++)
		if (inputs[i].semantic >= 0 && !fill_layer(inputs[i], sizes, indices, stride))
			return false;
	// The position layer supplies get_corner_count(), so a primitive without one cannot be walked.
	ERR_FAIL_COND_V(!layers[POSITION].present, false);
	return true;
}
