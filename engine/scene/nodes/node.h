#ifndef NODE_H
#define NODE_H

#include "types/iapi/iapi_layer.h"

// Stand-in: the scene graph's node with its tree and notifications.
// The base of the scene graph's objects. So far only what crosses into Lua
// through signals: its type name and the events it announces.
class Node : public IAPI_Layer {
public:
	enum EventType {
		EVENT_MATRIX_CHANGED,
		EVENT_DELETED,
		EVENT_OWNER_CHANGED,
		EVENT_CONFIGURE,
		EVENT_ENTER_SCENE,
		EVENT_EXIT_SCENE,
	};

	IOBJ_TYPE(Node, IAPI_Layer)
};

#endif
