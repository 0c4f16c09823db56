// one object's dependency walk, done by its serialize during a save
#include "types/iapi/deferred_dependencies.h"

DeferredDependencies::DeferredDependencies(const IAPI *p_object, List<ObjID> *p_list) :
		object(p_object), list(p_list), outer(innermost) {
	innermost = this;
}

DeferredDependencies::~DeferredDependencies() {
	innermost = outer;
}

bool DeferredDependencies::defer(const IAPI *p_object, List<ObjID> *p_list) {
	DeferredDependencies *scope = innermost;
	if (!scope || scope->object != p_object || scope->list != p_list || scope->state != OPEN)
		return false;
	scope->state = WAITING;
	return true;
}

List<ObjID> *DeferredDependencies::take(const IAPI *p_object) {
	DeferredDependencies *scope = innermost;
	if (!scope || scope->object != p_object || scope->state != WAITING)
		return nullptr;
	scope->state = DONE;
	return scope->list;
}

void DeferredDependencies::finish() {
	if (state != WAITING)
		return;
	state = DONE; // the walk below is a plain one
	object->IAPI::get_dependency_list(list);
}
