#include "scene/main/scene_network.h"
#include "scene/main/scene_network_test_support.h"
#include "scene/scene_test_support.h"

#include "fileio/serializer_array.h"

#include <unistd.h>

using namespace scene_net_test;

namespace {

const char *const NET_FILE = "scene/main/scene_network.cpp";

// Records what the network's signals announce.
struct NetworkLog : public SignalTarget {
	std::vector<int> connected;
	std::vector<int> disconnected;
	std::vector<std::string> messages; // "name=value"

	void on_connect(int p_key) { connected.push_back(p_key); }
	void on_disconnect(int p_key) { disconnected.push_back(p_key); }
	void on_message(String p_name, Variant p_value) { messages.push_back(str(p_name) + "=" + str(p_value.get_string())); }

	void watch(SceneNetwork *p_network) {
		Method1<int> key_method;
		key_method.set(this, &NetworkLog::on_connect);
		p_network->client_connect_signal.connect(key_method);
		key_method.set(this, &NetworkLog::on_disconnect);
		p_network->client_disconnect_signal.connect(key_method);
		Method2<String, Variant> message_method;
		message_method.set(this, &NetworkLog::on_message);
		p_network->message_signal.connect(message_method);
	}
};

// A server network on a free loopback port inside a scene whose root holds
// "open" (allows client sync) and "closed" (does not).
class SceneNetworkTest : public SceneTest {
protected:
	int port = 0;
	SceneNetwork *network = nullptr; // the loop's own
	NetworkLog log;
	IRef<SceneNode> root;
	IRef<Node> open;
	IRef<Node> closed;

	void SetUp() override {
		SceneTest::SetUp();
		root = make_scene("");
		open = make_net_node("open", true);
		closed = make_net_node("closed", false);
		root->add_child(open);
		root->add_child(closed);
		loop->set_scene_tree(root);
		network = loop->get_network();
		log.watch(network);
		port = free_udp_port();
	}
	void TearDown() override {
		open = IRef<Node>();
		closed = IRef<Node>();
		root = IRef<SceneNode>();
		SceneTest::TearDown();
	}

	// Hosts, then lets p_peer connect and take its peer id packet.
	void host_and_join(RawPeer &p_peer) {
		ASSERT_EQ(network->start_hosting(Uint16(port), 4), OK);
		ASSERT_TRUE(pump(loop, { &p_peer }, [&] { return !p_peer.received.empty(); }));
		p_peer.received.clear();
	}
	bool has_report(const std::string &p_message) {
		for (const CapturedReport &r : reports()) {
			if (r.message == p_message)
				return true;
		}
		return false;
	}
	// Waits until the server has reported p_message (from this file).
	void expect_server_report(RawPeer &p_peer, const std::string &p_message) {
		EXPECT_TRUE(pump(loop, { &p_peer }, [&] { return has_report(p_message); })) << p_message;
		bool from_network = false;
		for (const CapturedReport &r : reports())
			from_network = from_network || (r.message == p_message && r.file == NET_FILE);
		EXPECT_TRUE(from_network) << p_message;
		take_reports();
	}
	int health_of(const IRef<Node> &p_node) { return p_node->get("health").get_int(); }
};

std::vector<Uint8> header_only(Uint32 p_header) {
	SerializerArray none;
	return packet_bytes(p_header, none);
}

TEST_F(SceneNetworkTest, NewClientFirstGetsPeerIdPacketOfKeyOne) {
	RawPeer raw(port);
	ASSERT_EQ(network->start_hosting(Uint16(port), 4), OK);
	ASSERT_TRUE(pump(loop, { &raw }, [&] { return !raw.received.empty(); }));
	std::vector<Uint8> expected = { 0, 0, 0, 0, 1, 0, 0, 0 };
	EXPECT_EQ(raw.received[0].bytes, expected);
	EXPECT_TRUE(raw.received[0].flags & ENET_PACKET_FLAG_RELIABLE);
	EXPECT_EQ(log.connected, std::vector<int>{ 1 });
}

TEST_F(SceneNetworkTest, SyncSendsPathOnceThenReliableOrSoftProperty) {
	RawPeer raw(port);
	host_and_join(raw);
	open->set("health", 7);
	network->sync_property(open.ptr(), "health");
	ASSERT_TRUE(pump(loop, { &raw }, [&] { return raw.received.size() >= 2; }));
	Uint32 id = open->get_network_id();
	EXPECT_EQ(raw.received[0].bytes, path_packet(id, "//open"));
	EXPECT_EQ(raw.received[1].bytes, property_packet(id, "health", 7));
	EXPECT_EQ(raw.received[1].bytes[0], 0x02);
	EXPECT_EQ(raw.received[1].bytes.back(), 0);
	raw.received.clear();

	network->soft_sync_property(open.ptr(), "health");
	ASSERT_TRUE(pump(loop, { &raw }, [&] { return !raw.received.empty(); }));
	ASSERT_EQ(raw.received.size(), 1u); // no second path
	EXPECT_EQ(raw.received[0].bytes[0], 0x82);
	EXPECT_EQ(raw.received[0].bytes.back(), 1);
	EXPECT_TRUE(raw.received[0].flags & ENET_PACKET_FLAG_UNSEQUENCED);
	EXPECT_EQ(raw.received[0].bytes, property_packet(id, "health", 7, true));
	expect_no_reports();
}

// The path is relative to the scene root, so a named root still resolves
// at the peer: the bytes are those an unnamed root gives.
TEST_F(SceneNetworkTest, PathSentUnderNamedRootLeavesRootNameOut) {
	root->set_name("world");
	RawPeer raw(port);
	host_and_join(raw);
	network->sync_property(root.ptr(), "process_flags");
	network->sync_property(open.ptr(), "health");
	ASSERT_TRUE(pump(loop, { &raw }, [&] { return raw.received.size() >= 4; }));
	EXPECT_EQ(raw.received[0].bytes, path_packet(root->get_network_id(), "/"));
	EXPECT_EQ(raw.received[2].bytes, path_packet(open->get_network_id(), "//open"));
}

TEST_F(SceneNetworkTest, MalformedHeadersAreReportedAndUserMessagesRead) {
	RawPeer raw(port);
	host_and_join(raw);
	raw.send({ 1, 2, 3 });
	expect_server_report(raw, "Condition ' p_len < sizeof(Uint32) ' failed.");
	raw.send(header_only(5));
	expect_server_report(raw, "Unhandled message type! ");
	raw.send(header_only(0));
	expect_server_report(raw, "Condition ' server ' failed.");

	SerializerArray payload;
	payload.add_string("hello");
	Variant("there").serialize(&payload);
	raw.send(packet_bytes(0x103, payload)); // 03 01 00 00: bits 8-31 ignored
	ASSERT_TRUE(pump(loop, { &raw }, [&] { return !log.messages.empty(); }));
	EXPECT_EQ(log.messages, std::vector<std::string>{ "hello=there" });
	expect_no_reports();
}

// A client changes only what the server allows; an allowed change goes on
// to every other client, with the server's own id and path.
TEST_F(SceneNetworkTest, ServerAppliesAllowedClientPropertyAndPassesItToOthersOnly) {
	RawPeer a(port);
	host_and_join(a);
	RawPeer b(port);
	ASSERT_TRUE(pump(loop, { &a, &b }, [&] { return !b.received.empty(); }));
	b.received.clear();

	a.send(path_packet(900, "/open"));
	a.send(property_packet(900, "health", 42));
	ASSERT_TRUE(pump(loop, { &a, &b }, [&] { return b.received.size() >= 2; }));
	EXPECT_EQ(health_of(open), 42);
	Uint32 id = open->get_network_id();
	EXPECT_NE(id, 900u);
	EXPECT_EQ(b.received[0].bytes, path_packet(id, "//open"));
	EXPECT_EQ(b.received[1].bytes, property_packet(id, "health", 42));
	run_for(loop, { &a, &b }, 200); // a stray copy to A would arrive meanwhile
	EXPECT_TRUE(a.received.empty());
	expect_no_reports();
}

struct RefusedCase {
	const char *what;
	const char *path;
	const char *property;
	const char *report;
};

TEST_F(SceneNetworkTest, ServerRefusesWhatClientMayNotChange) {
	const RefusedCase cases[] = {
		{ "node without client sync", "/closed", "health", "Condition ' !node->is_allow_client_sync() ' failed." },
		{ "property not listed for the network", "/open", "secret", "Condition ' !lists_network_property(node, property) ' failed." },
		{ "node's own name", "/open", "name", "Condition ' !lists_network_property(node, property) ' failed." },
		{ "stored script", "/open", "script", "Condition ' !lists_network_property(node, property) ' failed." },
	};
	RawPeer raw(port);
	host_and_join(raw);
	Uint32 id = 1;
	for (const RefusedCase &c : cases) {
		SCOPED_TRACE(c.what);
		raw.send(path_packet(id, c.path));
		raw.send(property_packet(id, c.property, 99));
		expect_server_report(raw, c.report);
		id++;
	}
	EXPECT_EQ(health_of(closed), 0);
	EXPECT_EQ(open->get("secret").get_int(), 0);
	EXPECT_EQ(str(open->get_name()), "open");
}

TEST_F(SceneNetworkTest, PathsClimbingOutOfTheRootAreRefused) {
	const char *const paths[] = { "/open/..", "/../x", "/~", "/open/~/closed" };
	RawPeer raw(port);
	host_and_join(raw);
	for (const char *path : paths) {
		SCOPED_TRACE(path);
		raw.send(path_packet(1, path));
		expect_server_report(raw, "Condition ' element == \"..\" || element == \"~\" ' failed. returned: IRef<Node>()");
		// Nothing was mapped, so a property for the id goes nowhere.
		raw.send(property_packet(1, "health", 5));
		expect_server_report(raw, "Condition ' !node_map.has( node_id ) ' failed.");
	}
	EXPECT_EQ(health_of(open), 0);
}

// Values from a peer never create objects, and counts beyond the packet
// allocate nothing.
TEST_F(SceneNetworkTest, ValuesThatWouldCreateObjectsOrOverrunThePacketAreRefused) {
	RawPeer raw(port);
	host_and_join(raw);
	raw.send(path_packet(1, "/open"));
	SerializerArray object_value;
	object_value.add_uint32(1);
	object_value.add_string("health");
	object_value.add_uint8(Variant::IOBJ);
	object_value.add_uint8(2); // an object created from the stream
	object_value.add_string("DummyNode");
	raw.send(packet_bytes(2, object_value));
	expect_server_report(raw, "Condition ' des.get_error() ' failed.");

	SerializerArray long_array;
	long_array.add_uint32(1);
	long_array.add_string("health");
	long_array.add_uint8(Variant::INT_ARRAY);
	long_array.add_uint32(0x10000000); // far more elements than bytes
	raw.send(packet_bytes(2, long_array));
	expect_server_report(raw, "Condition ' des.get_error() ' failed.");
	EXPECT_EQ(health_of(open), 0);
	EXPECT_EQ(root->get_child_count(), 2);
}

TEST_F(SceneNetworkTest, StatusFollowsHostingAndConnecting) {
	EXPECT_EQ(network->get_status(), SceneNetwork::STATUS_NONE);
	ASSERT_EQ(network->start_hosting(Uint16(port), 4), OK);
	EXPECT_EQ(network->get_status(), SceneNetwork::STATUS_HOSTING);
	EXPECT_EQ(network->start_hosting(Uint16(port), 4), ERR_ALREADY_IN_USE);
	EXPECT_EQ(network->connect(loopback_peer(port)), ERR_ALREADY_IN_USE);
	network->disconnect();
	EXPECT_EQ(network->get_status(), SceneNetwork::STATUS_HOSTING);
	EXPECT_EQ(report_messages(), (std::vector<std::string>{
			"Condition ' host ' failed. returned: ERR_ALREADY_IN_USE",
			"Condition ' host ' failed. returned: ERR_ALREADY_IN_USE",
			"Condition ' server ' failed.",
	}));
	take_reports();
	network->end_hosting();
	EXPECT_EQ(network->get_status(), SceneNetwork::STATUS_NONE);

	SceneNetwork *client = memnew(SceneNetwork);
	EXPECT_EQ(client->connect(loopback_peer(port)), OK);
	EXPECT_EQ(client->get_status(), SceneNetwork::STATUS_CLIENT);
	client->end_hosting();
	EXPECT_EQ(client->get_status(), SceneNetwork::STATUS_CLIENT);
	client->disconnect();
	EXPECT_EQ(client->get_status(), SceneNetwork::STATUS_NONE);
	memdelete(client);
	EXPECT_EQ(report_messages(), std::vector<std::string>{ "Condition ' !server ' failed." });
	take_reports();
	network->end_hosting();
	expect_single_report(NET_FILE, "Condition ' !host ' failed.");
}

TEST_F(SceneNetworkTest, MessagesToMissingPeersAreReportedAndNotSent) {
	network->send_message("m", 1); // no peers, no report
	expect_no_reports();
	RawPeer raw(port);
	host_and_join(raw);
	for (int key : { 7, -2 }) {
		SCOPED_TRACE(key);
		network->send_message("m", 1, key);
		expect_single_report(NET_FILE, "Condition ' !peer_table.has(p_peer) ' failed.");
	}
	network->send_message("m", 1, 1);
	ASSERT_TRUE(pump(loop, { &raw }, [&] { return !raw.received.empty(); }));
	EXPECT_EQ(raw.received.size(), 1u);
	EXPECT_EQ(raw.received[0].bytes[0], 3);
}

// ENet gives the leaving client's slot to the next one: nothing of the old
// entry may answer for it.
TEST_F(SceneNetworkTest, LeavingClientIsRemovedAndAnnounced) {
	{
		RawPeer first(port);
		host_and_join(first);
		first.send(path_packet(1, "/open"));
		run_for(loop, { &first }, 100);
		first.leave();
		ASSERT_TRUE(pump(loop, { &first }, [&] { return !log.disconnected.empty(); }));
	}
	EXPECT_EQ(log.disconnected, std::vector<int>{ 1 });
	network->send_message("m", 1, 1);
	expect_single_report(NET_FILE, "Condition ' !peer_table.has(p_peer) ' failed.");

	RawPeer second(port);
	ASSERT_TRUE(pump(loop, { &second }, [&] { return !second.received.empty(); }));
	std::vector<Uint8> key_two = { 0, 0, 0, 0, 2, 0, 0, 0 };
	EXPECT_EQ(second.received[0].bytes, key_two);
	second.send(property_packet(1, "health", 3)); // the first client's id means nothing here
	expect_server_report(second, "Condition ' !node_map.has( node_id ) ' failed.");
}

TEST_F(SceneNetworkTest, NetworkDestroyedWhileHostingWithClientsLeavesNothing) {
	SceneNetwork *server = memnew(SceneNetwork);
	ASSERT_EQ(server->start_hosting(Uint16(port), 4), OK);
	RawPeer raw(port);
	ASSERT_TRUE(pump(loop, { &raw }, [&] { return !raw.received.empty(); }));
	memdelete(server); // LeakSanitizer sees the host and the peers' keys go
	loop->iteration(0); // the frame signal no longer reaches it
	expect_no_reports();
}

// One counter for the process: the first node ever synchronised gets 1 (in
// a test process of its own), the next one the following id, whichever
// network syncs it; an id stays with its node.
TEST_F(SceneNetworkTest, NetworkIdsComeFromOneCounterForAllNetworks) {
	SceneNetwork *other = memnew(SceneNetwork);
	network->sync_property(open.ptr(), "health");
	other->sync_property(closed.ptr(), "health");
	network->sync_property(open.ptr(), "health");
	Uint32 first = open->get_network_id();
	EXPECT_GE(first, 1u);
	EXPECT_EQ(closed->get_network_id(), first + 1);
	memdelete(other);
	expect_no_reports();
}

// The counter belongs to the process, so "the first node ever synchronised
// gets 1, the next 2, across two networks" is checked in a process of its
// own: the threadsafe style re-runs this test alone from the start in a child.
TEST_F(SceneNetworkTest, NodesSynchronisedInAFreshProcessGetOneThenTwo) {
	::testing::FLAGS_gtest_death_test_style = "threadsafe";
	EXPECT_EXIT(
			{
				SceneNetwork *other = memnew(SceneNetwork);
				network->sync_property(open.ptr(), "health");
				other->sync_property(closed.ptr(), "health");
				bool counted = open->get_network_id() == 1 && closed->get_network_id() == 2;
				memdelete(other);
				_exit(counted ? 0 : 1);
			},
			::testing::ExitedWithCode(0), "");
}

// A client process: its own scene (root named p_root_name, the same nodes),
// connected to the server; tells it is ready once it has its peer id.
class ClientProcess {
protected:
	SceneMainLoop *loop;
	SceneNetwork *network;
	IRef<Node> open;
	IRef<Node> closed;

	bool wait(const std::function<bool()> &p_done) { return pump(loop, {}, p_done); }

public:
	bool join(int p_port, Pipe &p_ready) {
		if (network->connect(loopback_peer(p_port)) != OK || !wait([&] { return network->get_peer_ID() != 0; }))
			return false;
		p_ready.put('r');
		return true;
	}
	ClientProcess(SceneMainLoop *p_loop, const char *p_root_name) :
			loop(p_loop), network(p_loop->get_network()) {
		IRef<SceneNode> root = memnew(SceneNode);
		root->set_name(p_root_name);
		open = make_net_node("open", true);
		closed = make_net_node("closed", false);
		root->add_child(open);
		root->add_child(closed);
		loop->set_scene_tree(root);
	}
};

// Changes an allowed property, the node's name and a property of a node
// that does not allow client sync, when told to.
class SenderProcess : public ClientProcess {
public:
	using ClientProcess::ClientProcess;
	bool send(Pipe &p_go, Pipe &p_done) {
		if (!wait([&] { return p_go.take() == "g"; }))
			return false;
		open->set("health", 42);
		network->sync_property(open.ptr(), "health");
		network->sync_property(open.ptr(), "name");
		closed->set("health", 13);
		network->sync_property(closed.ptr(), "health");
		return wait([&] { return p_done.take() == "d"; });
	}
};

class ReceiverProcess : public ClientProcess {
public:
	using ClientProcess::ClientProcess;
	bool receive() { return wait([&] { return open->get("health").get_int() == 42; }); }
	bool untouched() { return closed->get("health").get_int() == 0 && str(open->get_name()) == "open"; }
};

// Two client processes and the server in this one, each with its own scene
// main loop and differently named roots. Client A changes "health" on a
// node that allows client sync: the server applies it and passes it to B.
// A's changes of "name" and of a node without client sync stop at the
// server.
TEST_F(SceneNetworkTest, ClientProcessesReplicateOnlyWhatTheServerAllows) {
	root->set_name("server_world");
	Pipe ready;
	Pipe go_a;
	Pipe done_a;
	int pid_a = fork_child([&] {
		SenderProcess a(loop, "a_world");
		if (!a.join(port, ready))
			return 2;
		return a.send(go_a, done_a) ? 0 : 3;
	});
	int pid_b = fork_child([&] {
		ReceiverProcess b(loop, "b_world");
		if (!b.join(port, ready))
			return 2;
		if (!b.receive())
			return 3;
		run_for(loop, {}, 300); // a refused change would arrive meanwhile
		return b.untouched() ? 0 : 4;
	});
	ASSERT_EQ(network->start_hosting(Uint16(port), 4), OK);
	std::string joined;
	EXPECT_TRUE(pump(loop, {}, [&] { joined += ready.take(); return joined == "rr"; }));
	go_a.put('g');
	int status_b = -1;
	EXPECT_TRUE(pump(loop, {}, [&] { return child_ended(pid_b, status_b); }));
	EXPECT_EQ(status_b, 0);
	EXPECT_EQ(health_of(open), 42);
	EXPECT_EQ(health_of(closed), 0);
	EXPECT_EQ(str(open->get_name()), "open");
	EXPECT_TRUE(has_report("Condition ' !lists_network_property(node, property) ' failed."));
	EXPECT_TRUE(has_report("Condition ' !node->is_allow_client_sync() ' failed."));
	take_reports();
	done_a.put('d');
	int status_a = -1;
	EXPECT_TRUE(pump(loop, {}, [&] { return child_ended(pid_a, status_a); }));
	EXPECT_EQ(status_a, 0);
}

} // namespace
