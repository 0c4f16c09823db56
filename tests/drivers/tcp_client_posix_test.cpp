#include "os/network_test_support.h"

#include "os/tcp_client.h"

#include <vector>

namespace {

using namespace net_test;

class ThreadsTcpClientPosix : public NetworkTest {
protected:
	LocalServer server;
	TCP_Client *tcp = nullptr;

	void SetUp() override {
		NetworkTest::SetUp();
		tcp = TCP_Client::create();
		ASSERT_NE(tcp, nullptr);
	}

	void TearDown() override {
		if (tcp)
			memdelete(tcp);
		server.join();
		NetworkTest::TearDown();
	}

	// Sends once the connect has completed (the sends before answer 0).
	int send_when_connected(const std::string &p_data, bool p_block) {
		int n = 0;
		for (auto end = deadline(); n == 0 && std::chrono::steady_clock::now() < end;) {
			if (tcp->poll_data())
				return -1;
			n = tcp->send_data((const Uint8 *)p_data.data(), p_data.size(), p_block);
		}
		return n;
	}

	// Non-blocking reads until p_count bytes came or the connection is gone.
	std::string read_some(size_t p_count) {
		std::string text;
		Uint8 buf[4096];
		for (auto end = deadline(); text.size() < p_count && std::chrono::steady_clock::now() < end;) {
			int n = tcp->read(buf, MIN(sizeof(buf), p_count - text.size()), false);
			if (n < 0)
				break;
			text.append((const char *)buf, n);
		}
		return text;
	}
};

// A refused connect ends in the failed state instead of connecting forever.
TEST_F(ThreadsTcpClientPosix, RefusedConnectFailsWithinBoundedPolls) {
	ASSERT_EQ(tcp->connect_to_host("127.0.0.1", closed_port()), OK);
	int polls = 0;
	while (tcp->poll_data() == 0 && polls < 1000) {
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
		polls++;
	}
	EXPECT_LT(polls, 1000);
	expect_single_report("drivers/posix/tcp_client_posix.cpp", "Connection to remote host failed!");
	EXPECT_FALSE(tcp->is_connected());
	Uint8 byte = 0;
	EXPECT_EQ(tcp->send_data(&byte, 1, false), -1);
	EXPECT_EQ(tcp->read(&byte, 1, false), -1);

	// Failed is not connected: the object can connect again.
	server.serve([](int p_fd) { finish(p_fd); });
	EXPECT_EQ(tcp->connect_to_host("127.0.0.1", server.port()), OK);
	EXPECT_TRUE(tcp->is_connected());
	tcp->disconnect();
	expect_no_reports();
}

TEST_F(ThreadsTcpClientPosix, ExchangesDataUntilThePeerCloses) {
	std::string received;
	server.serve([&received](int p_fd) {
		received = receive_bytes(p_fd, 5, "");
		send_text(p_fd, "world");
		shutdown(p_fd, SHUT_WR);
		close(p_fd);
	});
	// The name is cached: the connect is under way when connect_to_host returns.
	ASSERT_EQ(tcp->connect_to_host("127.0.0.1", server.port()), OK);
	EXPECT_TRUE(tcp->is_connected());
	EXPECT_NE(tcp->get_local_port(), 0);

	EXPECT_EQ(send_when_connected("hello", false), 5);
	EXPECT_EQ(read_some(5), "world");
	server.join();
	EXPECT_EQ(received, "hello");

	// The peer closed: the next read answers what is left (nothing) and
	// leaves the object disconnected.
	Uint8 buf[8];
	int n = 0;
	for (auto end = deadline(); n == 0 && tcp->is_connected() && std::chrono::steady_clock::now() < end;)
		n = tcp->read(buf, sizeof(buf), false);
	EXPECT_EQ(n, 0);
	EXPECT_FALSE(tcp->is_connected());
	EXPECT_EQ(tcp->poll_data(), 1);
	EXPECT_EQ(tcp->read(buf, sizeof(buf), false), -1);
	EXPECT_EQ(tcp->get_local_port(), 0);
	expect_no_reports();
}

TEST_F(ThreadsTcpClientPosix, NonBlockingReadOfNothingKeepsTheConnection) {
	server.serve([](int p_fd) {
		// Keeps its side open until the client closes, so the client's read
		// finds nothing to read rather than the end of the stream.
		receive_bytes(p_fd, 2, receive_bytes(p_fd, 1, ""));
		close(p_fd);
	});
	ASSERT_EQ(tcp->connect_to_host("127.0.0.1", server.port()), OK);
	EXPECT_EQ(send_when_connected("x", false), 1);
	Uint8 byte;
	EXPECT_EQ(tcp->read(&byte, 1, false), 0);
	EXPECT_TRUE(tcp->is_connected());
	EXPECT_EQ(tcp->poll_data(), 0);
	EXPECT_EQ(tcp->send_data(&byte, 0, false), 0);
	tcp->disconnect();
	expect_no_reports();
}

TEST_F(ThreadsTcpClientPosix, ConnectWhileConnectedFailsWithoutDisturbingIt) {
	server.serve([](int p_fd) {
		std::string text = receive_bytes(p_fd, 2, "");
		send_text(p_fd, text);
		finish(p_fd);
	});
	ASSERT_EQ(tcp->connect_to_host("127.0.0.1", server.port()), OK);
	EXPECT_EQ(tcp->connect_to_host("127.0.0.1", server.port()), FAILED);
	expect_single_report("drivers/posix/tcp_client_posix.cpp", "Trying to connect when already connected!\n");
	EXPECT_EQ(send_when_connected("ok", false), 2);
	EXPECT_EQ(read_some(2), "ok");
	tcp->disconnect();
	expect_no_reports();
}

// While the host is looked up nothing moves; disconnect abandons the query,
// so its resolver slot becomes free.
TEST_F(ThreadsTcpClientPosix, DisconnectWhileResolvingAbortsTheQuery) {
	ASSERT_EQ(tcp->connect_to_host("localhost", server.port()), OK);
	EXPECT_TRUE(tcp->is_connected());
	Uint8 byte = 0;
	EXPECT_EQ(tcp->send_data(&byte, 1, false), 0);
	EXPECT_EQ(tcp->read(&byte, 1, false), 0);

	tcp->disconnect();
	EXPECT_FALSE(tcp->is_connected());
	EXPECT_EQ(tcp->send_data(&byte, 1, false), -1);
	EXPECT_EQ(tcp->read(&byte, 1, false), -1);
	EXPECT_EQ(tcp->poll_data(), 1);

	// The client's query was slot 0; once the worker has passed it, the slot
	// serves the next query.
	EXPECT_NE(wait_for_query(0), Resolver::STATUS_WAITING);
	int id = resolver->lookup_hostname("127.0.0.1");
	EXPECT_EQ(id, 0);
	resolver->retrieve(id);
	expect_no_reports();
}

TEST_F(ThreadsTcpClientPosix, FailedLookupEndsTheConnection) {
	ASSERT_EQ(tcp->connect_to_host("", server.port()), OK);
	EXPECT_EQ(wait_for_query(0), Resolver::STATUS_ERROR);
	expect_single_report("os/resolver.cpp", "gethostbyname failed!");
	EXPECT_EQ(tcp->poll_data(), 1);
	EXPECT_FALSE(tcp->is_connected());
	// The failed query was abandoned with the connection.
	EXPECT_EQ(resolver->lookup_hostname("127.0.0.1"), 0);
	expect_no_reports();
}

TEST_F(ThreadsTcpClientPosix, BlockingSendAndReadMoveEverything) {
	const size_t up = 4 << 20, down = 1 << 20;
	std::string up_data(up, 0), down_data(down, 0);
	for (size_t i = 0; i < up; i++)
		up_data[i] = char(i * 7);
	for (size_t i = 0; i < down; i++)
		down_data[i] = char(i * 13);
	std::string received;
	server.serve([&](int p_fd) {
		received = receive_bytes(p_fd, up, "");
		// In pieces, so the reader has to wait between them.
		for (size_t at = 0; at < down; at += 100000) {
			send_text(p_fd, down_data.substr(at, 100000));
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
		finish(p_fd);
	});
	ASSERT_EQ(tcp->connect_to_host("127.0.0.1", server.port()), OK);
	EXPECT_EQ(send_when_connected(up_data, true), int(up));
	std::vector<Uint8> buf(down);
	EXPECT_EQ(tcp->read(buf.data(), down, true), int(down));
	EXPECT_TRUE(std::string(buf.begin(), buf.end()) == down_data);
	tcp->disconnect();
	server.join();
	EXPECT_TRUE(received == up_data);
	expect_no_reports();
}

// Writing to a peer that has gone is a failed send, never a SIGPIPE that
// would end the process.
TEST_F(ThreadsTcpClientPosix, SendingToAClosedPeerFailsWithoutSigpipe) {
	server.serve([](int p_fd) { close(p_fd); });
	ASSERT_EQ(tcp->connect_to_host("127.0.0.1", server.port()), OK);
	server.join();
	std::string data(1000, 'd');
	int n = 0;
	for (int i = 0; i < 1000 && n >= 0; i++) {
		n = send_when_connected(data, false);
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	EXPECT_EQ(n, -1);
	EXPECT_FALSE(tcp->is_connected());
	expect_no_reports();
}

// The registered create function, reachable for tests that need none.
struct TcpHooks : TCP_Client {
	static CreateFunc &func() { return create_func; }
};

class TcpClientCreate : public EngineTest {};

TEST_F(TcpClientCreate, ReportsWithoutAPlatformConnection) {
	auto saved = TcpHooks::func();
	TcpHooks::func() = nullptr;
	EXPECT_EQ(TCP_Client::create(), nullptr);
	TcpHooks::func() = saved;
	expect_single_report("os/tcp_client.cpp", "Condition ' !create_func ' failed. returned: 0");
}

} // namespace
