#include "engine_test.h"

#include "drivers/posix/ipc_posix.h"
#include "types/dvector_lock.h"
#include "fileio/serializer_array.h"
#include "os/ipc.h"
#include "os/memory.h"
#include "types/math/quat.h"

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

const int WAIT_MSEC = 10000;
const char *const SOURCE = "drivers/posix/ipc_posix.cpp";
const char *const NO_MESSAGE = "Condition ' !res || count <= 0 ' failed. returned: Variant()";
const char *const UNREADABLE = "Condition ' des.get_error() ' failed. returned: Variant()";
const char *const TOO_BIG = "Warning: pending message too big. purging.";
const char *const UNSAFE_DIRECTORY = "Condition ' state == DIRECTORY_UNSAFE ' failed. returned: false";

typedef std::vector<Uint8> Bytes;

// The byte form of a message, as the array serializer writes it.
Bytes message_bytes(const String &p_name, const Variant &p_value) {
	SerializerArray writer;
	writer.add_string(p_name);
	writer.add_variant(p_value);
	DVector<Uint8> data = writer.get_data();
	DVectorReadLock<Uint8> bytes(data);
	return Bytes(bytes.ptr(), bytes.ptr() + data.size());
}

Bytes value_bytes(const Variant &p_value) {
	SerializerArray writer;
	writer.add_variant(p_value);
	DVector<Uint8> data = writer.get_data();
	DVectorReadLock<Uint8> bytes(data);
	return Bytes(bytes.ptr(), bytes.ptr() + data.size());
}

Bytes operator+(Bytes p_left, const Bytes &p_right) {
	p_left.insert(p_left.end(), p_right.begin(), p_right.end());
	return p_left;
}

// A byte array of p_count bytes.
Variant byte_array(int p_count) {
	Variant bytes(Variant::BYTE_ARRAY, p_count);
	for (int i = 0; i < p_count; i++)
		bytes.array_set_byte(i, Uint8(i));
	return bytes;
}

// A one-way signal between a parent and a forked child.
class Pipe {
	int fds[2];

public:
	void post() {
		char byte = 1;
		ssize_t n = write(fds[1], &byte, 1);
		(void)n;
	}
	bool wait() {
		struct pollfd pfd = { fds[0], POLLIN, 0 };
		char byte;
		return poll(&pfd, 1, WAIT_MSEC) > 0 && read(fds[0], &byte, 1) == 1;
	}
	Pipe() {
		if (pipe(fds) != 0)
			fds[0] = fds[1] = -1;
	}
	~Pipe() {
		close(fds[0]);
		close(fds[1]);
	}
};

// Each test gets a runtime directory of its own, so the channel directory,
// its checks and its sockets are the test's alone.
class IPCPosixTest : public EngineTest {
	std::string saved_runtime;
	bool had_runtime = false;
	std::vector<IPC *> objects;

protected:
	std::string runtime_dir;

	void SetUp() override {
		EngineTest::SetUp();
		const char *runtime = getenv("XDG_RUNTIME_DIR");
		had_runtime = runtime != nullptr;
		saved_runtime = runtime ? runtime : "";
		char path[] = "/tmp/ipc-test-XXXXXX";
		ASSERT_NE(mkdtemp(path), nullptr);
		runtime_dir = path;
		setenv("XDG_RUNTIME_DIR", path, 1);
		IPCPosix::set_as_default();
	}

	void TearDown() override {
		for (IPC *ipc : objects)
			memdelete(ipc);
		nftw(runtime_dir.c_str(), [](const char *p_path, const struct stat *, int, struct FTW *) { return remove(p_path); }, 16, FTW_DEPTH | FTW_PHYS);
		if (had_runtime)
			setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1);
		else
			unsetenv("XDG_RUNTIME_DIR");
		EngineTest::TearDown();
	}

	std::string channel_dir() const { return runtime_dir + "/engine-ipc"; }

	// Unique to this process, so parallel runs never share a channel.
	static String unique_id(const char *p_name) {
		return String(("ipc-test-" + std::to_string(getpid()) + "-" + p_name).c_str());
	}

	std::string socket_path(const String &p_id) const {
		return channel_dir() + "/" + p_id.utf8().get_data();
	}

	// An object released by TearDown.
	IPC *make_ipc() {
		IPC *ipc = IPC::create();
		objects.push_back(ipc);
		return ipc;
	}

	IPC *make_master(const String &p_id) {
		IPC *ipc = make_ipc();
		EXPECT_EQ(ipc->start_master(p_id), OK);
		return ipc;
	}

	IPC *make_client(const String &p_id) {
		IPC *ipc = make_ipc();
		EXPECT_EQ(ipc->connect_to_master(p_id), OK);
		return ipc;
	}

	// Runs p_body in a child process, whose exit status is its result. The
	// child leaves with _exit: nothing of the test's own runs twice.
	static pid_t spawn(const std::function<int()> &p_body) {
		pid_t pid = fork();
		if (pid == 0) {
			int code = p_body();
			fflush(stdout);
			_exit(code);
		}
		return pid;
	}

	// The child's exit status; -1 when it did not exit on its own in time.
	static int wait_child(pid_t p_pid) {
		int status = 0;
		auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MSEC);
		while (waitpid(p_pid, &status, WNOHANG) == 0) {
			if (std::chrono::steady_clock::now() > end) {
				kill(p_pid, SIGKILL);
				waitpid(p_pid, &status, 0);
				return -1;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}

	// Reads messages as they arrive until p_count came or the wait ends.
	static std::vector<std::pair<String, Variant>> receive(IPC *p_master, size_t p_count) {
		std::vector<std::pair<String, Variant>> received;
		auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MSEC);
		while (received.size() < p_count && std::chrono::steady_clock::now() < end) {
			if (p_master->get_queue_count() <= 0) {
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
				continue;
			}
			String name;
			Variant value = p_master->get_first_message(name);
			received.emplace_back(name, value);
		}
		return received;
	}

	// Sends raw bytes to the id's socket, as any process of this user could.
	bool send_raw(const String &p_id, const Bytes &p_bytes) const {
		int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
		struct sockaddr_un address = {};
		address.sun_family = AF_UNIX;
		snprintf(address.sun_path, sizeof(address.sun_path), "%s", socket_path(p_id).c_str());
		ssize_t sent = sendto(fd, p_bytes.data(), p_bytes.size(), 0, (struct sockaddr *)&address, sizeof(address));
		close(fd);
		return sent == ssize_t(p_bytes.size());
	}

	bool report_seen(const std::string &p_file, const std::string &p_message) const {
		for (const CapturedReport &r : reports())
			if (r.file == p_file && r.message == p_message)
				return true;
		return false;
	}
};

// Values of every kind, then enough numbered messages to fill the object's
// queue and the socket's several times over.
std::vector<std::pair<String, Variant>> message_table() {
	Variant ints(Variant::INT_ARRAY, 3);
	ints.array_set_int(0, -1);
	ints.array_set_int(2, 1 << 30);
	Variant strings(Variant::STRING_ARRAY, 2);
	strings.array_set_string(0, String::from_utf8("zw\xc3\xb6lf"));
	Variant nested(Variant::VARIANT_ARRAY, 3);
	nested.array_set(0, 7);
	nested.array_set(1, strings);
	nested.array_set(2, Vector3(1, 2, 3));
	std::vector<std::pair<String, Variant>> table = {
		{ "nil", Variant() },
		{ "bool", true },
		{ "int", -7 },
		{ "real", 2.5 },
		{ String::from_utf8("str \xe2\x9c\x93"), String::from_utf8("h\xc3\xa9llo") },
		{ "", "empty name" },
		{ "ints", ints },
		{ "strings", strings },
		{ "nested", nested },
		{ "bytes", byte_array(300) },
		{ "color", Color(255, 0, 128, 255) },
		{ "quat", Quat(0.5f, -0.5f, 0.25f, 1) },
	};
	for (int i = 0; i < 60; i++)
		table.emplace_back("n", i);
	return table;
}

TEST_F(IPCPosixTest, MessagesPassBetweenProcessesWholeAndInOrder) {
	String id = unique_id("order");
	IPC *master = make_master(id);
	EXPECT_TRUE(master->ipc_ready());
	std::vector<std::pair<String, Variant>> sent = message_table();

	pid_t child = spawn([&]() {
		IPC *client = IPC::create();
		// Asking leaves the object without a connection.
		if (!client->is_master_present(id) || client->ipc_ready())
			return 1;
		if (client->connect_to_master(id) != OK || !client->ipc_ready())
			return 2;
		for (const auto &message : sent)
			if (client->post_message(message.first, message.second) != OK)
				return 3;
		return 0;
	});
	ASSERT_GT(child, 0);
	std::vector<std::pair<String, Variant>> received = receive(master, sent.size());
	EXPECT_EQ(wait_child(child), 0);

	ASSERT_EQ(received.size(), sent.size());
	for (size_t i = 0; i < sent.size(); i++) {
		EXPECT_TRUE(received[i].first == sent[i].first) << "message " << i;
		EXPECT_EQ(value_bytes(received[i].second), value_bytes(sent[i].second)) << "message " << i;
	}
	EXPECT_EQ(master->get_queue_count(), 0);
	expect_no_reports();
}

TEST_F(IPCPosixTest, MessagesUpToTheLimitPass) {
	String id = unique_id("limit");
	IPC *master = make_master(id);
	IPC *client = make_client(id);
	// "n" takes 6 bytes, a byte array's tag and count 5.
	Variant largest = byte_array(IPC::MAX_MSG_SIZE - 11);
	ASSERT_EQ(message_bytes("n", largest).size(), size_t(IPC::MAX_MSG_SIZE));

	EXPECT_EQ(client->post_message("n", largest), OK);
	EXPECT_EQ(client->post_message("n", byte_array(IPC::MAX_MSG_SIZE - 10)), FAILED);
	expect_single_report(SOURCE, "Condition ' data.size() > MAX_MSG_SIZE ' failed. returned: FAILED");

	// Only the message that fits was sent.
	ASSERT_EQ(master->get_queue_count(), 1);
	String name;
	Variant value = master->get_first_message(name);
	EXPECT_TRUE(name == "n");
	EXPECT_EQ(value_bytes(value), value_bytes(largest));
	EXPECT_EQ(master->get_queue_count(), 0);
	expect_no_reports();
}

TEST_F(IPCPosixTest, ADeadMasterIsDetected) {
	struct Case {
		const char *name;
		bool killed; // else it ends normally and removes its socket
	};
	const Case cases[] = {
		{ "ends", false },
		{ "killed", true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		String id = unique_id(c.name);
		Pipe ready, release;
		pid_t child = spawn([&]() {
			IPC *master = IPC::create();
			if (master->start_master(id) != OK)
				return 1;
			ready.post();
			release.wait();
			memdelete(master);
			return 0;
		});
		ASSERT_GT(child, 0);
		ASSERT_TRUE(ready.wait());

		IPC *observer = make_ipc();
		IPC *client = make_client(id);
		EXPECT_TRUE(observer->is_master_present(id));
		EXPECT_TRUE(client->is_master_present(id));
		EXPECT_EQ(client->post_message("ping", 1), OK);
		// A live master keeps its id.
		EXPECT_EQ(make_ipc()->start_master(id), FAILED);

		if (c.killed) {
			kill(child, SIGKILL);
			wait_child(child);
			// It could not remove its socket file.
			EXPECT_EQ(access(socket_path(id).c_str(), F_OK), 0);
		} else {
			release.post();
			EXPECT_EQ(wait_child(child), 0);
		}

		EXPECT_FALSE(observer->is_master_present(id));
		EXPECT_FALSE(client->is_master_present(id));
		EXPECT_EQ(client->post_message("ping", 2), FAILED);
		EXPECT_EQ(client->connect_to_master(id), FAILED);
		// The id is free again, also where the socket file was left behind.
		EXPECT_EQ(observer->start_master(id), OK);
		EXPECT_EQ(client->connect_to_master(id), OK);
		EXPECT_EQ(client->post_message("ping", 3), OK);
		EXPECT_EQ(observer->get_queue_count(), 1);
		expect_no_reports();
	}
}

// Instances that start at once on an id whose master crashed: one of them
// replaces the socket file and is the master, the others are refused.
TEST_F(IPCPosixTest, OneMasterWinsARaceForAnId) {
	const int CHILDREN = 8;
	String id = unique_id("race");
	ASSERT_EQ(mkdir(channel_dir().c_str(), 0700), 0);
	struct sockaddr_un address = {};
	address.sun_family = AF_UNIX;
	snprintf(address.sun_path, sizeof(address.sun_path), "%s", socket_path(id).c_str());
	int crashed = socket(AF_UNIX, SOCK_DGRAM, 0);
	ASSERT_EQ(bind(crashed, (struct sockaddr *)&address, sizeof(address)), 0);
	close(crashed);

	Pipe start, tried, release;
	std::vector<pid_t> children;
	for (int i = 0; i < CHILDREN; i++) {
		children.push_back(spawn([&]() {
			IPC *ipc = IPC::create();
			start.wait();
			Error err = ipc->start_master(id);
			tried.post();
			// Masters stay until every instance has tried.
			release.wait();
			return err == OK ? 0 : 1;
		}));
		ASSERT_GT(children.back(), 0);
	}
	for (int i = 0; i < CHILDREN; i++)
		start.post();
	for (int i = 0; i < CHILDREN; i++)
		EXPECT_TRUE(tried.wait());
	for (int i = 0; i < CHILDREN; i++)
		release.post();
	int masters = 0;
	for (pid_t child : children)
		masters += wait_child(child) == 0 ? 1 : 0;
	EXPECT_EQ(masters, 1);
}

// Datagrams that are not messages of this format, as another program of
// the same user might send: each is dropped with a report and the queue
// goes on with the next message.
TEST_F(IPCPosixTest, BrokenMessagesGiveAnEmptyValueAndAReport) {
	const Bytes name = message_bytes("x", Variant());
	const Bytes only_name(name.begin(), name.end() - 1);
	const char *refused = "Condition ' !p_deserializer->get_allow_objects() ' failed. returned: ERR_UNAUTHORIZED";
	struct Case {
		const char *name;
		Bytes bytes;
		const char *file; // the report that names the fault
		const char *message;
	};
	const Case cases[] = {
		{ "empty datagram", {}, "fileio/deserializer_buffer.cpp", "Condition ' p_len<=0 ' failed." },
		{ "name longer than the message", { 0xff, 0, 0, 0, 'a', 0 }, "fileio/deserializer_buffer.cpp", "Condition ' buffer_len<len ' failed. returned: \"\"" },
		{ "no value", only_name, "fileio/deserializer_buffer.cpp", "Condition ' buffer_len<1 ' failed. returned: 0" },
		{ "unknown value type", only_name + Bytes{ 9 }, "types/variant_serialize.cpp", "Invalid Variant Type" },
		{ "value cut short", only_name + Bytes{ 2, 1, 0 }, "fileio/deserializer_buffer.cpp", "Condition ' buffer_len<4 ' failed. returned: 0" },
		{ "array count past the message", only_name + Bytes{ 20, 0xff, 0xff, 0xff, 0x7f }, nullptr, nullptr },
		{ "null object", message_bytes("x", IObjRef()), "types/variant_serialize.cpp", refused },
		{ "object by id", only_name + Bytes{ 100, 1, 7, 0, 0, 0 }, "types/variant_serialize.cpp", refused },
		{ "object inline", only_name + Bytes{ 100, 2, 5, 0, 0, 0, 'I', 'O', 'b', 'j', 0, 1, 0, 0, 0, 0 }, "types/variant_serialize.cpp", refused },
		{ "on-demand object", only_name + Bytes{ 101, 1, 7, 0, 0, 0 }, "types/variant_serialize.cpp", refused },
		{ "object in an array", only_name + Bytes{ 24, 1, 0, 0, 0, 100, 1, 7, 0, 0, 0 }, "types/variant_serialize.cpp", refused },
		{ "too big", only_name + value_bytes(byte_array(IPC::MAX_MSG_SIZE)), SOURCE, TOO_BIG },
	};
	String id = unique_id("broken");
	IPC *master = make_master(id);
	IPC *client = make_client(id);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_TRUE(send_raw(id, c.bytes));
		EXPECT_EQ(client->post_message("next", 5), OK);
		ASSERT_EQ(master->get_queue_count(), 2);

		String got_name = "stale";
		Variant value = master->get_first_message(got_name);
		EXPECT_EQ(value.get_type(), Variant::NIL);
		EXPECT_TRUE(got_name == "");
		ASSERT_FALSE(reports().empty());
		if (c.file) {
			EXPECT_TRUE(report_seen(c.file, c.message)) << ::testing::PrintToString(report_messages());
		}
		EXPECT_EQ(reports().back().file, SOURCE);
		bool too_big = c.message && std::string(c.message) == TOO_BIG;
		EXPECT_EQ(reports().back().message, too_big ? TOO_BIG : UNREADABLE);
		take_reports();

		value = master->get_first_message(got_name);
		EXPECT_TRUE(got_name == "next");
		EXPECT_EQ(value.get_type(), Variant::INT);
		EXPECT_EQ(value.get_int(), 5);
		expect_no_reports();
	}
}

TEST_F(IPCPosixTest, IdsArePlainStrings) {
	const char *not_string_false = "Condition ' p_id.get_type() != Variant::STRING ' failed. returned: false";
	const char *not_string_failed = "Condition ' p_id.get_type() != Variant::STRING ' failed. returned: FAILED";
	const char *not_plain = "Condition ' !is_plain_name(id) ' failed. returned: false";
	const char *too_long = "Condition ' len < 0 || size_t(len) >= PATH_ROOM ' failed. returned: false";
	String with_zero = "ab";
	with_zero[1] = 0;
	struct Case {
		const char *name;
		Variant id;
		const char *probe_report; // from is_master_present
		const char *report; // from connect_to_master and start_master
	};
	const Case cases[] = {
		{ "integer", 5, not_string_false, not_string_failed },
		{ "nil", Variant(), not_string_false, not_string_failed },
		{ "empty", "", not_plain, not_plain },
		{ "dot", ".", not_plain, not_plain },
		{ "dot dot", "..", not_plain, not_plain },
		{ "parent path", "../escape", not_plain, not_plain },
		{ "dots inside", "a..b", not_plain, not_plain },
		{ "slash", "a/b", not_plain, not_plain },
		{ "absolute", "/tmp/escape", not_plain, not_plain },
		{ "zero character", with_zero, not_plain, not_plain },
		{ "longer than a socket address", String(std::string(120, 'a').c_str()), too_long, too_long },
	};
	IPC *ipc = make_ipc();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_FALSE(ipc->is_master_present(c.id));
		expect_single_report(SOURCE, c.probe_report);
		EXPECT_EQ(ipc->connect_to_master(c.id), FAILED);
		expect_single_report(SOURCE, c.report);
		EXPECT_EQ(ipc->start_master(c.id), FAILED);
		expect_single_report(SOURCE, c.report);
		EXPECT_FALSE(ipc->ipc_ready());
	}
	// Nothing was made beside the channel directory.
	EXPECT_NE(access((runtime_dir + "/escape").c_str(), F_OK), 0);
	EXPECT_NE(access("/tmp/escape", F_OK), 0);
}

TEST_F(IPCPosixTest, EachOperationKeepsToItsRole) {
	const char *not_master_count = "Condition ' !master ' failed. returned: -1";
	const char *not_master_message = "Condition ' !master ' failed. returned: Variant()";
	const char *cannot_post = "Condition ' master || handle == -1 ' failed. returned: FAILED";
	String id = unique_id("roles");
	String name;

	IPC *idle = make_ipc();
	EXPECT_FALSE(idle->is_master_present(id));
	EXPECT_EQ(idle->connect_to_master(id), FAILED);
	EXPECT_FALSE(idle->ipc_ready());
	expect_no_reports();
	EXPECT_EQ(idle->post_message("x", 1), FAILED);
	expect_single_report(SOURCE, cannot_post);

	IPC *master = make_master(id);
	EXPECT_FALSE(master->is_master_present(id));
	expect_single_report(SOURCE, "Condition ' master ' failed. returned: false");
	EXPECT_EQ(master->post_message("x", 1), FAILED);
	expect_single_report(SOURCE, cannot_post);
	EXPECT_EQ(master->get_queue_count(), 0);
	EXPECT_EQ(master->get_first_message(name).get_type(), Variant::NIL);
	expect_single_report(SOURCE, NO_MESSAGE);

	IPC *client = make_client(id);
	EXPECT_TRUE(client->ipc_ready());
	EXPECT_EQ(client->get_queue_count(), -1);
	expect_single_report(SOURCE, not_master_count);
	EXPECT_EQ(client->get_first_message(name).get_type(), Variant::NIL);
	expect_single_report(SOURCE, not_master_message);
	EXPECT_EQ(idle->get_queue_count(), -1);
	expect_single_report(SOURCE, not_master_count);

	// Changing roles closes the master's socket first: the id is free.
	EXPECT_EQ(master->connect_to_master(id), FAILED);
	EXPECT_FALSE(master->ipc_ready());
	EXPECT_NE(access(socket_path(id).c_str(), F_OK), 0);
	EXPECT_EQ(client->post_message("x", 1), FAILED);
	EXPECT_EQ(client->start_master(id), OK);
	EXPECT_EQ(master->connect_to_master(id), OK);
	EXPECT_EQ(master->post_message("x", 1), OK);
	EXPECT_EQ(client->get_queue_count(), 1);
	expect_no_reports();
}

TEST_F(IPCPosixTest, TheChannelDirectoryMustBePrivate) {
	struct Case {
		const char *name;
		std::function<bool(const std::string &)> make; // false: cannot be set up here
		bool accepted;
	};
	const Case cases[] = {
		{ "private directory", [](const std::string &p_dir) { return mkdir(p_dir.c_str(), 0700) == 0; }, true },
		{ "group may enter", [](const std::string &p_dir) { return mkdir(p_dir.c_str(), 0700) == 0 && chmod(p_dir.c_str(), 0710) == 0; }, false },
		{ "anyone may write", [](const std::string &p_dir) { return mkdir(p_dir.c_str(), 0700) == 0 && chmod(p_dir.c_str(), 01777) == 0; }, false },
		{ "link to a private directory", [](const std::string &p_dir) { return mkdir((p_dir + "-real").c_str(), 0700) == 0 && symlink((p_dir + "-real").c_str(), p_dir.c_str()) == 0; }, false },
		{ "file", [](const std::string &p_dir) { int fd = open(p_dir.c_str(), O_CREAT | O_WRONLY, 0600); return fd != -1 && close(fd) == 0; }, false },
		{ "another user's", [](const std::string &p_dir) { return getuid() == 0 && mkdir(p_dir.c_str(), 0700) == 0 && chown(p_dir.c_str(), 65534, 65534) == 0; }, false },
	};
	IPC *ipc = make_ipc();
	int n = 0;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// A runtime directory per case.
		std::string runtime = runtime_dir + "/" + std::to_string(n++);
		ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
		setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
		if (!c.make(runtime + "/engine-ipc"))
			continue;
		String id = unique_id("dir");
		if (c.accepted) {
			EXPECT_EQ(ipc->start_master(id), OK);
			expect_no_reports();
			continue;
		}
		EXPECT_EQ(ipc->start_master(id), FAILED);
		expect_single_report(SOURCE, UNSAFE_DIRECTORY);
		EXPECT_EQ(ipc->connect_to_master(id), FAILED);
		expect_single_report(SOURCE, UNSAFE_DIRECTORY);
		EXPECT_FALSE(ipc->is_master_present(id));
		expect_single_report(SOURCE, UNSAFE_DIRECTORY);
	}
}

TEST_F(IPCPosixTest, AMissingDirectoryIsMadeOnlyByAMaster) {
	String id = unique_id("made");
	IPC *ipc = make_ipc();
	EXPECT_FALSE(ipc->is_master_present(id));
	EXPECT_EQ(ipc->connect_to_master(id), FAILED);
	EXPECT_NE(access(channel_dir().c_str(), F_OK), 0);

	EXPECT_EQ(ipc->start_master(id), OK);
	struct stat st;
	ASSERT_EQ(lstat(channel_dir().c_str(), &st), 0);
	EXPECT_TRUE(S_ISDIR(st.st_mode));
	EXPECT_EQ(st.st_mode & 0777, 0700u);
	EXPECT_EQ(access(socket_path(id).c_str(), F_OK), 0);
	expect_no_reports();
}

// Without a runtime directory (or with one that is not an absolute path)
// the channel directory is /tmp/engine-ipc-<uid>.
TEST_F(IPCPosixTest, WithoutARuntimeDirectoryTmpServes) {
	const char *runtimes[] = { nullptr, "relative" };
	std::string socket_prefix = "/tmp/engine-ipc-" + std::to_string(geteuid()) + "/";
	for (const char *runtime : runtimes) {
		SCOPED_TRACE(runtime ? runtime : "unset");
		if (runtime)
			setenv("XDG_RUNTIME_DIR", runtime, 1);
		else
			unsetenv("XDG_RUNTIME_DIR");
		String id = unique_id("tmp");
		IPC *master = IPC::create();
		EXPECT_EQ(master->start_master(id), OK);
		std::string socket = socket_prefix + id.utf8().get_data();
		EXPECT_EQ(access(socket.c_str(), F_OK), 0);
		IPC *client = make_client(id);
		EXPECT_EQ(client->post_message("x", 1), OK);
		EXPECT_EQ(master->get_queue_count(), 1);
		memdelete(master);
		// The master removes its socket as it goes.
		EXPECT_NE(access(socket.c_str(), F_OK), 0);
	}
	expect_no_reports();
}

// The directory keeps other users out; a datagram that reaches the master
// anyway (through a socket opened before its owner changed user) is
// dropped because of the credentials the kernel attached to it.
TEST_F(IPCPosixTest, MessagesOfOtherUsersAreDropped) {
	if (getuid() != 0)
		GTEST_SKIP() << "changing user needs root";
	String id = unique_id("user");
	IPC *master = make_master(id);
	pid_t child = spawn([&]() {
		IPC *client = IPC::create();
		if (client->connect_to_master(id) != OK)
			return 1;
		if (setgid(65534) != 0 || setuid(65534) != 0)
			return 2;
		if (client->post_message("foreign", 1) != OK)
			return 3;
		// Kept out of the directory.
		IPC *other = IPC::create();
		return other->connect_to_master(id) == FAILED ? 0 : 4;
	});
	ASSERT_GT(child, 0);
	EXPECT_EQ(wait_child(child), 0);
	EXPECT_EQ(make_client(id)->post_message("own", 2), OK);

	EXPECT_EQ(master->get_queue_count(), 1);
	expect_single_report(SOURCE, "Condition ' !sent_by_this_user(header) ' failed. Continuing..:");
	String name;
	Variant value = master->get_first_message(name);
	EXPECT_TRUE(name == "own");
	EXPECT_EQ(value.get_int(), 2);
	expect_no_reports();
}

} // namespace
