/*
 * Checks how a SceneNode lists, stores, instances and scripts its tree. The fixture joins the Lua
 * script host to an SQLite object store and a main loop, so scenes are really saved and loaded
 * again by ID. Children travel as properties whose path is the node path below the scene, and an
 * instance carries the ID it came from instead. Script activity is observed through a Lua class
 * that logs its calls in a global table, which the tests read and empty between steps.
 */
#include "drivers/posix/time_posix.h"
#include "fileio/iapi_db_sql.h"
#include "fileio/sql_client_sqlite.h"
#include "lua/script_host_test_support.h"
#include "physics/broad_phase_basic.h"
#include "scene/main/scene_main_loop.h"
#include "scene/nodes/dummy_node.h"
#include "scene/nodes/scene_node.h"

namespace {

// Source file that the expected reports must name.
const char *const SCENE_NODE_FILE = "scene/nodes/scene_node.cpp";

// Ignores both arguments, unlike SceneNode::create, which finds the ID to instance from in its
// parameters.
IAPIRef create_dummy(const String &p_type, const Table<String, Variant> &p_params) {
	return IAPIRef(memnew(DummyNode));
}

// A script that counts the frame callbacks and events its node gets.
const char *const COUNTER_LUA =
		"class('Counter')\n"
		"function Counter:__init__() _G.calls = {} end\n"
		"function Counter:_call(name, a, b)\n"
		"  _G.calls[#_G.calls + 1] = name .. ':' .. tostring(a)\n"
		"end\n"
		"return Counter\n";

// The script host with the node types registered, an SQLite object store
// in the temporary directory and a scene main loop.
class SceneNodeTest : public ScriptHostTest {
protected:
	// As a member it exists before SetUp makes the loop and until after TearDown has deleted it.
	TimePosix time;
	SQL_Client_SQLite *client = nullptr;
	IAPI_DB_SQL *store = nullptr;
	SceneMainLoop *loop = nullptr;

	void SetUp() override {
		ScriptHostTest::SetUp();
		BroadPhaseBasic::make_default(); // the loop's physics world needs one
		persist->register_type("SceneNode", SceneNode::create, false);
		persist->register_type("DummyNode", create_dummy, false);
		client = memnew(SQL_Client_SQLite(String::from_utf8((tmp / "scenes.db").c_str())));
		// The store works through the client, so the client has to outlive it.
		store = memnew(IAPI_DB_SQL(client));
		persist->set_db(store);
		loop = memnew(SceneMainLoop);
		write_script("counter.lua", COUNTER_LUA);
	}
	void TearDown() override {
		// The loop goes first because it may hold the last reference to a scripted scene, whose
		// script instance needs the Lua state. The store is then detached from persist before it
		// is deleted, and the client it uses follows.
		memdelete(loop);
		persist->set_db(nullptr);
		memdelete(store);
		memdelete(client);
		ScriptHostTest::TearDown();
	}

	// The owner may differ from the parent. That is how a node deep inside a nested scene can
	// still belong to the outer one.
	static IRef<Node> add(const IRef<Node> &p_parent, const char *p_name, const IRef<SceneNode> &p_owner) {
		IRef<Node> node = memnew(DummyNode);
		node->set_name(p_name);
		p_parent->add_child(node);
		node->set_owner(IRef<Node>(p_owner));
		return node;
	}
	// Keeps the paths that start with the child prefix and the exact name instance_from, in list
	// order, so that tests can compare order as well as content.
	static std::vector<std::string> childs_entries(const IRef<SceneNode> &p_scene) {
		List<IAPI::PropertyInfo> list;
		p_scene->get_property_list(&list);
		std::vector<std::string> out;
		for (const List<IAPI::PropertyInfo>::Iterator *e = list.begin(); e; e = e->next()) {
			std::string path = str(e->get().path);
			if (path.rfind("_childs_/", 0) == 0 || path == "instance_from")
				out.push_back(path);
		}
		return out;
	}
	// Gives a null reference when the stored scene can't be loaded; callers check for it.
	static IRef<SceneNode> instance_of(ObjID p_id) {
		Table<String, Variant> params;
		params.set("instance_from", int(p_id));
		return IRef<SceneNode>(SceneNode::create("SceneNode", params));
	}
	// Returns the calls logged since the last reading and empties the log, so tests also call it
	// just to discard earlier entries. Without a calls table the loop is skipped and the result is
	// empty.
	std::vector<std::string> script_calls() {
		std::vector<std::string> out;
		lua_getglobal(L, "calls");
		for (int i = 1; lua_istable(L, -1) && i <= int(lua_objlen(L, -1)); i++) {
			lua_rawgeti(L, -1, i);
			// The text belongs to Lua, so it is copied before the value is popped.
			out.push_back(lua_tostring(L, -1));
			lua_pop(L, 1);
		}
		lua_pop(L, 1);
		run("calls = {}");
		return out;
	}
};

TEST_F(SceneNodeTest, OwnedNodesAreListedParentsFirstAndRebuildTheTree) {
	IRef<SceneNode> scene = memnew(SceneNode);
	IRef<Node> a = add(scene, "A", scene);
	IRef<Node> b = add(a, "B", scene);
	IRef<SceneNode> nested = memnew(SceneNode);
	nested->set_name("N");
	// N gets no owner and inner belongs to N, so neither is listed for the outer scene. C lies
	// below both but is owned by the outer scene, so it is listed with its full path.
	a->add_child(nested);
	IRef<Node> inner = add(nested, "inner", nested);
	add(inner, "C", scene);
	EXPECT_EQ(childs_entries(scene), (std::vector<std::string>{ "_childs_/A", "_childs_/A/B", "_childs_/A/N/inner/C" }));

	IRef<SceneNode> copy = memnew(SceneNode);
	IRef<Node> a2 = memnew(DummyNode);
	a2->set_name("A");
	IRef<Node> b2 = memnew(DummyNode);
	b2->set_name("B");
	// A has to be set before A/B, since a path is only accepted when its parent node is already
	// there. This is why the list puts parents first.
	copy->set("_childs_/A", IObjRef(a2));
	copy->set("_childs_/A/B", IObjRef(b2));
	EXPECT_EQ(copy->get_node("A/B").ptr(), b2.ptr());
	EXPECT_EQ(b2->get_owner().ptr(), copy.ptr());
	EXPECT_EQ(copy->get("_childs_/A/B").get_IOBJ().get_shared(), b2.get_shared());
	expect_no_reports();

	// There is no X below copy, so the node is refused and stays without a parent.
	IRef<Node> lost = memnew(DummyNode);
	copy->set("_childs_/X/Y", IObjRef(lost));
	expect_single_report(SCENE_NODE_FILE, "Condition ' parent_node.is_null() ' failed.");
	// An empty Variant holds no node.
	copy->set("_childs_/Z", Variant());
	expect_single_report(SCENE_NODE_FILE, "Condition ' node.is_null() ' failed.");
	EXPECT_TRUE(lost->get_parent().is_null());
	EXPECT_EQ(copy->get_child_count(), 1);
}

TEST_F(SceneNodeTest, StoredSceneInstancesWithItsTreeAndOwners) {
	IRef<SceneNode> scene = memnew(SceneNode);
	IRef<Node> a = add(scene, "A", scene);
	add(a, "B", scene);
	ASSERT_EQ(persist->save("scenes/level", scene), OK);
	ObjID id = scene->get_ID();
	ASSERT_NE(id, OBJ_INVALID_ID);

	IRef<SceneNode> instance = instance_of(id);
	ASSERT_FALSE(instance.is_null());
	IRef<Node> a2 = instance->get_node("A");
	IRef<Node> b2 = instance->get_node("A/B");
	ASSERT_FALSE(b2.is_null());
	// B must arrive once, not a second time through another route.
	EXPECT_EQ(a2->get_child_count(), 1);
	EXPECT_EQ(a2->get_owner().ptr(), instance.ptr());
	EXPECT_EQ(b2->get_owner().ptr(), instance.ptr());
	EXPECT_NE(a2.ptr(), a.ptr());
	// Nodes that came from the stored scene are not listed again; the ID alone is enough to
	// rebuild them.
	EXPECT_EQ(childs_entries(instance), std::vector<std::string>{ "instance_from" });
	// The instance has no identity of its own in the store, only the ID of its source.
	EXPECT_EQ(instance->get_ID(), OBJ_INVALID_ID);
	EXPECT_EQ(instance->get_instanced_from_ID(), id);
	EXPECT_EQ(instance->get("instance_from").get_int(), id);
	expect_no_reports();

	// This scene was built by hand, so it has no source ID to give.
	EXPECT_EQ(scene->get_instanced_from_ID(), -1);
	expect_single_report(SCENE_NODE_FILE, "Condition ' !instance ' failed. returned: -1");
	EXPECT_TRUE(instance_of(id + 100).is_null());
	// Only the last message is compared, because the failed load may be reported further down
	// first.
	EXPECT_EQ(report_messages().back(), "Condition ' ref.is_null() ' failed. returned: IRef<IAPI>()");
}

// A stored scene that holds an instance of itself would load itself again
// and again; the load in progress refuses it.
TEST_F(SceneNodeTest, SelfInstancingSceneReportsInsteadOfRecursing) {
	IRef<SceneNode> scene = memnew(SceneNode);
	ASSERT_EQ(persist->save("scenes/loop", scene), OK);
	ObjID id = scene->get_ID();
	// Works this time because the stored scene is still empty. It becomes a loop only with the
	// second save, after the instance has been hung below its own source.
	IRef<SceneNode> itself = instance_of(id);
	ASSERT_FALSE(itself.is_null());
	scene->add_child(itself);
	itself->set_owner(IRef<Node>(scene));
	ASSERT_EQ(persist->save("", scene), OK);
	take_reports();

	IRef<SceneNode> loaded = instance_of(id);
	// The whole load is given up, not just the inner instance.
	EXPECT_TRUE(loaded.is_null());
	std::vector<std::string> messages = report_messages();
	ASSERT_FALSE(messages.empty());
	EXPECT_EQ(messages.back(), "Condition ' ref.is_null() ' failed. returned: IRef<IAPI>()");
}

TEST_F(SceneNodeTest, InstancedSceneRunsItsStoredScript) {
	IRef<SceneNode> scene = memnew(SceneNode);
	scene->set_script(load_script("counter.lua"));
	ASSERT_EQ(persist->save("scenes/scripted", scene), OK);
	take_reports();
	IRef<SceneNode> instance = instance_of(scene->get_ID());
	ASSERT_FALSE(instance.is_null());
	EXPECT_FALSE(instance->get_script().is_null());
	script_calls();
	// The node's flags choose the callbacks and the loop's mode has to match; both are needed for
	// a call to arrive.
	instance->set_process_flags(Node::MODE_FLAG_GAME | Node::CALLBACK_FLAG_NORMAL);
	loop->set_process_flags(Node::MODE_FLAG_GAME);
	loop->set_scene_tree(instance);
	// Discards the event sent when the scene becomes the loop's tree, leaving only what the
	// iteration causes.
	script_calls();
	loop->iteration(0.01);
	EXPECT_EQ(script_calls(), std::vector<std::string>{ "scene_process:8" });
}

TEST_F(SceneNodeTest, SetScriptCallLoadsAScriptThatGetsItsPhases) {
	IRef<SceneNode> scene = memnew(SceneNode);
	List<Variant> params;
	params.push_back(String::from_utf8((tmp / "counter.lua").c_str()));
	EXPECT_EQ(scene->call("set_script", params).get_type(), Variant::NIL);
	ASSERT_FALSE(scene->get_script().is_null());
	IRef<Script> script = scene->get_script();

	scene->set_process_flags(Node::MODE_FLAG_GAME | Node::CALLBACK_FLAG_ALL);
	loop->set_process_flags(Node::MODE_FLAG_GAME);
	loop->set_scene_tree(scene);
	EXPECT_EQ(script_calls(), (std::vector<std::string>{ "scene_event:4" }));
	loop->iteration(0.01);
	// CALLBACK_FLAG_ALL gives three calls in one iteration, in this order; the normal flag alone
	// gives only the first.
	EXPECT_EQ(script_calls(), (std::vector<std::string>{ "scene_process:8", "scene_process:16", "scene_process:32" }));
	expect_no_reports();

	// Both refused calls must leave the present script and its running instance in place.
	scene->call("set_script", List<Variant>());
	expect_single_report(SCENE_NODE_FILE, "Condition ' p_params.size() == 0 ' failed.");
	List<Variant> empty_name;
	empty_name.push_back(String());
	scene->call("set_script", empty_name);
	expect_single_report(SCENE_NODE_FILE, "Condition ' fname == \"\" ' failed.");
	EXPECT_EQ(scene->get_script().get_shared(), script.get_shared());
	loop->iteration(0.01);
	EXPECT_EQ(script_calls().size(), 3u) << "the instance still runs";
}

TEST_F(SceneNodeTest, ScriptAnswersWhatTheNodeDoesNot) {
	IRef<SceneNode> scene = memnew(SceneNode);
	// Without a script, an unknown property or method gives nil and no report.
	EXPECT_EQ(scene->get("speed").get_type(), Variant::NIL);
	EXPECT_EQ(scene->call("jump", List<Variant>()).get_type(), Variant::NIL);
	scene->set("script", IObjRef(load_script("counter.lua")));
	ASSERT_FALSE(scene->get_script().is_null());
	script_calls();
	scene->call("jump", List<Variant>());
	// The method name arrives as the first argument of _call, and the missing parameter is logged
	// as nil.
	EXPECT_EQ(script_calls(), std::vector<std::string>{ "jump:nil" });
	// A value that is no script object takes the script away, so later calls find nobody to
	// answer.
	scene->set("script", 3);
	EXPECT_TRUE(scene->get_script().is_null());
	scene->call("jump", List<Variant>());
	EXPECT_TRUE(script_calls().empty());
	expect_no_reports();
}

} // namespace
