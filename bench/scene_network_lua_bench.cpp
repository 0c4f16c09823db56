// Script messages from a Lua host: 10,000 `send_message("ping", 42)` calls
// from a Lua loop on the scene main loop's hosting network to one loopback
// client, against a plain libenet server sending the same packet bytes
// (header, name, serialized value) 10,000 times. Both sides then service
// until the client has every packet. Prints the wall time ratio Lua
// host/libenet; target at most 1.5.

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "drivers/posix/time_posix.h"
#include "enet_loopback_clients.h"
#include "fileio/serializer_array.h"
#include "lua/bindings/bindings.h"
#include "physics/broad_phase_basic.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/scene_network.h"
#include "types/dvector_lock.h"
#include "types/iapi/iapi_persist.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

const int MESSAGES = 10000;

void run_lua(lua_State *L, const char *p_code) {
	if (luaL_loadstring(L, p_code) || lua_pcall(L, 0, 0, 0)) {
		fprintf(stderr, "%s\n", lua_tostring(L, -1));
		lua_pop(L, 1);
	}
}

void lua_host_messages(benchmark::State &p_state) {
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	bindings_open(L);
	int port = free_udp_port();
	SceneMainLoop *loop = SceneMainLoop::get_singleton();
	std::string start = "net = SceneMainLoop:get_singleton():get_network() net:start_hosting(" + std::to_string(port) + ", 1, 0)";
	run_lua(L, start.c_str());
	Clients clients(1, port);
	auto service = [&] { loop->iteration(0); };
	if (!wait_until(clients, service, [&] { return clients.received >= 1; })) // the peer id
		p_state.SkipWithError("the client did not connect");
	for (auto _ : p_state) {
		long expected = clients.received + MESSAGES;
		run_lua(L, "local net = net for i = 1, 10000 do net:send_message('ping', 42) end");
		deliver(p_state, clients, service, expected);
	}
	run_lua(L, "net:end_hosting()");
	lua_close(L);
}

// The bytes of one script message, built the way the network builds them.
std::vector<Uint8> message_bytes(const String &p_name, const Variant &p_value) {
	SerializerArray payload;
	payload.add_string(p_name);
	p_value.serialize(&payload);
	DVector<Uint8> data = payload.get_data();
	DVectorReadLock<Uint8> lock(data);
	std::vector<Uint8> bytes = { SceneNetwork::MESSAGE_USER, 0, 0, 0 };
	bytes.insert(bytes.end(), lock.ptr(), lock.ptr() + data.size());
	return bytes;
}

void libenet_messages(benchmark::State &p_state) {
	int port = free_udp_port();
	ENetAddress address;
	address.host = ENET_HOST_ANY;
	address.port = enet_uint16(port);
	ENetHost *server = enet_host_create(&address, 1, 1, 0, 0);
	ENetPeer *client = nullptr;
	Clients clients(1, port);
	auto service = [&] {
		ENetEvent event;
		while (enet_host_service(server, &event, 0) > 0) {
			if (event.type == ENET_EVENT_TYPE_CONNECT)
				client = event.peer;
			else if (event.type == ENET_EVENT_TYPE_RECEIVE)
				enet_packet_destroy(event.packet);
		}
	};
	if (!wait_until(clients, service, [&] { return clients.connected >= 1 && client; }))
		p_state.SkipWithError("the client did not connect");
	for (auto _ : p_state) {
		long expected = clients.received + MESSAGES;
		for (int i = 0; i < MESSAGES; i++) {
			std::vector<Uint8> bytes = message_bytes("ping", 42);
			enet_peer_send(client, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
		}
		deliver(p_state, clients, service, expected);
	}
	enet_host_destroy(server);
}

const int REPETITIONS = 5;
BENCHMARK(lua_host_messages)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(REPETITIONS);
BENCHMARK(libenet_messages)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(REPETITIONS);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	memnew(IAPI_Persist); // the owner of the scripts' references, for the whole run
	TimePosix time;
	BroadPhaseBasic::make_default();
	enet_initialize();
	SceneMainLoop *loop = memnew(SceneMainLoop);
	RatioReporter reporter(RatioReporter::MEDIAN, RatioReporter::REAL_TIME);
	bench_run(argc, argv, reporter, true);
	reporter.print_ratio("Lua host/libenet messages (target 1.5)", "lua_host_messages", "libenet_messages");
	memdelete(loop);
	return 0;
}
