#include "fileio/object_db_backends.h"
#include "fileio/object_db_test_support.h"

#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// A process killed in the middle of a loop of saves never loses a save it
// was told had succeeded: a child saves objects over and over and
// acknowledges each successful save through a pipe; the test kills it at a
// random point, reopens the store and finds every acknowledged object with
// the acknowledged value or a later one.

namespace {

// One acknowledged save: the object's id and the value it was saved with.
struct Ack {
	Sint32 id;
	Sint32 version;
};

typedef std::function<OpenStore *()> StoreOpener;

struct StoreKind {
	const char *name;
	StoreOpener (*opener)(const std::string &p_dir);
};

const int OBJECTS_PER_ROUND = 4;
const int ROUNDS = 5;

class ObjectStoreKillTest : public ObjectDBTest, public ::testing::WithParamInterface<StoreKind> {
protected:
	std::map<Sint32, Sint32> acknowledged; // id -> the last acknowledged version

	// The child: saves objects in turn, each with a rising version, until
	// it is killed; never returns.
	[[noreturn]] static void save_until_killed(const StoreOpener &p_open, int p_round, int p_ack_fd) {
		std::unique_ptr<OpenStore> store(p_open());
		std::vector<IAPIRef> objects;
		for (int i = 0; i < OBJECTS_PER_ROUND; i++)
			objects.push_back(make_object({ { "version", 0 }, { "padding", String(std::string(200 * i, 'x').c_str()) } }));
		for (Sint32 version = 1; version < 1000000; version++) {
			IAPIRef &obj = objects[version % OBJECTS_PER_ROUND];
			obj->set("version", version);
			String path = "/round" + String::num(p_round) + "/" + String::num(version % OBJECTS_PER_ROUND);
			if (store->get()->save(obj, path) != OK)
				continue;
			Ack ack = { obj->get_ID(), version };
			if (write(p_ack_fd, &ack, sizeof(ack)) != sizeof(ack))
				break;
		}
		_exit(0);
	}

	// Runs one child, kills it once it acknowledged p_acks saves, and
	// records every acknowledgement it sent.
	void run_round(const StoreOpener &p_open, int p_round, int p_acks) {
		int fds[2];
		ASSERT_EQ(pipe(fds), 0);
		pid_t child = fork();
		ASSERT_NE(child, -1);
		if (child == 0) {
			close(fds[0]);
			save_until_killed(p_open, p_round, fds[1]);
		}
		close(fds[1]);
		Ack ack;
		for (int n = 0; n < p_acks && read(fds[0], &ack, sizeof(ack)) == sizeof(ack); n++)
			acknowledged[ack.id] = ack.version;
		kill(child, SIGKILL);
		int status = 0;
		waitpid(child, &status, 0);
		EXPECT_TRUE(WIFSIGNALED(status)) << "the child ended before it was killed";
		// What it acknowledged before it died counts too.
		while (read(fds[0], &ack, sizeof(ack)) == sizeof(ack))
			acknowledged[ack.id] = ack.version;
		close(fds[0]);
	}

	void expect_every_acknowledged_save(const StoreOpener &p_open) {
		std::unique_ptr<OpenStore> store(p_open());
		for (const auto &entry : acknowledged) {
			IAPIRef obj = make_object({});
			ASSERT_EQ(store->get()->load(obj, entry.first), OK) << "object " << entry.first;
			// The save in flight at the kill may have landed after the last
			// acknowledgement.
			EXPECT_GE(obj->get("version").get_int(), entry.second) << "object " << entry.first;
		}
	}
};

TEST_P(ObjectStoreKillTest, AKilledSaveLoopLosesNoAcknowledgedObject) {
	StoreOpener open = GetParam().opener(tmp.get());
	std::mt19937 rng(20240612);
	for (int round = 0; round < ROUNDS; round++) {
		run_round(open, round, 1 + int(rng() % 40));
		expect_every_acknowledged_save(open);
	}
	EXPECT_GE(acknowledged.size(), size_t(ROUNDS));
	take_reports(); // a reopened store may report the leftovers of a save cut short
}

template <class Backend>
StoreOpener opener(const std::string &p_dir) {
	return [p_dir]() -> OpenStore * { return Backend::open(p_dir); };
}

INSTANTIATE_TEST_SUITE_P(Stores, ObjectStoreKillTest,
		::testing::Values(StoreKind{ "File", opener<FileBackend> }, StoreKind{ "SQLite", opener<SQLiteBackend> }),
		[](const ::testing::TestParamInfo<StoreKind> &p_info) { return std::string(p_info.param.name); });

} // namespace
