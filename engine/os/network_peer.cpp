/*
 * Compares, clears and hashes address and port pairs.
 */
#include "os/network_peer.h"

bool NetworkPeer::operator==(const NetworkPeer &p_other) const {
	return host == p_other.host && port == p_other.port;
}

NetworkPeer::operator const void *() const {
	bool empty = host == 0 && port == -1;
	return empty ? nullptr : this;
}

void NetworkPeer::clear() {
	host = 0;
	port = -1;
}

// The empty peer hashes to 0xFFFFFFFF, as port -1 converts to all ones.
Uint32 NetworkPeer::hash(const NetworkPeer &p_peer) {
	return p_peer.host ^ Uint32(p_peer.port);
}
