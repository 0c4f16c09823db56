// Property syncs per second from a hosting scene network to 1, 4 and 16
// loopback clients, against a plain libenet server sending the same packets
// (header, node id, property name, value, soft byte) to the same number of
// clients. Both sides flush once per batch and let every client drain what
// arrived. Prints the CPU time ratio network/libenet (the clients run in
// this process, so both sides' work counts; wall time is mostly waiting for
// the loopback). Target at most 1.25, that is at least 0.8 of libenet's rate.

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "drivers/posix/time_posix.h"
#include "enet_loopback_clients.h"
#include "fileio/serializer_array.h"
#include "physics/broad_phase_basic.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/scene_network.h"
#include "scene/nodes/dummy_node.h"
#include "scene/nodes/scene_node.h"
#include "types/dvector_lock.h"
#include "types/iapi/iapi_persist.h"

#include <string>
#include <vector>

namespace {

const int SYNCS_PER_BATCH = 64;

void scene_network_sync(benchmark::State &p_state) {
	int peers = int(p_state.range(0));
	int port = free_udp_port();
	SceneMainLoop *loop = SceneMainLoop::get_singleton();
	SceneNetwork *network = memnew(SceneNetwork);
	network->start_hosting(Uint16(port), peers);
	IRef<Node> node = memnew(DummyNode);
	loop->get_scene_tree()->add_child(node);
	node->set("process_flags", 5);
	Clients clients(peers, port);
	auto service = [&] { loop->iteration(0); };
	if (!wait_until(clients, service, [&] { return clients.received >= peers; })) // peer ids
		p_state.SkipWithError("clients did not connect");
	network->sync_property(node.ptr(), "process_flags"); // the paths go once
	deliver(p_state, clients, service, clients.received + 2 * peers);
	for (auto _ : p_state) {
		long expected = clients.received + long(SYNCS_PER_BATCH) * peers;
		for (int i = 0; i < SYNCS_PER_BATCH; i++)
			network->sync_property(node.ptr(), "process_flags");
		deliver(p_state, clients, service, expected);
	}
	p_state.SetItemsProcessed(p_state.iterations() * SYNCS_PER_BATCH);
	memdelete(network);
	loop->get_scene_tree()->remove_child(node);
}

// The same packet bytes a property sync sends, built the same way each time.
std::vector<Uint8> property_bytes(Uint32 p_id, const String &p_property, const Variant &p_value) {
	SerializerArray payload;
	payload.add_uint32(p_id);
	payload.add_string(p_property);
	p_value.serialize(&payload);
	payload.add_uint8(0);
	DVector<Uint8> data = payload.get_data();
	DVectorReadLock<Uint8> lock(data);
	std::vector<Uint8> bytes = { SceneNetwork::MESSAGE_PROPERTY, 0, 0, 0 };
	bytes.insert(bytes.end(), lock.ptr(), lock.ptr() + data.size());
	return bytes;
}

void libenet_send(benchmark::State &p_state) {
	int peers = int(p_state.range(0));
	int port = free_udp_port();
	ENetAddress address;
	address.host = ENET_HOST_ANY;
	address.port = enet_uint16(port);
	ENetHost *server = enet_host_create(&address, peers, 1, 0, 0);
	std::vector<ENetPeer *> connected;
	Clients clients(peers, port);
	auto service = [&] {
		ENetEvent event;
		while (enet_host_service(server, &event, 0) > 0) {
			if (event.type == ENET_EVENT_TYPE_CONNECT)
				connected.push_back(event.peer);
			else if (event.type == ENET_EVENT_TYPE_RECEIVE)
				enet_packet_destroy(event.packet);
		}
	};
	if (!wait_until(clients, service, [&] { return clients.connected >= peers && int(connected.size()) >= peers; }))
		p_state.SkipWithError("clients did not connect");
	Variant value = 5;
	for (auto _ : p_state) {
		long expected = clients.received + long(SYNCS_PER_BATCH) * peers;
		for (int i = 0; i < SYNCS_PER_BATCH; i++) {
			for (ENetPeer *peer : connected) {
				std::vector<Uint8> bytes = property_bytes(1, "process_flags", value);
				enet_peer_send(peer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
			}
		}
		deliver(p_state, clients, service, expected);
	}
	p_state.SetItemsProcessed(p_state.iterations() * SYNCS_PER_BATCH);
	enet_host_destroy(server);
}

const int REPETITIONS = 5;
BENCHMARK(scene_network_sync)->Arg(1)->Arg(4)->Arg(16)->Repetitions(REPETITIONS);
BENCHMARK(libenet_send)->Arg(1)->Arg(4)->Arg(16)->Repetitions(REPETITIONS);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	memnew(IAPI_Persist); // the owner of the nodes' references, for the whole run
	TimePosix time;
	BroadPhaseBasic::make_default();
	enet_initialize();
	SceneMainLoop *loop = memnew(SceneMainLoop);
	loop->set_scene_tree(memnew(SceneNode));
	RatioReporter reporter(RatioReporter::MEDIAN, RatioReporter::CPU_TIME);
	bench_run(argc, argv, reporter, true);
	for (int peers : { 1, 4, 16 }) {
		std::string arg = "/" + std::to_string(peers);
		reporter.print_ratio("scene network/libenet syncs (" + std::to_string(peers) + " peers, target 1.25)",
				"scene_network_sync" + arg, "libenet_send" + arg);
	}
	memdelete(loop);
	return 0;
}
