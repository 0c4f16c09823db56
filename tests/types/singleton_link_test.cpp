#include "engine_test.h"

#include "os/memory.h"
#include "types/singleton_link.h"

#include <algorithm>

namespace {

struct Service {
	int number;
	SingletonLink<Service> link;
	explicit Service(int p_number) :
			number(p_number), link(this) {}
};

int singleton_number() {
	Service *s = SingletonLink<Service>::get_newest();
	return s ? s->number : 0;
}

class SingletonLinkTest : public EngineTest {};

// Every order of destroying three instances: the singleton is always the
// newest one still alive, never a destroyed one, and none at the end.
TEST_F(SingletonLinkTest, NewestLiveInstanceWhateverTheDeletionOrder) {
	int order[] = { 0, 1, 2 };
	do {
		SCOPED_TRACE(std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]));
		Service *made[3];
		for (int i = 0; i < 3; i++)
			made[i] = memnew(Service(i + 1));
		bool alive[3] = { true, true, true };
		EXPECT_EQ(singleton_number(), 3);
		for (int victim : order) {
			memdelete(made[victim]);
			alive[victim] = false;
			int expected = 0;
			for (int i = 0; i < 3; i++)
				expected = alive[i] ? i + 1 : expected;
			EXPECT_EQ(singleton_number(), expected);
		}
	} while (std::next_permutation(order, order + 3));
}

} // namespace
