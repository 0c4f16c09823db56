#include "types/signals/signal_target.h"

#include "types/signals/signals.h"

void SignalTarget::link_connection(Link *p_link, SignalBase *p_signal) {
	p_link->signal = p_signal;
	p_link->newer = nullptr;
	p_link->older = links;
	if (links)
		links->newer = p_link;
	links = p_link;
}

void SignalTarget::unlink_connection(Link *p_link) {
	(p_link->newer ? p_link->newer->older : links) = p_link->older;
	if (p_link->older)
		p_link->older->newer = p_link->newer;
	p_link->newer = nullptr;
	p_link->older = nullptr;
}

// Each round drops the newest connection, which unlinks it, so the list
// shrinks until it is empty; no signal's whole list is searched.
void SignalTarget::clear_connections() {
	while (links)
		links->signal->drop_connection(links);
}

SignalTarget::SignalTarget() :
		links(nullptr) {
}

SignalTarget::SignalTarget(const SignalTarget &) :
		links(nullptr) {
}

SignalTarget::~SignalTarget() {
	clear_connections();
}
