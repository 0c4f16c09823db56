#include "engine_test.h"
#include "os/network_test_support.h"

#include "os/memory.h"
#include "os/resolver.h"
#include "os/thread.h"
#include "os/udp_connection.h"
#include "types/iapi/global_vars.h"
#include "types/udp_printf.h"

#include <arpa/inet.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct SentPacket {
	Uint32 host;
	int port;
	std::string bytes;
};

// Records what the debug print hands it. Each send leaves two steps of work
// pending, which the print must run to the end.
class RecordingUDP : public UDPConnection {
	int pending = 0;

public:
	static std::vector<SentPacket> sent;
	static int created;
	static int steps;
	static bool print_while_sending;

	Error listen(int p_port) override { return OK; }
	Error send_packet(const Address &p_to, const Uint8 *p_data, int p_bytes) override {
		sent.push_back({ p_to.host, p_to.port, std::string((const char *)p_data, p_bytes) });
		pending = 2;
		if (print_while_sending)
			udp_printf("nested %d\n", 1);
		return OK;
	}
	int has_pending_work() const override { return pending; }
	int get_available_packet_count() const override { return 0; }
	Error get_packet(Address *r_from, Uint8 *p_buffer, int p_max_bytes, int *r_bytes) override { return FAILED; }
	void poll() override {
		pending--;
		steps++;
	}
	void close() override {}
	bool is_listening() const override { return false; }

	static UDPConnection *create_recording() {
		created++;
		return memnew(RecordingUDP);
	}
	static void make_default() { create_func = create_recording; }
};

std::vector<SentPacket> RecordingUDP::sent;
int RecordingUDP::created = 0;
int RecordingUDP::steps = 0;
bool RecordingUDP::print_while_sending = false;

// The resolver answers on the calling thread here: the print only needs its
// blocking lookup.
class UDPPrintf : public EngineTest {
protected:
	net_test::NoThreads no_threads;
	Resolver resolver;

	// The print's count and what reached standard output.
	std::pair<int, std::string> print(const char *p_text, int p_value) {
		testing::internal::CaptureStdout();
		int count = udp_printf(p_text, p_value);
		fflush(stdout);
		return { count, testing::internal::GetCapturedStdout() };
	}
};

// The connection and destination are process-wide and kept once made, so
// the whole life of the print is one test, in order.
TEST_F(UDPPrintf, PrintsToStandardOutputUntilTheUDPPathIsReady) {
	if (RecordingUDP::created)
		GTEST_SKIP() << "the print keeps its connection for the process: one run per process";
	// No UDP connection can be made: exactly like printf.
	EXPECT_FALSE(UDPConnection::can_create());
	EXPECT_EQ(UDPConnection::create(), nullptr);
	expect_single_report("os/udp_connection.cpp", "Condition ' !create_func ' failed. returned: 0");
	EXPECT_EQ(print("value=%d\n", 5), std::make_pair(8, std::string("value=5\n")));

	// A connection, but no settings yet.
	RecordingUDP::make_default();
	EXPECT_TRUE(UDPConnection::can_create());
	EXPECT_EQ(print("a%d\n", 1), std::make_pair(3, std::string("a1\n")));
	EXPECT_EQ(RecordingUDP::created, 1);

	// Settings without a usable host: looked up again on every call.
	GlobalVars *globals = memnew(GlobalVars);
	globals->set("udp_printf_port", 4242);
	EXPECT_EQ(print("b%d\n", 2).second, "b2\n");
	globals->set("udp_printf_host", 7);
	EXPECT_EQ(print("c%d\n", 3).second, "c3\n");
	globals->set("udp_printf_host", "");
	for (int i = 0; i < 2; i++) {
		EXPECT_EQ(print("d%d\n", 4).second, "d4\n");
		expect_single_report("os/resolver.cpp", "gethostbyname failed!");
	}
	EXPECT_TRUE(RecordingUDP::sent.empty());

	// A host: numbered datagrams, and the pending work is run to the end.
	globals->set("udp_printf_host", "127.0.0.1");
	EXPECT_EQ(print("hello %d", 7), std::make_pair(7, std::string()));
	ASSERT_EQ(RecordingUDP::sent.size(), 1u);
	EXPECT_EQ(RecordingUDP::sent[0].host, inet_addr("127.0.0.1"));
	EXPECT_EQ(RecordingUDP::sent[0].port, 4242);
	EXPECT_EQ(RecordingUDP::sent[0].bytes, "0: hello 7");
	EXPECT_EQ(RecordingUDP::steps, 2);
	EXPECT_EQ(RecordingUDP::created, 1);

	// Cut at 512 bytes, number included; the count is the whole text's.
	std::string long_format = std::string(600, 'z') + "%d";
	EXPECT_EQ(print(long_format.c_str(), 1).first, 601);
	ASSERT_EQ(RecordingUDP::sent.size(), 2u);
	EXPECT_EQ(RecordingUDP::sent[1].bytes, "1: " + std::string(508, 'z'));

	// A print made while one is in progress goes to standard output.
	RecordingUDP::print_while_sending = true;
	EXPECT_EQ(print("outer %d", 2).second, "nested 1\n");
	RecordingUDP::print_while_sending = false;
	ASSERT_EQ(RecordingUDP::sent.size(), 3u);
	EXPECT_EQ(RecordingUDP::sent[2].bytes, "2: outer 2");

	memdelete(globals);
	expect_no_reports();
}

} // namespace
