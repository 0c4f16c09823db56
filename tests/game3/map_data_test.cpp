/*
 * Exercises the catalogue of floor themes and content packs: how numbers are given out, what bad
 * indices answer, the capacity limit and the singleton. A new catalogue registers itself as the
 * singleton while it lives, so a test keeps one at a time unless it checks that rule. Refused
 * calls leave a report, and a test takes it before provoking the next.
 */
#include "game3/level_test_support.h"
#include "collision/sphere_volume.h"

using namespace Zennavold;

namespace {

class MapDataTest : public PersistTest {
protected:
	static IRef<IAPI> pack() { return IRef<IAPI>(memnew(PropertyBag)); }
};

TEST_F(MapDataTest, NewCatalogueIsEmptyAndAnswersDefaults) {
	MapData data;
	EXPECT_EQ(MapData::get_singleton(), &data);
	EXPECT_TRUE(data.get_floor_lod().is_null()); // no renderer, no picture
	EXPECT_EQ(data.get_floor_count(), 0);
	const FloorThemeModel &theme = data.get_floor(0);
	expect_single_report(MAP_DATA_FILE, "Index p_theme out of size (last_floor+1).");
	EXPECT_EQ(theme.floor_type, 0);
	EXPECT_TRUE(theme.volume.is_null());
	EXPECT_EQ(theme.color.a, 255);
	EXPECT_TRUE(data.get_content_pack(0).is_null());
	expect_single_report(MAP_DATA_FILE, "Index p_which out of size (packs.size()).");
	EXPECT_EQ(data.get_floor_index(0, 1), -1);
	expect_single_report(MAP_DATA_FILE, "Index p_pack out of size (packs.size()).");
}

TEST_F(MapDataTest, PacksNumberTheirThemesFromTheNextFree) {
	MapData data;
	IRef<IAPI> first = pack(), second = pack();
	data.add_content_pack(first);
	// A pack remembers the next free theme number at the moment it is added. Three themes follow
	// the first pack, so the packs start at 0, 3 and 3.
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(data.add_floor(FloorThemeModel()), i);
	data.add_content_pack(second);
	data.add_content_pack(IRef<IAPI>());
	EXPECT_EQ(data.get_pack_index(first), 0);
	EXPECT_EQ(data.get_pack_index(second), 3);
	EXPECT_EQ(data.get_pack_index(IRef<IAPI>()), 3); // empty matches empty
	EXPECT_EQ(data.get_pack_index(pack()), -1);
	// Pack 1 starts at 3, so its theme 2 is 3 + 2 = 5. The sum is not checked against the three
	// themes present.
	EXPECT_EQ(data.get_floor_index(1, 2), 5);
	EXPECT_EQ(data.get_content_pack(1).get_shared(), second.get_shared());

	// Clearing restarts theme numbers at 0 but keeps the pack list, so the pack added next has
	// index 3 and start 0.
	data.clear();
	EXPECT_EQ(data.get_floor_count(), 0);
	data.add_content_pack(first);
	EXPECT_EQ(data.get_content_pack_count(), 4);
	EXPECT_EQ(data.get_floor_index(3, 0), 0);
	EXPECT_EQ(data.get_floor_index(1, 0), 3); // older entries keep their numbers
	expect_no_reports();
}

TEST_F(MapDataTest, CatalogueHoldsAtMost16383Themes) {
	MapData data;
	FloorThemeModel theme;
	theme.floor_type = Map::TYPE_HALF_BLOCK;
	int last = -1;
	// Numbers 0 to 16382 fit. One more makes last_floor + 1 = 16383, which reaches the limit in
	// the condition below.
	for (int i = 0; i < 16383; i++)
		last = data.add_floor(theme);
	EXPECT_EQ(last, 16382);
	EXPECT_EQ(data.add_floor(theme), -1);
	expect_single_report(MAP_DATA_FILE, "Condition ' last_floor + 1 >= MAX_FLOORS - 1 ' failed. returned: -1");
	EXPECT_EQ(data.get_floor(16382).floor_type, Map::TYPE_HALF_BLOCK);
}

TEST_F(MapDataTest, SecondCatalogueLeavesTheFirstAndGoneOneClearsIt) {
	MapData *first = memnew(MapData);
	{
		// The inner scope destroys the refused catalogue first, showing that its destructor leaves
		// a singleton it never became.
		MapData second;
		expect_single_report(MAP_DATA_FILE, "Condition ' singleton != 0 ' failed.");
		EXPECT_EQ(MapData::get_singleton(), first);
	}
	EXPECT_EQ(MapData::get_singleton(), first);
	memdelete(first);
	EXPECT_EQ(MapData::get_singleton(), nullptr);
}

TEST_F(MapDataTest, CopiedThemeSharesItsObjects) {
	MapData data;
	FloorThemeModel theme;
	theme.volume = memnew(SphereVolume);
	theme.color = Color(1, 2, 3, 4);
	int number = data.add_floor(theme);
	EXPECT_EQ(data.get_floor(number).volume.get_shared(), theme.volume.get_shared());
	EXPECT_EQ(data.get_floor(number).color.b, 3);
}

} // namespace
