#include "main/main_driver.h"

#include "animation/animation.h"
#include "animation/animation_set.h"
#include "audio/audio_sample.h"
#include "audio/audio_stream_ogg_vorbis.h"
#include "audio/audio_stream_xm.h"
#include "collision/convex_polygon_volume.h"
#include "collision/plane_volume.h"
#include "collision/sphere_volume.h"
#include "collision/triangle_mesh_volume.h"
#include "main/script_runner.h"
#include "os/memory.h"
#include "scene/nodes/animation_node.h"
#include "scene/nodes/camera_follow_node.h"
#include "scene/nodes/camera_fps_node.h"
#include "scene/nodes/camera_node.h"
#include "scene/nodes/collision_node.h"
#include "scene/nodes/dummy_node.h"
#include "scene/nodes/mesh_node.h"
#include "scene/nodes/particle_system_node.h"
#include "scene/nodes/primitive_list_node.h"
#include "scene/nodes/rigid_body_node.h"
#include "scene/nodes/scene_node.h"
#include "scene/nodes/skeleton_node.h"
#include "scene/nodes/spline_node.h"
#include "types/iapi/iapi_persist.h"
#include "types/script_detach.h"

namespace {

// The create function of a type that takes no creation parameters: a new
// object of the class as its default constructor makes it.
template <class T>
IAPIRef create_plain(const String &p_type, const Table<String, Variant> &p_params) {
	return IAPIRef(memnew(T));
}

// A type the start-up (or an earlier driver) registered already keeps its
// registration; registering it again would be reported as a fault.
void register_if_missing(IAPI_Persist *p_persist, const String &p_type, IAPI_InstanceFunc p_func, bool p_singleton,
		const IAPI::MethodInfo &p_creation_params = IAPI::MethodInfo(), const String &p_supplied_type = String()) {
	if (!p_persist->has_type(p_type))
		p_persist->register_type(p_type, p_func, p_singleton, p_creation_params, p_supplied_type);
}

// The description of a type's single creation parameter.
IAPI::MethodInfo creation_param(int p_type, const String &p_name) {
	IAPI::MethodInfo info;
	info.parameters.push_back(IAPI::MethodInfo::ParamInfo(p_type, p_name));
	return info;
}

// The stored counts a convex volume is rebuilt from.
IAPI::MethodInfo convex_creation_params() {
	IAPI::MethodInfo info = creation_param(Variant::INT, "face_count");
	info.parameters.push_back(IAPI::MethodInfo::ParamInfo(Variant::INT_ARRAY, "face_indices"));
	info.parameters.push_back(IAPI::MethodInfo::ParamInfo(Variant::INT, "vertex_count"));
	info.parameters.push_back(IAPI::MethodInfo::ParamInfo(Variant::INT, "edge_count"));
	return info;
}

// The engine's types that can be instanced by name and loaded from the
// object database. Each subsystem's types join as their classes come.
void register_creatable_types() {
	IAPI_Persist *persist = IAPI_Persist::get_singleton();
	ERR_FAIL_COND(!persist);
	register_if_missing(persist, "IAPIData", create_iapi_data, false);
	register_if_missing(persist, "Animation", Animation::IAPI_DEFAULT_INSTANCE_FUNC, true);
	register_if_missing(persist, "AnimationSet", create_plain<AnimationSet>, true);
	register_if_missing(persist, "AudioSample", AudioSample::IAPI_DEFAULT_INSTANCE_FUNC, true);
	register_if_missing(persist, "AudioStreamOGGVorbis", create_plain<AudioStreamOGGVorbis>, false, IAPI::MethodInfo(), "AudioStream");
	register_if_missing(persist, "AudioStreamXM", create_plain<AudioStreamXM>, false, IAPI::MethodInfo(), "AudioStream");
	register_if_missing(persist, "Node", create_plain<Node>, false);
	register_if_missing(persist, "DummyNode", create_plain<DummyNode>, false);
	register_if_missing(persist, "SceneNode", SceneNode::create, false);
	register_if_missing(persist, "CameraNode", create_plain<CameraNode>, false);
	register_if_missing(persist, "MeshNode", create_plain<MeshNode>, false);
	register_if_missing(persist, "SkeletonNode", create_plain<SkeletonNode>, false);
	register_if_missing(persist, "AnimationNode", create_plain<AnimationNode>, false);
	register_if_missing(persist, "PrimitiveListNode", create_plain<PrimitiveListNode>, false);
	register_if_missing(persist, "CollisionNode", create_plain<CollisionNode>, false);
	register_if_missing(persist, "RigidBodyNode", create_plain<RigidBodyNode>, false);
	register_if_missing(persist, "CameraFPSNode", create_plain<CameraFPSNode>, false);
	register_if_missing(persist, "CameraFollowNode", create_plain<CameraFollowNode>, false);
	register_if_missing(persist, "ParticleSystemNode", create_plain<ParticleSystemNode>, false);
	register_if_missing(persist, "SplineNode", create_plain<SplineNode>, false);
	register_if_missing(persist, "PlaneVolume", PlaneVolume::create, true, creation_param(Variant::PLANE, "plane"));
	register_if_missing(persist, "SphereVolume", SphereVolume::create, true, creation_param(Variant::REAL, "radius"));
	register_if_missing(persist, "ConvexPolygonVolume", ConvexPolygonVolume::create, true, convex_creation_params());
	register_if_missing(persist, "TriangleMeshVolume", TriangleMeshVolume::create, true);
}

} // namespace

Main *Main::singleton = nullptr;
Main::CreateFunc Main::create_func = nullptr;

// A driver that could not start is deleted by its create function, which
// cleared the singleton; the one before it is the singleton again.
Main *Main::create(const VideoMode &p_mode) {
	ERR_FAIL_COND_V(!create_func, 0);
	Main *previous = singleton;
	Main *driver = create_func(p_mode);
	if (!driver)
		singleton = previous;
	return driver;
}

Main *Main::get_singleton() {
	return singleton;
}

Main::Main() {
	register_creatable_types();
	singleton = this;
}

// Nothing may reach a destroyed driver through get_singleton() or a
// script's old reference.
Main::~Main() {
	script_detach(this);
	if (singleton == this)
		singleton = nullptr;
}
