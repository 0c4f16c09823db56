// COLLADA animation channels and the sampling of animated node transforms
#include "tools/collada_animation_sampler.h"

#include <algorithm>

#include "tools/collada_geometry.h"
#include "tools/collada_xml.h"
#include "types/error_macros.h"

using namespace ColladaXML;

ColladaAnimationSampler::~ColladaAnimationSampler() {
	// The list holds plain pointers, so its channels have to be freed by hand.
	for (int i = 0; i < channels.size(); i++)
		memdelete(channels[i]);
}

void ColladaAnimationSampler::read(const ColladaDocument &p_doc) {
	const xmlNode *library = child(p_doc.get_root_element(), "library_animations");
	for (const xmlNode *a = child(library, "animation"); a; a = next(a, "animation"))
		read_animation(p_doc, a);
}

void ColladaAnimationSampler::read_animation(const ColladaDocument &p_doc, const xmlNode *p_animation) {
	for (const xmlNode *c = child(p_animation, "channel"); c; c = next(c, "channel")) {
		Channel *channel = memnew(Channel);
		ERR_FAIL_COND(!channel);
		// Only an accepted channel passes into the list's ownership. A rejected one is freed here,
		// and the remaining channels are still read.
		if (read_channel(p_doc, c, *channel))
			channels.push_back(channel);
		else
			memdelete(channel);
	}
	for (const xmlNode *a = child(p_animation, "animation"); a; a = next(a, "animation"))
		read_animation(p_doc, a); // nesting was capped when the document loaded
}

// "node/sid", "node/sid.X" (Y, Z, ANGLE) or "node/sid(i)".
bool ColladaAnimationSampler::parse_target(const String &p_target, Channel &r_channel) {
	// The part before the first slash names the node and must not be empty. For "door/turn.ANGLE"
	// the node is "door" and element is 3, because a COLLADA rotate holds its axis x, y, z and
	// then the angle. With no member and no index, element keeps -1 and the channel drives all
	// values.
	int slash = p_target.find("/");
	ERR_FAIL_COND_V(slash <= 0, false);
	r_channel.node_id = p_target.left(slash);
	String sid = p_target.right(slash);
	static const char *members[] = { ".X", ".Y", ".Z", ".ANGLE" };
	for (int i = 0; i < 4; i++) {
		int at = sid.find(members[i]);
		// The member name counts only at the very end and after a non-empty sid.
		if (at > 0 && at + String(members[i]).length() == sid.length()) {
			r_channel.element = i;
			sid = sid.left(at);
		}
	}
	int paren = sid.find("(");
	if (paren > 0) {
		r_channel.element = sid.right(paren).to_int();
		sid = sid.left(paren);
		// Sixteen values is the size of a matrix, the largest transform element.
		ERR_FAIL_COND_V(r_channel.element < 0 || r_channel.element >= 16, false);
	}
	r_channel.sid = sid;
	return true;
}

bool ColladaAnimationSampler::read_channel(const ColladaDocument &p_doc, const xmlNode *p_channel, Channel &r_channel) const {
	if (!parse_target(attribute(p_channel, "target"), r_channel))
		return false;
	const xmlNode *sampler = p_doc.resolve(attribute(p_channel, "source"), "sampler");
	ERR_FAIL_COND_V(!sampler, false);
	ColladaSource input;
	ColladaSource output;
	Vector<String> interpolation;
	for (const xmlNode *in = child(sampler, "input"); in; in = next(in, "input")) {
		String semantic = attribute(in, "semantic");
		const xmlNode *source = p_doc.resolve(attribute(in, "source"), "source");
		ERR_FAIL_COND_V(!source, false);
		if (semantic == "INPUT")
			ERR_FAIL_COND_V(!input.read(source), false);
		else if (semantic == "OUTPUT")
			ERR_FAIL_COND_V(!output.read(source), false);
		else if (semantic == "INTERPOLATION")
			parse_words(child(source, "Name_array"), interpolation);
	}
	int keys = input.count;
	// Each key needs exactly one time and one output entry; a stride other than 1 on the input
	// would mean several numbers per time.
	ERR_FAIL_COND_V(keys == 0 || output.count != keys || input.stride != 1, false);
	r_channel.stride = output.stride;
	r_channel.times.resize(keys);
	r_channel.values.resize(keys * output.stride);
	r_channel.step.resize(keys);
	for (int k = 0; k < keys; k++) {
		r_channel.times[k] = input.get(k, 0);
		// value_at searches the times by halving, so descending times reject the channel. Equal
		// neighbours are allowed.
		ERR_FAIL_COND_V(k > 0 && r_channel.times[k] < r_channel.times[k - 1], false);
		for (int v = 0; v < output.stride; v++)
			r_channel.values[k * output.stride + v] = output.get(k, v);
		// Interpolation names are optional: a key without one is treated as linear.
		r_channel.step[k] = k < interpolation.size() && interpolation[k] == "STEP";
	}
	return true;
}

// Gives value p_value of the channel at p_time. With times 0, 1, 3 and values 10, 20, 40, time 2
// ends the search at low = 1, high = 2 and gives 20 + 20 * 1 / 2 = 30; if key 1 is a STEP key the
// result is 20. Where two inner keys share a time, the search settles on the later one, which
// makes a clean jump.
double ColladaAnimationSampler::value_at(const Channel &p_channel, int p_value, double p_time) {
	const Vector<double> &t = p_channel.times;
	int last = t.size() - 1;
	int stride = p_channel.stride;
	// These two tests hold the end values and also cover a channel with a single key, so the
	// search below has at least two keys.
	if (p_time <= t[0])
		return p_channel.values[p_value];
	if (p_time >= t[last])
		return p_channel.values[last * stride + p_value];
	int low = 0;
	int high = last; // t[low] <= p_time < t[high]
	while (high - low > 1) {
		int mid = (low + high) / 2;
		(t[mid] <= p_time ? low : high) = mid;
	}
	double a = p_channel.values[low * stride + p_value];
	double b = p_channel.values[high * stride + p_value];
	double span = t[high] - t[low];
	if (p_channel.step[low] || span <= 0)
		return p_channel.step[low] ? a : b;
	return a + (b - a) * (p_time - t[low]) / span;
}

// Writes the channel's value into the first transform with its sid and stops there. An element
// outside the transform, or a stride that differs from its value count, leaves the transform
// unchanged.
void ColladaAnimationSampler::apply(const Channel &p_channel, double p_time, Vector<ColladaTransform> &r_transforms) {
	for (int i = 0; i < r_transforms.size(); i++) {
		ColladaTransform &t = r_transforms[i];
		if (t.sid != p_channel.sid)
			continue;
		if (p_channel.element >= 0) {
			if (p_channel.element < t.value_count)
				t.values[p_channel.element] = value_at(p_channel, 0, p_time);
		} else if (p_channel.stride == t.value_count) {
			for (int v = 0; v < t.value_count; v++)
				t.values[v] = value_at(p_channel, v, p_time);
		}
		return;
	}
}

// Collects the key times of all channels that drive the node, then builds its local matrix at
// each. Channels keyed at 0, 1 and at 0, 0.5, 1 give the times 0, 0.5, 1.
bool ColladaAnimationSampler::sample(const ColladaDocument &p_doc, const ColladaNode *p_node, Vector<double> &r_times, Vector<Matrix4> &r_locals) const {
	r_times.clear();
	Vector<const Channel *> driving;
	for (int c = 0; c < channels.size(); c++) {
		if (p_node->id.empty() || channels[c]->node_id != p_node->id)
			continue;
		driving.push_back(channels[c]);
		int base = r_times.size();
		ERR_FAIL_COND_V(r_times.resize(base + channels[c]->times.size()), false);
		for (int k = 0; k < channels[c]->times.size(); k++)
			r_times[base + k] = channels[c]->times[k];
	}
	if (!driving.size())
		return false;
	// There is a first element here, since read_channel accepts no channel without keys.
	double *times = &r_times[0];
	std::sort(times, times + r_times.size());
	// std::unique drops only equal neighbours, so the sort has to come first.
	r_times.resize(int(std::unique(times, times + r_times.size()) - times));
	r_locals.resize(r_times.size());
	Vector<ColladaTransform> transforms;
	for (int k = 0; k < r_times.size(); k++) {
		// Copied afresh from the node for each time, so transforms without a channel keep the
		// document's values.
		transforms.resize(p_node->transforms.size());
		for (int i = 0; i < transforms.size(); i++)
			transforms[i] = p_node->transforms[i];
		for (int c = 0; c < driving.size(); c++)
			apply(*driving[c], r_times[k], transforms);
		// Channel values are in the document's own terms, so conversion comes after all of them
		// are applied and composed.
		r_locals[k] = p_doc.convert_matrix(ColladaNode::compose(transforms));
	}
	return true;
}
