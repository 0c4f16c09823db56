/*
 * Drives MapServer over local connections to a server double that can answer well, badly or not at
 * all. A test sets the replies or a fault, starts the double with the number of requests it will
 * make, sends one, and polls until the status leaves STATUS_IN_PROGRESS. Then it reads the reply
 * from the client and the request texts from the double. create_user stands apart, as it blocks
 * and returns its answer directly. The codec tests need no server, and the last test carries a
 * download on into the local store.
 */
#include "game3/level_server_double.h"
#include "os/file_test_support.h"

#include "fileio/serializer_array.h"
#include "game3/level_server_codec.h"
#include "game3/map_data.h"
#include "game3/map_server.h"
#include "os/memory.h"
#include "types/iapi/global_vars.h"
#include "types/iapi/iapi_persist.h"

#include <random>

using namespace Zennavold;
typedef LevelServerDouble Double;

namespace {

const char *const SERVER_FILE = "game3/map_server.cpp";

// Copies byte by byte, so zeros inside a level survive and two levels can be compared whole.
std::string bytes_text(const DVector<Uint8> &p_bytes) {
	std::string out;
	for (int i = 0; i < p_bytes.size(); i++)
		out += char(p_bytes[i]);
	return out;
}

std::string request_line(const std::string &p_request) {
	// If there is no line break, find gives npos and the whole text is returned.
	return p_request.substr(0, p_request.find("\r\n"));
}

// The client against the double, with the base path "/zv", user u and
// password p.
class ThreadsMapServer : public NetworkTest {
protected:
	GlobalVars *settings = nullptr;
	IAPI_Persist *persist = nullptr; // owns the levels' reference records
	MapData *data = nullptr;
	Double server;
	MapServer *client = nullptr;

	void SetUp() override {
		NetworkTest::SetUp();
		settings = memnew(GlobalVars);
		settings->set("http_base_path", "/zv");
		// The space and the ampersand are there for the login test, where both must be escaped.
		settings->set("zenv_version", "1.2 beta&x");
		persist = memnew(IAPI_Persist);
		data = memnew(MapData);
		// Reports from building the fixture are dropped, so that a test sees only what it caused.
		take_reports();
		client = memnew(MapServer("127.0.0.1", server.port(), "u", "p"));
	}
	void TearDown() override {
		// The client closes its connection before the double is stopped, as in finish. Tests that
		// called finish stop the double a second time here, so stop has to allow that.
		if (client)
			memdelete(client);
		server.stop();
		memdelete(data);
		memdelete(persist);
		memdelete(settings);
		NetworkTest::TearDown();
	}

	// Closes the client's connection and stops the double; its requests.
	std::vector<std::string> finish() {
		client->clear();
		return server.stop();
	}

	// Polls about once a millisecond while the request is in progress, for
	// at most p_msec; the last poll's result.
	Error poll_while_in_progress(int p_msec = 10000, std::vector<float> *r_progress = nullptr, int *r_polls = nullptr) {
		auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(p_msec);
		// A request that is no longer in progress gives OK without a single poll, so callers check
		// the status as well.
		Error err = OK;
		while (client->get_status() == MapServer::STATUS_IN_PROGRESS && std::chrono::steady_clock::now() < end) {
			err = client->poll();
			if (r_polls)
				++*r_polls;
			// The size is -1 until the reply's length is known, and progress is recorded only from
			// then on.
			if (r_progress && client->get_request_size() >= 0)
				r_progress->push_back(client->get_progress());
			// A refused login leaves the status in progress, so without this return the loop would
			// run until the deadline.
			if (err == ERR_UNAUTHORIZED)
				return err;
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return err;
	}

	// A level's file bytes. Saving a level without packs reports its empty
	// lists; those reports are not the client's.
	std::string level_text(const IRef<Map> &p_map) {
		SerializerArray writer;
		p_map->serialize(&writer, IAPI::PropertyInfo::USAGE_SERIALIZE);
		take_reports();
		return bytes_text(writer.get_data());
	}

	IRef<Map> make_level() {
		IRef<Map> map = memnew(Map(2, 2, 2, 3, 3));
		map->set("name", "Cave");
		map->set("description", "downloaded");
		return map;
	}
};

TEST_F(ThreadsMapServer, DownloadReachesReadyAndLoadsTheLevel) {
	IRef<Map> level = make_level();
	std::string level_bytes = level_text(level);
	server.configure([&](Double::Replies &r) { r.level = level_bytes; });
	server.start();
	ASSERT_EQ(client->request_map(42), OK);
	EXPECT_EQ(client->get_status(), MapServer::STATUS_IN_PROGRESS);
	EXPECT_EQ(poll_while_in_progress(), OK);
	ASSERT_EQ(client->get_status(), MapServer::STATUS_READY);
	EXPECT_EQ(client->get_request_size(), int(level_bytes.size()));
	EXPECT_EQ(bytes_text(client->get_request_response_vector()), level_bytes);

	// Checked before level_text is called again, because that drops whatever reports are pending.
	expect_no_reports();
	// A single-cell level, so equal bytes afterwards can only come from the download.
	IRef<Map> loaded = memnew(Map(2, 2, 1, 1, 1));
	ASSERT_EQ(client->load_map_response(loaded), OK);
	EXPECT_EQ(level_text(loaded), level_bytes);
	EXPECT_EQ(str(loaded->get("name").get_string()), "Cave");

	std::vector<std::string> requests = finish();
	ASSERT_EQ(requests.size(), 1u);
	EXPECT_EQ(request_line(requests[0]), "GET /zv/get_map.php?mid=42 HTTP/1.1");
	// The credentials given to the constructor go out with the request as HTTP Basic
	// authentication.
	EXPECT_NE(requests[0].find("\r\nAuthorization: Basic dTpw\r\n"), std::string::npos) << requests[0];
}

TEST_F(ThreadsMapServer, WithoutABasePathRequestsStandAtTheRoot) {
	// The client was made with the old settings. Replacing them now works because the base path is
	// read for each request and not kept from the constructor.
	memdelete(settings);
	settings = memnew(GlobalVars);
	server.start(2);
	ASSERT_EQ(client->request_map(42), OK);
	poll_while_in_progress();
	ASSERT_EQ(client->request_upload_avatar(Table<String, Variant>()), OK);
	poll_while_in_progress();
	std::vector<std::string> requests = finish();
	ASSERT_EQ(requests.size(), 2u);
	EXPECT_EQ(request_line(requests[0]), "GET /get_map.php?mid=42 HTTP/1.1");
	EXPECT_EQ(request_line(requests[1]), "POST /upload_avatar.php HTTP/1.1");
}

TEST_F(ThreadsMapServer, BodyInPiecesTakesSeveralPollsWithRisingProgress) {
	// Large enough, together with the PIECES fault, that one poll does not finish it.
	std::string body(30000, 'x');
	server.configure([&](Double::Replies &r) { r.level = body; });
	server.set_fault(Double::PIECES);
	server.start();
	ASSERT_EQ(client->request_map(1), OK);
	std::vector<float> progress;
	int polls = 0;
	EXPECT_EQ(poll_while_in_progress(10000, &progress, &polls), OK);
	EXPECT_EQ(client->get_status(), MapServer::STATUS_READY);
	EXPECT_GE(polls, 3);
	ASSERT_FALSE(progress.empty());
	// Once the length is known, progress lies in the upper half, from 0.5 to 1, and may stand
	// still between polls but not fall.
	for (size_t i = 0; i < progress.size(); i++) {
		EXPECT_GE(progress[i], 0.5f);
		EXPECT_LE(progress[i], 1.0f);
		if (i > 0) {
			EXPECT_GE(progress[i], progress[i - 1]);
		}
	}
	// The helper records after each poll, so the one that completes the body is included.
	EXPECT_FLOAT_EQ(progress.back(), 1.0f);
	EXPECT_EQ(str(client->get_request_response()), body);
	finish();
	expect_no_reports();
}

TEST_F(ThreadsMapServer, UnauthorizedKeepsPollingUnauthorized) {
	server.set_fault(Double::UNAUTHORIZED);
	server.start();
	ASSERT_EQ(client->request_map(1), OK);
	EXPECT_EQ(poll_while_in_progress(), ERR_UNAUTHORIZED);
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(client->poll(), ERR_UNAUTHORIZED);
		EXPECT_EQ(client->get_status(), MapServer::STATUS_IN_PROGRESS);
	}
	// Since the status never reached STATUS_READY, the getter reports and gives an empty text.
	EXPECT_EQ(str(client->get_request_response()), "");
	expect_single_report(SERVER_FILE, "Condition ' status != STATUS_READY ' failed. returned: \"\"");
	finish();
}

// Each fault ends in STATUS_ERROR with FAILED, or stays in progress while
// the server is silent; nothing is allocated for a length that is refused.
TEST_F(ThreadsMapServer, FaultsEndInTheirStatus) {
	// Bytes beyond the announced length are cut off, so SURPLUS still ends with the plain body.
	// DELAY is only late and ends the same way.
	struct {
		Double::Fault fault;
		int status;
		std::string body; // READY only
	} cases[] = {
		{ Double::NOT_FOUND, MapServer::STATUS_ERROR, "" },
		{ Double::SERVER_ERROR, MapServer::STATUS_ERROR, "" },
		{ Double::SHORT_BODY, MapServer::STATUS_ERROR, "" },
		{ Double::NO_LENGTH, MapServer::STATUS_ERROR, "" },
		{ Double::NEGATIVE_LENGTH, MapServer::STATUS_ERROR, "" },
		{ Double::CHUNKED, MapServer::STATUS_ERROR, "" },
		{ Double::HUGE_LENGTH, MapServer::STATUS_ERROR, "" },
		{ Double::GARBAGE_STATUS, MapServer::STATUS_ERROR, "" },
		{ Double::COLONLESS_HEADER, MapServer::STATUS_ERROR, "" },
		{ Double::SURPLUS, MapServer::STATUS_READY, "level bytes" },
		{ Double::DELAY, MapServer::STATUS_READY, "level bytes" },
		{ Double::SILENCE, MapServer::STATUS_IN_PROGRESS, "" },
	};
	for (auto &c : cases) {
		// Each fault gets its own double and client, so a connection broken by one case cannot
		// affect the next.
		Double fault_server;
		fault_server.set_fault(c.fault);
		fault_server.start();
		MapServer one("127.0.0.1", fault_server.port());
		ASSERT_EQ(one.request_map(3), OK);
		// Silence is expected to use up its whole time, so it gets 300 ms; the other cases stop as
		// soon as the status changes.
		auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(c.fault == Double::SILENCE ? 300 : 10000);
		Error err = OK;
		while (one.get_status() == MapServer::STATUS_IN_PROGRESS && std::chrono::steady_clock::now() < end) {
			err = one.poll();
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		EXPECT_EQ(one.get_status(), c.status) << c.fault;
		// The loop ends with the poll that changed the status, so err is that poll's result.
		if (c.status == MapServer::STATUS_ERROR) {
			EXPECT_EQ(err, FAILED) << c.fault;
		}
		if (c.status == MapServer::STATUS_READY) {
			EXPECT_EQ(bytes_text(one.get_request_response_vector()), c.body) << c.fault;
		}
		// For a failed or unfinished request the expected body is empty, so this also shows that
		// no partial reply is handed out.
		EXPECT_EQ(one.get_request_response_vector().size(), int(c.body.size())) << c.fault;
		one.clear();
		fault_server.stop();
		take_reports();
	}
}

TEST_F(ThreadsMapServer, ReplyAboveTheCapIsRefusedBeforeReading) {
	settings->set("level_server/max_reply_bytes", 10);
	// Eleven bytes against a limit of 10, one too many. The report below names the length check,
	// so the refusal rests on the header.
	server.configure([](Double::Replies &r) { r.level = std::string(11, 'x'); });
	server.start();
	ASSERT_EQ(client->request_map(1), OK);
	EXPECT_EQ(poll_while_in_progress(), FAILED);
	EXPECT_EQ(client->get_status(), MapServer::STATUS_ERROR);
	expect_single_report(SERVER_FILE, "Condition ' content_length > max_reply_bytes() ' failed. returned: -1");
	finish();
}

TEST_F(ThreadsMapServer, NewRequestAbandonsTheOld) {
	server.configure([](Double::Replies &r) {
		// The fault is for the first request alone; the second one gets the listing.
		r.next_faults = { Double::SILENCE };
		r.listing = "the listing";
	});
	server.start(2);
	ASSERT_EQ(client->request_map(1), OK);
	// The first request is under way but cannot finish when the next one replaces it.
	client->poll();
	ASSERT_EQ(client->request_listing(0, 1, 2, "x", true, 3, 4, 5), OK);
	// Lets the double leave the silent request and go on to the second.
	server.release();
	EXPECT_EQ(poll_while_in_progress(), OK);
	EXPECT_EQ(str(client->get_request_response()), "the listing");
	std::vector<std::string> requests = finish();
	ASSERT_EQ(requests.size(), 2u);
	EXPECT_EQ(client->poll(), OK); // nothing in progress
	expect_no_reports();
}

TEST_F(ThreadsMapServer, ListingAndLoginQueries) {
	server.start(3);
	// In the filter a space becomes %20, the ampersand %26 and the accented letter its two UTF-8
	// bytes, %C3%A9. An unescaped ampersand would end the value and start another parameter.
	ASSERT_EQ(client->request_listing(MapServer::PLAYLIST_OWN, MapServer::COLUMN_RATING, MapServer::COLUMN_NAME, String::from_utf8("a b&c\xc3\xa9"), true, 20, 2, MapServer::DIFFICULTY_ALL), OK);
	poll_while_in_progress();
	// An empty filter still sends its parameter, with nothing after the equals sign.
	ASSERT_EQ(client->request_listing(0, 0, 0, "", false, 1, 0, 1), OK);
	poll_while_in_progress();
	ASSERT_EQ(client->request_login("/login.php"), OK);
	poll_while_in_progress();
	std::vector<std::string> requests = finish();
	ASSERT_EQ(requests.size(), 3u);
	EXPECT_EQ(request_line(requests[0]), "GET /zv/get_level_listing.php?sort=4&filter_col=1&filter=a%20b%26c%C3%A9&desc=1&page_size=20&page=2&playlist=1&difficulty=6 HTTP/1.1");
	EXPECT_EQ(request_line(requests[1]), "GET /zv/get_level_listing.php?sort=0&filter_col=0&filter=&desc=0&page_size=1&page=0&playlist=0&difficulty=1 HTTP/1.1");
	EXPECT_EQ(request_line(requests[2]), "GET /zv/login.php?ver=1.2%20beta%26x HTTP/1.1");
	expect_no_reports();
}

TEST_F(ThreadsMapServer, PathsWithControlCharactersAreRefused) {
	// Zero requests are expected: the path is refused before anything is sent, and the status
	// stays STATUS_NONE.
	server.start(0);
	// The line break would end the request line and make the rest of the path a header of its own.
	EXPECT_EQ(client->request_get("/a\r\nX-Evil: 1"), FAILED);
	EXPECT_EQ(client->get_status(), MapServer::STATUS_NONE);
	EXPECT_FALSE(reports().empty());
	take_reports();
}

TEST_F(ThreadsMapServer, UploadSendsTheLevelAndReadsTheId) {
	IRef<Map> level = make_level();
	// The number is read after OK and one separator, a space or a colon, and a line end after it
	// is optional. Any answer without OK, such as "NO", gives -1.
	struct {
		const char *answer;
		int id;
	} answers[] = { { "OK 1234\r\n", 1234 }, { "OK:17\n", 17 }, { "OK 5", 5 }, { "NO", -1 } };
	server.start(4);
	Table<String, Variant> extra;
	extra.set("name", "Cave");
	for (auto &a : answers) {
		server.configure([&](Double::Replies &r) { r.upload_answer = a.answer; });
		ASSERT_EQ(client->request_upload_map(level, extra), OK);
		EXPECT_EQ(poll_while_in_progress(), OK);
		EXPECT_EQ(client->get_last_upload_id(), a.id) << a.answer;
	}
	// The level is added to a copy, so the caller's table keeps its single entry and can be used
	// for each of the four uploads.
	EXPECT_FALSE(extra.has("data"));
	EXPECT_EQ(extra.size(), 1);
	std::vector<std::string> requests = finish();
	ASSERT_EQ(requests.size(), 4u);
	EXPECT_EQ(request_line(requests[0]), "POST /zv/upload_map.php HTTP/1.1");
	take_reports(); // the level's own, while it was saved for the upload
	// The level travels as a file part named "data". Saving it again here gives the same bytes as
	// the upload.
	std::string data_part = "name=\"data\"; filename=\"data\"\r\nContent-Type: application/octet-stream\r\n\r\n" + level_text(level) + "\r\n";
	EXPECT_NE(requests[0].find(data_part), std::string::npos);
	EXPECT_NE(requests[0].find("name=\"name\"\r\n\r\nCave\r\n"), std::string::npos);
	expect_no_reports();
}

TEST_F(ThreadsMapServer, AvatarUploadPostsTheTableUnchanged) {
	server.start();
	Table<String, Variant> extra;
	extra.set("avatar", 3);
	ASSERT_EQ(client->request_upload_avatar(extra), OK);
	EXPECT_EQ(poll_while_in_progress(), OK);
	// The double's usual upload answer carries 1234; this test does not set one.
	EXPECT_EQ(client->get_last_upload_id(), 1234);
	std::vector<std::string> requests = finish();
	ASSERT_EQ(requests.size(), 1u);
	EXPECT_EQ(request_line(requests[0]), "POST /zv/upload_avatar.php HTTP/1.1");
	// Only a level upload adds a "data" part.
	EXPECT_EQ(requests[0].find("name=\"data\""), std::string::npos);
	expect_no_reports();
}

TEST_F(ThreadsMapServer, CreateUserEncodesEveryCharacter) {
	// The length is given because the text has a zero in it, where a plain literal would end. The
	// zero is left out of the returned text.
	server.configure([](Double::Replies &r) { r.user_answer = std::string("OK\0new", 6); });
	server.start();
	EXPECT_EQ(str(client->create_user("A\\", "p w", "e@x", 7)), "OKnew");
	// There is no polled request to clear, so the double is stopped directly.
	std::vector<std::string> requests = server.stop();
	ASSERT_EQ(requests.size(), 1u);
	// Letters are escaped as well: "p w" becomes %70%20%77. A backslash is written as itself and
	// then as %5c, and the hex digits are lower case.
	EXPECT_EQ(request_line(requests[0]), "GET /zv/create_user.php?user=%41\\%5c&pass=%70%20%77&email=%65%40%78&avatar=7 HTTP/1.1");
	// The account does not exist yet, so the client's own credentials stay out of this request
	// although it has them.
	EXPECT_EQ(requests[0].find("Authorization"), std::string::npos);
	expect_no_reports();
}

TEST_F(ThreadsMapServer, CreateUserAnswers) {
	// The double has not been started: an empty password is answered with "ERROR" before any
	// connection is tried, and without a report.
	EXPECT_EQ(str(client->create_user("u", "", "e", 1)), "ERROR");
	String wide;
	// This character does not fit in the two hex digits of an escape, so it is refused in the same
	// way.
	wide += CharType(0x263a);
	EXPECT_EQ(str(client->create_user("u", wide, "e", 1)), "ERROR");
	expect_no_reports();

	struct {
		Double::Fault fault;
		const char *answer;
	} cases[] = {
		{ Double::UNAUTHORIZED, "ERR_UNAUTHORIZED" },
		{ Double::SHORT_BODY, "" },
		{ Double::NO_LENGTH, "" },
		{ Double::NOT_FOUND, "" },
	};
	for (auto &c : cases) {
		Double one;
		one.set_fault(c.fault);
		// With SHORT_BODY only part of this text arrives, and the result must be empty and not
		// that part.
		one.configure([](Double::Replies &r) { r.user_answer = "a longer answer"; });
		one.start();
		MapServer account("127.0.0.1", one.port());
		EXPECT_EQ(str(account.create_user("secret-user", "hunter2", "e", 1)), c.answer) << c.fault;
		// One request for each call: a failure is not tried again.
		EXPECT_EQ(one.stop().size(), 1u);
		// The password is part of the request's path, so neither it nor the path may show up in a
		// report.
		for (const CapturedReport &report : take_reports()) {
			EXPECT_EQ(report.message.find("hunter2"), std::string::npos);
			EXPECT_EQ(report.message.find("create_user.php"), std::string::npos);
		}
	}
}

// A silent server costs create_user its 10 s, never more, and no answer.
TEST_F(ThreadsMapServer, CreateUserGivesUpOnASilentServer) {
	server.set_fault(Double::SILENCE);
	server.start();
	// A steady clock is used so that a change of the system time cannot spoil the measurement.
	auto start = std::chrono::steady_clock::now();
	EXPECT_EQ(str(client->create_user("u", "p", "e", 1)), "");
	double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	// The limits leave half a second below the 10 s and two above it for timers and a busy
	// machine.
	EXPECT_GE(seconds, 9.5);
	EXPECT_LT(seconds, 12.0);
	EXPECT_EQ(report_messages(), (std::vector<std::string> { "Condition ' timed_out(p_deadline) ' failed. returned: false", "Condition ' client.get_http_status() != 401 ' failed. returned: \"\"" }));
	take_reports();
}

TEST_F(ThreadsMapServer, UserInfoObfuscationRoundTrips) {
	// The last text has 20 characters against a key of 10, so it runs past the key's end.
	const char *texts[] = { "", "a", "player one", "0123456789abcdefghij" };
	for (const char *text : texts) {
		String hidden = client->set_user_info(text);
		EXPECT_EQ(hidden.length(), String(text).length());
		EXPECT_EQ(str(client->get_user_info(hidden)), text);
	}
	String key = MapServer::obfuscation_key();
	EXPECT_EQ(key.length(), 10);
	// With one character there is nothing to reverse, so the result is that character combined
	// with the key's first by exclusive or.
	EXPECT_EQ(client->set_user_info("a")[0], CharType('a' ^ key[0]));
	EXPECT_EQ(client->set_user_info("ab")[0], CharType('b' ^ key[0])); // reversed, then masked
	// The setting takes effect at the next call, and both directions then use the new key, so the
	// round trip still holds.
	settings->set("level_server/scramble_key", "other key!");
	EXPECT_NE(client->set_user_info("a"), String(CharType('a' ^ key[0])));
	EXPECT_EQ(str(client->get_user_info(client->set_user_info("text"))), "text");
}

TEST_F(ThreadsMapServer, GettersBeforeReadyReportTheirEmptyValue) {
	IRef<Map> map = make_level();
	take_reports();
	EXPECT_EQ(client->get_request_response_vector().size(), 0);
	EXPECT_EQ(client->load_map_response(map), FAILED);
	EXPECT_EQ(client->get_last_upload_id(), -1);
	// The size is the quiet one: it gives -1 without a report, which is why four getters leave
	// three messages.
	EXPECT_EQ(client->get_request_size(), -1);
	EXPECT_EQ(report_messages(), (std::vector<std::string> {
										 "Condition ' status != STATUS_READY ' failed. returned: DVector<Uint8>()",
										 "Condition ' status != STATUS_READY ' failed. returned: FAILED",
										 "Condition ' status != STATUS_READY ' failed. returned: -1",
								 }));
	take_reports();
	MapServer nowhere("127.0.0.1", net_test::closed_port());
	// The refusal shows at the start or at a later poll.
	Error err = nowhere.request_map(1);
	for (int i = 0; i < 10000 && nowhere.get_status() == MapServer::STATUS_IN_PROGRESS; i++) {
		err = nowhere.poll();
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	// Depending on when the refusal shows, the request fails at the start or later, so the test
	// rules out two states and does not name the final one.
	EXPECT_NE(nowhere.get_status(), MapServer::STATUS_IN_PROGRESS);
	EXPECT_NE(nowhere.get_status(), MapServer::STATUS_READY);
	EXPECT_EQ(err, FAILED);
	EXPECT_FALSE(reports().empty());
	take_reports();
}

// Random and cut level bytes from the server give an error and a level
// that holds none of the old one.
TEST_F(ThreadsMapServer, BadLevelBytesGiveAnErrorAndAnEmptyLevel) {
	std::string whole = level_text(make_level());
	// A fixed seed gives the same noise in every run, so a failure can be repeated.
	std::mt19937 random(7);
	std::vector<std::string> bodies = { whole.substr(0, whole.size() / 2), whole.substr(0, 3) };
	for (int i = 0; i < 4; i++) {
		std::string noise;
		for (int b = 0; b < 200; b++)
			noise += char(random());
		bodies.push_back(noise);
	}
	for (const std::string &body : bodies) {
		Double one;
		one.configure([&](Double::Replies &r) { r.level = body; });
		one.start();
		MapServer download("127.0.0.1", one.port());
		ASSERT_EQ(download.request_map(1), OK);
		for (int i = 0; i < 10000 && download.get_status() == MapServer::STATUS_IN_PROGRESS; i++) {
			download.poll();
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		// As a transfer each reply is complete and correct; the damage only shows when the level
		// is loaded.
		ASSERT_EQ(download.get_status(), MapServer::STATUS_READY);
		IRef<Map> target = make_level();
		EXPECT_NE(download.load_map_response(target), OK);
		EXPECT_FALSE(reports().empty());
		take_reports();
		// The target held this text before the load, so finding it afterwards would mean old
		// content had survived.
		EXPECT_NE(str(target->get("description").get_string()), "downloaded");
		download.clear();
		one.stop();
	}
}

// The codec's functions are static and work on text alone, so the plain engine fixture is enough.
class LevelServerCodecTest : public EngineTest {};

TEST_F(LevelServerCodecTest, ReplyHeadersAndQueryEncodings) {
	// A length that is missing, negative, followed by other characters or given twice counts as
	// unknown, -1. One too large for the type becomes 2 to the power of 40 and does not wrap, so a
	// size limit can still refuse it. A transfer coding is reported separately and leaves the
	// length as read.
	struct {
		const char *header;
		Sint64 length;
		bool coded;
	} cases[] = {
		{ "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n", 12, false },
		{ "HTTP/1.1 200 OK\r\ncontent-length:7\r\n\r\n", 7, false },
		{ "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n", -1, false },
		{ "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", -1, false },
		{ "HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\n", -1, false },
		{ "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", -1, false },
		{ "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", Sint64(1) << 40, false },
		{ "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n", 5, true },
	};
	for (auto &c : cases) {
		EXPECT_EQ(LevelServerCodec::content_length(c.header), c.length) << c.header;
		EXPECT_EQ(LevelServerCodec::has_transfer_coding(c.header), c.coded) << c.header;
	}
	// There are two encodings. This one keeps letters, digits and - . _ ~ and writes upper-case
	// hex, as in the listing's filter; the next one escapes letters too, as in create_user.
	EXPECT_EQ(str(LevelServerCodec::percent_encode("Az09-._~ /?&=%+")), "Az09-._~%20%2F%3F%26%3D%25%2B");
	EXPECT_EQ(str(LevelServerCodec::encode_query_value("A\\\t")), "%41\\%5c%09");
}

} // namespace

namespace {

// A finished download goes to the local store under the caller's id and
// comes back in the listing and as the level.
TEST_F(ThreadsMapServer, FinishedDownloadIsStoredListedAndReloaded) {
	TempDir tmp;
	FileAccessPosix::set_as_default();
	DirAccessPosix::set_as_default();
	// Set after the client was made, which works because the store reads the path when it is used.
	settings->set("path/resources", String::from_utf8(tmp.get().c_str()));
	IRef<Map> level = make_level();
	std::string level_bytes = level_text(level);
	server.configure([&](Double::Replies &r) { r.level = level_bytes; });
	server.start();
	ASSERT_EQ(client->request_map(42), OK);
	EXPECT_EQ(poll_while_in_progress(), OK);
	// The caller names the level. The downloaded bytes are added as "map" inside the call, on a
	// copy, so this table does not gain them.
	Table<String, Variant> values;
	values.set("id", 42);
	values.set("name", "Cave");
	ASSERT_EQ(client->store_local_map_response(values), OK);
	EXPECT_FALSE(values.has("map"));
	EXPECT_EQ(str(client->get_local_listing()), "return {\n\t{ id = [[42]], name = [[Cave]], },\n}");
	IRef<Map> loaded = memnew(Map(2, 2, 1, 1, 1));
	ASSERT_EQ(client->load_local_map(42, loaded), OK);
	// The bytes pass from the reply to the file and back without being saved anew, so they must
	// equal what the double sent.
	EXPECT_EQ(level_text(loaded), level_bytes);
	finish();
	expect_no_reports();
}

} // namespace
