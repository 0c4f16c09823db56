/*
 * Checks the records and defaults of IAPI, its change signal, the walk that collects dependencies,
 * and the writing and reading of properties. PropertyObject supplies objects whose properties and
 * id a test chooses: with an id an object is listed as a dependency, without one its own
 * dependencies are listed instead. Stream runs a writing function into memory and offers a reader
 * over the result. Object graphs with cycles are taken apart by hand before a test ends, since
 * their counted references would otherwise keep them alive.
 */
#include "fileio/deserializer_buffer.h"
#include "types/dvector_lock.h"
#include "fileio/serializer_array.h"
#include "types/iapi/deferred_dependencies.h"
#include "types/iapi/iapi_test_support.h"

namespace {

class IAPITest : public PersistTest {
protected:
	// The default id makes an unsaved object. The raw pointer must be put into an IAPIRef, which
	// then owns it.
	PropertyObject *make(ObjID p_id = OBJ_INVALID_ID) {
		PropertyObject *obj = memnew(PropertyObject);
		obj->id = p_id;
		return obj;
	}

	// Keeps the order and the duplicates of the list, as both are part of what the tests compare.
	static std::vector<ObjID> dependencies(const IAPI *p_obj) {
		List<ObjID> list;
		p_obj->get_dependency_list(&list);
		std::vector<ObjID> out;
		for (const List<ObjID>::Iterator *E = list.begin(); E; E = E->next())
			out.push_back(E->get());
		return out;
	}

	static Variant array_of(std::initializer_list<Variant> p_items) {
		Variant array(Variant::VARIANT_ARRAY, int(p_items.size()));
		int i = 0;
		for (const Variant &v : p_items)
			array.array_set(i++, v);
		return array;
	}
};

// Bytes written by p_write, and a reader over them.
class Stream {
	DVector<Uint8> bytes;
	DVectorReadLock<Uint8> *lock = nullptr;

public:
	DeserializerBuffer *reader = nullptr;

	template <class F>
	explicit Stream(F p_write) {
		SerializerArray writer;
		p_write(&writer);
		// The writer is gone once the constructor returns, so its data is kept here.
		bytes = writer.get_data();
		// Held for the life of the stream, because the reader works on the raw pointer the lock
		// gives out.
		lock = new DVectorReadLock<Uint8>(bytes);
		reader = new DeserializerBuffer(lock->ptr(), bytes.size());
	}
	~Stream() {
		// The reader goes before the lock that keeps its bytes accessible.
		delete reader;
		delete lock;
	}
	// The strings of the stream up to its end.
	std::vector<std::string> strings() {
		std::vector<std::string> out;
		// Fits only streams made of strings alone. The error check ends the loop when a read fails
		// with bytes still left.
		while (reader->get_bytes_left() > 0 && !reader->get_error())
			out.push_back(reader->get_string().utf8().get_data());
		return out;
	}
};

class PathRecorder : public SignalTarget {
public:
	std::vector<std::string> paths;
	void on_changed(const String &p_path) { paths.push_back(p_path.utf8().get_data()); }
};

TEST_F(IAPITest, RecordDefaultsAndArgumentOrder) {
	IAPI::PropertyInfo info;
	EXPECT_EQ(info.type, 0);
	EXPECT_TRUE(info.path.empty());
	EXPECT_EQ(info.usage_flags, 7);
	EXPECT_EQ(int(IAPI::PropertyInfo::USAGE_SERIALIZE), 11);

	// The default value comes before the description.
	IAPI::PropertyHint hint(IAPI::PropertyHint::HINT_RANGE, "0,1,0.0001", Variant(0.5), "opacity");
	EXPECT_EQ(hint.type, 1);
	EXPECT_TRUE(hint.hint == "0,1,0.0001");
	EXPECT_TRUE(hint.description == "opacity");
	EXPECT_EQ(hint.default_value.get_real(), 0.5);
	IAPI::PropertyHint copy;
	// Assigned to an existing hint, so this goes through the assignment operator and not the copy
	// constructor.
	copy = hint;
	EXPECT_TRUE(copy.description == "opacity");
	EXPECT_EQ(copy.default_value.get_real(), 0.5);

	IAPI::MethodInfo method("move");
	EXPECT_TRUE(method.name == "move");
	EXPECT_TRUE(method.parameters.empty());
	EXPECT_EQ(method.return_type, 0);
	IAPI::MethodInfo::ParamInfo param(Variant::INT, "steps");
	EXPECT_EQ(param.hint.type, IAPI::PropertyHint::HINT_NONE);
	expect_no_reports();
}

// PropertyObject overrides neither call, get_property_hint nor get_method_list, so these answers
// are IAPI's own: an unknown name gives nil or empty values and no report.
TEST_F(IAPITest, DefaultsOfAClassWithoutMethodsOrHints) {
	IAPIRef obj(make());
	List<Variant> params;
	params.push_back(Variant(1));
	EXPECT_EQ(obj->call("anything", params).get_type(), Variant::NIL);

	IAPI::PropertyHint hint = obj->get_property_hint("anything");
	EXPECT_EQ(hint.type, IAPI::PropertyHint::HINT_NONE);
	EXPECT_TRUE(hint.hint.empty());
	EXPECT_TRUE(hint.description.empty());
	EXPECT_EQ(hint.default_value.get_type(), Variant::NIL);

	List<IAPI::MethodInfo> methods;
	obj->get_method_list(&methods);
	EXPECT_TRUE(methods.empty());
	EXPECT_EQ(obj->get_ID(), OBJ_INVALID_ID);
	expect_no_reports();
}

TEST_F(IAPITest, ChangedSignalCarriesThePath) {
	IAPIRef obj(make());
	PathRecorder recorder;
	Method1<const String &> method;
	method.set(&recorder, &PathRecorder::on_changed);
	obj->property_changed_signal.connect(method);
	obj->call_changed_signal("textures/diffuse");
	// Checked right after the call, so the signal has to reach its targets before
	// call_changed_signal returns.
	EXPECT_EQ(recorder.paths, std::vector<std::string>({ "textures/diffuse" }));
}

TEST_F(IAPITest, DependenciesOfStoredAndUnsavedObjects) {
	IAPIRef stored5(make(5));
	IAPIRef stored7(make(7));
	IAPIRef stored9(make(9));
	PropertyObject *unsaved = make();
	IAPIRef unsaved_ref(unsaved);
	unsaved->set("inner", Variant(IObjRef(stored9)));

	PropertyObject *root = make();
	IAPIRef root_ref(root);
	// The walk over root goes: "count" gives nothing, "texture" 5, "empty" nothing, "list" 7, then
	// nothing for the text, then 9 through the unsaved object, and "again" a second 5.
	root->set("count", Variant(3));
	root->set("texture", Variant(IObjRef(stored5)));
	root->set("empty", Variant(IObjRef()));
	root->set("list", array_of({ Variant(IObjRef(stored7)), Variant("text"), Variant(IObjRef(unsaved_ref)) }));
	root->set("again", Variant(IObjRef(stored5)));

	// Property order, arrays element by element, an unsaved object replaced
	// by its own dependencies, duplicates kept.
	EXPECT_EQ(dependencies(root), std::vector<ObjID>({ 5, 7, 9, 5 }));
	expect_no_reports();
}

TEST_F(IAPITest, DependenciesOfObjectsReferringToEachOtherTerminate) {
	IAPIRef stored(make(4));
	PropertyObject *a = make();
	PropertyObject *b = make();
	IAPIRef a_ref(a);
	IAPIRef b_ref(b);
	a->set("peer", Variant(IObjRef(b_ref)));
	a->set("self", Variant(IObjRef(a_ref)));
	b->set("peer", Variant(IObjRef(a_ref)));
	b->set("resource", Variant(IObjRef(stored)));

	// From a, "peer" leads to b, whose "peer" leads back to a and adds nothing, and whose
	// "resource" gives 4; "self" adds nothing either.
	EXPECT_EQ(dependencies(a), std::vector<ObjID>({ 4 }));
	EXPECT_EQ(dependencies(b), std::vector<ObjID>({ 4 }));

	// Break the cycle so both objects can go.
	a->set("peer", Variant());
	// b may keep its reference to a: nothing but b_ref holds b now, and its release lets go of a.
	a->set("self", Variant());
	expect_no_reports();
}

// The bytes of an object's stored state.
std::vector<Uint8> serialized_bytes(IAPI *p_object) {
	SerializerArray writer;
	p_object->serialize(&writer, IAPI::PropertyInfo::USAGE_DATABASE);
	DVector<Uint8> data = writer.get_data();
	DVectorReadLock<Uint8> read(data);
	// Copied out, so the result can be compared after the lock is gone.
	return std::vector<Uint8>(read.ptr(), read.ptr() + data.size());
}

// A PropertyObject that counts the reads of its properties.
class ReadCountingObject : public PropertyObject {
public:
	// Mutable because get is const.
	mutable int reads = 0;
	Variant get(String p_path) const override {
		reads++;
		return PropertyObject::get(p_path);
	}
};

// While a save defers an object's walk, its serialize reads each property
// once and yields the ids the plain walk gives, in the same order, and the
// same bytes; a walk that serialize never took runs when the save finishes.
TEST_F(IAPITest, ADeferredWalkGivesWhatThePlainWalkGives) {
	IAPIRef stored5(make(5));
	IAPIRef stored7(make(7));
	// build fills root and puts any further objects into r_held, so the loop can clear their
	// properties later; ids is the list both walks must give.
	struct Case {
		const char *name;
		std::function<void(ReadCountingObject *root, const IAPIRef &root_ref, std::vector<IAPIRef> &r_held)> build;
		std::vector<ObjID> ids;
	} cases[] = {
		{ "references, arrays and duplicates", [&](ReadCountingObject *root, const IAPIRef &, std::vector<IAPIRef> &) {
			 root->add("count", Variant(3));
			 root->add("texture", Variant(IObjRef(stored5)));
			 root->add("list", array_of({ Variant(IObjRef(stored7)), Variant("text"), Variant(IObjRef(stored5)) }));
		 },
				{ 5, 7, 5 } },
		{ "a property the mask leaves out", [&](ReadCountingObject *root, const IAPIRef &, std::vector<IAPIRef> &) {
			 // The walk ignores the mask: 7 is expected although the database bytes leave this
			 // property out.
			 root->add("shared", Variant(IObjRef(stored7)), IAPI::PropertyInfo::USAGE_NETWORK);
			 root->add("texture", Variant(IObjRef(stored5)));
		 },
				{ 7, 5 } },
		// Out of the mask, or the data would hold the cycle inline.
		{ "an unsaved object referring back", [&](ReadCountingObject *root, const IAPIRef &root_ref, std::vector<IAPIRef> &r_held) {
			 PropertyObject *peer = make();
			 r_held.push_back(IAPIRef(peer));
			 // Leads back to root while root is being walked, so it adds nothing; peer gives 7
			 // through "resource", "self" gives nothing, and "texture" adds 5.
			 peer->set("back", Variant(IObjRef(root_ref)));
			 peer->set("resource", Variant(IObjRef(stored7)));
			 root->add("peer", Variant(IObjRef(r_held.back())), IAPI::PropertyInfo::USAGE_NETWORK);
			 root->add("self", Variant(IObjRef(root_ref)), IAPI::PropertyInfo::USAGE_NETWORK);
			 root->add("texture", Variant(IObjRef(stored5)));
		 },
				{ 7, 5 } },
	};
	for (const Case &c : cases) {
		// Runs with a fresh object both ways: once serialize takes over the walk, once it is left
		// to finish.
		for (bool serialized : { true, false }) {
			ReadCountingObject *root = memnew(ReadCountingObject);
			IAPIRef root_ref(root);
			std::vector<IAPIRef> held;
			c.build(root, root_ref, held);
			ASSERT_EQ(dependencies(root), c.ids) << c.name;
			std::vector<Uint8> plain = serialized_bytes(root);
			// The plain walk and the plain bytes above have already read the properties; only
			// reads made under the deferral may count.
			root->reads = 0;

			List<ObjID> list;
			std::vector<Uint8> bytes;
			{
				DeferredDependencies deferred(root, &list);
				// With the deferral in place this call only postpones the walk, so the list is
				// still empty after it.
				root->get_dependency_list(&list);
				EXPECT_TRUE(list.empty()) << c.name;
				if (serialized)
					bytes = serialized_bytes(root);
				// The list is complete from here on. If serialize has done the walk, this must not
				// read the properties again.
				deferred.finish();
			}
			std::vector<ObjID> ids;
			for (const List<ObjID>::Iterator *E = list.begin(); E; E = E->next())
				ids.push_back(E->get());
			EXPECT_EQ(ids, c.ids) << c.name << (serialized ? "" : ", finished");
			// A separate walk on top of serialize would double the count: the first case has 3
			// properties, so 6 reads instead of 3.
			EXPECT_EQ(root->reads, int(root->properties.size())) << c.name << ": one read per property";
			if (serialized) {
				EXPECT_EQ(bytes, plain) << c.name;
			}
			for (PropertyObject::Property &p : root->properties)
				p.value = Variant(); // the cycles go with their objects
			for (IAPIRef &h : held)
				static_cast<PropertyObject *>(h.ptr())->properties.clear();
		}
	}
	expect_no_reports();
}

TEST_F(IAPITest, ObjectWithoutPropertiesSerializesAsItsTypeName) {
	IAPIRef obj(make());
	Stream stream([&](Serializer *w) { EXPECT_EQ(obj->serialize(w, IAPI::PropertyInfo::USAGE_SERIALIZE), OK); });
	// The empty string after the type name ends the list of properties, so a property with an
	// empty path cannot be stored.
	EXPECT_EQ(stream.strings(), std::vector<std::string>({ "IAPI", "" }));
	expect_no_reports();
}

// The default flags are 7 and USAGE_SERIALIZE is 11, so the bit that lets the network mask pick
// "after" but not "local" is 8.
TEST_F(IAPITest, SerializeWritesThePropertiesTheMaskSelects) {
	PropertyObject *obj = make();
	IAPIRef ref(obj);
	obj->add("local", Variant(1));
	obj->add("shared", Variant(2), IAPI::PropertyInfo::USAGE_NETWORK);
	obj->add("", Variant(3));
	obj->add("after", Variant(4), IAPI::PropertyInfo::USAGE_SERIALIZE);

	Stream network([&](Serializer *w) { obj->serialize(w, IAPI::PropertyInfo::USAGE_NETWORK); });
	// The property with the empty path has the default flags, which this mask does not select, yet
	// it is reported: the path is checked before the mask. The loop then goes on, and "after" is
	// still written.
	expect_single_report("types/iapi/iapi.cpp", "Condition ' path==\"\" ' failed. Continuing..:");
	EXPECT_TRUE(network.reader->get_string() == "IAPI");
	EXPECT_TRUE(network.reader->get_string() == "shared");
	Variant value;
	network.reader->get_variant(value);
	EXPECT_EQ(value.get_int(), 2);
	EXPECT_TRUE(network.reader->get_string() == "after");
	network.reader->get_variant(value);
	EXPECT_EQ(value.get_int(), 4);
	EXPECT_TRUE(network.reader->get_string().empty());
	EXPECT_EQ(network.reader->get_bytes_left(), 0);
}

TEST_F(IAPITest, DeserializeReplaysEveryPairThroughSet) {
	PropertyObject *source = make();
	IAPIRef source_ref(source);
	source->add("a", Variant(1));
	source->add("b", Variant("text"));
	PropertyObject *target = make();
	IAPIRef target_ref(target);

	Stream stream([&](Serializer *w) { source->serialize(w, IAPI::PropertyInfo::USAGE_DEFAULT); });
	EXPECT_EQ(target->deserialize(stream.reader), OK);
	// One call for each pair; neither the type name nor the empty path at the end reaches set.
	EXPECT_EQ(target->set_calls, 2);
	EXPECT_EQ(target->get("a").get_int(), 1);
	EXPECT_TRUE(target->get("b").get_string() == "text");
	EXPECT_EQ(stream.reader->get_bytes_left(), 0);
	expect_no_reports();
}

// A value cut off by the end of the stream is not data: it is not set, and
// the failure is not answered with OK.
TEST_F(IAPITest, DeserializeStopsAtAFailedStream) {
	PropertyObject *target = make();
	IAPIRef target_ref(target);
	Stream truncated([](Serializer *w) {
		w->add_string("IAPI");
		w->add_string("a");
		w->add_variant(Variant(1));
		// A path with no value after it and no closing empty path.
		w->add_string("b");
	});
	EXPECT_EQ(target->deserialize(truncated.reader), ERR_FILE_CORRUPT);
	// "a" was set before the failure and is not undone, so a target can be partly filled when
	// deserialize returns an error.
	EXPECT_EQ(target->set_calls, 1);
	EXPECT_TRUE(target->get("b").get_type() == Variant::NIL);
	take_reports(); // the reader's own
}

TEST_F(IAPITest, CreationParametersRoundTrip) {
	PropertyObject *obj = make();
	IAPIRef ref(obj);
	obj->add("size", Variant(4), IAPI::PropertyInfo::USAGE_CREATION_PARAM);
	obj->add("name", Variant("box"));
	// Being a creation parameter among other uses is enough to be written.
	obj->add("format", Variant(2), IAPI::PropertyInfo::USAGE_CREATION_PARAM | IAPI::PropertyInfo::USAGE_DATABASE);

	Stream stream([&](Serializer *w) { EXPECT_EQ(obj->serialize_creation_params(w), OK); });
	Table<String, Variant> params;
	params.set("size", Variant("stale"));
	params.set("other", Variant(1));
	EXPECT_EQ(IAPI::deserialize_creation_params(stream.reader, &params), OK);
	// "size" is overwritten in place, "other" is left alone and "format" is added, which makes 3;
	// "name" never entered the stream.
	EXPECT_EQ(params.size(), 3);
	EXPECT_EQ(params.get("size").get_int(), 4);
	EXPECT_EQ(params.get("format").get_int(), 2);
	EXPECT_FALSE(params.has("name"));
	EXPECT_EQ(stream.reader->get_bytes_left(), 0);
	expect_no_reports();
}

} // namespace
