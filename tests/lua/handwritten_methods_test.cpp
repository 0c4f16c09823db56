/*
 * Runs Lua snippets against three bound methods, IAPI's call and call_changed_signal and
 * HTTPClient's read, and checks how script arguments become engine values or errors. For IAPI, a
 * recorder object is set as the global obj, a snippet calls it, and the test then inspects what
 * the recorder kept. For HTTPClient, the fixture opens its own Lua state, and serve_body has to
 * succeed before a read can give data. Error texts are compared whole; self counts as argument #1,
 * so a method's first written argument is #2.
 */
#include "lua/lua_test_support.h"
#include "os/network_test_support.h"

#include <string>
#include <vector>

#include "os/http_client.h"

namespace {

// Records what its call receives and answers with the number of values.
class CallRecorder : public IAPI {
public:
	String method;
	std::vector<Variant> params;

	String get_type() const override { return "CallRecorder"; }
	// Property access does nothing here, so the recorder shows only what arrives through call.
	void set(String p_path, const Variant &p_value) override {}
	Variant get(String p_path) const override { return Variant(); }
	void get_property_list(List<PropertyInfo> *p_list) const override {}
	Variant call(String p_method, const List<Variant> &p_params) override {
		method = p_method;
		// Emptied first so that params describes the latest call alone; the check that
		// obj:call('only') passes no parameters, made after a call with two, depends on it.
		params.clear();
		for (int i = 0; i < p_params.size(); i++)
			params.push_back(p_params[i]);
		// The method name is part of the answer, so a script result such as "called m" shows that
		// both the name and the return value crossed the binding.
		return Variant(String("called ") + p_method);
	}
};

class IAPICallBinding : public LuaTest {
protected:
	CallRecorder *recorder = nullptr;

	void SetUp() override {
		LuaTest::SetUp();
		recorder = memnew(CallRecorder);
		// Pushed under the type name IAPI, so scripts reach the methods bound for that class, not
		// anything specific to the recorder.
		lua_push_iobj(L, recorder, "IAPI");
		lua_setglobal(L, "obj");
	}
};

TEST_F(IAPICallBinding, FurtherValuesBecomeTheParameterList) {
	EXPECT_EQ(eval("obj:call('m', 1, 'x')"), "called m");
	EXPECT_EQ(recorder->method, String("m"));
	ASSERT_EQ(recorder->params.size(), 2u);
	// A plain Lua number arrives as REAL even when it is whole, as 1 is here.
	EXPECT_EQ(recorder->params[0].get_type(), Variant::REAL);
	EXPECT_EQ(double(recorder->params[0]), 1.0);
	EXPECT_EQ(recorder->params[1].get_type(), Variant::STRING);
	EXPECT_EQ(recorder->params[1].get_string(), String("x"));

	EXPECT_EQ(eval("obj:call('only')"), "called only");
	EXPECT_TRUE(recorder->params.empty());
	// As a method name, nil reads as the empty string and the number 7 as "7"; neither raises.
	EXPECT_EQ(eval("obj:call(nil)"), "called ");
	EXPECT_EQ(eval("obj:call(7, true)"), "called 7");
	ASSERT_EQ(recorder->params.size(), 1u);
	EXPECT_EQ(recorder->params[0].get_type(), Variant::BOOL);
	expect_no_reports();
}

// The generated overload takes a List<Variant> object as it is; other
// arguments fall back to the hand-written entry.
TEST_F(IAPICallBinding, AListObjectGoesToTheGeneratedOverload) {
	List<Variant> list;
	list.push_back(Variant(5));
	list.push_back(Variant(String("y")));
	lua_push_object(L, &list, "List<Variant>");
	lua_setglobal(L, "list");
	EXPECT_EQ(eval("obj:call('listed', list)"), "called listed");
	ASSERT_EQ(recorder->params.size(), 2u);
	EXPECT_EQ(recorder->params[0].get_type(), Variant::INT); // not a Lua number on the way
	EXPECT_EQ(recorder->params[1].get_string(), String("y"));
	// The extra 1 rules out the generated overload, so the list is now read as a single Variant,
	// which a list object cannot become; it is argument #3 after self and the name.
	EXPECT_EQ(eval("obj:call('loose', list, 1)"), "error: test:1: error in function 'call'.\n     argument #3 is 'List<Variant>'; 'Variant' expected.\n");
	// The list lives on this function's stack, so the global that refers to it is cleared before
	// the function returns.
	lua_pushnil(L);
	lua_setglobal(L, "list");
	expect_no_reports();
}

TEST_F(IAPICallBinding, BadArgumentsRaise) {
	struct Case {
		const char *code;
		const char *error;
	} cases[] = {
		{ "obj:call('m', print)", "test:1: error in function 'call'.\n     argument #3 is 'function'; 'Variant' expected.\n" },
		{ "obj:call('m', 1, 2, coroutine.create(function() end))", "test:1: error in function 'call'.\n     argument #5 is 'thread'; 'Variant' expected.\n" },
		{ "obj:call()", "test:1: error in function 'call'.\n     argument #2 is '[no object]'; 'string' expected.\n" },
		{ "obj:call({})", "test:1: error in function 'call'.\n     argument #2 is 'table'; 'string' expected.\n" },
		{ "IAPI.call(nil, 'm')", "test:1: invalid 'self' in function 'call'" },
		{ "IAPI.call(5, 'm')", "test:1: error in function 'call'.\n     argument #1 is 'number'; 'IAPI' expected.\n" },
	};
	for (const Case &c : cases) {
		// Reset for each case: if the marker survives, the error was raised before the call
		// reached the object.
		recorder->method = "untouched";
		EXPECT_EQ(run(c.code), c.error) << c.code;
		EXPECT_EQ(recorder->method, String("untouched")) << c.code;
	}
}

// Scripts announce a property change through call_changed_signal; the name
// is optional.
TEST_F(IAPICallBinding, CallChangedSignalEmitsThePropertyName) {
	struct NameRecorder : public SignalTarget {
		std::vector<std::string> names;
		void on_changed(const String &p_name) { names.push_back(p_name.utf8().get_data()); }
	} names;
	Method1<const String &> method;
	method.set(&names, &NameRecorder::on_changed);
	recorder->property_changed_signal.connect(method);
	EXPECT_EQ(run("obj:call_changed_signal('größe') obj:call_changed_signal()"), "");
	// The name keeps its non-ASCII characters through the signal, and an omitted name is emitted
	// as the empty string, not skipped.
	EXPECT_EQ(names.names, std::vector<std::string>({ "größe", "" }));
	EXPECT_EQ(run("IAPI.call_changed_signal(nil, 'x')"), "test:1: invalid 'self' in function 'call_changed_signal'");
	expect_no_reports();
}

// A client with a reply whose body the server sends as the test says.
class ThreadsHTTPClientRead : public NetworkTest {
protected:
	net_test::LocalServer server;
	lua_State *L = nullptr;
	HTTPClient *client = nullptr;

	void SetUp() override {
		NetworkTest::SetUp();
		L = open_test_lua_state();
		client = memnew(HTTPClient);
		lua_push_object(L, client, "HTTPClient");
		lua_setglobal(L, "client");
	}

	void TearDown() override {
		// The Lua state goes first, while the client its global refers to still exists; the client
		// is then freed here because the fixture allocated it.
		lua_close(L);
		memdelete(client);
		server.join();
		NetworkTest::TearDown();
	}

	void serve_body(const std::string &p_body) {
		std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(p_body.size()) + "\r\n\r\n" + p_body;
		// The handler holds its own copy of the reply, since it answers while the client calls
		// below are running and must not depend on this function's local.
		server.serve([reply](int p_fd) {
			net_test::receive_request(p_fd);
			net_test::send_text(p_fd, reply);
			net_test::finish(p_fd);
		});
		ASSERT_EQ(client->connect("127.0.0.1", server.port()), OK);
		ASSERT_EQ(client->get("/"), OK);
		ASSERT_EQ(client->get_status(), HTTPClient::STATUS_DATA_READY);
	}

	// What read(p_count) returns: the string's bytes, "nil", or the error.
	std::string read(const std::string &p_count) {
		std::string code = "return client:read(" + p_count + ")";
		// The "=" makes Lua use "test" as the chunk name, which gives messages their "test:1:"
		// start. Loading and running failures both leave their message on the stack top, so one
		// branch serves both.
		if (luaL_loadbuffer(L, code.data(), code.size(), "=test") || lua_pcall(L, 0, 1, 0)) {
			std::string error = lua_tostring(L, -1);
			lua_pop(L, 1);
			return "error: " + error;
		}
		// The explicit length keeps zero bytes that a plain C string conversion would cut at.
		std::string result = lua_isnil(L, -1) ? "nil" : std::string(lua_tostring(L, -1), lua_objlen(L, -1));
		lua_pop(L, 1);
		return result;
	}
};

TEST_F(ThreadsHTTPClientRead, ReadsAtMost256BytesWhileDataIsReady) {
	std::string body(300, 'b');
	body[0] = '\0'; // bytes, not text: a zero byte stays
	// A last byte unlike the rest shows that the true end of the body arrived, not just 300 bytes.
	body[299] = 'e';
	serve_body(body);
	// What the connection holds may arrive in pieces; read until all is in.
	std::string received;
	auto end = net_test::deadline();
	while (received.size() < 256 && std::chrono::steady_clock::now() < end)
		received += read("1000");
	// A request for 1000 is held to 256 bytes, which leaves 44 of the 300 for the second loop.
	ASSERT_EQ(received.size(), 256u);
	EXPECT_EQ(received, body.substr(0, 256));
	EXPECT_EQ(read("0"), "");
	EXPECT_EQ(read("-5"), ""); // nothing, never a negative length
	// The count is given as a numeric string, which is accepted like a number; 'x' in the next
	// test is not. The deadline is shared with the first loop.
	while (received.size() < 300 && std::chrono::steady_clock::now() < end)
		received += read("'100'");
	EXPECT_EQ(received, body);
	expect_no_reports();
}

TEST_F(ThreadsHTTPClientRead, NilOutsideDataReadyAndErrorsForBadArguments) {
	// Nothing has been served or connected in this test, so the client is not in the data-ready
	// state: the script gets nil and the engine reports the failed condition.
	EXPECT_EQ(read("10"), "nil");
	expect_single_report("os/http_client.cpp", "Condition ' connection.status != STATUS_DATA_READY ' failed. returned: -1");
	EXPECT_EQ(read("'x'"), "error: test:1: error in function 'read'.\n     argument #2 is 'string'; 'number' expected.\n");
	EXPECT_EQ(read("1, 2"), "error: test:1: error in function 'read'.\n     argument #3 is 'number'; '[no object]' expected.\n");
	EXPECT_EQ(read(""), "error: test:1: error in function 'read'.\n     argument #2 is '[no object]'; 'number' expected.\n");
	// Called through the class because the colon form cannot pass nil as self.
	std::string code = "return HTTPClient.read(nil, 1)";
	ASSERT_NE(luaL_loadbuffer(L, code.data(), code.size(), "=test") || lua_pcall(L, 0, 1, 0), 0);
	EXPECT_STREQ(lua_tostring(L, -1), "test:1: invalid 'self' in function 'read'");
	lua_pop(L, 1);
}

} // namespace
