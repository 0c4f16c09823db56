#include "types/signals/signal_target.h"

#include "types/signals/signals.h"

void SignalTarget::link_connection(Link *p_link, SignalBase *p_signal) {
	p_link->signal = p_signal;
	p_link->prev = nullptr;
	p_link->next = links;
	if (links)
		links->prev = p_link;
	links = p_link;
}

void SignalTarget::unlink_connection(Link *p_link) {
	(p_link->prev ? p_link->prev->next : links) = p_link->next;
	if (p_link->next)
		p_link->next->prev = p_link->prev;
	p_link->prev = nullptr;
	p_link->next = nullptr;
}

// Each round drops every connection of the first link's signal, that link
// included, so the list shrinks until it is empty.
void SignalTarget::clear_connections() {
	while (links)
		links->signal->disconnect_target(this);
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
