/*
 * Each test hands Lua chunks to a fresh interpreter, lets them drive an HTTP or TCP client against
 * a server on a loopback port, and reads the outcome back from the globals the chunk left behind.
 * The port travels into the script as a global, so it has to be set after the server exists and
 * before the chunk connects. Expected results come in two halves, the values the script saw and
 * the error reports the engine raised meanwhile. Servers are joined before the data they recorded
 * is inspected.
 */
#include "lua/lua_test_support.h"
#include "lua/range_server.h"

#include "types/iapi/global_vars.h"

#include <gmock/gmock.h>

// HTTP and TCP from scripts, against servers the tests start on 127.0.0.1.

using ::testing::HasSubstr;

namespace {

class LuaNetworkBindings : public NetworkTest {
protected:
	lua_State *L = nullptr;

	// The base fixture comes up before the Lua state and, in TearDown, goes down after it, because
	// lua_close still finalizes objects that scripts left uncollected.
	void SetUp() override {
		NetworkTest::SetUp();
		L = open_test_lua_state();
	}

	void TearDown() override {
		lua_close(L);
		NetworkTest::TearDown();
	}

	// An empty string means the chunk ran without an error; eval gives the expression's value as
	// text, or the error message if it raises.
	std::string run(const std::string &p_code) { return lua_test_run(L, p_code); }
	std::string eval(const std::string &p_expression) { return lua_test_eval(L, p_expression); }

	void set_port(int p_port) {
		lua_pushnumber(L, p_port);
		lua_setglobal(L, "port");
	}
};

// Reads the whole body of the reply to the client c with read, into `body`.
const char *const READ_BODY = "body = ''; for i = 1, 1000000 do "
							  " if c:data_left() <= 0 then break end; body = body .. c:read(1000) end";

TEST_F(LuaNetworkBindings, RangesArriveWhilePolling) {
	// The 2000 bytes are fetched as two ranges, 0-999 and 1000-1999, one request each, which is
	// why the server serves two.
	net_test::RangeServer server(2000);
	server.serve(2);
	set_port(server.port());
	// The false makes get return at once, so the script has to poll until the reply is in or poll
	// fails; the loop bound keeps a stuck client from hanging the test.
	ASSERT_EQ(run("c = HTTPClient(); assert(c:connect('127.0.0.1', port) == 0) "
				  "before = c:get_total_file_size(); sent = c:get('/data.bin', 0, 999, false) "
				  "for i = 1, 10000000 do if c:poll() ~= 0 or c:get_status() >= HTTPClient.STATUS_DATA_READY then break end end "
				  "status, code, total = c:get_status(), c:get_http_status(), c:get_total_file_size()"),
			"");
	// The size is -1 before any reply, and asking that early causes the one report expected below.
	// Afterwards it is 2000, the size of the whole file rather than of the 1000-byte range.
	EXPECT_EQ(eval("before .. ' ' .. sent .. ' ' .. status .. ' ' .. code .. ' ' .. total"), "-1 0 5 206 2000");
	expect_single_report("os/http_client.cpp", "Condition ' connection.status != STATUS_DATA_READY ' failed. returned: -1");
	// One byte a call through get_data, whatever count is asked for.
	ASSERT_EQ(run("left = c:data_left(); n, byte = c:get_data(0, 1000) "
				  "for i = 1, 1000000 do if n ~= 0 then break end; n, byte = c:get_data(0, 1000) end"),
			"");
	// The cast to Uint8 matters for bytes of 128 and above, which a signed char would print as
	// negative numbers.
	EXPECT_EQ(eval("n .. ' ' .. byte .. ' ' .. (left - c:data_left())"), "1 " + std::to_string(Uint8(server.body[0])) + " 1");
	// The byte already taken by get_data is put back in front of the 999 that remain. It is saved
	// in `first` because the second READ_BODY overwrites `body`. Leaving out the fourth argument
	// makes this get wait for the reply, so no polling is needed.
	ASSERT_EQ(run(std::string(READ_BODY) + "; first = string.char(byte) .. body; c:close() "
									  "assert(c:connect('127.0.0.1', port) == 0); blocking = c:get('/data.bin', 1000, 1999); " +
				  READ_BODY + "; c:close()"),
			"");
	EXPECT_EQ(eval("blocking"), "0");
	lua_getglobal(L, "first");
	lua_getglobal(L, "body");
	// The explicit lengths keep zero bytes in the data from cutting it short, and both strings are
	// copied before the pop, while the stack still holds them.
	std::string received = std::string(lua_tostring(L, -2), lua_objlen(L, -2)) + std::string(lua_tostring(L, -1), lua_objlen(L, -1));
	lua_pop(L, 2);
	server.join();
	EXPECT_EQ(received, server.body);
	ASSERT_EQ(server.requests.size(), 2u);
	EXPECT_THAT(server.requests[0], HasSubstr("Range: bytes=0-999\r\n"));
	EXPECT_THAT(server.requests[1], HasSubstr("Range: bytes=1000-1999\r\n"));
}

TEST_F(LuaNetworkBindings, ClientsInTheWrongStateAnswerWithoutRaising) {
	ASSERT_EQ(run("c = HTTPClient(); r = c:get('/'); n, byte = c:get_data(300, 1000); s = c:read(10)"), "");
	// With no connection the byte argument comes back in place of data, cut to eight bits: 300 -
	// 256 = 44. The get, get_data and read calls account for the three reports, in that order.
	EXPECT_EQ(eval("r .. ' ' .. n .. ' ' .. byte .. ' ' .. tostring(s) .. ' ' .. c:get_status()"), "1 -1 44 nil 0");
	EXPECT_EQ(report_messages(), std::vector<std::string>({ "Error: not connected (or already sent a request)",
										 "Condition ' connection.status != STATUS_DATA_READY ' failed. returned: -1",
										 "Condition ' connection.status != STATUS_DATA_READY ' failed. returned: -1" }));
	take_reports();
	EXPECT_THAT(eval("c:post('/', nil)"), HasSubstr("'value' expected"));
	EXPECT_EQ(eval("HTTPClient.STATUS_NONE .. HTTPClient.STATUS_ERROR"), "06");
	ASSERT_EQ(run("t = TCP_Client:create(); sent = t:send_data(1, 1); got, b = t:read(5, 100, false); t:delete()"), "");
	// As with HTTP, a failed read hands back the byte it was given, here 5.
	EXPECT_EQ(eval("sent .. ' ' .. got .. ' ' .. b"), "-1 -1 5");
	EXPECT_THAT(eval("TCP_Client:create(1)"), HasSubstr("'[no object]' expected"));
}

// A field name or path carrying CR LF could add header lines of the
// script's making: post refuses it before anything is sent.
TEST_F(LuaNetworkBindings, PostRefusesLineBreaksInFieldNamesAndPaths) {
	// The doubled backslashes leave \r\n for Lua to turn into the real characters. The second post
	// uses a fresh table with a plain field name, so only its path can be the cause of the
	// refusal. No connection is opened, as both checks come before one is needed.
	ASSERT_EQ(run("c = HTTPClient(); t = Table_String_Variant_(); t:set('a\\r\\nX-Injected: 1', 'v') "
				  "by_field = c:post('/', t); t = Table_String_Variant_(); t:set('a', 'v') "
				  "by_path = c:post('/x\\r\\nX-Injected: 1', t)"),
			"");
	EXPECT_EQ(eval("by_field .. ' ' .. by_path"), "-1 -1");
	EXPECT_EQ(report_messages(), std::vector<std::string>({ "Condition ' has_control_chars(*key) ' failed. returned: -1",
										 "Condition ' has_control_chars(host) || has_control_chars(path) ' failed. returned: -1" }));
	take_reports();
}

TEST_F(LuaNetworkBindings, BadRepliesAndSilentServersEndInAnError) {
	net_test::LocalServer server;
	server.serve([](int p_fd) {
		net_test::receive_request(p_fd);
		// One header line of a mebibyte, cut off by the close without the blank line that ends the
		// headers.
		net_test::send_text(p_fd, "HTTP/1.1 200 OK\r\nX-Fill: " + std::string(1 << 20, 'a'));
		close(p_fd);
	},
			1);
	set_port(server.port());
	ASSERT_EQ(run("c = HTTPClient(); c:connect('127.0.0.1', port); r = c:get('/'); status = c:get_status(); c:close()"), "");
	server.join();
	EXPECT_EQ(eval("r .. ' ' .. status"), "1 6");
	take_reports();

	// The server accepts, reads the request and says nothing until the
	// client gives up.
	net_test::LocalServer silent;
	silent.serve([](int p_fd) {
		net_test::receive_request(p_fd);
		char buf[64];
		// Draining until recv returns 0 keeps the connection open until the client closes its end,
		// so the client's own timeout has to end the wait.
		while (net_test::wait_for(p_fd, POLLIN) && recv(p_fd, buf, sizeof(buf), 0) > 0) {
		}
		close(p_fd);
	},
			1);
	set_port(silent.port());
	GlobalVars *settings = memnew(GlobalVars);
	// A short timeout for this one request; the settings object is deleted once the server thread
	// has ended.
	settings->set("http/timeout_msec", 200);
	ASSERT_EQ(run("c = HTTPClient(); c:connect('127.0.0.1', port); r = c:get('/'); status = c:get_status(); c:close()"), "");
	EXPECT_EQ(eval("r .. ' ' .. status"), "1 6");
	expect_single_report("os/http_client.cpp", "Timed out waiting for the reply headers");
	silent.join();
	memdelete(settings);

	// Nothing the script passes can start a header line of its own.
	ASSERT_EQ(run("c = HTTPClient(); c:connect('127.0.0.1', port); r = c:get('/a\\r\\nX-Evil: 1')"), "");
	// The silent server has already handled its single connection, yet the outcome doesn't depend
	// on it: the path is refused before a reply matters.
	EXPECT_EQ(eval("r"), "1");
	expect_single_report("os/http_client.cpp", "Condition ' has_control_chars(p_path) ' failed. returned: FAILED");
}

TEST_F(LuaNetworkBindings, OneByteEchoesOverTcp) {
	net_test::LocalServer server;
	net_test::serve_echo(server);
	set_port(server.port());
	// A send that returns 0 is tried again, and the first one that sends something ends the loop.
	// Though 100 is passed as the count, one byte goes out, 365 - 256 = 109. The echo may still be
	// on its way, so the read passes true to wait for it. The local port is read before
	// disconnecting.
	ASSERT_EQ(run("t = TCP_Client:create(); started = t:connect_to_host('127.0.0.1', port) "
				  "for i = 1, 1000000 do if t:poll_data() ~= 0 then break end; sent = t:send_data(300 + 65, 100); if sent ~= 0 then break end end "
				  "got, byte = t:read(0, 100, true); local_port = t:get_local_port(); t:disconnect(); connected = t:is_connected(); t:delete()"),
			"");
	server.join();
	EXPECT_EQ(eval("started .. ' ' .. sent .. ' ' .. got .. ' ' .. byte"), "0 1 1 109");
	EXPECT_EQ(eval("tostring(local_port > 0) .. ' ' .. tostring(connected)"), "true false");
}

} // namespace
