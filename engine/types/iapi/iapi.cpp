#include "types/iapi/iapi.h"

#include "fileio/deserializer.h"
#include "fileio/serializer.h"
#include "types/error_macros.h"
#include "types/iapi/deferred_dependencies.h"
#include "types/iapi/iobj_on_demand.h"
#include "types/iapi/property_list_memo.h"

namespace {

// The unsaved objects whose dependencies are being collected, innermost
// first; the marks live on the stack of the walk. Objects that refer to each
// other would otherwise send the walk round the cycle forever.
class DependencyWalk {
	static inline const DependencyWalk *top = nullptr;
	const IAPI *object;
	const DependencyWalk *prev;

public:
	bool is_cycle() const {
		for (const DependencyWalk *w = prev; w; w = w->prev)
			if (w->object == object)
				return true;
		return false;
	}
	explicit DependencyWalk(const IAPI *p_object) :
			object(p_object), prev(top) { top = this; }
	~DependencyWalk() { top = prev; }
};

void add_dependency(const Variant &p_value, List<ObjID> *p_list) {
	IObjRef obj;
	if (p_value.get_type() == Variant::IOBJ)
		obj = p_value.get_IOBJ();
	else if (p_value.get_type() == Variant::IOBJ_OD)
		obj = p_value.get_IOBJ_OD().get();
	else
		return;

	IAPIRef iapi = obj;
	if (iapi.is_null())
		return;
	if (iapi->get_ID() == OBJ_INVALID_ID)
		iapi->get_dependency_list(p_list);
	else
		p_list->push_back(iapi->get_ID());
}

// The dependencies of one property's value: an array's are its elements'.
void add_dependencies_of(const Variant &p_value, List<ObjID> *p_list) {
	if (p_value.get_type() != Variant::VARIANT_ARRAY) {
		add_dependency(p_value, p_list);
		return;
	}
	for (int i = 0; i < p_value.size(); i++)
		add_dependency(p_value.array_get(i), p_list);
}

// Writes what IAPI::serialize writes. Where the object's dependency walk
// waits for it (r_dependencies, DeferredDependencies), every property is
// read, stored or not, and each value read yields its dependencies as the
// walk would have: in list order, inside the walk's mark, so that a cycle
// back to the object stops as it does there.
Error write_properties(IAPI *p_object, Serializer *p_serializer, int p_usage_flags, List<ObjID> *r_dependencies) {
	List<IAPI::PropertyInfo> listed;
	const List<IAPI::PropertyInfo> &properties = PropertyListMemo::properties_of(p_object, listed);
	p_serializer->add_string(PropertyListMemo::persisted_type_of(p_object));
	for (const List<IAPI::PropertyInfo>::Iterator *E = properties.begin(); E; E = E->next()) {
		const String &path = E->get().path;
		Variant value;
		if (r_dependencies) {
			value = p_object->get(path);
			add_dependencies_of(value, r_dependencies);
		}
		ERR_CONTINUE(path=="");
		if (!(p_usage_flags & E->get().usage_flags))
			continue;
		p_serializer->add_string(path);
		p_serializer->add_variant(r_dependencies ? value : p_object->get(path));
	}
	p_serializer->add_string("");
	return OK;
}

} // namespace

IAPI::PropertyHint IAPI::get_property_hint(String p_path) const {
	return PropertyHint();
}

Variant IAPI::call(String p_method, const List<Variant> &p_params) {
	return Variant();
}

void IAPI::get_method_list(List<MethodInfo> *p_list) const {
}

void IAPI::get_dependency_list(List<ObjID> *p_list) const {
	DependencyWalk walk(this);
	if (walk.is_cycle() || DeferredDependencies::defer(this, p_list))
		return;

	List<PropertyInfo> listed;
	const List<PropertyInfo> &properties = PropertyListMemo::properties_of(this, listed);
	for (const List<PropertyInfo>::Iterator *E = properties.begin(); E; E = E->next())
		add_dependencies_of(get(E->get().path), p_list);
}

void IAPI::call_changed_signal(String p_path) {
	property_changed_signal.call(p_path);
}

Error IAPI::serialize(Serializer *p_serializer, int p_usage_flags) {
	List<ObjID> *dependencies = DeferredDependencies::take(this);
	if (!dependencies)
		return write_properties(this, p_serializer, p_usage_flags, nullptr);
	DependencyWalk walk(this);
	return write_properties(this, p_serializer, p_usage_flags, dependencies);
}

// A failed stream stops the reading: what follows a failure is not data.
Error IAPI::deserialize(Deserializer *p_deserializer) {
	p_deserializer->get_name();
	for (String path = p_deserializer->get_name(); !path.empty() && !p_deserializer->get_error(); path = p_deserializer->get_name()) {
		Variant value;
		p_deserializer->get_variant(value);
		if (p_deserializer->get_error())
			break;
		set(path, value);
	}
	return p_deserializer->get_error() ? ERR_FILE_CORRUPT : OK;
}

Error IAPI::serialize_creation_params(Serializer *p_serializer) const {
	List<PropertyInfo> listed;
	const List<PropertyInfo> &properties = PropertyListMemo::properties_of(this, listed);
	for (const List<PropertyInfo>::Iterator *E = properties.begin(); E; E = E->next()) {
		if (!(E->get().usage_flags & PropertyInfo::USAGE_CREATION_PARAM))
			continue;
		p_serializer->add_string(E->get().path);
		p_serializer->add_variant(get(E->get().path));
	}
	p_serializer->add_string("");
	return OK;
}

Error IAPI::deserialize_creation_params(Deserializer *p_deserializer, Table<String, Variant> *r_params) {
	for (String path = p_deserializer->get_name(); !path.empty() && !p_deserializer->get_error(); path = p_deserializer->get_name()) {
		r_params->set(path, Variant());
		p_deserializer->get_variant(r_params->get(path));
	}
	return p_deserializer->get_error() ? ERR_FILE_CORRUPT : OK;
}
