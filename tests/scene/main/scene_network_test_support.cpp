/*
 * Drives a scene main loop and raw ENet clients from one thread, so a test can watch and forge
 * packets on loopback. A RawPeer makes progress only inside service(), which pump() calls in turn
 * with the loop's frames; run_for() is pump() with a condition on the clock. The packet builders
 * put a header word before a serialized payload, ready for RawPeer::send(). For tests with several
 * processes, fork_child() and child_ended() start and poll a child, and Pipe carries single bytes.
 */
#include "scene/main/scene_network_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>

#include "types/dvector_lock.h"

namespace scene_net_test {

int free_udp_port() {
	int fd = socket(AF_INET, SOCK_DGRAM, 0);
	struct sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t len = sizeof(address);
	// Port 0 from the zeroed address makes the kernel pick a port, which getsockname then reads
	// back. The socket is closed again so that the caller's host can bind that port.
	bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof(address));
	getsockname(fd, reinterpret_cast<struct sockaddr *>(&address), &len);
	close(fd);
	return ntohs(address.sin_port);
}

NetworkPeer loopback_peer(int p_port) {
	return NetworkPeer(inet_addr("127.0.0.1"), p_port);
}

void NetTestNode::_set(const String &p_path, const Variant &p_value) {
	if (p_path == "health")
		health = p_value;
	else if (p_path == "secret")
		secret = p_value;
}

void NetTestNode::_get(const String &p_path, Variant &r_value) {
	if (p_path == "health")
		r_value = health;
	else if (p_path == "secret")
		r_value = secret;
}

void NetTestNode::_get_property_list(List<IAPI::PropertyInfo> *p_list) {
	// Both names work in _set and _get; only these usage flags set them apart.
	p_list->push_back(IAPI::PropertyInfo(Variant::INT, "health", IAPI::PropertyInfo::USAGE_DEFAULT | IAPI::PropertyInfo::USAGE_NETWORK));
	p_list->push_back(IAPI::PropertyInfo(Variant::INT, "secret", IAPI::PropertyInfo::USAGE_EDITING));
}

NetTestNode::NetTestNode() {
	Method2<const String &, const Variant &> set_method;
	set_method.set(this, &NetTestNode::_set);
	set_signal.connect(set_method);
	Method2<const String &, Variant &> get_method;
	get_method.set(this, &NetTestNode::_get);
	get_signal.connect(get_method);
	Method1<List<IAPI::PropertyInfo> *> list_method;
	list_method.set(this, &NetTestNode::_get_property_list);
	get_property_list_signal.connect(list_method);
}

IRef<Node> make_net_node(const char *p_name, bool p_allow_client_sync) {
	IRef<Node> node = memnew(NetTestNode);
	node->set_name(p_name);
	node->set_allow_client_sync(p_allow_client_sync);
	return node;
}

RawPeer::RawPeer(int p_port) {
	host = enet_host_create(nullptr, 1, 1, 0, 0);
	ENetAddress address;
	enet_address_set_host_ip(&address, "127.0.0.1");
	address.port = enet_uint16(p_port);
	// This only starts the handshake; connected turns true in a later service() call.
	peer = enet_host_connect(host, &address, 1, 0);
}

RawPeer::~RawPeer() {
	enet_host_destroy(host);
}

void RawPeer::service() {
	ENetEvent event;
	while (enet_host_service(host, &event, 0) > 0) {
		if (event.type == ENET_EVENT_TYPE_CONNECT)
			connected = true;
		else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
			disconnected = true;
		if (event.type != ENET_EVENT_TYPE_RECEIVE)
			continue;
		ReceivedPacket packet;
		// The bytes are copied because the packet is destroyed below; a RECEIVE event leaves its
		// packet to the receiver to free.
		packet.bytes.assign(event.packet->data, event.packet->data + event.packet->dataLength);
		packet.flags = event.packet->flags;
		received.push_back(packet);
		enet_packet_destroy(event.packet);
	}
}

void RawPeer::send(const std::vector<Uint8> &p_bytes, Uint32 p_flags) {
	enet_peer_send(peer, 0, enet_packet_create(p_bytes.data(), p_bytes.size(), p_flags));
	enet_host_flush(host);
}

void RawPeer::leave() {
	// ENet raises no local DISCONNECT event for this call, so disconnected stays as it was.
	enet_peer_disconnect_now(peer, 0);
	enet_host_flush(host);
}

bool pump(SceneMainLoop *p_loop, const std::vector<RawPeer *> &p_peers, const std::function<bool()> &p_done) {
	auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MSEC);
	while (std::chrono::steady_clock::now() < end) {
		// A null loop is allowed. p_done is asked after the frame and the peers, so it sees what
		// this round brought.
		if (p_loop)
			p_loop->iteration(0);
		for (RawPeer *peer : p_peers)
			peer->service();
		if (p_done())
			return true;
		usleep(1000);
	}
	return false;
}

void run_for(SceneMainLoop *p_loop, const std::vector<RawPeer *> &p_peers, int p_msec) {
	auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(p_msec);
	// pump's own limit still holds: a p_msec of 15000 would end after WAIT_MSEC, at 10000.
	pump(p_loop, p_peers, [&] { return std::chrono::steady_clock::now() >= end; });
}

std::vector<Uint8> packet_bytes(Uint32 p_header, SerializerArray &p_payload) {
	std::vector<Uint8> bytes(4);
	encode_uint32(p_header, bytes.data());
	DVector<Uint8> data = p_payload.get_data();
	DVectorReadLock<Uint8> lock(data);
	bytes.insert(bytes.end(), lock.ptr(), lock.ptr() + data.size());
	return bytes;
}

std::vector<Uint8> path_packet(Uint32 p_node_id, const String &p_path) {
	SerializerArray payload;
	payload.add_uint32(p_node_id);
	payload.add_string(p_path);
	return packet_bytes(1, payload);
}

std::vector<Uint8> property_packet(Uint32 p_node_id, const String &p_property, const Variant &p_value, bool p_soft) {
	SerializerArray payload;
	payload.add_uint32(p_node_id);
	payload.add_string(p_property);
	p_value.serialize(&payload);
	payload.add_uint8(p_soft ? 1 : 0);
	// A soft update is marked twice, by the last payload byte and by bit 0x80 of the header; 0x82
	// & 0x7F is still type 2.
	return packet_bytes(p_soft ? 0x82 : 0x02, payload);
}

int fork_child(const std::function<int()> &p_body) {
	// Output still buffered would otherwise be copied into the child and could be printed twice.
	fflush(stdout);
	pid_t pid = fork();
	if (pid == 0)
		_exit(p_body());
	return pid;
}

bool child_ended(int p_pid, int &r_status) {
	int status = 0;
	pid_t done = waitpid(p_pid, &status, WNOHANG);
	if (done == 0)
		return false;
	// A waitpid error also lands here and gives -1, so polling ends.
	r_status = done == p_pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	return true;
}

Pipe::Pipe() {
	if (pipe(fds) == 0) {
		// Only the read end is non-blocking: take() then stops at an empty pipe instead of
		// waiting.
		fcntl(fds[0], F_SETFL, O_NONBLOCK);
		return;
	}
	fds[0] = fds[1] = -1;
}

Pipe::~Pipe() {
	close(fds[0]);
	close(fds[1]);
}

void Pipe::put(char p_byte) {
	if (write(fds[1], &p_byte, 1) != 1)
		perror("pipe");
}

std::string Pipe::take() {
	std::string bytes;
	char buf[16];
	ssize_t n;
	while ((n = read(fds[0], buf, sizeof(buf))) > 0)
		bytes.append(buf, n);
	return bytes;
}

} // namespace scene_net_test
