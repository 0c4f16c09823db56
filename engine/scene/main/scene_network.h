#ifndef SCENE_NETWORK_H
#define SCENE_NETWORK_H

#include "os/network_peer.h"
#include "scene/nodes/node.h"
#include "types/error_list.h"
#include "types/signals/signal_target.h"
#include "types/signals/signals.h"
#include "types/table.h"
#include "types/variant.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetEvent;
class SerializerArray;

// Replicates node properties and script messages between processes over
// ENet, on one channel. One side hosts (the server) and gives each client a
// peer id; clients talk only to their server, which passes property changes
// on to its other clients. A node is named on the wire by the sender's
// network id; the first time a sender mentions a node to a peer it sends
// the node's path, which the receiver resolves below its own scene root.
//
// Every packet is a 4-byte little-endian header (message type in bits 0-6,
// MESSAGE_FLAG_SOFT for unsequenced packets) and a payload in the array
// serializer's byte form. Peers are not trusted: a server applies a
// client's property only on a node that allows client sync and lists the
// property for network use, paths never climb above the scene root, and
// values from peers never create objects.
//
// Invariants: host is null while idle. Each connected ENet peer's data points
// at an int from the static pool holding its key in peer_table; the int is
// freed when the peer leaves or the host is destroyed, and the destructor
// destroys a live host. While a host exists service_host is connected to the
// scene main loop's frame signal. Everything runs on the main thread.
class SceneNetwork : public SignalTarget {
public:
	enum Status {
		STATUS_NONE,
		STATUS_HOSTING,
		STATUS_CLIENT,
		STATUS_IN_GAME // for scripts; never returned
	};
	enum {
		ALL_PEERS = -1
	};
	enum MessageType {
		MESSAGE_PEER_ID,
		MESSAGE_NODE_PATH,
		MESSAGE_PROPERTY,
		MESSAGE_USER
	};
	enum {
		MESSAGE_TYPE_MASK = 0x7F,
		MESSAGE_FLAG_SOFT = 0x80
	};

	struct Peer {
		Table<Uint32, bool> path_sent; // ids of this side's nodes whose path the peer has
		Table<Uint32, WeakRef<Node> > node_map; // the peer's node ids, resolved here
		_ENetPeer *enet_peer = nullptr;
	};

private:
	static Uint32 next_network_id; // one counter for every network of the process

	int peer_ID = 0; // 0 on a server; on a client the id its server gave
	int last_peer_idx = 0; // keys start at 1
	Table<int, Peer> peer_table;
	_ENetHost *host = nullptr;
	int host_serial = 0; // counts hosts made, so servicing notices a replaced host
	bool server = false;
	int hosting_extra = 0; // start_hosting's third argument; nothing reads it

	void connect_service();
	void destroy_host();
	static void release_peer_key(_ENetPeer *p_peer);

	void send_packet(int p_peer, int p_type, const Uint8 *p_payload, int p_len, bool p_soft);
	void send_payload(int p_peer, int p_type, SerializerArray &p_payload, bool p_soft);
	void send_node_path(int p_peer, Node *p_node);
	void send_node_property(int p_peer, Node *p_node, const String &p_property, bool p_soft, const Variant &p_value);
	void sync_node_property(int p_peer, Node *p_node, const String &p_property, bool p_soft, int p_except, const Variant &p_value = Variant());

	bool handle_event(_ENetEvent &event);
	bool receive_event(_ENetEvent &event);
	bool add_peer(_ENetPeer *p_peer);
	void remove_peer(_ENetPeer *p_peer);
	void receive_packet(const Uint8 *p_data, size_t p_len, int p_peer);
	void receive_peer_id(const Uint8 *p_payload, int p_len);
	void receive_node_path(const Uint8 *p_payload, int p_len, int p_peer);
	void receive_property(const Uint8 *p_payload, int p_len, int p_peer, bool p_soft);
	void receive_user_message(const Uint8 *p_payload, int p_len);
	IRef<Node> resolve_below_root(const String &p_path) const;
	void service_host(float p_step);

public:
	Signal<Method1<int> > client_connect_signal; // a server's new client, by key
	Signal<Method1<int> > client_disconnect_signal; // a peer that left, by key
	Signal<Method2<String, Variant> > message_signal; // each script message received

	// Becomes the server on p_port of every local address, for at most
	// p_peer_count clients.
	Error start_hosting(Uint16 p_port, int p_peer_count, int p_extra = 0);
	void end_hosting();
	// Becomes a client of the server at p_peer; the server's entry appears
	// once ENet reports the connection.
	Error connect(const NetworkPeer &p_peer);
	void disconnect();

	int get_peer_ID() const { return peer_ID; }
	int get_status() const;

	// Only ALL_PEERS (-1) means every peer here.
	void send_message(const String &p_name, const Variant &p_value, int p_peer = ALL_PEERS);
	// Sends the node's current value of the property, reliably or (soft)
	// unsequenced; every negative p_peer means all peers. The node gets its
	// network id here, also when there is no peer.
	void sync_property(Node *p_node, const String &p_property, int p_peer = ALL_PEERS);
	void soft_sync_property(Node *p_node, const String &p_property, int p_peer = ALL_PEERS);

	SceneNetwork();
	~SceneNetwork();
};

#endif
