/*
 * Runs one Lua script in the engine program against an HTTP and an echo server on this machine,
 * then compares its exit status, whole output and the files it leaves in a temporary folder with
 * expected values.
 */
#include "lua/range_server.h"
#include "main/engine_run_support.h"
#include "os/file_test_support.h"
#include "test_paths.h"

// A game script working with files, folders, memory files, HTTP and TCP, run
// by the engine program in a game folder of its own.

namespace {

class FilesAndNetworkScript : public EngineTest {
protected:
	TempDir tmp;
};

TEST_F(FilesAndNetworkScript, WritesCopiesDownloadsAndEchoes) {
	Bytes big(1 << 20);
	// i * 13 alone would repeat every 256 bytes; i / 4093 shifts the pattern, so a misplaced block
	// shows up in the comparison.
	for (size_t i = 0; i < big.size(); i++)
		big[i] = Uint8(i * 13 + i / 4093);
	write_bytes(tmp / "big.bin", big);
	unsigned sum = 0;
	for (Uint8 b : big)
		sum = (sum + b) % 65536;

	net_test::RangeServer http(200000);
	http.serve(2);
	net_test::LocalServer echo;
	net_test::serve_echo(echo);
	EngineRun run = run_engine({ test_data_path("/lua/files_and_network.lua"), std::to_string(http.port()), tmp.get(),
									   std::to_string(echo.port()) },
			tmp.get());
	http.join();
	echo.join();

	EXPECT_EQ(run.status, 0) << run.errors;
	std::string http_connect = "Connecting to host 127.0.0.1:" + std::to_string(http.port()) + "\n";
	EXPECT_EQ(run.output, "words read back: 8 of 8, length 30\n"
						  "listing: big.bin words.bin\n"
						  "memory file: 1048576 bytes, sum " +
								  std::to_string(sum) + "\n" + http_connect + http_connect + "downloaded: 200000 of 200000\n" +
								  "Connecting to host 127.0.0.1:" + std::to_string(echo.port()) + "\n" +
								  "echo: sent 1, got 1 byte 42\n");
	// Widths 1, 2, 4 and 8 bytes, low byte first and then high byte first: 0x1234 is stored as 34
	// 12, later as 12 34. Each half takes 15 bytes, giving the printed length 30.
	EXPECT_EQ(read_bytes(tmp / "words.bin"),
			Bytes({ 0x12, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x9A, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, //
					0x12, 0x12, 0x34, 0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0x12, 0x34, 0x56, 0x78, 0x9A }));
	EXPECT_EQ(read_bytes(tmp / "big_copy.bin"), big);
	EXPECT_EQ(read_bytes(tmp / "download.bin"), Bytes(http.body.begin(), http.body.end()));
}

} // namespace
