// Loopback ENet clients for the network benchmarks: a free port, clients
// that count what they receive, and servicing both ends until a batch is
// delivered.

#ifndef ENET_LOOPBACK_CLIENTS_H
#define ENET_LOOPBACK_CLIENTS_H

#include <benchmark/benchmark.h>

#include <enet/enet.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

const int WAIT_ROUNDS = 20000; // 100 µs apart: at most two seconds

inline int free_udp_port() {
	int fd = socket(AF_INET, SOCK_DGRAM, 0);
	struct sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t len = sizeof(address);
	bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof(address));
	getsockname(fd, reinterpret_cast<struct sockaddr *>(&address), &len);
	close(fd);
	return ntohs(address.sin_port);
}

// Loopback clients that count the packets they receive.
class Clients {
	std::vector<ENetHost *> hosts;

public:
	long received = 0;
	int connected = 0;

	void drain() {
		ENetEvent event;
		for (ENetHost *host : hosts) {
			while (enet_host_service(host, &event, 0) > 0) {
				connected += event.type == ENET_EVENT_TYPE_CONNECT;
				if (event.type != ENET_EVENT_TYPE_RECEIVE)
					continue;
				received++;
				enet_packet_destroy(event.packet);
			}
		}
	}
	Clients(int p_count, int p_port) {
		ENetAddress address;
		enet_address_set_host_ip(&address, "127.0.0.1");
		address.port = enet_uint16(p_port);
		for (int i = 0; i < p_count; i++) {
			hosts.push_back(enet_host_create(nullptr, 1, 1, 0, 0));
			enet_host_connect(hosts.back(), &address, 1, 0);
		}
	}
	~Clients() {
		for (ENetHost *host : hosts)
			enet_host_destroy(host);
	}
};

// Services both ends until p_done or the wait runs out.
template <class SERVICE, class DONE>
bool wait_until(Clients &p_clients, SERVICE p_service, DONE p_done) {
	for (int i = 0; i < WAIT_ROUNDS && !p_done(); i++) {
		p_service();
		p_clients.drain();
		usleep(100);
	}
	return p_done();
}

// One batch is delivered when every client has all its packets.
template <class SERVICE>
void deliver(benchmark::State &p_state, Clients &p_clients, SERVICE p_service, long p_expected) {
	if (!wait_until(p_clients, p_service, [&] { return p_clients.received >= p_expected; }))
		p_state.SkipWithError("packets were lost");
}

#endif
