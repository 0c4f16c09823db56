#include "scene/nodes/node.h"

String Node::get_type() const {
	return "Node";
}

bool Node::is_type(String p_type) const {
	return p_type == "Node" || IAPI_Layer::is_type(p_type);
}
