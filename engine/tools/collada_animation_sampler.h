#ifndef COLLADA_ANIMATION_SAMPLER_H
#define COLLADA_ANIMATION_SAMPLER_H

#include "tools/collada_document.h"

// The animation channels of a document that drive node transforms, and
// the sampling of a node's local transform at the sorted union of its key
// times: LINEAR and STEP exactly, other interpolations linearly, values
// held before the first and after the last key.
class ColladaAnimationSampler {
	// One channel: a node's transform element, or one value of it.
	// times ascend; values holds times.size() * stride numbers.
	struct Channel {
		String node_id;
		String sid; // of the transform element
		int element = -1; // the value driven, -1 for all of them
		int stride = 1;
		Vector<double> times;
		Vector<double> values;
		Vector<bool> step; // per key: hold until the next key
	};
	Vector<Channel *> channels; // owned

	void read_animation(const ColladaDocument &p_doc, const xmlNode *p_animation);
	bool read_channel(const ColladaDocument &p_doc, const xmlNode *p_channel, Channel &r_channel) const;
	static bool parse_target(const String &p_target, Channel &r_channel);
	static double value_at(const Channel &p_channel, int p_value, double p_time);
	static void apply(const Channel &p_channel, double p_time, Vector<ColladaTransform> &r_transforms);

public:
	void read(const ColladaDocument &p_doc);
	// The key times of p_node and its local transform at each (converted);
	// false when no channel drives the node.
	bool sample(const ColladaDocument &p_doc, const ColladaNode *p_node, Vector<double> &r_times, Vector<Matrix4> &r_locals) const;

	ColladaAnimationSampler() {}
	ColladaAnimationSampler(const ColladaAnimationSampler &) = delete;
	ColladaAnimationSampler &operator=(const ColladaAnimationSampler &) = delete;
	~ColladaAnimationSampler();
};

#endif
