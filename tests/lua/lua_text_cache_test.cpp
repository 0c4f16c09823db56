#include "lua/lua_test_support.h"

#include <string>

#include "lua/lua_text_cache.h"

namespace {

// Text read through the cache is the text lua_to_string reads, whether the
// string is met for the first time or again, and whatever string once lived
// at the same address.
class TextCache : public LuaTest {
protected:
	std::string text_at_top() { return lua_to_text(L, -1).utf8().get_data(); }
	std::string plain_text_at_top() { return lua_to_string(L, -1).utf8().get_data(); }
};

TEST_F(TextCache, ReadsWhatThePlainConversionReads) {
	const char *const values[] = {
		"'speed'", "'audio/sw_bits'", "''", "'gr\\195\\188n'", "'a\\0b'", "5", "-2.5", "nil", "true", "{}",
		"string.rep('x', 32)", "string.rep('y', 33)", "string.rep('\\226\\130\\172', 10)",
	};
	for (int pass = 0; pass < 3; pass++) // a string met twice is kept: the third pass reads what the second kept
		for (const char *value : values) {
			ASSERT_EQ(run(std::string("return ") + value), "");
			std::string plain = plain_text_at_top();
			EXPECT_EQ(text_at_top(), plain) << value;
			lua_settop(L, 0);
		}
}

// Many distinct strings made and dropped, with collections between them:
// the memory of a collected string is reused for new ones, and a cache that
// knew strings only by address would answer with an old text.
TEST_F(TextCache, StringsAtAReusedAddressReadTheirOwnText) {
	for (int i = 0; i < 4000; i++) {
		std::string expected = "name" + std::to_string(i);
		lua_pushstring(L, expected.c_str());
		ASSERT_EQ(text_at_top(), expected);
		ASSERT_EQ(text_at_top(), expected);
		lua_pop(L, 1);
		if (i % 64 == 0)
			collect();
	}
}

// Text pushed through the cache is the string lua_push_string makes, whether
// its characters are pushed for the first time or again, changed since (a
// change copies them), or freed and their memory taken by another text.
TEST_F(TextCache, PushesWhatThePlainPushMakes) {
	std::string pushed;
	auto push_and_read = [&](const String &p_text) {
		lua_push_text(L, p_text);
		lua_push_string(L, p_text);
		EXPECT_TRUE(lua_rawequal(L, -1, -2)) << p_text.utf8().get_data();
		pushed = lua_tostring(L, -2);
		lua_pop(L, 2);
	};
	const char *const texts[] = { "speed", "gr\xc3\xbcn", "", "x", "thirty-two characters, not more.", "thirty-three characters, one more." };
	for (const char *text : texts) {
		String kept = String::from_utf8(text);
		for (int pass = 0; pass < 3; pass++) // pushed twice, kept: the third push is the kept string
			push_and_read(kept);
		EXPECT_EQ(pushed, text);
		String shared = kept;
		if (!shared.empty())
			shared[0] = '#';
		push_and_read(shared);
		push_and_read(kept);
		EXPECT_EQ(pushed, text);
	}
	for (int i = 0; i < 4000; i++) {
		String made = String::from_utf8(("name" + std::to_string(i)).c_str());
		push_and_read(made);
		push_and_read(made);
		ASSERT_EQ(pushed, "name" + std::to_string(i));
		if (i % 64 == 0)
			collect();
	}
}

TEST_F(TextCache, WritingToTheTextReadChangesNoLaterRead) {
	lua_pushstring(L, "speed");
	String first = lua_to_text(L, -1);
	first[0] = 'S';
	EXPECT_EQ(std::string(first.utf8().get_data()), "Speed");
	EXPECT_EQ(text_at_top(), "speed");
}

// A state opened after another one closed (its registry may take the same
// address, its strings those of the old one) reads its own strings.
TEST_F(TextCache, EachStateReadsItsOwnStrings) {
	lua_pushstring(L, "state");
	ASSERT_EQ(text_at_top(), "state");
	for (int i = 0; i < 3; i++) {
		lua_close(L);
		L = open_test_lua_state();
		std::string own = "state " + std::to_string(i);
		lua_pushstring(L, own.c_str());
		EXPECT_EQ(text_at_top(), own);
		EXPECT_EQ(text_at_top(), own);
		String own_text = lua_to_text(L, -1);
		for (int pass = 0; pass < 3; pass++) {
			lua_push_text(L, own_text);
			EXPECT_EQ(text_at_top(), own);
		}
		lua_settop(L, 0);
	}
}

} // namespace
