#include "lua/lua_test_support.h"

#include "drivers/posix/file_access_posix.h"
#include "fileio/audio_loader.h"
#include "lua/lua_object_boxes.h"

// A sound loader written in Lua: registered, it answers the engine's loads
// of files nothing before it reads, and the registry keeps it alive after
// the script dropped it.

namespace {

// The registry opens the path for its loaders, through the platform's files.
class StorageLoaders : public LuaTest {
protected:
	void SetUp() override {
		LuaTest::SetUp();
		FileAccessPosix::set_as_default();
	}
};

TEST_F(StorageLoaders, ALuaSoundLoaderServesTheEngineAfterTheScriptDroppedIt) {
	lua_push_copy<AudioSampleID>(L, 7, "AudioSampleID");
	lua_setglobal(L, "seven");
	// Made collectable, so closing the state frees it (and takes it out of
	// the registry); only the registry keeps it alive until then.
	ASSERT_EQ(run("local loader = Lua__AudioFormatLoader:new_local()\n"
				  "loader.load_sample = function(self, p_path, p_file) return p_path == 'seven' and seven or 7 end\n"
				  "loader:tolua__set_instance(loader)\n"
				  "AudioLoader:add_audio_format_loader(loader)"),
			"");
	collect();
	EXPECT_EQ(AudioLoader::load_sample("seven"), 7);
	// A plain number is no sample id.
	EXPECT_EQ(AudioLoader::load_sample("other"), AUDIO_SAMPLE_INVALID_ID);
	EXPECT_EQ(report_messages(), std::vector<std::string>());
}

TEST_F(StorageLoaders, ANinthLoaderIsReportedAndNotRegistered) {
	ASSERT_EQ(run("local loader = Lua__AudioFormatLoader:new_local()\n"
				  "loader.load_sample = function() return nil end\n"
				  "loader:tolua__set_instance(loader)\n"
				  "for i = 1, 9 do AudioLoader:add_audio_format_loader(loader) end"),
			"");
	EXPECT_EQ(report_messages(), std::vector<std::string>({ "Condition ' loader_count==MAX_LOADERS ' failed." }));
	EXPECT_EQ(AudioLoader::load_sample("any"), AUDIO_SAMPLE_INVALID_ID);
}

} // namespace
