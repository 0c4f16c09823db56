#ifndef IAPI_H
#define IAPI_H

#include "types/iapi/iref.h"
#include "types/list.h"
#include "types/signals/signals.h"
#include "types/table.h"
#include "types/variant.h"

class Deserializer;
class Serializer;

// The reflective interface of every persistent and scriptable object:
// properties read and written by path, editing hints, named calls and the
// stored objects it depends on, all without knowing the object's class.
class IAPI : public IObj {
	ObjID ID = OBJ_INVALID_ID; // written only by the object database

	friend class IAPI_DB;

public:
	struct PropertyInfo {
		enum {
			USAGE_GENERAL = 1,
			USAGE_DATABASE = 2,
			USAGE_EDITING = 4,
			USAGE_NETWORK = 8,
			USAGE_PERSISTENT = 16,
			USAGE_CREATION_PARAM = 32,
			USAGE_DEFAULT = USAGE_GENERAL + USAGE_DATABASE + USAGE_EDITING,
			USAGE_SERIALIZE = USAGE_GENERAL + USAGE_DATABASE + USAGE_NETWORK,
		};

		int type; // a Variant type id
		String path; // nested names use "/"
		Uint32 usage_flags; // USAGE_ bits

		PropertyInfo(int p_type = 0, String p_path = String(), Uint32 p_usage_flags = USAGE_DEFAULT) :
				type(p_type), path(p_path), usage_flags(p_usage_flags) {}
	};

	struct PropertyHint {
		enum {
			HINT_NONE,
			HINT_RANGE, // "min,max[,step]"
			HINT_ENUM, // labels of 0, 1, 2, ...
			HINT_FLAGS, // labels of bits 0, 1, 2, ...; empty for unused bits
			HINT_FILE, // filters separated by ";"
			HINT_IOBJ_TYPE, // type name the referenced object must have
			HINT_SCENE_PATH,
		};

		int type;
		String hint;
		String description;
		Variant default_value;

		PropertyHint(int p_type = HINT_NONE, String p_hint = String(), const Variant &p_default_value = Variant(), String p_description = String()) :
				type(p_type), hint(p_hint), description(p_description), default_value(p_default_value) {}
	};

	struct MethodInfo {
		struct ParamInfo {
			int type; // a Variant type id
			String name;
			PropertyHint hint;

			ParamInfo() :
					type(0) {}
			ParamInfo(int p_type, String p_name, const PropertyHint &p_hint = PropertyHint()) :
					type(p_type), name(p_name), hint(p_hint) {}
		};

		String name;
		List<ParamInfo> parameters;
		int return_type; // a Variant type id

		MethodInfo(String p_name = String()) :
				name(p_name), return_type(0) {}
	};

	// Emitted with a property path to tell listeners the property changed.
	Signal<Method1<const String &> > property_changed_signal;

	IOBJ_TYPE(IAPI, IObj)
	IAPI *as_iapi() override { return this; }
	ObjID get_ID() const override { return ID; }

	// Writes the persisted type name, then path and value of every property
	// whose usage shares a bit with p_usage_flags, then an empty path.
	virtual Error serialize(Serializer *p_serializer, int p_usage_flags);
	// Reads what serialize wrote into this object through set; the type
	// name is skipped, the caller made an object of the right type.
	virtual Error deserialize(Deserializer *p_deserializer);

	virtual void set(String p_path, const Variant &p_value) = 0;
	virtual Variant get(String p_path) const = 0;
	virtual void get_property_list(List<PropertyInfo> *p_list) const = 0;
	virtual PropertyHint get_property_hint(String p_path) const;
	virtual Variant call(String p_method, const List<Variant> &p_params);
	virtual void get_method_list(List<MethodInfo> *p_list) const;
	// Appends the ids of the stored objects this one refers to through its
	// properties; an unsaved referenced object contributes its own
	// dependencies instead of an id. Inside a save, this walk into the
	// store's list waits for the object's serialize, which reads each value
	// once for both (DeferredDependencies): an override that calls it finds
	// the ids there only once the object has serialized.
	virtual void get_dependency_list(List<ObjID> *p_list) const;

	void call_changed_signal(String p_path);
	// The creation parameters as path/value pairs closed by an empty path.
	Error serialize_creation_params(Serializer *p_serializer) const;
	static Error deserialize_creation_params(Deserializer *p_deserializer, Table<String, Variant> *r_params);
};

#endif
