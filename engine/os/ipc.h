#ifndef IPC_H
#define IPC_H

#include "types/error_list.h"
#include "types/string/ustring.h"
#include "types/variant.h"

// Short messages between running instances of the program on this machine.
// One instance becomes the master of an id and owns its message queue;
// others connect to the id as clients and post into it; the master reads the
// messages one at a time, oldest first. A message is a name and a Variant in
// the array serializer's byte form, at most MAX_MSG_SIZE bytes. Ids are
// STRING Variants. The platform registers the implementation create makes.
class IPC {
protected:
	typedef IPC *(*CreateFunc)();
	static CreateFunc create_func;

public:
	enum {
		MAX_MSG_SIZE = 1024
	};

	// Whether some instance is master of p_id now. Leaves an object that is
	// not a client without a connection.
	virtual bool is_master_present(Variant p_id) = 0;
	// Drops any connection or queue first, so one object can change roles.
	virtual Error connect_to_master(Variant p_id) = 0;
	virtual Error start_master(Variant p_id) = 0;
	// Clients only; a message too long for the queue is refused, not sent.
	virtual Error post_message(String p_name, Variant p_value) = 0;
	// Master or connected client.
	virtual bool ipc_ready() = 0;
	// Masters only: the messages waiting, -1 when that cannot be told.
	virtual int get_queue_count() = 0;
	// Masters only: takes the oldest message off the queue. A message that
	// cannot be read whole is dropped with a report: the result is then an
	// empty Variant.
	virtual Variant get_first_message(String &r_name) = 0;

	// A new object owned by the caller (memdelete it); null, with a report,
	// when the platform registered none.
	static IPC *create();

	virtual ~IPC();
};

#endif
