/*
 * Runs the SQLite client against a real database file and checks what it stores, returns and
 * reports. Statements go in through the client; results come back either through its cursor or
 * through a separate read of the file, which shows only what has been committed. Error reports
 * pile up while a test runs, so expected ones are taken right after the call that causes them, and
 * most tests end by checking that none are left. Limits that SQLite itself sets, such as locks,
 * constraints and invalid text, are brought about with plain SQL.
 */
#include <sqlite3.h>

#include <functional>

#include "fileio/sql_client_sqlite.h"
#include "fileio/sqlite_test_support.h"
#include "os/file_test_support.h"
#include "types/dvector_lock.h"

namespace {

const char *CLIENT_FILE = "fileio/sql_client_sqlite.cpp";

class SQLClientTest : public FileTest {
protected:
	SQL_Client_SQLite *client = nullptr;
	std::string db_file;

	// The base fixture is set up first and torn down last, so the client lives wholly within it.
	// The CREATE TABLE also opens the connection, which the constructor alone does not do.
	void SetUp() override {
		FileTest::SetUp();
		db_file = tmp / "test.db";
		client = memnew(SQL_Client_SQLite(String::from_utf8(db_file.c_str())));
		ASSERT_EQ(client->query("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, data BLOB, x REAL)"), OK);
	}
	void TearDown() override {
		memdelete(client);
		FileTest::TearDown();
	}

	// Goes by the file and not through the client, so rows of an unfinished transaction do not
	// appear.
	std::vector<std::string> names() { return rows_of(db_file, "SELECT name FROM t ORDER BY id"); }
};

TEST_F(SQLClientTest, SelectLeavesTheCursorOnTheFirstRowOrAtTheEnd) {
	// A select without rows succeeds; the empty result shows only in the cursor, which is at the
	// end at once.
	EXPECT_EQ(client->query("SELECT id FROM t"), OK);
	EXPECT_TRUE(client->cursor_is_at_end());

	ASSERT_EQ(client->query("insert into t (name) values ('a'), ('b')"), OK);
	// Blanks in front and capitals still make a select.
	ASSERT_EQ(client->query("  \n SeLeCT id, name FROM t ORDER BY id"), OK);
	ASSERT_FALSE(client->cursor_is_at_end());
	Variant value;
	// Columns count from 0, so 1 is the name.
	EXPECT_EQ(client->cursor_get_column(1, value), OK);
	EXPECT_TRUE(value.get_string() == "a");
	EXPECT_TRUE(client->cursor_get_column_name(1) == "name");
	EXPECT_TRUE(client->cursor_next());
	client->cursor_get_column(1, value);
	EXPECT_TRUE(value.get_string() == "b");
	EXPECT_FALSE(client->cursor_next());
	EXPECT_TRUE(client->cursor_is_at_end());
	// Stepping again at the end must stay at the end. SQLite's own step can start a finished
	// statement over, which would bring the first row back.
	EXPECT_FALSE(client->cursor_next());
	client->cursor_close();
	expect_no_reports();
}

TEST_F(SQLClientTest, LastInsertIdFollowsInsertsOnly) {
	// Before the first insert the answer is -1, not 0 and not an error.
	EXPECT_EQ(client->get_last_insert_ID("t", "id"), -1);
	client->query("insert into t (id, name) values (41, 'x')");
	EXPECT_EQ(client->get_last_insert_ID("t", "id"), 41);
	client->query("update t set name='y'");
	EXPECT_EQ(client->get_last_insert_ID("t", "id"), 41);
	Variant name = "z";
	client->query_bound("INSERT INTO t (name) VALUES (?)", &name, 1);
	// The insert names no id, so SQLite takes one more than the largest in the table: 41 gives 42.
	EXPECT_EQ(client->get_last_insert_ID("t", "id"), 42);
	expect_no_reports();
}

// A statement's text says what it does, whether it is prepared now or
// comes again from the prepared ones: a select keeps the read version, any
// other statement moves it, and only an insert gives a new row id.
TEST_F(SQLClientTest, ABoundStatementDoesWhatItsTextSaysEachTimeItRuns) {
	// The two flags are the expected effects of the text: whether the read version moves and
	// whether a new row id appears.
	struct Case {
		const char *sql;
		bool writes;
		bool inserts;
	} cases[] = {
		{ "SELECT name FROM t WHERE name=?", false, false },
		{ " \n select name FROM t WHERE name=?", false, false },
		{ "INSERT INTO t (name) VALUES (?)", true, true },
		{ "\tInsert into t (name) VALUES (?)", true, true },
		{ "UPDATE t SET x=1 WHERE name=?", true, false },
		{ "DELETE FROM t WHERE name=?", true, false },
	};
	ASSERT_EQ(client->transaction_begin(), OK);
	for (const Case &c : cases) {
		String sql = c.sql;
		// The first run prepares the statement and the second finds it prepared. The effects must
		// also follow the text and not the rows touched: the four inserts leave four rows named
		// "n", the first DELETE removes them all, and the second removes none yet still has to
		// move the version.
		for (int run = 0; run < 2; run++) {
			Variant name = "n";
			int64_t version = client->read_version();
			int last_id = client->get_last_insert_ID("t", "id");
			ASSERT_EQ(client->query_bound(sql, &name, 1), OK) << c.sql;
			client->cursor_close();
			// Both sides are yes-or-no values, so this one line checks that a write moves the
			// version and that a select leaves it alone.
			EXPECT_EQ(client->read_version() != version, c.writes) << c.sql << ", run " << run;
			EXPECT_EQ(client->get_last_insert_ID("t", "id") != last_id, c.inserts) << c.sql << ", run " << run;
		}
	}
	EXPECT_EQ(client->transaction_end(), OK);
	expect_no_reports();
}

TEST_F(SQLClientTest, ColumnsComeBackTypedAndTextAsUTF8) {
	DVector<Uint8> bytes;
	bytes.resize(3);
	// A leading zero byte would cut the value short if it were handled as a C string, so the size
	// of 3 checked below shows that the length is carried along.
	bytes.set(0, 0x00);
	bytes.set(1, 0xAB);
	bytes.set(2, 0x10);
	// Values are matched to the placeholders by position, and the statement lists name, data, x,
	// id. So 7 becomes the id, and the second value is filled with the bytes on the next line.
	Variant values[4] = { String::from_utf8("caf\xC3\xA9 'quoted'"), Variant(), 2.5, 7 };
	values[1].set_byte_array(bytes);
	ASSERT_EQ(client->query_bound("INSERT INTO t (name, data, x, id) VALUES (?, ?, ?, ?)", values, 4), OK);

	ASSERT_EQ(client->query("SELECT id, name, data, x, NULL FROM t"), OK);
	const Variant::Type types[] = { Variant::INT, Variant::STRING, Variant::BYTE_ARRAY, Variant::REAL, Variant::NIL };
	for (int i = 0; i < 5; i++) {
		// The type is asked before the value is read, because reading a column in SQLite can
		// convert it, and its type is no longer defined after that.
		EXPECT_EQ(client->cursor_get_column_type(i), types[i]) << i;
		Variant value;
		EXPECT_EQ(client->cursor_get_column(i, value), OK);
		EXPECT_EQ(value.get_type(), types[i]) << i;
	}
	Variant value;
	client->cursor_get_column(0, value);
	EXPECT_EQ(value.get_int(), 7);
	client->cursor_get_column(1, value);
	EXPECT_EQ(str(value.get_string()), "caf\xC3\xA9 'quoted'");
	client->cursor_get_column(2, value);
	ASSERT_EQ(value.size(), 3);
	EXPECT_EQ(value.array_get_byte(1), 0xAB);
	client->cursor_get_column(3, value);
	EXPECT_EQ(value.get_real(), 2.5);
	expect_no_reports();
}

TEST_F(SQLClientTest, BlobColumnsReadAsBytes) {
	client->query("insert into t (data, name) values (x'00AB10', 'text')");
	ASSERT_EQ(client->query("SELECT data, name FROM t"), OK);
	// The client's own reading and the one every client inherits agree.
	std::function<Error(int, Vector<Uint8> &)> readers[] = {
		[&](int p_column, Vector<Uint8> &r_bytes) { return client->cursor_get_column_bytes(p_column, r_bytes); },
		[&](int p_column, Vector<Uint8> &r_bytes) { return client->SQL_Client::cursor_get_column_bytes(p_column, r_bytes); },
	};
	// The second reader names the base class in its call, which bypasses virtual dispatch and runs
	// the inherited version on the same row.
	for (auto &read : readers) {
		Vector<Uint8> bytes;
		ASSERT_EQ(read(0, bytes), OK);
		ASSERT_EQ(bytes.size(), 3);
		EXPECT_EQ(bytes[1], 0xAB);
		EXPECT_EQ(bytes[2], 0x10);
		// Column 2 is one past the last. The three bytes left from the good read must be gone
		// afterwards, so a caller who misses the error does not take old data for new.
		EXPECT_EQ(read(2, bytes), ERR_INVALID_PARAMETER);
		EXPECT_EQ(bytes.size(), 0);
		expect_single_report(CLIENT_FILE, "Index p_column out of size (sqlite3_column_count(statement)).");
	}
	client->cursor_close();
	Vector<Uint8> bytes;
	// With the cursor closed there is no statement at all, which is a different error from a bad
	// column number.
	EXPECT_EQ(client->cursor_get_column_bytes(0, bytes), ERR_UNCONFIGURED);
	expect_single_report(CLIENT_FILE, "Condition ' !statement ' failed. returned: ERR_UNCONFIGURED");
}

// A column is lent only as the kind of value it holds, and lending
// converts nothing: each column still reads as it did. A client that cannot
// lend lends nothing.
TEST_F(SQLClientTest, AColumnIsLentOnlyAsTheValueItHolds) {
	// Joining text and a blob with || gives text in SQLite, so column 0 is a five-byte string
	// whose last character takes two bytes.
	ASSERT_EQ(client->query("SELECT 'caf' || x'C3A9', x'00AB10', 7, 2.5, NULL, '', x''"), OK);
	const int COLUMNS = 7;
	// SQLite converts a column in place when it is asked for as another kind. Types taken before
	// and after the lending would show such a conversion.
	int types_before[COLUMNS];
	for (int i = 0; i < COLUMNS; i++)
		types_before[i] = client->cursor_get_column_type(i);
	struct Case {
		int column;
		Variant::Type asked;
		const char *lent; // the bytes, null where nothing is lent
		int len;
	};
	// The number columns are refused as text because lending them would need a conversion. Empty
	// text can be lent with length 0, but SQLite hands out a null pointer for an empty blob.
	// Columns 7 and -1 lie just outside the row and are refused without a report, unlike in
	// cursor_get_column.
	const Case cases[] = {
		{ 0, Variant::STRING, "caf\xC3\xA9", 5 },
		{ 0, Variant::BYTE_ARRAY, nullptr, 0 },
		{ 1, Variant::BYTE_ARRAY, "\x00\xAB\x10", 3 },
		{ 1, Variant::STRING, nullptr, 0 },
		{ 2, Variant::STRING, nullptr, 0 },
		{ 2, Variant::BYTE_ARRAY, nullptr, 0 },
		{ 3, Variant::STRING, nullptr, 0 },
		{ 4, Variant::STRING, nullptr, 0 },
		{ 4, Variant::BYTE_ARRAY, nullptr, 0 },
		{ 5, Variant::STRING, "", 0 },
		{ 6, Variant::BYTE_ARRAY, nullptr, 0 }, // an empty blob has no bytes to lend
		{ 7, Variant::STRING, nullptr, 0 },
		{ -1, Variant::BYTE_ARRAY, nullptr, 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "column " << c.column << " as " << Variant::get_type_string(c.asked).utf8().get_data());
		const Uint8 *bytes = nullptr;
		int len = -1;
		ASSERT_EQ(client->cursor_lend_column(c.column, c.asked, bytes, len), c.lent != nullptr);
		// This call gets the same two variables, and the checks below still read them, so the
		// inherited version has to leave them as the client set them.
		EXPECT_FALSE(client->SQL_Client::cursor_lend_column(c.column, c.asked, bytes, len));
		if (!c.lent)
			continue;
		ASSERT_EQ(len, c.len);
		// Both strings are built with a length, since the blob starts with a zero byte and would
		// otherwise compare as empty.
		EXPECT_EQ(std::string((const char *)bytes, len), std::string(c.lent, c.len));
		if (c.asked == Variant::STRING) {
			// Lent text is followed by a zero that its length leaves out: for the five bytes of
			// column 0, bytes[5] is 0.
			EXPECT_EQ(bytes[len], 0);
		}
	}
	for (int i = 0; i < COLUMNS; i++)
		EXPECT_EQ(client->cursor_get_column_type(i), types_before[i]) << i;
	Variant value;
	client->cursor_get_column(2, value);
	EXPECT_EQ(value.get_type(), Variant::INT);
	client->cursor_close();
	const Uint8 *bytes = nullptr;
	int len = 0;
	// Without a row the answer is a plain false, again with no report.
	EXPECT_FALSE(client->cursor_lend_column(0, Variant::STRING, bytes, len));
	expect_no_reports();
}

TEST_F(SQLClientTest, TextThatIsNotUTF8KeepsOneCharacterPerByte) {
	// E9 announces a three-byte UTF-8 sequence, but 42 cannot continue it, so the text is invalid.
	// Taken byte by byte it becomes the characters 41, E9 and 42, hence the length of 3.
	ASSERT_EQ(client->query("SELECT CAST(x'41E942' AS TEXT)"), OK);
	Variant value;
	client->cursor_get_column(0, value);
	String text = value.get_string();
	ASSERT_EQ(text.length(), 3);
	EXPECT_EQ(text[1], CharType(0xE9));
	expect_no_reports();
}

TEST_F(SQLClientTest, ColumnReadsOutsideARowAreReported) {
	// The table is empty, so the select ends at once and leaves no statement to read from.
	ASSERT_EQ(client->query("SELECT id, name FROM t"), OK);
	// Starts out as 5 to show that a failed read clears the value and does not leave the old one
	// in place.
	Variant value = 5;
	EXPECT_EQ(client->cursor_get_column(0, value), ERR_UNCONFIGURED);
	EXPECT_TRUE(value.is_nil());
	expect_single_report(CLIENT_FILE, "Condition ' !statement ' failed. returned: ERR_UNCONFIGURED");
	EXPECT_EQ(client->cursor_get_column_type(0), Variant::NIL);
	expect_single_report(CLIENT_FILE, "Condition ' !statement ' failed. returned: Variant::NIL");
	EXPECT_TRUE(client->cursor_get_column_name(0).empty());
	expect_single_report(CLIENT_FILE, "Condition ' !statement ' failed. returned: \"\"");

	client->query("insert into t (name) values ('a')");
	ASSERT_EQ(client->query("SELECT id, name FROM t"), OK);
	// The row has columns 0 and 1, so these are the nearest numbers on either side.
	for (int column : { -1, 2 }) {
		EXPECT_EQ(client->cursor_get_column(column, value), ERR_INVALID_PARAMETER);
		expect_single_report(CLIENT_FILE, "Index p_column out of size (sqlite3_column_count(statement)).");
	}
}

TEST_F(SQLClientTest, AFreshClientHasNoConnection) {
	// Making a client only gives it the path. The calls below find no connection and report that,
	// where a closed cursor would report a missing statement.
	SQL_Client_SQLite fresh(path("other.db"));
	EXPECT_FALSE(fresh.cursor_next());
	expect_single_report(CLIENT_FILE, "Condition ' !db ' failed. returned: false");
	fresh.cursor_close();
	expect_single_report(CLIENT_FILE, "Condition ' !db ' failed.");
	Variant value;
	EXPECT_EQ(fresh.cursor_get_column(0, value), ERR_UNCONFIGURED);
	expect_single_report(CLIENT_FILE, "Condition ' !db ' failed. returned: ERR_UNCONFIGURED");
	EXPECT_FALSE(path_exists(tmp / "other.db")); // nothing was opened
}

TEST_F(SQLClientTest, FailedStatementsReportSQLitesMessage) {
	EXPECT_EQ(client->query("insert into nowhere values (1)"), SQL_Client::ERROR_QUERY_FAILED);
	// A failed statement leaves two reports in this order: SQLite's own words, then the condition
	// that failed in the client.
	EXPECT_EQ(report_messages(), std::vector<std::string>({ "no such table: nowhere", "Condition ' rc!=0 ' failed. returned: ERROR_QUERY_FAILED" }));
	take_reports();

	Variant value = 1;
	// Two placeholders and one value: the counts must match exactly, as SQLite would otherwise
	// take the unbound one as NULL and run the statement.
	EXPECT_EQ(client->query_bound("SELECT * FROM t WHERE id=? AND id=?", &value, 1), ERR_INVALID_PARAMETER);
	expect_single_report(CLIENT_FILE, "Condition ' p_count!=sqlite3_bind_parameter_count(p_statement) ' failed. returned: ERR_INVALID_PARAMETER");

	// The client recovers: the next statement opens the database again.
	EXPECT_EQ(client->query("insert into t (name) values ('after')"), OK);
	EXPECT_EQ(names(), std::vector<std::string>({ "after" }));
	expect_no_reports();
}

// insert_bound answers a row that a UNIQUE constraint refuses quietly, and
// only while the statement alone was undone: the connection and the
// transaction go on, and the next row's AUTOINCREMENT id follows the last
// stored one. Every other failure is reported as query_bound reports it.
TEST_F(SQLClientTest, InsertBoundTellsARowAUniqueConstraintRefuses) {
	// The two UNIQUE columns fail differently. A repeated name undoes the statement alone, while a
	// repeated tag, through ON CONFLICT ROLLBACK, undoes the whole transaction.
	ASSERT_EQ(client->query("CREATE TABLE u (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE, tag TEXT UNIQUE ON CONFLICT ROLLBACK)"), OK);
	EXPECT_TRUE(client->tells_unique_conflicts());
	const String insert = "INSERT INTO u (name, tag) VALUES (?, ?)";
	// This row gets id 1 and holds the name "a" and the tag "t" that the cases below run into.
	Variant held[2] = { "a", "t" };
	ASSERT_EQ(client->insert_bound(insert, held, 2), OK);
	const std::string failed = "Condition ' rc!=0 ' failed. returned: ERROR_QUERY_FAILED";
	struct Case {
		const char *name;
		bool through_insert_bound;
		bool in_transaction;
		Variant values[2];
		Error error;
		std::vector<std::string> reports;
		bool transaction_kept;
	};
	// Variant() binds NULL, and a UNIQUE column takes any number of NULLs, so a case without a tag
	// can fail on its name alone.
	const Case cases[] = {
		{ "a held name", true, false, { "a", Variant() }, ERR_ALREADY_EXISTS, {}, true },
		{ "a held name, in a transaction", true, true, { "a", Variant() }, ERR_ALREADY_EXISTS, {}, true },
		{ "a held name through query_bound", false, true, { "a", Variant() }, SQL_Client::ERROR_QUERY_FAILED, { "UNIQUE constraint failed: u.name", failed }, true },
		{ "no name", true, true, { Variant(), Variant() }, SQL_Client::ERROR_QUERY_FAILED, { "NOT NULL constraint failed: u.name", failed }, true },
		{ "a held tag, which undoes the transaction", true, true, { "b", "t" }, SQL_Client::ERROR_QUERY_FAILED, { "UNIQUE constraint failed: u.tag", failed }, false },
	};
	int last_id = 1;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		if (c.in_transaction) {
			ASSERT_EQ(client->transaction_begin(), OK);
		}
		Error err = c.through_insert_bound ? client->insert_bound(insert, c.values, 2) : client->query_bound(insert, c.values, 2);
		EXPECT_EQ(err, c.error);
		EXPECT_EQ(report_messages(), c.reports);
		take_reports();
		// After the held tag the client already says that it is in no transaction, although
		// transaction_end has not been called yet.
		EXPECT_EQ(client->in_transaction(), c.in_transaction && c.transaction_kept);
		// Each round stores one good row after the refused one: n1 gets id 2, n2 gets id 3, up to
		// n5 with id 6. A refused row that used up an id would leave a gap here.
		Variant fresh[2] = { String("n") + String::num(last_id), Variant() };
		ASSERT_EQ(client->insert_bound(insert, fresh, 2), OK);
		EXPECT_EQ(client->get_last_insert_ID("u", "id"), ++last_id);
		if (c.in_transaction) {
			// Where the transaction was undone, the fresh row has been stored on its own, and
			// ending the transaction must fail so that the caller learns it did not last.
			EXPECT_EQ(client->transaction_end(), c.transaction_kept ? OK : SQL_Client::ERROR_QUERY_FAILED);
		}
		take_reports();
	}
	// The held row and five fresh ones, so the row after the rollback was stored too.
	EXPECT_EQ(rows_of(db_file, "SELECT id FROM u ORDER BY id"), std::vector<std::string>({ "1", "2", "3", "4", "5", "6" }));
}

TEST_F(SQLClientTest, UnopenableDatabaseIsReported) {
	// SQLite creates a missing file but not a missing directory, so the open fails here, while
	// new.db below can be made.
	SQL_Client_SQLite broken(path("missing_dir/x.db"));
	EXPECT_EQ(broken.query("SELECT 1"), ERR_CANT_OPEN);
	expect_single_report(CLIENT_FILE, "Condition ' rc!=0 ' failed. returned: ERR_CANT_OPEN");
	EXPECT_EQ(broken.transaction_begin(), ERR_CANT_OPEN);
	take_reports();
	EXPECT_FALSE(SQL_Client_SQLite::test(path("missing_dir/x.db")));
	EXPECT_TRUE(SQL_Client_SQLite::test(path("new.db")));
}

TEST_F(SQLClientTest, BlobLiteralsAndCustomStrings) {
	const Uint8 bytes[] = { 0x00, 0xAB, 0x10 };
	// Each byte becomes two hex digits, so the leading zero byte must appear as 00 and not be
	// dropped.
	EXPECT_EQ(str(client->make_blob(bytes, 3)), "x'00AB10'");
	EXPECT_EQ(str(client->make_blob(bytes, 0)), "x''");
	EXPECT_EQ(str(client->get_custom_string(SQL_Client::CUSTOM_CURRENT_TIMESTAMP)), "current_timestamp");
	EXPECT_TRUE(client->get_custom_string(1).empty());
}

TEST_F(SQLClientTest, EmptyBlobReadsAsNil) {
	client->query("insert into t (data) values (x'')");
	ASSERT_EQ(client->query("SELECT data FROM t"), OK);
	Variant value;
	// The read succeeds although the value ends up nil, so the result alone does not tell an empty
	// blob from NULL. The report comes from the Variant, which refuses a length of 0, and not from
	// the client.
	EXPECT_EQ(client->cursor_get_column(0, value), OK);
	EXPECT_TRUE(value.is_nil());
	expect_single_report("types/variant.cpp", "Condition ' p_len <= 0 ' failed.");
}

TEST_F(SQLClientTest, BoundTextIsNeverPartOfTheStatement) {
	// Pasted into the SQL, the quote would end the literal and the rest would run as a statement.
	// Bound, it is plain data: the same text finds the row, and the table is still there to be
	// read.
	Variant hostile = String("x'); DROP TABLE t; --");
	ASSERT_EQ(client->query_bound("INSERT INTO t (name) VALUES (?)", &hostile, 1), OK);
	ASSERT_EQ(client->query_bound("SELECT id FROM t WHERE name=?", &hostile, 1), OK);
	EXPECT_FALSE(client->cursor_is_at_end());
	EXPECT_EQ(names(), std::vector<std::string>({ "x'); DROP TABLE t; --" }));
	expect_no_reports();
}

// Text goes to SQLite as the UTF-8 it keeps before a zero character. Rows
// run one after the other through the same statements, small and large,
// with the large value before or after the others, so values bound before
// the client has to make room for a later one still arrive whole.
TEST_F(SQLClientTest, BoundValuesArriveExactlyWhateverTheirSizeAndOrder) {
	auto blob_of = [](const Bytes &p_bytes) {
		Variant value;
		value.set_byte_array(array_of(p_bytes));
		return value;
	};
	auto hex = [](const std::string &p_bytes) {
		static const char digits[] = "0123456789ABCDEF";
		std::string out;
		// Unsigned, because a byte such as C3 would be negative as a signed char and index outside
		// the digits. Here C3 gives 12 and 3, so "C3".
		for (unsigned char b : p_bytes)
			out += std::string(1, digits[b >> 4]) + digits[b & 15];
		return out;
	};
	Bytes huge_blob(100000);
	// Gives 1, 14, 27 and so on, cut to a byte. As 13 is odd, the pattern repeats only after 256
	// bytes, so a shifted or partly copied blob does not match.
	for (size_t i = 0; i < huge_blob.size(); i++)
		huge_blob[i] = Uint8(i * 13 + 1);
	Bytes large_blob(huge_blob.begin(), huge_blob.begin() + 50000);
	std::string large_text(20000, 'q');
	String zero_inside = "ab_cd";
	// Set by index because a zero inside a literal would end the string there. The characters are
	// a, b, 0, c, d, and just 61 62 is to be stored.
	zero_inside[2] = 0;
	struct Case {
		const char *name;
		Variant text, blob;
		std::string stored; // the text's type and hex, the blob's
	};
	// The order matters, as the cases run through one client: the short values that follow a large
	// one would show anything left behind by it. A missing blob reads as "null|" with nothing
	// after the bar, since the hex of NULL is empty.
	const Case cases[] = {
		{ "short text, short blob", String("a"), blob_of({ 0, 0xAB, 0x10 }), "text|61|blob|00AB10" },
		{ "empty text, no blob", String(""), Variant(), "text||null|" },
		{ "text cut at its zero character", zero_inside, blob_of({ 7 }), "text|6162|blob|07" },
		{ "text that is not ASCII", String::from_utf8("caf\xC3\xA9"), blob_of({ 7 }), "text|636166C3A9|blob|07" },
		{ "a large blob after short text", String("first"), blob_of(large_blob), "text|6669727374|blob|" + hex(std::string(large_blob.begin(), large_blob.end())) },
		{ "large text before a blob", String(large_text.c_str()), blob_of({ 1, 2 }), "text|" + hex(large_text) + "|blob|0102" },
		{ "a blob larger than the client keeps room for", String("b"), blob_of(huge_blob), "text|62|blob|" + hex(std::string(huge_blob.begin(), huge_blob.end())) },
		{ "short again", String("z"), blob_of({ 9 }), "text|7A|blob|09" },
	};
	// The blob goes as an array, lent to the client's own binding, or lent
	// to the copy into an array that a client without one makes.
	enum Way {
		ARRAY,
		LENT,
		LENT_COPIED
	};
	auto insert = [&](Way p_way, const Variant *p_values) {
		const char *sql = "INSERT INTO t (name, data) VALUES (?, ?)";
		// The view must last until the call returns, because the lent bytes are a bare pointer and
		// a size that keep nothing alive.
		DVectorReadView<Uint8> bytes(p_values[1].byte_array_in_place());
		// This text stands in the slot that the lent bytes take over. If it reached the table, the
		// type and the hex of the data column would give it away.
		Variant replaced[2] = { p_values[0], String("the lent bytes go in its place") };
		// The 1 counts from 0 and so means the second placeholder, the blob.
		SQL_Client::LentBytes lent = { 1, bytes.ptr(), bytes.size() };
		if (p_way == ARRAY)
			return client->query_bound(sql, p_values, 2);
		if (p_way == LENT)
			return client->query_bound_lent(sql, replaced, 2, lent, false);
		// Naming the base class runs the inherited version, which copies the bytes, even though
		// the client has its own.
		return client->SQL_Client::query_bound_lent(sql, replaced, 2, lent, false);
	};
	for (const Case &c : cases)
		for (Way way : { ARRAY, LENT, LENT_COPIED }) {
			SCOPED_TRACE(std::string(c.name) + ", way " + std::to_string(way));
			// Emptied each time, so that the check below sees one row and nothing from the round
			// before.
			ASSERT_EQ(client->query("DELETE FROM t"), OK);
			Variant values[2] = { c.text, c.blob };
			ASSERT_EQ(insert(way, values), OK);
			EXPECT_EQ(rows_of(db_file, "SELECT typeof(name), hex(name), typeof(data), hex(data) FROM t"), std::vector<std::string>({ c.stored }));
			// The same values find the row again.
			ASSERT_EQ(client->query_bound("SELECT id FROM t WHERE name IS ? AND data IS ?", values, 2), OK);
			EXPECT_FALSE(client->cursor_is_at_end());
			client->cursor_close();
		}
	expect_no_reports();
}

TEST_F(SQLClientTest, TransactionsCommitOrRollBackOnOneConnection) {
	struct Case {
		bool commit;
		std::vector<std::string> names;
	} cases[] = { { true, { "a", "b" } }, { false, {} } };
	for (const Case &c : cases) {
		// Runs before the transaction begins and is committed by itself, so the cancelled round
		// starts from an empty table and must leave it empty.
		client->query("delete from t");
		ASSERT_EQ(client->transaction_begin(), OK);
		client->query("insert into t (name) values ('a')");
		Variant name = "b";
		client->query_bound("INSERT INTO t (name) VALUES (?)", &name, 1);
		// Nothing is visible to another connection before the end.
		EXPECT_TRUE(names().empty());
		EXPECT_EQ(c.commit ? client->transaction_end() : client->transaction_cancel(), OK);
		EXPECT_EQ(names(), c.names) << c.commit;
	}
	expect_no_reports();
}

TEST_F(SQLClientTest, CancellingANestedTransactionUndoesOnlyItsOwnStatements) {
	ASSERT_EQ(client->transaction_begin(), OK);
	client->query("insert into t (name) values ('outer')");
	// A second begin nests inside the first. Cancelling it drops "inner" alone, and the outer
	// transaction stays open for the next nested one.
	ASSERT_EQ(client->transaction_begin(), OK);
	client->query("insert into t (name) values ('inner')");
	EXPECT_EQ(client->transaction_cancel(), OK);
	ASSERT_EQ(client->transaction_begin(), OK);
	client->query("insert into t (name) values ('kept')");
	EXPECT_EQ(client->transaction_end(), OK);
	// Ending the nested transaction publishes nothing; its row waits for the outermost end, which
	// then shows "outer" and "kept" together.
	EXPECT_TRUE(names().empty());
	EXPECT_EQ(client->transaction_end(), OK);
	EXPECT_EQ(names(), std::vector<std::string>({ "outer", "kept" }));

	// Each begin has had its end or cancel by now, so the depth is 0, and one more of either is
	// refused as a caller's mistake.
	EXPECT_EQ(client->transaction_end(), ERR_BUG);
	expect_single_report(CLIENT_FILE, "Condition ' transaction_depth==0 ' failed. returned: ERR_BUG");
	EXPECT_EQ(client->transaction_cancel(), ERR_BUG);
	expect_single_report(CLIENT_FILE, "Condition ' transaction_depth==0 ' failed. returned: ERR_BUG");
}

TEST_F(SQLClientTest, ABusyDatabaseIsRetriedThenReported) {
	client->query("insert into t (name) values ('a')");
	sqlite3 *other = nullptr;
	ASSERT_EQ(sqlite3_open(db_file.c_str(), &other), SQLITE_OK);
	// A second connection takes the exclusive lock, which in SQLite's rollback journal mode keeps
	// others from reading as well as from writing.
	ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

	EXPECT_EQ(client->query("SELECT name FROM t"), SQL_Client::ERROR_QUERY_FAILED);
	EXPECT_EQ(report_messages(), std::vector<std::string>({ "database is locked", "Condition ' rc!=0 ' failed. returned: ERROR_QUERY_FAILED" }));
	take_reports();

	sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
	sqlite3_close(other);
	// Once the lock is gone, the same client works again without being made anew, and the row
	// stored at the start is found.
	EXPECT_EQ(client->query("SELECT name FROM t"), OK);
	EXPECT_FALSE(client->cursor_is_at_end());
	expect_no_reports();
}

} // namespace
