#ifndef RESOLVER_H
#define RESOLVER_H

#include "types/error_list.h"
#include "types/signals/signal_target.h"
#include "types/singleton_link.h"
#include "types/string/ustring.h"
#include "types/table.h"
#include "types/typedefs.h"

#include <atomic>

class Thread;

enum {
	RESOLVER_INVALID_ID = -1
};

// Turns host names into IPv4 addresses without stalling the main thread.
// A worker thread performs the blocking lookups of a fixed table of query
// slots; callers start a query, poll it, then retrieve the address (which
// frees the slot) or abort it. Names already resolved are answered from a
// cache at once.
//
// Threads: the main thread owns the cache and takes and frees slots; the
// worker only touches slots in STATUS_WAITING. The hand-over needs no lock:
// a slot's name is written before its status becomes STATUS_WAITING and
// before request_count moves on (release), and the worker writes the address
// before the final status (release); each side reads only after it has seen
// the other's store (acquire).
class Resolver : public SignalTarget {
public:
	enum {
		MAX_QUERIES = 32,
		HOSTNAME_SIZE_MAX = 256
	};

	enum Status {
		STATUS_NONE = 0,
		STATUS_WAITING = 1,
		STATUS_DONE = 2,
		STATUS_ERROR = 3
	};

private:
	struct Query {
		std::atomic<int> status;
		std::atomic<Uint32> ip; // network byte order, 0 until known
		std::atomic<bool> in_use;
		std::atomic<bool> aborted;
		char hostname[HOSTNAME_SIZE_MAX]; // zero-terminated 8-bit text

		// Leaves the name as it is.
		void clear();
		void set_name(const String &p_name);
		bool is_free() const;
	};

	SingletonLink<Resolver> link; // the newest live resolver is the singleton

	Query queue[MAX_QUERIES];
	Thread *thread;
	std::atomic<bool> quit;
	std::atomic<int> request_count;
	int seen_count; // the worker's own
	Table<String, Uint32> cache;

	// The lookup itself; safe to run on several threads at once.
	static Error lookup_name(const char *p_name, Uint32 *r_ip);
	int find_free_slot() const;
	void resolve_waiting_queries();
	void thread_func();

public:
	static Resolver *get_singleton();

	// Looks p_name up now, on the calling thread: OK with the address
	// (network byte order) stored through r_ip, or FAILED with a report.
	Error lookup_blocking(String p_name, Uint32 *r_ip);
	// Starts a query: its id, or RESOLVER_INVALID_ID when no slot is free or
	// the name is too long (or, without a worker, the lookup failed).
	int lookup_hostname(String p_name);
	// The query's status; STATUS_ERROR, with a report, for a bad id.
	int poll(int p_id);
	// The address of a finished query (freeing its slot), 0 on failure.
	Uint32 retrieve(int p_id);
	// Abandons a query; its slot is free once the worker has passed it.
	void abort(int p_id);

	// Becomes the singleton and starts the worker (when threads can be made;
	// otherwise every query is answered on the caller's thread). The worker
	// sleeps on the Time singleton, which must exist first.
	Resolver();
	// Stops and joins the worker, waiting for a lookup in progress.
	~Resolver();
};

#endif
