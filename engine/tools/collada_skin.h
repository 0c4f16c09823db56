#ifndef COLLADA_SKIN_H
#define COLLADA_SKIN_H

#include "render/surface.h"
#include "tools/collada_document.h"

// One entry of a bone list: every bone comes after its parent.
struct ColladaBone {
	String name;
	Matrix4 rest_local; // relative to the parent bone; rest_global for a root
	Matrix4 rest_global; // the bind pose in document space
	int parent = -1;
};

// One influence of a skin on a vertex, as the engine binds it.
struct ColladaInfluence {
	int bone = 0;
	double weight = 0;
};

// The skin of a COLLADA controller: its joints (by the names the instance
// resolves), their inverse bind matrices (converted to Y-up metres) and the
// influences of every vertex of the skinned geometry. Once read, every
// joint index is below joint_names.size() and influence_start has one
// entry more than there are vertices.
class ColladaSkin {
public:
	String geometry_url;
	Vector<String> joint_names;
	Vector<Matrix4> inverse_binds; // one per joint
	Vector<int> influence_start; // first influence of vertex v; the last entry ends the list
	Vector<int> influence_joint;
	Vector<double> influence_weight;

private:
	bool read_joints(const ColladaDocument &p_doc, const xmlNode *p_skin);
	bool read_weights(const ColladaDocument &p_doc, const xmlNode *p_skin);

public:
	// False, with a report, for a controller without a skin or with counts
	// and indices that disagree with its arrays.
	bool read(const ColladaDocument &p_doc, const xmlNode *p_controller);
	int get_vertex_count() const { return influence_start.size() - 1; }

	// Packs up to four influences into the engine's 8-byte weight record:
	// largest weights first (equal ones in order), weights clamped to 0..1,
	// the smallest dropped beyond four, a sum below 0.999 (but above 0)
	// scaled up to 1, bone indices cut to 8 bits. False, with the record
	// bound to bone 0 with weight 0, when there is no influence.
	static bool pack_weights(const ColladaInfluence *p_influences, int p_count, Uint8 *r_record);

	ColladaSkin() {}
	ColladaSkin(const ColladaSkin &) = delete;
	ColladaSkin &operator=(const ColladaSkin &) = delete;
};

#endif
