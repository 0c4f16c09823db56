/*
 * Draws the scene from a node's global matrix through a stored projection. The constructor ties
 * private handlers to the object's signals, so the projection can be read and set by name and the
 * camera made current by name. Drawing passes both matrices to the renderer, then starts the
 * spatial indexer.
 */
#include "scene/nodes/camera_node.h"

#include "render/renderer.h"
#include "render/spatial_indexer.h"
#include "scene/main/scene_main_loop.h"

CameraNode::CameraNode() {
	projection.set_projection(60, 1.3333334, 0.1, 100);
	Method2<const String &, const Variant &> set_method;
	set_method.set(this, &CameraNode::_set);
	set_signal.connect(set_method);
	Method2<const String &, Variant &> get_method;
	get_method.set(this, &CameraNode::_get);
	get_signal.connect(get_method);
	Method1<List<IAPI::PropertyInfo> *> list_method;
	list_method.set(this, &CameraNode::_get_property_list);
	get_property_list_signal.connect(list_method);
	Method3<const String &, const List<Variant> &, Variant &> call_method;
	call_method.set(this, &CameraNode::_call);
	call_signal.connect(call_method);
	Method1<List<IAPI::MethodInfo> *> methods_method;
	methods_method.set(this, &CameraNode::_get_method_list);
	get_method_list_signal.connect(methods_method);
}

void CameraNode::set_as_current() {
	SceneMainLoop *loop = SceneMainLoop::get_singleton();
	ERR_FAIL_COND(!loop);
	loop->set_current_camera(IRef<CameraNode>(this));
}

void CameraNode::render() {
	Renderer *renderer = Renderer::get_singleton();
	ERR_FAIL_COND(!renderer);
	SpatialIndexer *indexer = renderer->get_spatial_indexer();
	ERR_FAIL_COND(!indexer);
	// Both matrices must be in place before the indexer runs, because nodes read them while
	// drawing: MeshNode::draw fetches MATRIX_CAMERA back to pick its level of detail.
	renderer->render_set_matrix(Renderer::MATRIX_PROJECTION, projection);
	renderer->render_set_matrix(Renderer::MATRIX_CAMERA, get_global_matrix());
	indexer->render();
}

void CameraNode::_set(const String &p_path, const Variant &p_value) {
	// Other names are left alone, so handlers on the same signal can answer for them.
	if (p_path == "projection_matrix")
		projection = p_value.get_matrix4();
}

void CameraNode::_get(const String &p_path, Variant &r_value) {
	if (p_path == "projection_matrix")
		r_value = projection;
}

void CameraNode::_get_property_list(List<IAPI::PropertyInfo> *p_list) {
	p_list->push_back(IAPI::PropertyInfo(Variant::MATRIX4, "projection_matrix"));
}

void CameraNode::_call(const String &p_method, const List<Variant> &p_params, Variant &r_result) {
	// Takes no parameters and leaves r_result as it came.
	if (p_method == "set_as_current")
		set_as_current();
}

void CameraNode::_get_method_list(List<IAPI::MethodInfo> *p_list) {
	p_list->push_back(IAPI::MethodInfo("set_as_current"));
}
