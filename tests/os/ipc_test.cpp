#include "engine_test.h"

#include "drivers/posix/ipc_posix.h"
#include "os/ipc.h"
#include "os/memory.h"

namespace {

// Reaches the registered create function.
struct IPCRegistration : IPC {
	static void clear() { create_func = nullptr; }
};

class IPCTest : public EngineTest {
protected:
	void TearDown() override {
		IPCPosix::set_as_default();
		EngineTest::TearDown();
	}
};

TEST_F(IPCTest, CreateNeedsARegisteredPlatform) {
	IPCRegistration::clear();
	EXPECT_EQ(IPC::create(), nullptr);
	expect_single_report("os/ipc.cpp", "Condition ' !create_func ' failed. returned: 0");

	IPCPosix::set_as_default();
	IPC *ipc = IPC::create();
	ASSERT_NE(ipc, nullptr);
	// A new object is neither master nor client.
	EXPECT_FALSE(ipc->ipc_ready());
	memdelete(ipc);
	expect_no_reports();
}

} // namespace
