/*
 * Formats a debug line and sends it as one UDP datagram, falling back to standard output. The
 * connection and the destination are set up on first need and then reused, so once a host has
 * resolved the settings are not read again. The line number, the text buffer and the connection
 * are shared by all calls without a lock.
 */
#include "types/udp_printf.h"

#include "os/resolver.h"
#include "os/udp_connection.h"
#include "types/iapi/global_vars.h"
#include "types/variant.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Kept for the life of the process once made.
bool printing = false;
UDPConnection *connection = nullptr;
UDPConnection::Address destination = { 0, -1 };
int line_count = 0;
char buffer[512];

// Reads the destination from the settings; the host stays 0 while it is
// not a resolvable text.
void read_destination() {
	GlobalVars *globals = GlobalVars::get_singleton();
	if (!globals)
		return;
	Variant host = globals->get("udp_printf_host");
	if (host.get_type() == Variant::STRING) {
		Resolver *resolver = Resolver::get_singleton();
		if (!resolver || resolver->lookup_blocking(host, &destination.host) != OK)
			destination.host = 0;
	}
	destination.port = globals->get("udp_printf_port").get_int();
}

bool udp_ready() {
	if (!connection) {
		if (!UDPConnection::can_create())
			return false;
		connection = UDPConnection::create();
		if (!connection)
			return false;
	}
	if (destination.host == 0)
		read_destination();
	return destination.host != 0;
}

int send_line(const char *p_format, va_list p_args) {
	int prefix = snprintf(buffer, sizeof(buffer), "%i: ", line_count++);
	int count = vsnprintf(buffer + prefix, sizeof(buffer) - prefix, p_format, p_args);
	// The length comes from strlen because vsnprintf returns the length before any cut. With the
	// prefix "12: ", 508 bytes are left, which is 507 characters and the terminator.
	connection->send_packet(destination, reinterpret_cast<const Uint8 *>(buffer), strlen(buffer));
	while (connection->has_pending_work())
		connection->poll();
	return count;
}

} // namespace

int udp_printf(const char *p_format, ...) {
	va_list args;
	va_start(args, p_format);
	int count;
	// The outer call may still be using the shared buffer, so a nested one must not reach
	// send_line.
	if (printing) {
		count = vprintf(p_format, args);
	} else {
		printing = true;
		count = udp_ready() ? send_line(p_format, args) : vprintf(p_format, args);
		printing = false;
	}
	va_end(args);
	return count;
}
