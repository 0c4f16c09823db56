#include "os/resolver.h"

#include "os/memory.h"
#include "os/thread.h"
#include "os/time.h"
#include "types/error_macros.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

void Resolver::Query::clear() {
	status.store(STATUS_NONE, std::memory_order_relaxed);
	ip.store(0, std::memory_order_relaxed);
	in_use.store(false, std::memory_order_relaxed);
	aborted.store(false, std::memory_order_relaxed);
}

void Resolver::Query::set_name(const String &p_name) {
	CharString name = p_name.ascii();
	strncpy(hostname, name.get_data(), HOSTNAME_SIZE_MAX - 1);
	hostname[HOSTNAME_SIZE_MAX - 1] = 0;
}

// An abandoned query is free once the worker is no longer on it.
bool Resolver::Query::is_free() const {
	if (!in_use.load(std::memory_order_acquire))
		return true;
	return aborted.load(std::memory_order_acquire) && status.load(std::memory_order_acquire) != STATUS_WAITING;
}

Resolver *Resolver::get_singleton() {
	return SingletonLink<Resolver>::get_newest();
}

Error Resolver::lookup_name(const char *p_name, Uint32 *r_ip) {
	struct addrinfo hints;
	memset(&hints, 0, sizeof(hints));
	hints.ai_family = AF_INET;
	hints.ai_socktype = SOCK_STREAM;
	struct addrinfo *result = nullptr;
	if (getaddrinfo(p_name, nullptr, &hints, &result) != 0 || !result) {
		ERR_PRINT("gethostbyname failed!");
		return FAILED;
	}
	*r_ip = reinterpret_cast<struct sockaddr_in *>(result->ai_addr)->sin_addr.s_addr;
	freeaddrinfo(result);
	return OK;
}

Error Resolver::lookup_blocking(String p_name, Uint32 *r_ip) {
	return lookup_name(p_name.ascii().get_data(), r_ip);
}

int Resolver::find_free_slot() const {
	for (int i = 0; i < MAX_QUERIES; i++) {
		if (queue[i].is_free())
			return i;
	}
	return RESOLVER_INVALID_ID;
}

int Resolver::lookup_hostname(String p_name) {
	int id = find_free_slot();
	ERR_FAIL_COND_V(id == RESOLVER_INVALID_ID, id);
	Query &q = queue[id];
	q.clear();

	const Uint32 *cached = cache.getptr(p_name);
	if (cached) {
		q.set_name(p_name);
		q.ip.store(*cached, std::memory_order_relaxed);
		q.in_use.store(true, std::memory_order_relaxed);
		q.status.store(STATUS_DONE, std::memory_order_release);
		return id;
	}

	if (thread) {
		// String has no size(); the report reads as the check always has.
		if (p_name.length() >= HOSTNAME_SIZE_MAX) {
			ERR_PRINT("Condition ' p_name.size() >= HOSTNAME_SIZE_MAX ' failed. returned: RESOLVER_INVALID_ID");
			return RESOLVER_INVALID_ID;
		}
		// The name and in_use are in place before the worker can see the
		// slot waiting, and the slot waits before the count moves on.
		q.set_name(p_name);
		q.in_use.store(true, std::memory_order_release);
		q.status.store(STATUS_WAITING, std::memory_order_release);
		request_count.fetch_add(1, std::memory_order_release);
		return id;
	}

	Uint32 ip = 0;
	if (lookup_blocking(p_name, &ip) != OK) {
		q.clear();
		return RESOLVER_INVALID_ID;
	}
	q.set_name(p_name);
	q.ip.store(ip, std::memory_order_relaxed);
	q.in_use.store(true, std::memory_order_relaxed);
	q.status.store(STATUS_DONE, std::memory_order_release);
	cache.set(p_name, ip);
	return id;
}

int Resolver::poll(int p_id) {
	ERR_FAIL_INDEX_V(p_id, MAX_QUERIES, STATUS_ERROR);
	return queue[p_id].status.load(std::memory_order_acquire);
}

Uint32 Resolver::retrieve(int p_id) {
	ERR_FAIL_INDEX_V(p_id, MAX_QUERIES, 0);
	ERR_FAIL_COND_V(!queue[p_id].in_use || queue[p_id].status != STATUS_DONE, 0);
	Query &q = queue[p_id];
	Uint32 ip = q.ip.load(std::memory_order_relaxed);
	// An abandoned query is done without an address; caching its 0 would
	// fail every later lookup of the name.
	if (ip)
		cache.set(String(q.hostname), ip);
	q.clear();
	return ip;
}

void Resolver::abort(int p_id) {
	ERR_FAIL_INDEX(p_id, MAX_QUERIES);
	Query &q = queue[p_id];
	if (!thread) {
		q.clear();
		return;
	}
	if (q.in_use.load(std::memory_order_relaxed))
		q.aborted.store(true, std::memory_order_release);
}

void Resolver::resolve_waiting_queries() {
	for (int i = 0; i < MAX_QUERIES && !quit.load(std::memory_order_acquire); i++) {
		Query &q = queue[i];
		if (q.status.load(std::memory_order_acquire) != STATUS_WAITING)
			continue;
		if (q.aborted.load(std::memory_order_acquire)) {
			q.status.store(STATUS_DONE, std::memory_order_release);
			continue;
		}
		Uint32 ip = 0;
		Error err = lookup_name(q.hostname, &ip);
		// The address is in place before the caller can see the status.
		if (err == OK)
			q.ip.store(ip, std::memory_order_relaxed);
		q.status.store(err == OK ? STATUS_DONE : STATUS_ERROR, std::memory_order_release);
	}
}

// Idles in half-second sleeps until the request count moves on, then serves
// every waiting slot in one scan. seen_count starts at 0 from the
// constructor, so a query made before this thread ran is not missed.
void Resolver::thread_func() {
	while (!quit.load(std::memory_order_acquire)) {
		while (!quit.load(std::memory_order_acquire) && seen_count == request_count.load(std::memory_order_acquire))
			Time::get_singleton()->delay_usec(500000);
		seen_count = request_count.load(std::memory_order_acquire);
		resolve_waiting_queries();
	}
}

Resolver::Resolver() :
		link(this),
		thread(nullptr),
		quit(false),
		request_count(0),
		seen_count(0) {
	for (Query &q : queue) {
		q.clear();
		q.hostname[0] = 0;
	}
	Method callback;
	callback.set(this, &Resolver::thread_func);
	thread = Thread::create(callback);
}

Resolver::~Resolver() {
	if (thread) {
		quit.store(true, std::memory_order_release);
		Thread::wait_to_finish(thread);
		memdelete(thread);
	}
	cache.clear();
}
