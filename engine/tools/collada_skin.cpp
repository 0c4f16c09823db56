// COLLADA skins: joints, inverse bind matrices, influences and their packing
#include "tools/collada_skin.h"

#include "tools/collada_geometry.h"
#include "tools/collada_xml.h"
#include "types/error_macros.h"

using namespace ColladaXML;

namespace {

// Takes the first input with the semantic and follows its source reference. Without a match it
// returns null and leaves r_offset untouched, so a caller that presets -1 can tell a missing input
// from offset 0.
const xmlNode *input_source(const ColladaDocument &p_doc, const xmlNode *p_parent, const char *p_semantic, int *r_offset = nullptr) {
	for (const xmlNode *in = child(p_parent, "input"); in; in = next(in, "input")) {
		if (attribute(in, "semantic") != p_semantic)
			continue;
		if (r_offset)
			*r_offset = attribute(in, "offset").to_int();
		return p_doc.resolve(attribute(in, "source"), "source");
	}
	return nullptr;
}

} // namespace

bool ColladaSkin::read_joints(const ColladaDocument &p_doc, const xmlNode *p_skin) {
	const xmlNode *joints = child(p_skin, "joints");
	const xmlNode *names = input_source(p_doc, joints, "JOINT");
	ERR_FAIL_COND_V(!names, false);
	const xmlNode *array = child(names, "Name_array");
	parse_words(array ? array : child(names, "IDREF_array"), joint_names);
	ColladaSource binds;
	const xmlNode *bind_source = input_source(p_doc, joints, "INV_BIND_MATRIX");
	ERR_FAIL_COND_V(!bind_source || !binds.read(bind_source), false);
	// Each matrix is one element of 16 values and pairs with the joint name at the same index, so
	// both lists must be equally long.
	ERR_FAIL_COND_V(binds.stride != 16 || binds.count != joint_names.size(), false);
	ERR_FAIL_COND_V(inverse_binds.resize(binds.count), false);
	for (int j = 0; j < binds.count; j++) {
		ColladaTransform t;
		t.type = ColladaTransform::MATRIX;
		for (int i = 0; i < 16; i++)
			t.values[i] = binds.get(j, i);
		inverse_binds[j] = p_doc.convert_matrix(t.to_matrix());
	}
	return true;
}

bool ColladaSkin::read_weights(const ColladaDocument &p_doc, const xmlNode *p_skin) {
	const xmlNode *weights = child(p_skin, "vertex_weights");
	int joint_offset = -1;
	int weight_offset = -1;
	input_source(p_doc, weights, "JOINT", &joint_offset);
	ColladaSource weight_values;
	const xmlNode *weight_source = input_source(p_doc, weights, "WEIGHT", &weight_offset);
	ERR_FAIL_COND_V(!weight_source || !weight_values.read(weight_source), false);
	// An offset still at -1 means its input was not found. The upper bound keeps the stride at 16
	// or less.
	ERR_FAIL_COND_V(joint_offset < 0 || weight_offset < 0 || joint_offset > 15 || weight_offset > 15, false);
	int stride = MAX(joint_offset, weight_offset) + 1;
	Vector<int> counts;
	Vector<int> v;
	ERR_FAIL_COND_V(!parse_ints(child(weights, "vcount"), counts) || !parse_ints(child(weights, "v"), v), false);
	ERR_FAIL_COND_V(counts.size() != attribute(weights, "count").to_int(), false);
	ERR_FAIL_COND_V(influence_start.resize(counts.size() + 1), false);
	// With counts 2, 1 and stride 2, the starts become 0, 2, 3 and v must hold 6 numbers. The sum
	// is 64-bit and checked against v at each step, so the casts to int lose nothing.
	Sint64 total = 0;
	for (int i = 0; i < counts.size(); i++) {
		ERR_FAIL_COND_V(counts[i] < 0, false);
		influence_start[i] = int(total);
		total += counts[i];
		ERR_FAIL_COND_V(total * stride > v.size(), false);
	}
	ERR_FAIL_COND_V(total * stride != v.size(), false);
	influence_start[counts.size()] = int(total);
	ERR_FAIL_COND_V(influence_joint.resize(int(total)) || influence_weight.resize(int(total)), false);
	for (int i = 0; i < int(total); i++) {
		int joint = v[i * stride + joint_offset];
		int weight = v[i * stride + weight_offset];
		// Indices are checked here once, as later code uses them to index per-joint arrays
		// directly; -1 is refused too.
		ERR_FAIL_COND_V(joint < 0 || joint >= joint_names.size(), false);
		ERR_FAIL_COND_V(weight < 0 || weight >= weight_values.count, false);
		influence_joint[i] = joint;
		influence_weight[i] = weight_values.get(weight, 0);
	}
	return true;
}

bool ColladaSkin::read(const ColladaDocument &p_doc, const xmlNode *p_controller) {
	const xmlNode *skin = child(p_controller, "skin");
	ERR_FAIL_COND_V(!skin, false);
	geometry_url = attribute(skin, "source");
	// Joints come first because read_weights checks its joint indices against joint_names.
	return read_joints(p_doc, skin) && read_weights(p_doc, skin);
}

bool ColladaSkin::pack_weights(const ColladaInfluence *p_influences, int p_count, Uint8 *r_record) {
	// The extra slot lets a new influence be sorted in before one is dropped.
	ColladaInfluence kept[Surface::MAX_WEIGHTS + 1];
	int count = 0;
	for (int i = 0; i < p_count; i++) {
		ColladaInfluence in = p_influences[i];
		in.weight = CLAMP(in.weight, 0.0, 1.0);
		// Insertion after equal weights keeps their order; beyond four the
		// smallest (the first of equal smallest ones) is dropped.
		int at = count;
		while (at > 0 && kept[at - 1].weight < in.weight) {
			kept[at] = kept[at - 1];
			at--;
		}
		kept[at] = in;
		if (count < Surface::MAX_WEIGHTS) {
			count++;
			continue;
		}
		// The overflow slot now holds the smallest weight. For 0.4, 0.3, 0.1, 0.1, 0.1 the walk
		// back stops at index 2, and the two later entries move down over it.
		int smallest = Surface::MAX_WEIGHTS;
		while (smallest > 0 && kept[smallest - 1].weight == kept[Surface::MAX_WEIGHTS].weight)
			smallest--;
		for (int k = smallest; k < Surface::MAX_WEIGHTS; k++)
			kept[k] = kept[k + 1];
	}
	double sum = 0;
	for (int i = 0; i < count; i++)
		sum += kept[i].weight;
	// Weights 0.5 and 0.3 sum to 0.8, so the scale is 1.25 and the bytes become 159 and 95,
	// fractions being cut off. Sums above 1 are not scaled down.
	double scale = sum > 0 && sum < 0.999 ? 1.0 / sum : 1.0; // a zero sum stays zero
	for (int i = 0; i < Surface::MAX_WEIGHTS; i++) {
		// Slots past count take the default influence, so the whole record is written even when
		// there are no influences.
		ColladaInfluence in = i < count ? kept[i] : ColladaInfluence();
		r_record[i * 2] = Uint8(Uint32(in.bone) & 0xFF);
		r_record[i * 2 + 1] = Uint8(CLAMP(in.weight * scale * 255.0, 0.0, 255.0));
	}
	return count > 0;
}
