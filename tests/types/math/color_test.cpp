/*
 * Checks that a colour packs into 32 bits with alpha in the top byte, then red, green and blue,
 * that unpacking reverses this, and that the gray value is a truncated mean.
 */
#include "engine_test.h"

#include "types/math/color.h"

namespace {

class ColorTest : public EngineTest {};

TEST_F(ColorTest, PacksAsArgb) {
	const struct {
		Color color;
		Uint32 packed;
	} cases[] = {
		{ Color(1, 2, 3, 4), 0x04010203u },
		{ Color(), 0xFF000000u },
		{ Color(255, 255, 255, 255), 0xFFFFFFFFu },
		{ Color(255, 0, 16, 128), 0x80FF0010u },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(c.color.to_32(), c.packed);
		// These start values match no case, so a channel that from_32 left unwritten would show.
		Color back(9, 9, 9, 9);
		back.from_32(c.packed);
		EXPECT_EQ(back.to_32(), c.packed);
	}
	Color c;
	c.from_32(0x80FF0010u);
	EXPECT_EQ(c.r, 255);
	EXPECT_EQ(c.g, 0);
	EXPECT_EQ(c.b, 16);
	EXPECT_EQ(c.a, 128);
}

TEST_F(ColorTest, GrayIsTheIntegerMeanWithoutOverflow) {
	EXPECT_EQ(Color(255, 255, 255).get_gray(), 255);
	EXPECT_EQ(Color(30, 60, 90).get_gray(), 60);
	EXPECT_EQ(Color(1, 1, 0).get_gray(), 0);
}

} // namespace
