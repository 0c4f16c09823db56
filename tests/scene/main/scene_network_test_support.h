#ifndef SCENE_NETWORK_TEST_SUPPORT_H
#define SCENE_NETWORK_TEST_SUPPORT_H

#include <functional>
#include <string>
#include <vector>

#include <enet/enet.h>

#include "fileio/serializer_array.h"
#include "os/network_peer.h"
#include "scene/main/scene_main_loop.h"
#include "scene/nodes/dummy_node.h"
#include "types/typedefs.h"

// Scene network tests talk only to hosts they start on 127.0.0.1, and every
// wait is bounded, so a failing test ends instead of hanging the run.
namespace scene_net_test {

const int WAIT_MSEC = 10000;

// A UDP port nothing listens on now (the kernel's choice of a free one).
int free_udp_port();
NetworkPeer loopback_peer(int p_port);

// A node class that lists "health" for network use and "secret" for
// editing only, as game node classes list what peers may change.
class NetTestNode : public DummyNode {
	Variant health = 0;
	Variant secret = 0;

	void _set(const String &p_path, const Variant &p_value);
	void _get(const String &p_path, Variant &r_value);
	void _get_property_list(List<IAPI::PropertyInfo> *p_list);

public:
	IOBJ_TYPE(NetTestNode, DummyNode)
	NetTestNode();
};

IRef<Node> make_net_node(const char *p_name, bool p_allow_client_sync);

// One packet as a peer received it.
struct ReceivedPacket {
	std::vector<Uint8> bytes;
	Uint32 flags;
	Uint32 header_type() const { return bytes.size() >= 4 ? bytes[0] & 0x7F : 0xFFFFFFFF; }
};

// A plain libenet client, to see and forge the bytes on the wire.
class RawPeer {
	ENetHost *host = nullptr;
	ENetPeer *peer = nullptr;

public:
	bool connected = false;
	bool disconnected = false;
	std::vector<ReceivedPacket> received;

	void service();
	void send(const std::vector<Uint8> &p_bytes, Uint32 p_flags = ENET_PACKET_FLAG_RELIABLE);
	// Tells the server at once that this peer leaves.
	void leave();

	explicit RawPeer(int p_port);
	~RawPeer();
};

// Runs frames of the loop (step 0) and services the raw peers until p_done
// answers true or the wait runs out; whether p_done was reached.
bool pump(SceneMainLoop *p_loop, const std::vector<RawPeer *> &p_peers, const std::function<bool()> &p_done);

// Runs frames and services the peers for p_msec milliseconds.
void run_for(SceneMainLoop *p_loop, const std::vector<RawPeer *> &p_peers, int p_msec);

// Bytes on the wire: a header word, then payload written by the array
// serializer.
std::vector<Uint8> packet_bytes(Uint32 p_header, SerializerArray &p_payload);
std::vector<Uint8> path_packet(Uint32 p_node_id, const String &p_path);
std::vector<Uint8> property_packet(Uint32 p_node_id, const String &p_property, const Variant &p_value, bool p_soft = false);

// Runs p_body in a child process, which ends with _exit and p_body's
// result: nothing of the test process runs twice.
int fork_child(const std::function<int()> &p_body);
// Whether the child has ended; its exit status goes to r_status (-1 when it
// did not exit normally).
bool child_ended(int p_pid, int &r_status);

// One-byte signals between the processes of a test, never waited for.
class Pipe {
	int fds[2];

public:
	void put(char p_byte);
	// The bytes that arrived so far.
	std::string take();

	Pipe();
	~Pipe();
};

} // namespace scene_net_test

#endif
