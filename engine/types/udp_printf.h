#ifndef UDP_PRINTF_H
#define UDP_PRINTF_H

// A printf-style debug print that sends each line, numbered, as one datagram
// to the host and port of the settings "udp_printf_host" and
// "udp_printf_port", and prints to standard output whenever that path is
// not available (no UDP connection can be made, no settings, or the host
// does not resolve; the lookup is tried again on the next call). A UDP line
// is cut at 512 bytes, its number included.
//
// Returns the character count of the formatted print. Main thread only; a
// nested call (from the connection, say) prints to standard output.
int udp_printf(const char *p_format, ...) __attribute__((format(printf, 1, 2)));

#endif
