#ifndef CLIPBOARD_X11_H
#define CLIPBOARD_X11_H

#include "types/string/ustring.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>

struct _XDisplay;
union _XEvent;

// The X11 CLIPBOARD selection on a connection of its own. Another program
// may ask for the text at any time, so a worker thread owns the event
// queue: it answers those requests and hands back the answers to get().
class ClipboardX11 {
	struct _XDisplay *display;
	unsigned long window; // owns the selection and receives conversions
	unsigned long clipboard_atom;
	unsigned long utf8_atom;
	unsigned long targets_atom;
	unsigned long transfer_atom;
	unsigned long quit_atom;
	pthread_t event_thread;
	bool running;

	// Shared with the worker, under `mutex`.
	std::mutex mutex;
	std::condition_variable reply_cond;
	CharString owned; // text served while this window owns the selection
	bool reply_ready;
	unsigned char *reply; // Xlib's buffer of the last conversion, or null

	static void *event_loop(void *p_self);
	void answer_request(const union _XEvent &p_event);
	void take_reply(const union _XEvent &p_event);

	explicit ClipboardX11(struct _XDisplay *p_display);

public:
	// A clipboard on the default X display; null when none can be opened.
	static ClipboardX11 *open();

	// Owns the selection and serves p_text as 8-bit text.
	void put(const CharString &p_text);
	// The selection's text (UTF-8 decoded), or an empty String when there
	// is none or its owner does not answer within a second.
	String get();

	~ClipboardX11();
};

#endif
