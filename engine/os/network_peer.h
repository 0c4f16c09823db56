#ifndef NETWORK_PEER_H
#define NETWORK_PEER_H

#include "types/typedefs.h"

// The IPv4 address and port of a machine on the network, copied by value:
// what the scene network connects to. host holds the four address bytes in
// network order as they lie in memory (read as a little-endian number, so
// 127.0.0.1 has 127 as its lowest byte), exactly as the resolver returns
// them. The empty peer, host 0 and port -1, names no machine.
struct NetworkPeer {
	Uint32 host = 0;
	int port = -1;

	bool operator==(const NetworkPeer &p_other) const;
	// This peer's own address when it names a machine, null when empty, so
	// the record reads as true or false.
	operator const void *() const;
	void clear();
	// host XOR port as an unsigned 32-bit number.
	static Uint32 hash(const NetworkPeer &p_peer);

	NetworkPeer() {}
	NetworkPeer(Uint32 p_host, int p_port) :
			host(p_host), port(p_port) {}
};

#endif
