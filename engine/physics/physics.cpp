#include "physics/physics.h"

void Physics::register_body(PhysicsBody *p_body) {
	ERR_FAIL_COND(p_body->_ps != 0 && p_body->_ps != this);
	if (p_body->_ps == this)
		return;
	body_list.push_back(p_body);
	p_body->_ps = this;
}

void Physics::remove_body(PhysicsBody *p_body) {
	if (p_body->_ps != this)
		return;
	body_list.erase(body_list.find(p_body));
	p_body->_ps = nullptr;
}

Physics::~Physics() {
	for (List<PhysicsBody *>::Iterator *e = body_list.begin(); e; e = e->next())
		e->get()->_ps = nullptr;
}
