// survival of frames and windows across handlers
#include "gui/base/life_watch.h"

namespace GUI {

// Keeps a doubly linked list of living watches, newest first: construction links one in,
// destruction unlinks it from any position, and a destroyed object's address flags every match.
LifeWatch *LifeWatch::first = nullptr;

void LifeWatch::object_destroyed(const void *p_object) {
	for (LifeWatch *w = first; w; w = w->next) {
		if (w->object == p_object)
			w->destroyed = true;
	}
}

LifeWatch::LifeWatch(const void *p_object) :
		object(p_object), next(first) {
	if (first)
		first->prev = this;
	first = this;
}

LifeWatch::~LifeWatch() {
	(prev ? prev->next : first) = next;
	if (next)
		next->prev = prev;
}

} // namespace GUI
