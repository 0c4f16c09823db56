#include "engine_test.h"

#include "types/script_handle.h"

#include <vector>

// The chain of handles an object keeps: a handle leaves it from any place
// without a word of its own pointing back, and ending the chain ends each
// remaining handle once, in chain order.

namespace {

std::vector<ScriptHandle *> ended;

void record_end(ScriptHandle *p_handle) {
	ended.push_back(p_handle);
}

// The handles of the chain at p_head, from the head on.
std::vector<ScriptHandle *> chain(ScriptHandle *p_head) {
	std::vector<ScriptHandle *> handles;
	for (ScriptHandle *handle = p_head; handle; handle = handle->following())
		handles.push_back(handle);
	return handles;
}

class ScriptHandleTest : public EngineTest {
protected:
	ScriptHandle::EndFunction saved = nullptr;

	void SetUp() override {
		EngineTest::SetUp();
		saved = ScriptHandle::end_function;
		ScriptHandle::end_function = record_end;
		ended.clear();
	}
	void TearDown() override {
		ScriptHandle::end_function = saved;
		EngineTest::TearDown();
	}
};

TEST_F(ScriptHandleTest, AHandleLeavesFromAnyPlaceAndTheRestEndInOrder) {
	// Chains of one to three handles (attached last first, so the chain
	// reads a, b, c), each one leaving in turn.
	for (int size = 1; size <= 3; size++) {
		for (int leaving = 0; leaving < size; leaving++) {
			SCOPED_TRACE(testing::Message() << "size " << size << ", leaving " << leaving);
			ScriptHandle handles[3] = {};
			ScriptHandle *head = nullptr;
			for (int i = size - 1; i >= 0; i--)
				handles[i].attach(&head);
			handles[leaving].detach();
			handles[leaving].detach(); // a second leave does nothing
			std::vector<ScriptHandle *> rest;
			for (int i = 0; i < size; i++) {
				if (i != leaving)
					rest.push_back(&handles[i]);
			}
			EXPECT_EQ(chain(head), rest);
			EXPECT_EQ(handles[leaving].next, 0u);
			ended.clear();
			ScriptHandle::end_all(&head);
			EXPECT_EQ(ended, rest);
			EXPECT_EQ(head, nullptr);
			for (ScriptHandle *handle : rest)
				EXPECT_EQ(handle->next, 0u);
		}
	}
}

TEST_F(ScriptHandleTest, AHandleThatLeftJoinsAnotherChain) {
	ScriptHandle a = {}, b = {};
	ScriptHandle *first = nullptr, *second = nullptr;
	a.attach(&first);
	b.attach(&first);
	a.detach();
	a.attach(&second);
	EXPECT_EQ(chain(first), std::vector<ScriptHandle *>{ &b });
	EXPECT_EQ(chain(second), std::vector<ScriptHandle *>{ &a });
	b.detach();
	a.detach();
	EXPECT_EQ(first, nullptr);
	EXPECT_EQ(second, nullptr);
	EXPECT_TRUE(ended.empty());
}

} // namespace
