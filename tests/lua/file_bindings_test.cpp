/*
 * Drives the file, directory and memory file classes from Lua and checks the results from both
 * sides: values the script left in globals, and bytes read from disk in C++. The fixture makes the
 * POSIX classes the default ones and gives scripts the temporary directory as the global dir.
 * Error reports gather while a script runs, so tests that provoke them check or take them before
 * going on.
 */
#include "lua/lua_test_support.h"
#include "os/file_test_support.h"

#include <gmock/gmock.h>

// Files, directories and in-memory files as scripts use them.

using ::testing::HasSubstr;

namespace {

class LuaFileBindings : public LuaTest {
protected:
	TempDir tmp;

	void SetUp() override {
		LuaTest::SetUp();
		// With an empty path, dir .. '/x' would name a file in the root directory.
		ASSERT_FALSE(tmp.get().empty());
		FileAccessPosix::set_as_default();
		DirAccessPosix::set_as_default();
		lua_pushstring(L, tmp.get().c_str());
		lua_setglobal(L, "dir");
	}

	// Runs p_code with a file f open on dir/p_name in p_mode; f is deleted
	// afterwards whatever happened.
	std::string with_file(const std::string &p_name, const char *p_mode, const std::string &p_code) {
		// p_mode is the name of a FileAccess constant, pasted into the code. If the open does not
		// return 0 the assert raises, and its message is returned without running p_code.
		std::string error = run("f = FileAccess:create(); assert(f:open(dir .. '/" + p_name + "', FileAccess." + p_mode + ") == 0)");
		if (!error.empty())
			return error;
		error = run(p_code);
		// The deletion is a chunk of its own, so it runs even when p_code raised. Results that a
		// test looks at later must therefore be in globals other than f.
		run("f:delete(); f = nil");
		return error;
	}
};

TEST_F(LuaFileBindings, WordsReachTheDiskInEitherByteOrder) {
	EXPECT_EQ(eval("FileAccess.READ .. FileAccess.WRITE .. FileAccess.READ_WRITE"), "123");
	// 0x1234 is stored low byte first, and high byte first while the swap is on. Larger values
	// keep their low bits: 300 becomes 44 and 256 + 9 becomes 9. The bytes add up to 2 + 2 + 4 + 8
	// + 1 + 1 = 18.
	ASSERT_EQ(with_file("words", "WRITE",
					  "f:store_16(0x1234); f:set_endian_swap(true); f:store_16(0x1234); f:set_endian_swap(false) "
					  "f:store_32(-1); f:store_64(2^40 + 5); last = f:store_buffer(300, 1); f:store_8(256 + 9)"),
			"");
	EXPECT_EQ(eval("last"), "44");
	EXPECT_EQ(read_bytes(tmp / "words"), Bytes({ 0x34, 0x12, 0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0, 0, 1, 0, 0, 44, 9 }));

	// The reads repeat the order and swap settings of the writes. At position 18 the data is used
	// up, so the last get_8 runs past the end before eof and err are taken.
	ASSERT_EQ(with_file("words", "READ",
					  "a = f:get_16(); f:set_endian_swap(true); b = f:get_16(); f:set_endian_swap(false) "
					  "c = f:get_32(); d = f:get_64(); e = f:get_buffer(7, 0); g = f:get_buffer(0, 1) "
					  "h = f:get_buffer(0, 4096); p = f:get_pos(); f:get_8(); eof = f:eof_reached(); err = f:get_error()"),
			"");
	EXPECT_EQ(eval("a .. ' ' .. b .. ' ' .. c .. ' ' .. d"), "4660 4660 4294967295 1099511627781");
	// A length of 0 moves nothing; any larger one moves the one byte the
	// binding holds.
	EXPECT_EQ(eval("e .. ' ' .. g .. ' ' .. h .. ' ' .. p"), "7 44 9 18");
	EXPECT_EQ(eval("tostring(eof) .. ' ' .. err"), "true 17");
}

TEST_F(LuaFileBindings, ArgumentsAndObjectsAreChecked) {
	// The object is argument 1 and the path 2, so the missing mode is reported as argument 3.
	EXPECT_THAT(with_file("x", "WRITE", "f:open(dir .. '/y')"), HasSubstr("argument #3"));
	EXPECT_THAT(eval("FileAccess:create(1)"), HasSubstr("'[no object]' expected"));
	EXPECT_THAT(eval("FileAccess.get_8(nil)"), HasSubstr("invalid 'self' in function 'get_8'"));
	// File errors come back as codes, they never raise.
	EXPECT_EQ(with_file("x", "WRITE", "again = f:open(dir .. '/x', FileAccess.READ)"), "");
	EXPECT_EQ(eval("again"), "20");
	expect_single_report("drivers/posix/file_access_posix.cpp", "Condition ' f ' failed. returned: ERR_ALREADY_IN_USE");
	EXPECT_EQ(eval("(function() local g = FileAccess:create() local r = g:open(dir, FileAccess.READ) g:delete() return r end)()"),
			"12"); // a directory is never opened as a file
	// Drops the reports of the directory attempt, whose text is not checked here.
	take_reports();
	// Applying unencrypt twice at the same position gives the value back, and positions 4 and 19
	// treat a byte alike.
	EXPECT_EQ(eval("FileAccess:unencrypt(FileAccess:unencrypt(200, 3), 3) .. ' ' .. "
				   "tostring(FileAccess:unencrypt(9, 4) == FileAccess:unencrypt(9, 19))"),
			"200 true");
}

TEST_F(LuaFileBindings, ScrambledFilesReadBackPlain) {
	Bytes plain = { 'h', 'e', 'l', 'l', 'o' };
	Bytes scrambled;
	// As unencrypt undoes itself, it also produces the scrambled bytes; the position is the byte's
	// offset in the file.
	for (size_t i = 0; i < plain.size(); i++)
		scrambled.push_back(FileAccess::unencrypt(plain[i], int(i)));
	write_bytes(tmp / "scrambled", scrambled);
	ASSERT_EQ(run("f = FileAccess:create(); f:set_encrypt(true); flag = f:get_encrypt() "
				  "f:open(dir .. '/scrambled', FileAccess.READ); text = '' "
				  "for i = 1, f:get_len() do text = text .. string.char(f:get_8()) end; f:delete()"),
			"");
	EXPECT_EQ(eval("tostring(flag) .. ' ' .. text"), "true hello");
}

TEST_F(LuaFileBindings, DirectoriesListCopyRenameAndRemove) {
	write_text(tmp / "a.txt", "alpha");
	// Listing and make_dir work in the object's own directory; the file
	// operations take paths as files do.
	ASSERT_EQ(run("d = DirAccess:create(); assert(not d:change_dir(dir)); assert(not d:make_dir('sub')) "
				  "names = {}; d:list_dir_begin() "
				  "while true do local n, is_dir = d:get_next(); if n == '' then last_dir = is_dir break end; "
				  " names[#names + 1] = n .. (is_dir and '/' or '') end; d:list_dir_end(); table.sort(names) "
				  "listing = table.concat(names, ' '); local a, b, c = dir .. '/a.txt', dir .. '/sub/b.txt', dir .. '/sub/c.txt' "
				  "copied = d:copy(a, b); renamed = d:rename(b, c); onto_itself = d:copy(a, a); exists = d:file_exists(c) "
				  "failed_dir = d:make_dir('sub'); echoed = select(2, d:get_next(true))"),
			"");
	EXPECT_EQ(eval("listing"), "../ ./ a.txt sub/");
	EXPECT_EQ(eval("tostring(last_dir) .. ' ' .. tostring(echoed)"), "false true");
	EXPECT_EQ(eval("copied .. ' ' .. renamed .. ' ' .. onto_itself .. ' ' .. tostring(exists) .. ' ' .. tostring(failed_dir)"),
			"0 0 25 true true");
	expect_single_report("os/dir_access.cpp", "Condition ' is_same_file(p_from, p_to) ' failed. returned: ERR_INVALID_PARAMETER");
	EXPECT_EQ(read_bytes(tmp / "a.txt"), read_bytes(tmp / "sub/c.txt"));
	// The file goes first, since a directory must be empty to be removed.
	EXPECT_EQ(eval("d:remove(dir .. '/sub/c.txt') .. d:remove(dir .. '/sub') .. tostring(d:file_exists(dir .. '/sub/c.txt'))"),
			"00false");
	EXPECT_EQ(eval("d:get_drive(99)"), "");
	run("d:delete()");
}

TEST_F(LuaFileBindings, MemoryFilesReadAnArrayAndReachTheirEnd) {
	// Bytes 1 and 2 read as 1 + 2 * 256 = 513, and swapped as 1 * 256 + 2 = 258. The end is
	// noticed only by a read beyond it, so the loop runs once. The array stays locked from open to
	// close.
	ASSERT_EQ(run("a = DVector_Uint8_(); a:push_back(1); a:push_back(2) "
				  "m = FileAccessMemory(); r_write = m:open(a, 2); r_path = m:open('x', 1); r = m:open(a) "
				  "locked = a:is_locked(); len = m:get_len(); x = m:get_16(); m:seek(0); m:set_endian_swap(true) "
				  "y = m:get_16(); n = 0; while not m:eof_reached() do m:get_8(); n = n + 1 end "
				  "err = m:get_error(); m:close(); unlocked = not a:is_locked()"),
			"");
	EXPECT_EQ(eval("r_write .. ' ' .. r_path .. ' ' .. r .. ' ' .. len"), "12 2 0 2");
	EXPECT_EQ(eval("x .. ' ' .. y .. ' ' .. n .. ' ' .. err"), "513 258 1 17");
	EXPECT_EQ(eval("tostring(locked) .. ' ' .. tostring(unlocked)"), "true true");
	EXPECT_THAT(eval("m:open(nil)"), HasSubstr("'value' expected"));
	EXPECT_THAT(eval("m:open('x')"), HasSubstr("'DVector<Uint8>' expected"));
	// Storing after close raises no Lua error; it leaves four reports, as many as the word has
	// bytes.
	EXPECT_EQ(run("m:store_32(1)"), "");
	EXPECT_EQ(report_messages(), std::vector<std::string>(4, "Method/Function Failed."));
	take_reports();
}

} // namespace
