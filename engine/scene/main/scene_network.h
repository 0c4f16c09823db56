#ifndef SCENE_NETWORK_H
#define SCENE_NETWORK_H

#include "types/signals/signal_target.h"
#include "types/string/ustring.h"

class Node;

// Stand-in: the scene network that replicates nodes between peers, which
// replaces this class. Until then a network never has a host, so nothing is
// ever sent.
class SceneNetwork : public SignalTarget {
public:
	enum Status {
		STATUS_NONE,
		STATUS_HOSTING,
		STATUS_CLIENT
	};
	enum {
		ALL_PEERS = -1
	};

	Status get_status() const { return STATUS_NONE; }
	void sync_property(Node *p_node, const String &p_property, int p_peer = ALL_PEERS) {}
	void soft_sync_property(Node *p_node, const String &p_property, int p_peer = ALL_PEERS) {}
};

#endif
