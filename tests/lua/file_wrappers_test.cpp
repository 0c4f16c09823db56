#include "lua/lua_test_support.h"
#include "os/file_test_support.h"

#include <gmock/gmock.h>

// File and directory objects implemented in Lua, as engine code uses them.

using ::testing::HasSubstr;

namespace {

// Bytes reads a Lua string as a file through get_8 alone; Chunky serves
// get_buffer and records store_buffer; Listing lists two entries, the
// first a folder, and leaves everything else out.
const char *const SCRIPT_CLASSES = R"(
class("Bytes", Lua__FileAccess)
function Bytes:__parent_args__() end
function Bytes:__init__(text) self.text, self.pos = text, 0 end
function Bytes:get_8() self.pos = self.pos + 1 return string.byte(self.text, self.pos) or 0 end

class("Chunky", Lua__FileAccess)
function Chunky:get_buffer(length) asked = length return "abcdefgh" end
function Chunky:store_buffer(bytes, length) stored, stored_length = bytes, length end

class("Listing", Lua__DirAccess)
function Listing:__init__() self.left = { "folder", "file" } end
function Listing:list_dir_begin() return false end
function Listing:get_next() return table.remove(self.left, 1), #self.left == 1 end
)";

class LuaFileWrappers : public LuaTest {
protected:
	TempDir tmp;

	void SetUp() override {
		LuaTest::SetUp();
		FileAccessPosix::set_as_default();
		DirAccessPosix::set_as_default();
		ASSERT_EQ(run(SCRIPT_CLASSES), "");
	}

	template <class T>
	T *object(const std::string &p_expression) {
		EXPECT_EQ(run("return " + p_expression), "");
		T *result = (T *)tolua_tousertype(L, -1, nullptr);
		lua_pop(L, 1);
		return result;
	}
};

TEST_F(LuaFileWrappers, WordsAreBuiltOnTheScriptsByteReads) {
	ASSERT_EQ(run("f = Bytes:new('\\1\\2\\3\\4\\5\\6')"), "");
	FileAccess *file = object<FileAccess>("f");
	ASSERT_NE(file, nullptr);
	EXPECT_EQ(file->get_16(), 0x0201);
	EXPECT_EQ(eval("f:FileAccess__get_16()"), "1027"); // 03 04
	EXPECT_EQ(eval("f:get_16()"), "1541"); // the bound method reaches the same base
	EXPECT_THAT(eval("f:get_error()"), HasSubstr("pure-virtual method FileAccess::get_error not implemented."));
	EXPECT_THAT(eval("f:is_open()"), HasSubstr("pure-virtual method FileAccess::is_open not implemented."));
	ASSERT_EQ(run("f.pos = 0"), "");
	// The base call reads through the override and answers a new string,
	// whatever length is asked; the string passed in is never written.
	ASSERT_EQ(run("x = 'x'; got = f:FileAccess__get_buffer(x, 10^6)"), "");
	EXPECT_EQ(eval("x .. ' ' .. #got .. ' ' .. string.byte(got, 6) .. ' ' .. string.byte(got, 7)"), "x 1000000 6 0");
	EXPECT_EQ(eval("#f:FileAccess__get_buffer(nil, -3)"), "0");
	run("f:delete()");
}

TEST_F(LuaFileWrappers, BufferOverridesTradeStrings) {
	ASSERT_EQ(run("c = Chunky:new()"), "");
	FileAccess *file = object<FileAccess>("c");
	ASSERT_NE(file, nullptr);
	Uint8 dst[12];
	memset(dst, 0xEE, sizeof(dst));
	file->get_buffer(dst, 10);
	EXPECT_EQ(eval("asked"), "10");
	EXPECT_EQ(std::string((char *)dst, 10), std::string("abcdefgh\0\0", 10));
	EXPECT_EQ(dst[10], 0xEE); // never past the length
	const Uint8 src[] = { 'h', 'i', 0, '!' };
	file->store_buffer(src, 4);
	EXPECT_EQ(eval("#stored .. '|' .. string.byte(stored, 3) .. string.sub(stored, 4) .. '|' .. stored_length"), "4|0!|4");
	run("c:delete()");
}

TEST_F(LuaFileWrappers, BaseStoreWritesAtMostTheStringThroughStore8) {
	ASSERT_EQ(run("class('Sink', Lua__FileAccess) function Sink:store_8(b) out = (out or '') .. string.char(b) end "
				  "s = Sink:new(); s:FileAccess__store_buffer('abc', 100); s:FileAccess__store_buffer(nil, 5) "
				  "s:FileAccess__store_buffer('xyz', 2); s:store_buffer(300, 1); s:delete()"),
			"");
	EXPECT_EQ(eval("out"), "abcxy,");
}

TEST_F(LuaFileWrappers, DirectoriesListThroughTheScript) {
	ASSERT_EQ(run("d = Listing:new()"), "");
	DirAccess *dir = object<DirAccess>("d");
	ASSERT_NE(dir, nullptr);
	bool is_dir = false;
	EXPECT_FALSE(dir->list_dir_begin());
	EXPECT_EQ(dir->get_next(&is_dir), String("folder"));
	EXPECT_TRUE(is_dir);
	EXPECT_EQ(dir->get_next(&is_dir), String("file"));
	EXPECT_FALSE(is_dir);
	EXPECT_EQ(dir->get_next(nullptr), String());
	EXPECT_THAT(eval("d:list_dir_end()"), HasSubstr("pure-virtual method DirAccess::list_dir_end not implemented."));

	// The base copy goes through FileAccess even with a script copy.
	write_text(tmp / "from", "payload");
	ASSERT_EQ(run("function d:copy() return 99 end"), "");
	EXPECT_EQ(dir->copy(String::from_utf8((tmp / "from").c_str()), String::from_utf8((tmp / "to").c_str())), 99);
	EXPECT_EQ(eval("d:DirAccess__copy('" + tmp / "from" + "', '" + tmp / "to" + "')"), "0");
	EXPECT_EQ(read_bytes(tmp / "to"), read_bytes(tmp / "from"));
	run("d:delete()");
}

TEST_F(LuaFileWrappers, AMemoryWrapperWithoutAScriptReadsAsAMemoryFile) {
	// A memory file wrapper without a script instance reads as a memory file.
	ASSERT_EQ(run("m = Lua__FileAccessMemory:new(); a = DVector_Uint8_(); a:push_back(7); a:push_back(1) "
				  "assert(m:open(a) == 0); v = m:get_16(); m:delete()"),
			"");
	EXPECT_EQ(eval("v"), "263");
}

} // namespace
