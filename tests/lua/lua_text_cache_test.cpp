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
		lua_settop(L, 0);
	}
}

} // namespace
