#include "os/network_test_support.h"

#include <string>

namespace {

const Uint32 LOOPBACK = htonl(INADDR_LOOPBACK);

// The fixture's own query for 127.0.0.1 is done and its slot free again.
class ThreadsResolver : public NetworkTest {};

TEST_F(ThreadsResolver, ResolvesOnTheWorkerAndCachesTheName) {
	int id = resolver->lookup_hostname("localhost");
	ASSERT_EQ(id, 0);
	EXPECT_EQ(resolver->poll(id), Resolver::STATUS_WAITING);
	EXPECT_EQ(wait_for_query(id), Resolver::STATUS_DONE);
	EXPECT_EQ(resolver->retrieve(id), LOOPBACK);

	// Known now: done at once, with no scan.
	id = resolver->lookup_hostname("localhost");
	EXPECT_EQ(resolver->poll(id), Resolver::STATUS_DONE);
	EXPECT_EQ(resolver->retrieve(id), LOOPBACK);
	expect_no_reports();
}

// Every query of these takes slot 0; the cache still holds each name's own
// address.
TEST_F(ThreadsResolver, CacheKeepsEachNamesOwnAddress) {
	const char *names[] = { "127.0.0.2", "127.0.0.3" };
	for (const char *name : names) {
		int id = resolver->lookup_hostname(name);
		ASSERT_EQ(id, 0);
		ASSERT_EQ(wait_for_query(id), Resolver::STATUS_DONE);
		EXPECT_EQ(resolver->retrieve(id), inet_addr(name));
	}
	for (const char *name : names) {
		int id = resolver->lookup_hostname(name);
		ASSERT_EQ(id, 0);
		EXPECT_EQ(resolver->poll(id), Resolver::STATUS_DONE);
		EXPECT_EQ(resolver->retrieve(id), inet_addr(name)) << name;
	}
	expect_no_reports();
}

TEST_F(ThreadsResolver, The33rdOpenQueryIsRefused) {
	for (int i = 0; i < Resolver::MAX_QUERIES; i++)
		ASSERT_EQ(resolver->lookup_hostname("localhost"), i);
	EXPECT_EQ(resolver->lookup_hostname("localhost"), RESOLVER_INVALID_ID);
	expect_single_report("os/resolver.cpp", "Condition ' id == RESOLVER_INVALID_ID ' failed. returned: id");

	// A finished query, once retrieved, gives its slot to the next one.
	EXPECT_EQ(wait_for_query(31), Resolver::STATUS_DONE);
	for (int i = 0; i < Resolver::MAX_QUERIES; i++)
		ASSERT_EQ(resolver->poll(i), Resolver::STATUS_DONE);
	EXPECT_EQ(resolver->retrieve(5), LOOPBACK);
	EXPECT_EQ(resolver->lookup_hostname("localhost"), 5);
	expect_no_reports();
}

TEST_F(ThreadsResolver, NamesOfHostnameSizeMaxAreRefused) {
	int id = resolver->lookup_hostname(std::string(255, 'a').c_str());
	EXPECT_EQ(id, 0);
	expect_no_reports();
	// The worker does look the longest accepted name up (and finds no such
	// host); its report comes from the worker thread, so wait for it here.
	EXPECT_EQ(wait_for_query(id), Resolver::STATUS_ERROR);
	std::vector<CapturedReport> lookup_reports = take_reports();
	ASSERT_EQ(lookup_reports.size(), 1u);
	EXPECT_EQ(lookup_reports[0].message, "gethostbyname failed!");
	resolver->abort(id);

	EXPECT_EQ(resolver->lookup_hostname(std::string(256, 'a').c_str()), RESOLVER_INVALID_ID);
	expect_single_report("os/resolver.cpp",
			"Condition ' p_name.size() >= HOSTNAME_SIZE_MAX ' failed. returned: RESOLVER_INVALID_ID");
	// The refused name left its slot free.
	int next = resolver->lookup_hostname("localhost");
	EXPECT_EQ(next, 0);
	// The refused name was never sent to the platform's lookup.
	EXPECT_EQ(wait_for_query(next), Resolver::STATUS_DONE);
	expect_no_reports();
}

// An abandoned query is passed over without a lookup, and its slot is free
// again once the worker has passed.
TEST_F(ThreadsResolver, AbortFreesTheSlotWithoutALookup) {
	int id = resolver->lookup_hostname("localhost");
	ASSERT_EQ(id, 0);
	resolver->abort(id);
	// Still waiting for the worker: not free yet.
	EXPECT_EQ(resolver->lookup_hostname("127.0.0.2"), 1);
	EXPECT_EQ(wait_for_query(id), Resolver::STATUS_DONE);
	EXPECT_EQ(resolver->retrieve(id), 0u); // no address: never looked up
	EXPECT_EQ(resolver->lookup_hostname("localhost"), 0);

	// Not cached either: the name goes to the worker again.
	EXPECT_EQ(resolver->poll(0), Resolver::STATUS_WAITING);
	EXPECT_EQ(wait_for_query(0), Resolver::STATUS_DONE);
	EXPECT_EQ(resolver->retrieve(0), LOOPBACK);
	expect_no_reports();
}

// A failed lookup keeps its slot until the caller aborts it.
TEST_F(ThreadsResolver, FailedLookupEndsInErrorUntilAborted) {
	int id = resolver->lookup_hostname("");
	ASSERT_EQ(id, 0);
	EXPECT_EQ(wait_for_query(id), Resolver::STATUS_ERROR);
	// Reported by the worker before it published the status.
	expect_single_report("os/resolver.cpp", "gethostbyname failed!");
	EXPECT_EQ(resolver->retrieve(id), 0u);
	expect_single_report("os/resolver.cpp",
			"Condition ' !queue[p_id].in_use || queue[p_id].status != STATUS_DONE ' failed. returned: 0");
	EXPECT_EQ(resolver->lookup_hostname("localhost"), 1);
	resolver->abort(id);
	EXPECT_EQ(resolver->lookup_hostname("localhost"), 0);
	expect_no_reports();
}

TEST_F(ThreadsResolver, BadIdsAndWaitingQueriesReport) {
	const std::string index_report = "Index p_id out of size (MAX_QUERIES).";
	for (int id : { -1, int(Resolver::MAX_QUERIES) }) {
		EXPECT_EQ(resolver->poll(id), Resolver::STATUS_ERROR);
		expect_single_report("os/resolver.cpp", index_report);
		EXPECT_EQ(resolver->retrieve(id), 0u);
		expect_single_report("os/resolver.cpp", index_report);
		resolver->abort(id);
		expect_single_report("os/resolver.cpp", index_report);
	}

	int id = resolver->lookup_hostname("localhost");
	EXPECT_EQ(resolver->retrieve(id), 0u);
	expect_single_report("os/resolver.cpp",
			"Condition ' !queue[p_id].in_use || queue[p_id].status != STATUS_DONE ' failed. returned: 0");
	EXPECT_EQ(resolver->poll(id), Resolver::STATUS_WAITING);
	// Never taken: a free slot is no query.
	EXPECT_EQ(resolver->retrieve(id + 1), 0u);
	take_reports();
}

TEST_F(ThreadsResolver, LookupBlockingAnswersOnTheCallersThread) {
	Uint32 ip = 77;
	EXPECT_EQ(resolver->lookup_blocking("localhost", &ip), OK);
	EXPECT_EQ(ip, LOOPBACK);
	ip = 77;
	EXPECT_EQ(resolver->lookup_blocking("", &ip), FAILED);
	EXPECT_EQ(ip, 77u);
	expect_single_report("os/resolver.cpp", "gethostbyname failed!");
}

// The destructor stops the worker, lets a scan in progress end and joins it
// (the sanitizer builds catch a worker that outlives its resolver).
TEST_F(ThreadsResolver, DestructionJoinsTheWorker) {
	for (int i = 0; i < 4; i++)
		resolver->lookup_hostname("localhost");
	// The worker's sleeps end by themselves on a real clock; a single tick
	// could leave it in its next gated sleep, never to see the quit flag.
	time->open_all();
	memdelete(resolver);
	resolver = nullptr;
	EXPECT_EQ(Resolver::get_singleton(), nullptr);
	expect_no_reports();
}

TEST_F(ThreadsResolver, SingletonIsTheNewestResolver) {
	EXPECT_EQ(Resolver::get_singleton(), resolver);
	Resolver *second = memnew(Resolver);
	EXPECT_EQ(Resolver::get_singleton(), second);
	time->open_all();
	memdelete(second);
	EXPECT_EQ(Resolver::get_singleton(), resolver);
}

// Without threads every query is answered on the caller's thread.
class ResolverWithoutWorker : public EngineTest {
protected:
	net_test::NoThreads no_threads;
	Resolver resolver;
};

TEST_F(ResolverWithoutWorker, AnswersAtOnce) {
	int id = resolver.lookup_hostname("localhost");
	ASSERT_EQ(id, 0);
	EXPECT_EQ(resolver.poll(id), Resolver::STATUS_DONE);
	// Cached at the lookup already.
	EXPECT_EQ(resolver.lookup_hostname("localhost"), 1);
	EXPECT_EQ(resolver.retrieve(id), LOOPBACK);
	EXPECT_EQ(resolver.retrieve(1), LOOPBACK);

	// No length limit without a worker; a failure frees its slot.
	EXPECT_EQ(resolver.lookup_hostname(""), RESOLVER_INVALID_ID);
	expect_single_report("os/resolver.cpp", "gethostbyname failed!");
	id = resolver.lookup_hostname("127.0.0.2");
	EXPECT_EQ(id, 0);
	resolver.abort(id);
	EXPECT_EQ(resolver.poll(id), Resolver::STATUS_NONE);
	expect_no_reports();
}

// Scripts make and delete resolvers in any order: the singleton is then the
// newest one still alive, never a freed one.
TEST_F(ResolverWithoutWorker, SingletonSurvivesDeletionOutOfCreationOrder) {
	Resolver *second = memnew(Resolver);
	Resolver *third = memnew(Resolver);
	memdelete(second);
	EXPECT_EQ(Resolver::get_singleton(), third);
	memdelete(third);
	EXPECT_EQ(Resolver::get_singleton(), &resolver);
	EXPECT_EQ(Resolver::get_singleton()->lookup_hostname("localhost"), 0);
	expect_no_reports();
}

} // namespace
