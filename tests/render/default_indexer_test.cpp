/*
 * Drives a DefaultIndexer against a recording renderer and checks which scene objects it reports,
 * in what order and with which lights. A render reads the projection and camera matrices from the
 * renderer, runs the visible callbacks of the objects in view, and only then their draw callbacks.
 * Each Drawable writes its callbacks to the fixture's shared log, while the renderer keeps its own
 * record of calls and light lists. Drawables can add lights or remove one another from inside a
 * callback, which tests changes made in the middle of a pass.
 */
#include "render/default_indexer.h"
#include "drivers/posix/time_posix.h"
#include "render_test_support.h"

namespace {

class DefaultIndexerTest;

// A scene object in the index: it logs its callbacks and may act in them.
class Drawable : public SignalTarget {
public:
	std::vector<std::string> *log = nullptr;
	std::string name;
	// Non-null only while the object is in the index; whoever removes it must reset this pointer.
	SpatialObject *object = nullptr;
	std::vector<IRef<Light> > lights_to_add; // added in the visible callback
	DefaultIndexer *indexer = nullptr;
	Drawable *remove_in_draw = nullptr; // removed from the index when drawn

	void visible(const SpatialRenderData &p_data) {
		log->push_back(name + " visible");
		// Lights are added here and not in draw, since the visible callbacks come before the
		// drawing that uses the lights.
		for (const IRef<Light> &l : lights_to_add)
			indexer->add_light(l);
	}
	void draw(const SpatialRenderData &p_data) {
		log->push_back(name + " draw");
		if (remove_in_draw && remove_in_draw->object) {
			indexer->remove_spatial_object(remove_in_draw->object);
			// Cleared so that neither detach nor a later draw removes the same object a second
			// time.
			remove_in_draw->object = nullptr;
		}
	}
	// Both callbacks are bound to this instance, so it has to be detached before it is destroyed
	// if the index may still render.
	void attach(DefaultIndexer *p_indexer, const Rect3 &p_box) {
		indexer = p_indexer;
		object = indexer->create_spatial_object();
		Method1<const SpatialRenderData &> m;
		m.set(this, &Drawable::visible);
		object->set_visible_callback(m);
		m.set(this, &Drawable::draw);
		object->set_draw_callback(m);
		object->set_AABB(p_box);
	}
	void detach() {
		// An object already removed in a draw callback has a null pointer here and is left alone.
		if (object)
			indexer->remove_spatial_object(object);
		object = nullptr;
	}
};

class DefaultIndexerTest : public RenderTest {
protected:
	TimePosix time; // moves are timed
	DefaultIndexer *indexer = nullptr;
	std::vector<std::string> log;
	std::vector<Drawable *> drawables;

	void SetUp() override {
		RenderTest::SetUp();
		indexer = new DefaultIndexer;
	}
	void TearDown() override {
		// The order matters: detach needs a living indexer, so the drawables go first, then the
		// indexer, and the base fixture last.
		for (Drawable *d : drawables) {
			d->detach();
			delete d;
		}
		delete indexer;
		RenderTest::TearDown();
	}

	// Puts a unit cube centred on p_center into the index. The fixture owns the result, which
	// stays valid until TearDown.
	Drawable *add(const std::string &p_name, const Vector3 &p_center) {
		Drawable *d = new Drawable;
		d->log = &log;
		d->name = p_name;
		d->attach(indexer, Rect3(p_center - Vector3(0.5, 0.5, 0.5), Vector3(1, 1, 1)));
		drawables.push_back(d);
		return d;
	}

	// The shared view: a camera at (0, 0, 5) looking down -Z.
	void look_from_front() {
		Matrix4 projection, camera;
		projection.set_projection(60, 1, 0.1, 100);
		camera.load_translate(0, 0, 5);
		r()->render_set_matrix(Renderer::MATRIX_PROJECTION, projection);
		r()->render_set_matrix(Renderer::MATRIX_CAMERA, camera);
		// Drops the record of the two matrix calls, so tests can compare the calls of the render
		// alone.
		renderer->get()->calls.clear();
	}

	IRef<Light> light_at(const Vector3 &p_position, real_t p_range) {
		IRef<Light> l = r()->create_light();
		Matrix4 m;
		m.load_translate(p_position);
		l->set_matrix(m);
		l->set_range(p_range);
		return l;
	}
};

// The matrix convention every subsystem relies on: the camera matrix maps
// camera to world, and a point in front of the camera is in view.
TEST_F(DefaultIndexerTest, CameraCullsInFrontInAndBehindOut) {
	// The camera stands at z = 5. The first cube is 5 units ahead of it and the second 5 units
	// behind. At a distance of 5 a 60 degree view reaches about 5 * tan 30° = 2.9 to each side,
	// far short of x = 40.
	add("front", Vector3(0, 0, 0));
	add("behind", Vector3(0, 0, 10));
	add("aside", Vector3(40, 0, 0));
	look_from_front();
	indexer->render();
	EXPECT_EQ(log, (std::vector<std::string>{ "front visible", "front draw" }));
	// The light list is sent even when it is empty, and the fog is set both before and after the
	// scene.
	EXPECT_EQ(renderer->get()->calls, (std::vector<std::string>{ "render_set_fog 0 0 0 0 0 (0,0,0,255) 0", "render_scene_begin", "render_set_lights 0", "render_scene_end", "render_set_fog 0 0 0 0 0 (0,0,0,255) 0" }));
	expect_no_reports();
}

TEST_F(DefaultIndexerTest, NothingInViewRecordsNothing) {
	int scene_signals = 0;
	struct Counter : SignalTarget {
		int *count;
		void hit() { (*count)++; }
	} counter;
	counter.count = &scene_signals;
	Method m;
	m.set(&counter, &Counter::hit);
	indexer->render_scene_signal.connect(m);
	look_from_front();
	indexer->render(); // empty tree
	// A tree with objects but none in view must behave like an empty one: no renderer calls, no
	// callbacks and no scene signal.
	add("behind", Vector3(0, 0, 10));
	indexer->render();
	EXPECT_TRUE(renderer->get()->calls.empty());
	EXPECT_TRUE(log.empty());
	EXPECT_EQ(scene_signals, 0);
	add("front", Vector3());
	indexer->render();
	// Still 1 after three renders: only the last one had something to draw.
	EXPECT_EQ(scene_signals, 1);
	expect_no_reports();
}

TEST_F(DefaultIndexerTest, GlobalLightsComeFirstAndEightAtMost) {
	Drawable *d = add("front", Vector3());
	// At x = 100 with range 1 these lights cannot reach the object, yet they must be listed,
	// because global lights are not tested for reach.
	IRef<Light> globals[3] = { light_at(Vector3(100, 0, 0), 1), light_at(Vector3(100, 0, 0), 1), light_at(Vector3(100, 0, 0), 1) };
	std::vector<IRef<Light> > own;
	for (int i = 0; i < 10; i++)
		own.push_back(light_at(Vector3(0, 1, 0), 2));
	d->lights_to_add.assign(own.begin(), own.begin() + 3);
	indexer->add_global_light(globals[0]);
	indexer->add_global_light(globals[1]);
	// The repeated light must not take a second slot: the first list holds 2 global and 3 own
	// lights, 5 in all.
	indexer->add_global_light(globals[0]); // already in a slot
	look_from_front();
	indexer->render();
	ASSERT_EQ(renderer->get()->light_lists.size(), 1u);
	EXPECT_EQ(renderer->get()->light_lists[0], (std::vector<const Light *>{ globals[0].ptr(), globals[1].ptr(), own[0].ptr(), own[1].ptr(), own[2].ptr() }));

	d->lights_to_add = own;
	// Now 3 global and 10 own lights compete for 8 places. The global ones go in first, which
	// leaves 5 for the object's own, taken in the order they were added.
	indexer->add_global_light(globals[2]);
	indexer->render();
	ASSERT_EQ(renderer->get()->light_lists.size(), 2u);
	EXPECT_EQ(renderer->get()->light_lists[1], (std::vector<const Light *>{ globals[0].ptr(), globals[1].ptr(), globals[2].ptr(), own[0].ptr(), own[1].ptr(), own[2].ptr(), own[3].ptr(), own[4].ptr() }));

	indexer->remove_global_light(globals[0]);
	indexer->remove_global_light(globals[1]);
	indexer->remove_global_light(globals[2]);
	d->lights_to_add.clear(); // last pass's lights are stale now
	indexer->render();
	EXPECT_TRUE(renderer->get()->light_lists[2].empty());
	expect_no_reports();
}

// An object's lights hold for the pass that added them: a later pass where
// no light reaches it draws it with the global lights alone.
TEST_F(DefaultIndexerTest, LightsOfAnEarlierPassAreNotKept) {
	Drawable *d = add("front", Vector3());
	IRef<Light> global = light_at(Vector3(100, 0, 0), 1);
	IRef<Light> own = light_at(Vector3(0, 1, 0), 2);
	indexer->add_global_light(global);
	look_from_front();
	// The middle pass fails if the own light lingers from the first, and the last shows that it
	// can be added again without appearing twice.
	struct Pass {
		bool own_light;
		std::vector<const Light *> expected;
	} passes[] = {
		{ true, { global.ptr(), own.ptr() } },
		{ false, { global.ptr() } },
		{ true, { global.ptr(), own.ptr() } },
	};
	for (size_t i = 0; i < sizeof(passes) / sizeof(passes[0]); i++) {
		// Puts the pass number in failure messages, as all passes share the same assertions.
		SCOPED_TRACE(i);
		d->lights_to_add.clear();
		if (passes[i].own_light)
			d->lights_to_add.push_back(own);
		indexer->render();
		ASSERT_EQ(renderer->get()->light_lists.size(), i + 1);
		EXPECT_EQ(renderer->get()->light_lists[i], passes[i].expected);
	}
	expect_no_reports();
}

TEST_F(DefaultIndexerTest, ObjectRemovedByAnotherDrawCallbackIsSkippedAndFreedAfterTheRender) {
	Drawable *first = add("first", Vector3(-0.2, 0, 0));
	Drawable *second = add("second", Vector3(0.2, 0, 0));
	// Each would remove the other, so whichever is drawn first wins. The order of drawing is left
	// open, which is why the check below looks at the callback and not at the name.
	first->remove_in_draw = second;
	second->remove_in_draw = first;
	look_from_front();
	indexer->render();
	ASSERT_EQ(log.size(), 3u); // both visible, then only the one drawn first
	EXPECT_EQ(log[2].substr(log[2].size() - 4), "draw");
	log.clear();
	indexer->render();
	// Only the survivor is left, with one visible and one draw entry. Its target's pointer is null
	// by now, so it removes nothing more.
	EXPECT_EQ(log.size(), 2u);
	expect_no_reports();
}

TEST_F(DefaultIndexerTest, SegmentQueryReturnsOwnersAndSkipsEmptyBoxes) {
	Drawable *hit = add("hit", Vector3(0, 0, 0));
	Drawable *hidden = add("hidden", Vector3(0, 0, 2));
	Drawable *ownerless = add("ownerless", Vector3(0, 0, 4));
	IRef<Light> owner = r()->create_light();
	hit->object->set_owner(owner.ptr());
	hidden->object->set_owner(owner.ptr());
	// An empty box takes the object out of queries although it lies on the segment and has an
	// owner.
	hidden->object->set_AABB(Rect3()); // hidden node
	List<IAPIRef> found;
	// Off the node faces at x = 0 and y = 0, which a segment lying in
	// them does not cross.
	indexer->get_objects_in_segment(Vector3(0.1, 0.1, -10), Vector3(0.1, 0.1, 10), &found);
	// The hit and the ownerless object. An object without an owner still adds an entry, so the
	// loop finds the owner only once among the two.
	ASSERT_EQ(found.size(), 2);
	int owned = 0;
	for (List<IAPIRef>::Iterator *e = found.begin(); e; e = e->next())
		owned += e->get().ptr() == owner.ptr();
	EXPECT_EQ(owned, 1);
	indexer->get_objects_in_segment(Vector3(), Vector3(1, 1, 1), nullptr);
	EXPECT_EQ(report_messages(), std::vector<std::string>{ "Condition ' !objects ' failed." });
	take_reports();
	(void)ownerless;
}

TEST_F(DefaultIndexerTest, NewDrawCallbackReplacesTheOldOne) {
	Drawable *d = add("d", Vector3());
	// Never attached to the index; it only lends its draw method. It is gone before TearDown runs,
	// so no render may follow this test's own.
	Drawable other;
	other.log = &log;
	other.name = "other";
	Method1<const SpatialRenderData &> m;
	m.set(&other, &Drawable::draw);
	d->object->set_draw_callback(m);
	look_from_front();
	indexer->render();
	// Replacing the draw callback leaves the visible callback with the old target.
	EXPECT_EQ(log, (std::vector<std::string>{ "d visible", "other draw" }));
}

TEST_F(DefaultIndexerTest, RenderWithoutRendererIsReported) {
	delete renderer;
	renderer = nullptr;
	indexer->render();
	EXPECT_EQ(report_messages(), std::vector<std::string>{ "Condition ' !r ' failed." });
	take_reports();
	// Installs a renderer again, so that the fixture does not finish with a null pointer.
	renderer = new RecordingRenderer::Install;
}

} // namespace
