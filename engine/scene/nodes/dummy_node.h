#ifndef DUMMY_NODE_H
#define DUMMY_NODE_H

#include "scene/nodes/node.h"

// The plain concrete node: a grouping node that scenes store by name.
class DummyNode : public Node {
public:
	IOBJ_TYPE(DummyNode, Node)
};

#endif
