#include "physics/broad_phase_basic.h"

#include <cmath>
#include <typeinfo>

#include "collision/sphere_volume.h"
#include "os/memory.h"
#include "physics/narrow_pair.h"
#include "physics/physics_body.h"

namespace {

// Gathers the contacts of one volume query into the caller's array, each
// tagged with the body it was found against; contacts past the capacity
// are dropped.
class SimpleContactHandler : public VolumeContactHandler {
	BroadPhase::ContactData *contacts;
	int *count;
	int max;

public:
	PhysicsBody *against = nullptr;

	// dir runs from the found body's surface to the query volume's. A pure
	// body reports its own point first, a separator the query volume's.
	void add_contact(const Vector3 *p_points, bool p_valid) override {
		if (!p_valid || *count >= max)
			return;
		BroadPhase::ContactData &c = contacts[(*count)++];
		c.against = against;
		c.dir = against->is_pure_collision() ? p_points[1] - p_points[0] : p_points[0] - p_points[1];
	}

	SimpleContactHandler(BroadPhase::ContactData *p_contacts, int *r_count, int p_max) :
			contacts(p_contacts), count(r_count), max(p_max) { *count = 0; }
};

// The box a body is filed with: its own, a flat side given a hair of
// thickness. Most boxes have none flat, and are taken as they are: inline,
// as every moving body asks it every step.
inline Rect3 filed_box(const Rect3 &p_aabb) {
	if (p_aabb.size.x > 0 && p_aabb.size.y > 0 && p_aabb.size.z > 0)
		return p_aabb;
	return p_aabb.with_flat_sides_thickened();
}

// Whether a ball moves so little in the step, compared with its size,
// that cast_along would surely not cast it: its velocity times the step is
// under a third of the radius, and its centre lies within 2^20 radii of the
// origin. cast_along rounds the ball's depth, twice the radius, by at most
// an eighth of the radius there, so the third of it that it asks to be
// exceeded is still above 0.6 radii. Without the square root and the
// division cast_along needs; NaNs fail the test and leave it to cast_along.
inline bool ball_moves_little(const SphereVolume &p_ball, const Vector3 &p_center, const Vector3 &p_velocity, float p_step) {
	float radius = p_ball.get_radius();
	float reach = std::fabs(p_center.x) + std::fabs(p_center.y) + std::fabs(p_center.z);
	return p_velocity.squared_length() * (p_step * p_step) * 9 < radius * radius && reach < radius * 1048576.0f;
}

bool same_object(const IRefBase &p_a, const IRefBase &p_b) {
	return p_a.get_shared() && p_a.get_shared() == p_b.get_shared();
}

// Counts a pass over the records for the life of the scope, also when a
// script error unwinds through a pair announcement.
class RecordWalk {
	int &walks;

public:
	explicit RecordWalk(int &r_walks) :
			walks(r_walks) { walks++; }
	~RecordWalk() { walks--; }
	RecordWalk(const RecordWalk &) = delete;
	RecordWalk &operator=(const RecordWalk &) = delete;
};

} // namespace

PhysicsBody *BroadPhaseBasic::fetch_buffer[FETCH_MAX + 1];
int BroadPhaseBasic::fetch_cursor = 0;

// A body at rest keeps the box it is filed with, where a move would change
// nothing: the octree is left alone.
void BroadPhaseBasic::BodyData::on_transform_changed() {
	Rect3 box = filed_box(read_aabb(reads_own()));
	if (box == element->aabb && !element->owners.empty())
		return;
	broad_phase->octree.move(element, box);
	broad_phase->tree_edits++;
}

BroadPhase *BroadPhaseBasic::create_broad_phase_basic() {
	return memnew(BroadPhaseBasic);
}

void BroadPhaseBasic::make_default() {
	create_func = create_broad_phase_basic;
}

// The octree stores only boxes with volume: a flat body (a floor quad) is
// filed with a hair of thickness (filed_box), so moving bodies still find it.
void BroadPhaseBasic::register_body(PhysicsBody *p_body) {
	ERR_FAIL_COND(!p_body); // scripts reach the broad phase directly
	BodyElement *element = octree.create_element(filed_box(p_body->get_aabb()));
	ERR_FAIL_COND(!element);
	tree_edits++;
	element->data.body = p_body;
	if (const RigidBody *rigid = dynamic_cast<const RigidBody *>(p_body)) {
		element->data.rigid = rigid;
		element->data.exact = typeid(*p_body) == typeid(RigidBody);
		IRef<Volume> volume = rigid->RigidBody::get_volume();
		if (!volume.is_null() && typeid(*volume.ptr()) == typeid(SphereVolume))
			element->data.ball = static_cast<const SphereVolume *>(volume.ptr());
	}
	element->data.broad_phase = this;
	element->data.element = element;
	body_data_list.push_back(element);
	Method moved;
	moved.set(&element->data, &BodyData::on_transform_changed);
	p_body->transform_changed.connect(moved);
}

// The record goes with its own connection to the body's transform_changed;
// a script's listeners on that signal stay. During a pass over the records
// (a pair announcement's listener removing a body) the record leaves the
// octree and the signal at once but stays allocated, emptied, until the
// pass ends: the pass still holds it.
void BroadPhaseBasic::remove_body(PhysicsBody *p_body) {
	ERR_FAIL_COND(!p_body);
	Uint64 serial = p_body->get_serial();
	for (int i = 0; i < pair_map.size();) { // ending a pair erases entry i
		const BodyPairMap<PairData>::Entry &entry = pair_map.get(i);
		if (entry.key.holds(serial))
			end_pair(entry.value.pair);
		else
			i++;
	}
	for (List<BodyElement *>::Iterator *e = body_data_list.begin(); e; e = e->next()) {
		BodyElement *element = e->get();
		if (element->data.body != p_body)
			continue;
		tree_edits++;
		if (record_walks) {
			p_body->transform_changed.disconnect_target(&element->data);
			element->data.body = nullptr;
			element->data.rigid = nullptr;
			element->data.exact = false;
			element->data.ball = nullptr;
			emptied_records++;
			octree.remove(element);
			return;
		}
		octree.erase(element);
		body_data_list.erase(e);
		return;
	}
}

void BroadPhaseBasic::free_emptied_records() {
	if (!emptied_records)
		return;
	emptied_records = 0;
	for (List<BodyElement *>::Iterator *e = body_data_list.begin(); e;) {
		List<BodyElement *>::Iterator *next = e->next();
		if (!e->get()->data.body) {
			octree.erase(e->get());
			body_data_list.erase(e);
		}
		e = next;
	}
}

void BroadPhaseBasic::pre_process(float p_step) {
	for (List<BodyElement *>::Iterator *e = body_data_list.begin(); e; e = e->next()) {
		const BodyData &data = e->get()->data;
		PhysicsBody *io = data.body;
		if (!io)
			continue; // removed by a pass still running
		if (data.ball && data.reads_own() && ball_moves_little(*data.ball, data.rigid->own_transform().get_translation(), data.rigid->RigidBody::get_linear_velocity(), p_step))
			continue; // a resting ball, told without reading its motion: cast_ahead would answer none
		Vector3 impulse;
		PhysicsBody *res = cast_ahead(data, p_step, impulse);
		if (!res)
			continue;
		ERR_CONTINUE(res == io);
		io->apply_impulse(Vector3(), impulse);
	}
}

// Casts from the body's leading point along its motion over the step; a
// surface facing the motion asks for the impulse that makes the point end
// 0.001 past it. A body whose reads are its own fields is read at once;
// otherwise by calls, in an order that fetches no volume of a body at rest.
PhysicsBody *BroadPhaseBasic::cast_ahead(const BodyData &p_data, float p_step, Vector3 &r_impulse) {
	PhysicsBody *io = p_data.body;
	PhysicsBody::OwnMotion own;
	if (p_data.read_own_motion(own)) {
		if (own.inv_mass == 0 || own.pure_collision || !own.volume)
			return nullptr;
		if (typeid(*own.volume) == typeid(SphereVolume) && ball_moves_little(static_cast<const SphereVolume &>(*own.volume), own.transform->get_translation(), own.linear_velocity, p_step))
			return nullptr; // a resting ball: what cast_along would answer, sooner
		float speed = own.linear_velocity.length();
		PhysicsBody *res = cast_along(own.linear_velocity, speed, *own.volume, *own.transform, p_step, r_impulse);
		if (res)
			r_impulse = r_impulse / own.inv_mass;
		return res;
	}
	if (io->get_inv_mass() == 0 || io->is_pure_collision())
		return nullptr;
	Vector3 v = io->get_linear_velocity();
	float speed = v.length();
	if (speed < 0.00001)
		return nullptr; // a body at rest: its volume is not even fetched
	IRef<Volume> volume = io->get_volume();
	if (volume.is_null())
		return nullptr;
	PhysicsBody *res = cast_along(v, speed, *volume.operator->(), io->get_transform(), p_step, r_impulse);
	if (res)
		r_impulse = r_impulse / io->get_inv_mass();
	return res;
}

// Only a body that covers a third of its own depth is cast. r_velocity_change
// is written only on a hit.
PhysicsBody *BroadPhaseBasic::cast_along(const Vector3 &p_velocity, float p_speed, const Volume &p_volume, const Matrix4 &p_transform, float p_step, Vector3 &r_velocity_change) {
	if (p_speed < 0.00001)
		return nullptr;
	Vector3 dir = p_velocity / p_speed;
	float lo = 0, hi = 0;
	if (typeid(p_volume) == typeid(SphereVolume)) // most bodies at rest are balls: no call
		static_cast<const SphereVolume &>(p_volume).ball_range(dir, p_transform.get_translation(), lo, hi);
	else
		p_volume.project_range(dir, p_transform, lo, hi);
	if ((hi - lo) / 3 > p_speed * p_step)
		return nullptr;
	Vector3 support;
	int count = 0;
	p_volume.get_support(dir, p_transform, &support, count, 1);
	if (count < 1)
		return nullptr;
	Vector3 to = support + p_velocity * p_step;
	Vector3 point, normal;
	PhysicsBody *res = intersect_segment(support + dir * 0.01f, to, point, normal, PhysicsBody::FLAGS_COLLIDEABLE, IRef<IAPI>());
	if (!res || normal.dot(dir) >= 0)
		return nullptr;
	Vector3 target = point + dir * 0.001f;
	r_velocity_change = (target - to) / p_step;
	return res;
}

void BroadPhaseBasic::process(float p_step) {
	process_pass++;
	{
		RecordWalk walk(record_walks);
		for (List<BodyElement *>::Iterator *e = body_data_list.begin(); e; e = e->next())
			confirm_pairs_of(e->get());
	}
	if (!record_walks)
		free_emptied_records();
	retire_stale_pairs();
}

// Only moving bodies search, so two static bodies never pair. A body at
// rest among bodies at rest finds what it found before: its settled search
// confirms the same pairs without the walk.
void BroadPhaseBasic::confirm_pairs_of(BodyElement *p_element) {
	const BodyData &data = p_element->data;
	if (!data.body)
		return;
	bool own = data.reads_own();
	if (!data.searches(own))
		return;
	Rect3 box = data.read_aabb(own);
	const SettledSearch &settled = p_element->data.settled;
	if (!settled.holds(box, tree_edits, pair_edits)) {
		search_pairs_of(p_element, box);
		return;
	}
	for (int index : settled.pairs)
		pair_map.value_at(index).stamp = process_pass;
}

// A pair that exists was wanted when it was made: only a new one asks for
// a separator. A listener of a new pair may remove bodies, this one
// included: emptied records are skipped.
void BroadPhaseBasic::search_pairs_of(BodyElement *p_element, const Rect3 &p_box) {
	PhysicsBody *body = p_element->data.body;
	SettledSearch &settled = p_element->data.settled;
	settled.valid = true;
	settled.pairs.clear();
	BodyElement *results[MAX_QUERY_RESULTS];
	int count = octree.cull_aabb_near(p_element, p_box, results);
	for (int i = 0; i < count && p_element->data.body; i++) {
		PhysicsBody *other = results[i]->data.body;
		if (!other || other == body)
			continue;
		BodyPairKey key(body, other);
		int index = pair_map.index_of(key);
		if (index >= 0) {
			pair_map.value_at(index).stamp = process_pass;
			settled.valid = settled.valid && settled.pairs.push_back(index);
			continue;
		}
		settled.valid = false;
		if (!wants_pair(body, other))
			continue;
		create_pair(key, body, other);
		if (PairData *data = pair_map.getptr(key))
			data->stamp = process_pass;
	}
	settled.box = p_box;
	settled.tree_edits = tree_edits;
	settled.pair_edits = pair_edits;
}

bool BroadPhaseBasic::wants_pair(PhysicsBody *p_body, PhysicsBody *p_other) const {
	if (p_other->is_pure_collision())
		return true;
	IRef<Volume> mine = p_body->get_volume(), theirs = p_other->get_volume();
	return !mine.is_null() && !theirs.is_null() && separator_manager.find_separator(*theirs.operator->(), *mine.operator->());
}

// A pair that cannot be allocated or listed is left out altogether; the
// next pass tries again.
void BroadPhaseBasic::create_pair(const BodyPairKey &p_key, PhysicsBody *p_body, PhysicsBody *p_other) {
	NarrowPair *pair = memnew(NarrowPair(p_body, p_other, &separator_manager));
	if (!pair)
		return;
	narrow_pair_list.push_back(pair);
	if (!narrow_pair_list.back() || narrow_pair_list.back()->get() != pair) {
		memdelete(pair);
		return;
	}
	PairData data;
	data.pair = pair;
	data.entry = narrow_pair_list.back();
	if (!pair_map.set(p_key, data)) {
		narrow_pair_list.erase(data.entry);
		memdelete(pair);
		return;
	}
	pair_edits++;
	narrow_pair_created_signal.call(pair);
}

void BroadPhaseBasic::end_pair(NarrowPair *p_pair) {
	BodyPairKey key(p_pair->get_body_A(), p_pair->get_body_B());
	if (!pair_locks) {
		retire_pair(key);
		return;
	}
	p_pair->detach();
	pair_map.erase(key);
	pair_edits++;
	detached_pairs.push_back(p_pair);
}

void BroadPhaseBasic::unlock_pairs() {
	ERR_FAIL_COND(pair_locks <= 0);
	if (--pair_locks == 0)
		free_detached_pairs();
}

void BroadPhaseBasic::free_detached_pairs() {
	while (detached_pairs.begin()) {
		NarrowPair *pair = detached_pairs.begin()->get();
		narrow_pair_list.erase(pair);
		memdelete(pair);
		detached_pairs.pop_front();
	}
}

void BroadPhaseBasic::retire_pair(const BodyPairKey &p_key) {
	PairData *data = pair_map.getptr(p_key);
	if (!data)
		return;
	memdelete(data->pair);
	narrow_pair_list.erase(data->entry);
	pair_map.erase(p_key);
	pair_edits++;
}

// Sweeps the pairs in key order. A pair not confirmed in this pass lives
// on while the boxes still touch.
void BroadPhaseBasic::retire_stale_pairs() {
	for (int i = 0; i < pair_map.size();) { // ending a pair erases entry i
		const PairData &data = pair_map.get(i).value;
		NarrowPair *pair = data.pair;
		if (data.stamp == process_pass || pair->get_body_A()->get_aabb().intersects(pair->get_body_B()->get_aabb()))
			i++;
		else
			end_pair(pair);
	}
}

PhysicsBody *BroadPhaseBasic::intersect_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 &r_point, Vector3 &r_normal, int p_flags, IRef<IAPI> p_exclude) {
	BodyElement *candidates[MAX_QUERY_RESULTS];
	int count = octree.cull_segment(p_from, p_to, candidates);
	r_point = p_to;
	PhysicsBody *result = nullptr;
	for (int i = 0; i < count; i++) {
		PhysicsBody *body = candidates[i]->data.body;
		if (same_object(p_exclude, body->get_owner()))
			continue;
		if (!body->is_collidable() || !(body->get_flags() & p_flags))
			continue;
		Vector3 point, normal;
		if (!body->intersect_segment(p_from, p_to, point, normal))
			continue;
		if (point.squared_distance_to(p_from) < r_point.squared_distance_to(p_from)) {
			r_point = point;
			r_normal = normal;
			result = body;
		}
	}
	return result;
}

bool BroadPhaseBasic::is_query_candidate(PhysicsBody *p_body, const IRef<Volume> &p_volume, const Rect3 &p_aabb, int p_flags) {
	if (!p_body)
		return false; // removed by a pass still running
	IRef<Volume> own = p_body->get_volume();
	if (same_object(own, p_volume) || (own.is_null() && !p_body->is_pure_collision()))
		return false;
	return p_body->is_collidable() && (p_body->get_flags() & p_flags) && p_body->get_aabb().intersects(p_aabb);
}

void BroadPhaseBasic::intersect_volume_and_fetch_contacts(IRef<Volume> p_volume, const Matrix4 &p_transform, const Vector3 &p_unused, ContactData *r_contacts, int *r_count, int p_max, int p_flags) {
	SimpleContactHandler handler(r_contacts, r_count, p_max);
	ERR_FAIL_COND(p_volume.is_null());
	Rect3 aabb = p_volume->compute_AABB(p_transform);
	for (List<BodyElement *>::Iterator *e = body_data_list.begin(); e; e = e->next()) {
		PhysicsBody *body = e->get()->data.body;
		if (!is_query_candidate(body, p_volume, aabb, p_flags))
			continue;
		handler.against = body;
		if (body->is_pure_collision()) {
			float friction = 1.0f, bounce = 0.0f;
			body->collide_volume(p_volume, p_transform, &handler, friction, bounce);
		} else
			separator_manager.separate(*p_volume.operator->(), p_transform, *body->get_volume().operator->(), body->get_transform(), &handler);
	}
}

int BroadPhaseBasic::intersect_volumes_fetch(IRef<Volume> p_volume, const Matrix4 &p_transform, int p_flags) {
	ERR_FAIL_COND_V(p_volume.is_null(), 0);
	fetch_cursor = 0;
	Rect3 aabb = p_volume->compute_AABB(p_transform);
	int count = 0;
	for (List<BodyElement *>::Iterator *e = body_data_list.begin(); e; e = e->next()) {
		if (!is_query_candidate(e->get()->data.body, p_volume, aabb, p_flags))
			continue;
		if (count == FETCH_MAX) { // the terminator takes the last place
			count = FETCH_MAX - 1;
			break;
		}
		fetch_buffer[count++] = e->get()->data.body;
	}
	fetch_buffer[count] = nullptr;
	return count + 1;
}

PhysicsBody *BroadPhaseBasic::intersect_volumes_next() {
	if (fetch_cursor >= FETCH_MAX)
		return nullptr;
	PhysicsBody *body = fetch_buffer[fetch_cursor];
	if (body) // the cursor stays on the end, so null repeats
		fetch_cursor++;
	return body;
}

// Detached pairs have left the map already; they go when the walk ends.
void BroadPhaseBasic::clear_narrow_pair_list() {
	while (pair_map.size())
		end_pair(pair_map.get(0).value.pair);
}

// Registration order is lookup order: the first separator that accepts a
// pair handles it, so the general and concave separators come last.
BroadPhaseBasic::BroadPhaseBasic() {
	separator_manager.register_separator(&pill_pill_separator);
	separator_manager.register_separator(&plane_separator);
	separator_manager.register_separator(&pill_convex_separator);
	separator_manager.register_separator(&convex_separator);
	separator_manager.register_separator(&sphere_separator);
	separator_manager.register_separator(&sphere_convex_separator);
	separator_manager.register_separator(&gjk_separator);
	separator_manager.register_separator(&concave_separator);
}

// Whatever the world left registered goes too, pairs first.
BroadPhaseBasic::~BroadPhaseBasic() {
	pair_locks = 0;
	clear_narrow_pair_list();
	free_detached_pairs();
	while (body_data_list.begin()) {
		octree.erase(body_data_list.begin()->get());
		body_data_list.pop_front();
	}
}
