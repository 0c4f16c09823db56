/*
 * Drives one ENet host, as server or as client, from the scene main loop's frame signal. Starting
 * or connecting creates the host and hooks up service_host, which drains ENet's events each frame
 * and turns them into peer_table entries, applied properties or script messages. Outgoing calls
 * build a payload, put the header before it and queue one packet per peer. A node's path goes to a
 * peer before the first property that names the node, because the receiver looks the id up in that
 * peer's node_map. A property a server accepts from a client is applied and then passed on to the
 * other peers.
 */
#include "scene/main/scene_network.h"

#include "fileio/deserializer_buffer.h"
#include "fileio/serializer_array.h"
#include "scene/main/scene_main_loop.h"
#include "scene/nodes/scene_node.h"
#include "types/dvector_lock.h"

#include <enet/enet.h>

#include <cstdio>

// Starts at 1 because 0 marks a node that has no id yet.
Uint32 SceneNetwork::next_network_id = 1;

namespace {

enum {
	// The size of the one Uint32 that send_packet encodes; receive_packet checks for as many bytes
	// before it decodes, so the two must change together.
	HEADER_SIZE = 4,
	CLIENT_BANDWIDTH = 7200 // bytes per second, both ways
};

// Text a peer sent, fit for a terminal: control characters dropped.
CharString printable(const String &p_text) {
	// A newline or an escape sequence in a received path would otherwise act on the console it is
	// logged to.
	String clean;
	for (int i = 0; i < p_text.length(); i++) {
		CharType c = p_text[i];
		// Drops 0 to 31, 127 (delete) and the second control block, 0x80 to 0x9F; 0xA0 and above
		// stay.
		if (c >= 32 && c != 127 && !(c >= 0x80 && c < 0xA0))
			clean += c;
	}
	return clean.utf8();
}

// What a client may set on a node: only what the node lists for network
// use, never what it keeps to itself (its script, its stored children).
bool lists_network_property(const IRef<Node> &p_node, const String &p_property) {
	// The list is asked of the node afresh for each check, so a property the node stops listing is
	// refused from then on.
	List<IAPI::PropertyInfo> list;
	p_node->get_property_list(&list);
	for (const List<IAPI::PropertyInfo>::Iterator *e = list.begin(); e; e = e->next()) {
		const IAPI::PropertyInfo &info = e->get();
		if (info.path == p_property && (info.usage_flags & IAPI::PropertyInfo::USAGE_NETWORK))
			return true;
	}
	return false;
}

// The path a peer resolves below its own scene root: "/" and the path from
// this side's root, so the root's own name never matters.
String path_below_root(const Node *p_node) {
	SceneMainLoop *loop = SceneMainLoop::get_singleton();
	const Node *root = loop ? loop->get_scene_tree().ptr() : nullptr;
	return "/" + Node::get_node_path(p_node, root);
}

// A received packet is ours to destroy, whatever happens to it.
class PacketOwner {
	ENetPacket *packet;

public:
	explicit PacketOwner(ENetPacket *p_packet) :
			packet(p_packet) {}
	~PacketOwner() { enet_packet_destroy(packet); }
	// A copy would destroy the same packet a second time.
	PacketOwner(const PacketOwner &) = delete;
	PacketOwner &operator=(const PacketOwner &) = delete;
};

} // namespace

/* Host */

void SceneNetwork::connect_service() {
	SceneMainLoop *loop = SceneMainLoop::get_singleton();
	if (!loop)
		return;
	Method1<float> service;
	service.set(this, &SceneNetwork::service_host);
	loop->frame_process_signal.connect(service);
}

// The ints behind the ENet peers' data go first: destroying the host
// forgets the peers without a word.
void SceneNetwork::destroy_host() {
	// Walks all slots, used or not; release_peer_key skips those without a key.
	for (size_t i = 0; i < host->peerCount; i++)
		release_peer_key(&host->peers[i]);
	enet_host_destroy(host);
	host = nullptr;
	peer_table.clear();
	SceneMainLoop *loop = SceneMainLoop::get_singleton();
	if (!loop)
		return;
	Method1<float> service;
	// Built from the same object and function as in connect_service, so that it names the slot
	// connected there.
	service.set(this, &SceneNetwork::service_host);
	loop->frame_process_signal.disconnect(service);
}

void SceneNetwork::release_peer_key(_ENetPeer *p_peer) {
	if (!p_peer->data)
		return;
	memdelete(static_cast<int *>(p_peer->data));
	// The null marks the slot as keyless, which remove_peer and receive_event test and which keeps
	// the int from being freed twice.
	p_peer->data = nullptr;
}

Error SceneNetwork::start_hosting(Uint16 p_port, int p_peer_count, int p_extra) {
	ERR_FAIL_COND_V(host, ERR_ALREADY_IN_USE);
	server = true;
	ENetAddress address;
	address.host = ENET_HOST_ANY;
	address.port = p_port;
	// One channel and no bandwidth limit in either direction. ENet returns null when, for
	// instance, the port cannot be bound.
	host = enet_host_create(&address, p_peer_count, 1, 0, 0);
	ERR_FAIL_COND_V(!host, ERR_INVALID_PARAMETER);
	host_serial++;
	peer_table.clear();
	hosting_extra = p_extra;
	connect_service();
	// A server is 0 itself and numbers its clients from 1 again with each hosting.
	peer_ID = 0;
	last_peer_idx = 0;
	return OK;
}

void SceneNetwork::end_hosting() {
	ERR_FAIL_COND(!host);
	ERR_FAIL_COND(!server);
	destroy_host();
}

Error SceneNetwork::connect(const NetworkPeer &p_peer) {
	ERR_FAIL_COND_V(host, ERR_ALREADY_IN_USE);
	server = false;
	// Without an address the host accepts no incoming connections; its single peer slot is for the
	// server.
	host = enet_host_create(nullptr, 1, 1, CLIENT_BANDWIDTH, CLIENT_BANDWIDTH);
	ERR_FAIL_COND_V(!host, ERR_INVALID_PARAMETER);
	host_serial++;
	peer_table.clear();
	ENetAddress address;
	address.host = p_peer.host;
	address.port = enet_uint16(p_peer.port);
	// Only starts the connection. The server enters peer_table through add_peer, once service_host
	// sees the connect event; until then a send to all peers reaches nobody.
	enet_host_connect(host, &address, 1, 0);
	connect_service();
	return OK;
}

void SceneNetwork::disconnect() {
	ERR_FAIL_COND(server);
	ERR_FAIL_COND(!host);
	destroy_host();
}

int SceneNetwork::get_status() const {
	if (!host)
		return STATUS_NONE;
	// STATUS_CLIENT holds from connect() on, even before the server has answered.
	return server ? STATUS_HOSTING : STATUS_CLIENT;
}

/* Sending */

void SceneNetwork::send_packet(int p_peer, int p_type, const Uint8 *p_payload, int p_len, bool p_soft) {
	ERR_FAIL_COND(!peer_table.has(p_peer));
	// Given no data, ENet only allocates the packet, so header and payload are written straight
	// into it. Reliable packets are resent until acknowledged; unsequenced ones may be lost or
	// arrive out of order.
	ENetPacket *packet = enet_packet_create(nullptr, size_t(p_len) + HEADER_SIZE, p_soft ? ENET_PACKET_FLAG_UNSEQUENCED : ENET_PACKET_FLAG_RELIABLE);
	if (!packet)
		return;
	// A soft property becomes 2 | 0x80 = 0x82, which receive_packet splits again with the type
	// mask and the soft flag.
	Uint32 header = Uint32(p_type) | (p_soft ? MESSAGE_FLAG_SOFT : 0);
	encode_uint32(header, packet->data);
	if (p_len > 0)
		memcpy(packet->data + HEADER_SIZE, p_payload, p_len);
	// A packet the peer refused still belongs to us.
	if (enet_peer_send(peer_table.get(p_peer).enet_peer, 0, packet) < 0 && packet->referenceCount == 0)
		enet_packet_destroy(packet);
}

void SceneNetwork::send_payload(int p_peer, int p_type, SerializerArray &p_payload, bool p_soft) {
	DVector<Uint8> bytes = p_payload.get_data();
	// Held until send_packet has copied the bytes into the packet.
	DVectorReadLock<Uint8> lock(bytes);
	send_packet(p_peer, p_type, lock.ptr(), bytes.size(), p_soft);
}

void SceneNetwork::send_node_path(int p_peer, Node *p_node) {
	String path = path_below_root(p_node);
	SerializerArray payload;
	payload.add_uint32(p_node->get_network_id());
	payload.add_string(path);
	printf("sending node path for %s\n", path.utf8().get_data());
	send_payload(p_peer, MESSAGE_NODE_PATH, payload, false);
}

void SceneNetwork::send_node_property(int p_peer, Node *p_node, const String &p_property, bool p_soft, const Variant &p_value) {
	ERR_FAIL_COND(!peer_table.has(p_peer));
	Uint32 id = p_node->get_network_id();
	// Kept per peer, so a client that connects later, or returns under a new key, is sent the path
	// again.
	if (!peer_table.get(p_peer).path_sent.has(id)) {
		send_node_path(p_peer, p_node);
		peer_table.get(p_peer).path_sent.set(id, true);
	}
	SerializerArray payload;
	payload.add_uint32(id);
	payload.add_string(p_property);
	// NIL stands for "read the node now", as sync_property asks; receive_property passes the value
	// it was sent.
	Variant value = p_value.get_type() != Variant::NIL ? p_value : p_node->get(p_property);
	value.serialize(&payload);
	payload.add_uint8(p_soft ? 1 : 0);
	send_payload(p_peer, MESSAGE_PROPERTY, payload, p_soft);
}

void SceneNetwork::sync_node_property(int p_peer, Node *p_node, const String &p_property, bool p_soft, int p_except, const Variant &p_value) {
	ERR_FAIL_COND(!p_node);
	// Given once and kept, so the ids in the peers' path_sent tables go on naming the same node.
	if (p_node->get_network_id() == 0)
		p_node->set_network_id(next_network_id++);
	if (p_peer >= 0) {
		send_node_property(p_peer, p_node, p_property, p_soft, p_value);
		return;
	}
	// Sending changes only the entries, never the table's keys, so the walk stays valid. When peer
	// 2 of 1, 2 and 3 sent the change, p_except is 2 and it goes to 1 and 3. The public calls pass
	// -1, which excludes nobody because keys start at 1.
	for (const int *key = peer_table.next(nullptr); key; key = peer_table.next(key)) {
		if (*key != p_except)
			send_node_property(*key, p_node, p_property, p_soft, p_value);
	}
}

void SceneNetwork::sync_property(Node *p_node, const String &p_property, int p_peer) {
	sync_node_property(p_peer, p_node, p_property, false, -1);
}

void SceneNetwork::soft_sync_property(Node *p_node, const String &p_property, int p_peer) {
	sync_node_property(p_peer, p_node, p_property, true, -1);
}

void SceneNetwork::send_message(const String &p_name, const Variant &p_value, int p_peer) {
	SerializerArray payload;
	payload.add_string(p_name);
	p_value.serialize(&payload);
	// Another negative number is taken as a key, and send_packet refuses it because the table has
	// no such peer.
	if (p_peer != ALL_PEERS) {
		send_payload(p_peer, MESSAGE_USER, payload, false);
		return;
	}
	for (const int *key = peer_table.next(nullptr); key; key = peer_table.next(key))
		send_payload(*key, MESSAGE_USER, payload, false);
}

/* Servicing */

// A slot of a signal emitted here may end or replace the host: servicing
// stops as soon as the host it began with is gone.
void SceneNetwork::service_host(float p_step) {
	ERR_FAIL_COND(!host);
	// The serial tells a replaced host even if the new one lies at the old one's address.
	int serial = host_serial;
	while (host && host_serial == serial) {
		ENetEvent event;
		// A timeout of 0 never waits: it returns the next event that is ready, or 0 when there is
		// none, which ends the loop for this frame.
		int ret = enet_host_service(host, &event, 0);
		ERR_FAIL_COND(ret<0);
		if (ret == 0 || !handle_event(event))
			return;
	}
}

// False ends this frame's servicing.
bool SceneNetwork::handle_event(ENetEvent &event) {
	switch (event.type) {
		case ENET_EVENT_TYPE_CONNECT:
			return add_peer(event.peer);
		case ENET_EVENT_TYPE_DISCONNECT:
			remove_peer(event.peer);
			return true;
		case ENET_EVENT_TYPE_RECEIVE:
			return receive_event(event);
		default:
			return true;
	}
}

bool SceneNetwork::receive_event(ENetEvent &event) {
	// Destroys the packet on every return below, also when a slot has ended the host meanwhile,
	// since ENet hands a received packet over to the caller.
	PacketOwner owner(event.packet);
	ERR_FAIL_COND_V(!event.peer->data, false);
	receive_packet(event.packet->data, event.packet->dataLength, *static_cast<int *>(event.peer->data));
	return true;
}

bool SceneNetwork::add_peer(_ENetPeer *p_peer) {
	// Wraps to negative after INT_MAX keys, which the check refuses.
	int peer_idx = int(Uint32(last_peer_idx) + 1u);
	last_peer_idx = peer_idx;
	ERR_FAIL_COND_V(peer_idx<0, false);
	Peer entry;
	entry.enet_peer = p_peer;
	// The entry must be in the table before the id is sent, because send_packet refuses unknown
	// peers, and before the signal, so that slots can already send to the client.
	peer_table.set(peer_idx, entry);
	p_peer->data = memnew(int(peer_idx));
	if (!server)
		return true;
	Uint8 payload[4];
	encode_uint32(Uint32(peer_idx), payload);
	send_packet(peer_idx, MESSAGE_PEER_ID, payload, 4, false);
	printf("got client, assigning peer %i\n", peer_idx);
	client_connect_signal.call(peer_idx);
	return true;
}

// ENet hands the same peer slot to the next client, so nothing of this one
// may stay behind.
void SceneNetwork::remove_peer(_ENetPeer *p_peer) {
	printf("Client disconnected.");
	if (!p_peer->data)
		return;
	// Copied out before the int is freed, since the erase and the signal still need it.
	int key = *static_cast<int *>(p_peer->data);
	release_peer_key(p_peer);
	// Erased before the signal, so a slot that sends to all peers no longer reaches the one that
	// left.
	peer_table.erase(key);
	client_disconnect_signal.call(key);
}

/* Receiving */

void SceneNetwork::receive_packet(const Uint8 *p_data, size_t p_len, int p_peer) {
	ERR_FAIL_COND(!peer_table.has(p_peer));
	// Must precede the decoding and the subtraction below, which would wrap for a shorter packet.
	// Exactly 4 bytes give an empty payload.
	ERR_FAIL_COND(p_len < sizeof(Uint32));
	Uint32 header = decode_uint32(p_data);
	const Uint8 *payload = p_data + HEADER_SIZE;
	int payload_len = int(p_len - HEADER_SIZE);
	switch (header & MESSAGE_TYPE_MASK) {
		case MESSAGE_PEER_ID:
			receive_peer_id(payload, payload_len);
			break;
		case MESSAGE_NODE_PATH:
			receive_node_path(payload, payload_len, p_peer);
			break;
		case MESSAGE_PROPERTY:
			receive_property(payload, payload_len, p_peer, header & MESSAGE_FLAG_SOFT);
			break;
		case MESSAGE_USER:
			receive_user_message(payload, payload_len);
			break;
		default:
			ERR_PRINT("Unhandled message type! ");
	}
}

void SceneNetwork::receive_peer_id(const Uint8 *p_payload, int p_len) {
	ERR_FAIL_COND(server);
	DeserializerBuffer des(p_payload, p_len);
	Uint32 id = des.get_uint32();
	// A payload too short leaves the old id in place.
	ERR_FAIL_COND(des.get_error());
	peer_ID = int(id);
}

void SceneNetwork::receive_node_path(const Uint8 *p_payload, int p_len, int p_peer) {
	DeserializerBuffer des(p_payload, p_len);
	Uint32 node_id = des.get_uint32();
	String path = des.get_string();
	ERR_FAIL_COND(des.get_error());
	printf("SET NODE PATH %s : %i\n", printable(path).get_data(), int(node_id));
	IRef<Node> node_ref = resolve_below_root(path);
	ERR_FAIL_COND(node_ref.is_null());
	// Stored per peer, because each process counts its own ids: 7 from one client and 7 from
	// another may be different nodes. The weak reference lets the node be freed meanwhile.
	peer_table.get(p_peer).node_map.set(node_id, WeakRef<Node>(node_ref));
}

void SceneNetwork::receive_property(const Uint8 *p_payload, int p_len, int p_peer, bool p_soft) {
	DeserializerBuffer des(p_payload, p_len);
	// Must come before get_variant, so that no value from a peer creates an object.
	des.set_allow_objects(false);
	Uint32 node_id = des.get_uint32();
	ERR_FAIL_COND(des.get_error());
	const Table<Uint32, WeakRef<Node> > &node_map = peer_table.get(p_peer).node_map;
	ERR_FAIL_COND(!node_map.has( node_id ));
	IRef<Node> node = node_map.get(node_id).get_ref(); // alive while its set runs
	ERR_FAIL_COND(node.is_null());
	String property = des.get_string();
	ERR_FAIL_COND(des.get_error());
	Variant value;
	des.get_variant(value);
	ERR_FAIL_COND(des.get_error());
	// Only a server checks what it is sent; a client applies whatever its server passes on.
	if (server) {
		ERR_FAIL_COND(!node->is_allow_client_sync());
		ERR_FAIL_COND(!lists_network_property(node, property));
	}
	node->set(property, value);
	// Relayed with the sender's soft choice, taken from the packet header; the soft byte that ends
	// the payload is not read.
	if (server)
		sync_node_property(ALL_PEERS, node.ptr(), property, p_soft, p_peer, value);
}

void SceneNetwork::receive_user_message(const Uint8 *p_payload, int p_len) {
	DeserializerBuffer db(p_payload, p_len);
	ERR_FAIL_COND(db.get_error());
	db.set_allow_objects(false);
	String name = db.get_string();
	Variant value;
	db.get_variant(value);
	ERR_FAIL_COND(db.get_error());
	message_signal.call(name, value);
}

// Only below this side's scene root: ".." and "~" could climb out of it.
IRef<Node> SceneNetwork::resolve_below_root(const String &p_path) const {
	SceneMainLoop *loop = SceneMainLoop::get_singleton();
	// "/a/b" gives "", "a" and "b": the empty piece is skipped, so a leading or doubled slash
	// changes nothing, and "/" alone names the root. A null child ends the walk and is the result.
	IRef<Node> node = loop ? IRef<Node>(loop->get_scene_tree().ptr()) : IRef<Node>();
	int from = 0;
	while (!node.is_null() && from < p_path.length()) {
		int slash = p_path.find("/", from);
		if (slash < 0)
			slash = p_path.length();
		String element = p_path.substr(from, slash - from);
		from = slash + 1;
		if (element == "")
			continue;
		ERR_FAIL_COND_V(element == ".." || element == "~", IRef<Node>());
		node = node->get_child(element);
	}
	return node;
}

SceneNetwork::SceneNetwork() {
	enet_initialize();
}

SceneNetwork::~SceneNetwork() {
	// The host must go while ENet is still initialised.
	if (host)
		destroy_host();
	enet_deinitialize();
}
