/*
 * Exercises IAPI_Layer, an object whose operations are answered by the handlers connected to its
 * signals. LayerHandler ties one set of handlers to a layer, and the fixture connects two of them,
 * base before derived, so the results reveal the order of the calls. Gets, hints and calls hand
 * one result by reference from handler to handler, and lists grow as each handler appends. Init
 * and predelete events go to one vector shared by both handlers.
 */
#include "types/iapi/iapi_layer.h"
#include "types/iapi/iapi_test_support.h"

namespace {

// One level of a layered object: knows one property and one method and
// answers them with its own value.
class LayerHandler : public SignalTarget {
public:
	// Names the one property this handler knows. Its method name is derived from it: "base"
	// answers to "get_base".
	String path;
	int value;
	// Not owned. Both handlers of the fixture write to the same vector, which is what makes their
	// relative order visible.
	std::vector<std::string> *events;

	LayerHandler(const char *p_path, int p_value, std::vector<std::string> *p_events) :
			path(p_path), value(p_value), events(p_events) {}

	// Each MethodN object binds this handler to a member function with the signature of its
	// signal. Handlers run in the order they were connected, so the handler whose connect() is
	// called first also answers first.
	void connect(IAPI_Layer *p_layer) {
		Method2<const String &, const Variant &> set_method;
		set_method.set(this, &LayerHandler::on_set);
		p_layer->set_signal.connect(set_method);
		Method2<const String &, Variant &> get_method;
		get_method.set(this, &LayerHandler::on_get);
		p_layer->get_signal.connect(get_method);
		Method1<List<IAPI::PropertyInfo> *> list_method;
		list_method.set(this, &LayerHandler::on_property_list);
		p_layer->get_property_list_signal.connect(list_method);
		Method2<const String &, IAPI::PropertyHint &> hint_method;
		hint_method.set(this, &LayerHandler::on_hint);
		p_layer->get_property_hint_signal.connect(hint_method);
		Method3<const String &, const List<Variant> &, Variant &> call_method;
		call_method.set(this, &LayerHandler::on_call);
		p_layer->call_signal.connect(call_method);
		Method1<List<IAPI::MethodInfo> *> methods_method;
		methods_method.set(this, &LayerHandler::on_method_list);
		p_layer->get_method_list_signal.connect(methods_method);
		Method init_method;
		init_method.set(this, &LayerHandler::on_init);
		p_layer->init_signal.connect(init_method);
		Method predelete_method;
		predelete_method.set(this, &LayerHandler::on_predelete);
		p_layer->predelete_signal.connect(predelete_method);
	}

	std::string name() const { return path.utf8().get_data(); }

	// Every handler sees every set, so each has to filter by path; without the test a set on
	// "derived" would change base too.
	void on_set(const String &p_path, const Variant &p_value) {
		if (p_path == path)
			value = p_value.get_int();
	}
	// Both levels answer "shared", so the later one must win.
	void on_get(const String &p_path, Variant &r_value) {
		// For other paths r_value is left as it came. That keeps an unknown property NIL and
		// preserves the answer of an earlier handler.
		if (p_path == path || p_path == "shared")
			r_value = value;
	}
	void on_property_list(List<IAPI::PropertyInfo> *p_list) { p_list->push_back(IAPI::PropertyInfo(Variant::INT, path)); }
	void on_hint(const String &p_path, IAPI::PropertyHint &r_hint) {
		if (p_path == path)
			r_hint = IAPI::PropertyHint(IAPI::PropertyHint::HINT_RANGE, "0,10");
	}
	// Adding the number of parameters proves that the list reached the handler: a value of 5 with
	// one parameter gives 6.
	void on_call(const String &p_method, const List<Variant> &p_params, Variant &r_result) {
		if (p_method == "get_" + path)
			r_result = value + p_params.size();
	}
	void on_method_list(List<IAPI::MethodInfo> *p_list) { p_list->push_back(IAPI::MethodInfo("get_" + path)); }
	void on_init() { events->push_back("init " + name()); }
	void on_predelete() { events->push_back("predelete " + name()); }
};

class PathRecorder : public SignalTarget {
public:
	std::vector<std::string> paths;
	void on_changed(const String &p_path) { paths.push_back(p_path.utf8().get_data()); }
};

class IAPILayerTest : public PersistTest {
protected:
	// Declared before the handlers that keep a pointer to it, so it is destroyed after them.
	std::vector<std::string> events;
	LayerHandler base{ "base", 1, &events };
	LayerHandler derived{ "derived", 2, &events };
	PathRecorder changes;

	// No handler is connected yet while the layer is constructed, but the tests expect both init
	// events once this returns. The handlers must therefore be connected before the first
	// reference is made from the raw pointer.
	IAPIRef make_layer() {
		IAPI_Layer *layer = memnew(IAPI_Layer);
		base.connect(layer);
		derived.connect(layer);
		Method1<const String &> method;
		method.set(&changes, &PathRecorder::on_changed);
		layer->property_changed_signal.connect(method);
		return IAPIRef(layer);
	}

	static std::vector<std::string> paths_of(const List<IAPI::PropertyInfo> &p_list) {
		std::vector<std::string> out;
		for (const List<IAPI::PropertyInfo>::Iterator *E = p_list.begin(); E; E = E->next())
			out.push_back(E->get().path.utf8().get_data());
		return out;
	}
};

TEST_F(IAPILayerTest, BareLayerAnswersDefaultsAndStillSignalsChanges) {
	IAPI_Layer *bare = memnew(IAPI_Layer);
	IAPIRef ref(bare);
	Method1<const String &> method;
	method.set(&changes, &PathRecorder::on_changed);
	bare->property_changed_signal.connect(method);

	// With nobody to fill in the result, a get or a call returns it untouched, as NIL, and makes
	// no report.
	EXPECT_EQ(ref->get("anything").get_type(), Variant::NIL);
	EXPECT_EQ(ref->call("anything", List<Variant>()).get_type(), Variant::NIL);
	EXPECT_EQ(ref->get_property_hint("anything").type, IAPI::PropertyHint::HINT_NONE);
	List<IAPI::PropertyInfo> properties;
	ref->get_property_list(&properties);
	EXPECT_TRUE(properties.empty());
	List<IAPI::MethodInfo> methods;
	ref->get_method_list(&methods);
	EXPECT_TRUE(methods.empty());

	// No handler stores the 3, but the change is still announced with its path.
	ref->set("anything", Variant(3));
	EXPECT_EQ(changes.paths, std::vector<std::string>({ "anything" }));
	expect_no_reports();
}

TEST_F(IAPILayerTest, OperationsForwardToHandlersInConnectionOrder) {
	IAPIRef layer = make_layer();
	EXPECT_EQ(events, std::vector<std::string>({ "init base", "init derived" }));

	EXPECT_EQ(layer->get("base").get_int(), 1);
	EXPECT_EQ(layer->get("derived").get_int(), 2);
	EXPECT_EQ(layer->get("shared").get_int(), 2); // the later handler wins
	EXPECT_EQ(layer->get("unknown").get_type(), Variant::NIL);

	// Both handlers receive this set and only the one with the matching path stores it. The change
	// is announced once, not once per handler.
	layer->set("derived", Variant(5));
	EXPECT_EQ(derived.value, 5);
	EXPECT_EQ(base.value, 1);
	EXPECT_EQ(changes.paths, std::vector<std::string>({ "derived" }));

	List<IAPI::PropertyInfo> properties;
	layer->get_property_list(&properties);
	EXPECT_EQ(paths_of(properties), std::vector<std::string>({ "base", "derived" }));

	EXPECT_EQ(layer->get_property_hint("base").type, IAPI::PropertyHint::HINT_RANGE);
	EXPECT_EQ(layer->get_property_hint("unknown").type, IAPI::PropertyHint::HINT_NONE);

	List<Variant> params;
	params.push_back(Variant(0));
	// The set above left 5 in derived, and one parameter is passed: 5 + 1 = 6.
	EXPECT_EQ(layer->call("get_derived", params).get_int(), 6);
	EXPECT_EQ(layer->call("get_nothing", params).get_type(), Variant::NIL);

	List<IAPI::MethodInfo> methods;
	layer->get_method_list(&methods);
	ASSERT_EQ(methods.size(), 2);
	EXPECT_TRUE(methods[0].name == "get_base");
	EXPECT_TRUE(methods[1].name == "get_derived");

	// This drops the last reference and destroys the layer. Predelete runs in connection order as
	// well, base first, and not in reverse as C++ destructors would.
	layer.unref();
	EXPECT_EQ(events, std::vector<std::string>({ "init base", "init derived", "predelete base", "predelete derived" }));
	expect_no_reports();
}

TEST_F(IAPILayerTest, DependenciesComeFromTheHandlersProperties) {
	PropertyObject *stored = memnew(PropertyObject);
	// The id is assigned directly, so the object counts as stored without any database being
	// involved.
	stored->id = 12;
	IAPIRef stored_ref(stored);
	IAPIRef layer = make_layer();

	// Offers a property that holds an object reference, which LayerHandler cannot do as its values
	// are integers. The property must be both listed and answered: the walk learns the name from
	// the list and the id from the value.
	class Holder : public SignalTarget {
	public:
		Variant value;
		void on_list(List<IAPI::PropertyInfo> *p_list) { p_list->push_back(IAPI::PropertyInfo(Variant::IOBJ, "mesh")); }
		void on_get(const String &p_path, Variant &r_value) {
			if (p_path == "mesh")
				r_value = value;
		}
	} holder;
	holder.value = Variant(IObjRef(stored_ref));
	// The reference exposes only the IAPI interface, and the signals belong to the layer. The cast
	// is valid because make_layer() created an IAPI_Layer.
	IAPI_Layer *raw = static_cast<IAPI_Layer *>(layer.operator->());
	Method1<List<IAPI::PropertyInfo> *> list_method;
	list_method.set(&holder, &Holder::on_list);
	raw->get_property_list_signal.connect(list_method);
	Method2<const String &, Variant &> get_method;
	get_method.set(&holder, &Holder::on_get);
	raw->get_signal.connect(get_method);

	List<ObjID> deps;
	layer->get_dependency_list(&deps);
	// Three properties are listed, "base", "derived" and "mesh". The two integers add nothing,
	// which leaves the single id 12.
	ASSERT_EQ(deps.size(), 1);
	EXPECT_EQ(deps[0], 12);
	expect_no_reports();
}

} // namespace
