#include "drivers/x11/clipboard_x11.h"

#include "os/memory.h"

#include <chrono>
#include <climits>
#include <cstring>

// Last: Xlibint.h defines macros (min, max) that would break later headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>

namespace {

// How long get() waits for another program to hand over its text.
const std::chrono::seconds reply_timeout(1);

// Errors on this connection come from requests about other programs'
// windows, which may vanish at any moment; Xlib's default handler would end
// the process for them. Handled here, they never reach the global handler.
int ignore_error(Display *p_display, xError *p_error, XExtCodes *p_codes, int *p_ret) {
	*p_ret = 0;
	return True;
}

// Largest property one request may carry, leaving room for its header.
long max_property_bytes(Display *p_display) {
	long units = XExtendedMaxRequestSize(p_display);
	if (!units)
		units = XMaxRequestSize(p_display);
	return units * 4 - 64;
}

} // namespace

ClipboardX11 *ClipboardX11::open() {
	XInitThreads();
	Display *display = XOpenDisplay(nullptr);
	if (!display)
		return nullptr;
	ClipboardX11 *clipboard = memnew(ClipboardX11(display));
	if (!clipboard) {
		XCloseDisplay(display);
		return nullptr;
	}
	if (!clipboard->running) {
		memdelete(clipboard);
		return nullptr;
	}
	return clipboard;
}

void *ClipboardX11::event_loop(void *p_self) {
	ClipboardX11 *self = static_cast<ClipboardX11 *>(p_self);
	for (;;) {
		XEvent event;
		XNextEvent(self->display, &event);
		if (event.type == ClientMessage && event.xclient.message_type == self->quit_atom)
			return nullptr;
		if (event.type == SelectionRequest)
			self->answer_request(event);
		else if (event.type == SelectionNotify)
			self->take_reply(event);
	}
}

// Serves the owned text as UTF8_STRING or STRING (it is plain ASCII, valid
// as both), and lists those targets; anything else is refused.
void ClipboardX11::answer_request(const XEvent &p_event) {
	const XSelectionRequestEvent &request = p_event.xselectionrequest;
	// Clients from before ICCCM name no property: use the target's name.
	Atom property = request.property != None ? request.property : request.target;
	XEvent notify;
	std::memset(&notify, 0, sizeof(notify));
	notify.xselection.type = SelectionNotify;
	notify.xselection.requestor = request.requestor;
	notify.xselection.selection = request.selection;
	notify.xselection.target = request.target;
	notify.xselection.property = None;
	notify.xselection.time = request.time;

	if (request.target == targets_atom) {
		Atom targets[] = { Atom(targets_atom), Atom(utf8_atom), XA_STRING };
		XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
				reinterpret_cast<unsigned char *>(targets), 3);
		notify.xselection.property = property;
	} else if (request.target == utf8_atom || request.target == XA_STRING) {
		std::lock_guard<std::mutex> lock(mutex);
		if (owned.length() <= max_property_bytes(display)) {
			XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
					reinterpret_cast<const unsigned char *>(owned.get_data()), owned.length());
			notify.xselection.property = property;
		}
	}
	XSendEvent(display, request.requestor, False, NoEventMask, &notify);
	XFlush(display);
}

// Keeps the converted text for get(); a refusal or a format other than
// 8-bit text (such as an incremental transfer) leaves no text.
void ClipboardX11::take_reply(const XEvent &p_event) {
	unsigned char *data = nullptr;
	if (p_event.xselection.property != None) {
		Atom type;
		int format;
		unsigned long count, after;
		int status = XGetWindowProperty(display, window, p_event.xselection.property, 0, LONG_MAX / 4, True,
				AnyPropertyType, &type, &format, &count, &after, &data);
		bool text = status == Success && format == 8 && (type == utf8_atom || type == XA_STRING);
		if (!text && data) {
			XFree(data);
			data = nullptr;
		}
	}
	std::lock_guard<std::mutex> lock(mutex);
	if (reply)
		XFree(reply);
	reply = data;
	reply_ready = true;
	reply_cond.notify_one();
}

void ClipboardX11::put(const CharString &p_text) {
	{
		std::lock_guard<std::mutex> lock(mutex);
		owned = p_text;
	}
	XSetSelectionOwner(display, clipboard_atom, window, CurrentTime);
	// A round trip, so the selection is ours before anyone can ask for it.
	XSync(display, False);
}

String ClipboardX11::get() {
	Window owner = XGetSelectionOwner(display, clipboard_atom);
	if (owner == None)
		return String();
	std::unique_lock<std::mutex> lock(mutex);
	if (owner == window)
		return String(owned.get_data());
	if (reply)
		XFree(reply);
	reply = nullptr;
	reply_ready = false;
	lock.unlock();

	XConvertSelection(display, clipboard_atom, utf8_atom, transfer_atom, window, CurrentTime);
	XFlush(display);

	lock.lock();
	reply_cond.wait_for(lock, reply_timeout, [this] { return reply_ready; });
	String text;
	if (reply) {
		text = String::from_utf8(reinterpret_cast<const char *>(reply));
		XFree(reply);
		reply = nullptr;
	}
	return text;
}

ClipboardX11::ClipboardX11(Display *p_display) :
		display(p_display),
		running(false),
		reply_ready(false),
		reply(nullptr) {
	window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
	clipboard_atom = XInternAtom(display, "CLIPBOARD", False);
	utf8_atom = XInternAtom(display, "UTF8_STRING", False);
	targets_atom = XInternAtom(display, "TARGETS", False);
	transfer_atom = XInternAtom(display, "ENGINE_CLIPBOARD", False);
	quit_atom = XInternAtom(display, "ENGINE_CLIPBOARD_QUIT", False);
	XExtCodes *codes = XAddExtension(display);
	if (codes)
		XESetError(display, codes->extension, ignore_error);
	XFlush(display);
	running = pthread_create(&event_thread, nullptr, event_loop, this) == 0;
}

ClipboardX11::~ClipboardX11() {
	if (running) {
		XEvent quit;
		std::memset(&quit, 0, sizeof(quit));
		quit.xclient.type = ClientMessage;
		quit.xclient.window = window;
		quit.xclient.message_type = quit_atom;
		quit.xclient.format = 32;
		XSendEvent(display, window, False, NoEventMask, &quit);
		XFlush(display);
		pthread_join(event_thread, nullptr);
	}
	if (reply)
		XFree(reply);
	XDestroyWindow(display, window);
	XCloseDisplay(display);
}
